// require "vantor.headless": GL contexts with no display for scripts run by a stand-alone
// interpreter and for their tests (the runner's EGL contexts), with the frame read back as
// pixels, saved as a PNG or compared with a golden PNG.
//
//   local headless = require "vantor.headless"
//   local context = assert(headless.open(64, 64))   -- current on this thread
//   local r, g, b, a = context:pixel(x, y)          -- 0 to 255, origin at the lower left
//   local rgba = context:read(x, y, w, h)           -- flat, bottom row first, 4 values a pixel
//   assert(context:save('frame.png'))               -- opaque; {alpha = true} keeps GL's alpha
//   local differing, largest, note = context:compare('golden.png', 2)
//   context:close()
//
// Several contexts. Any number may be open at once, each with its own size; the one just opened
// is current, and context:make_current() selects another (context:is_current() tells). pixel,
// read, save and compare work on their own context whichever is current: they make it current
// for the call and then make current again what was current before. Closing the current context
// makes current the one that was current when it was opened (if that has been closed too, the
// one before it, and so on, down to none); closing another leaves the current one alone. A
// context that is collected unclosed is closed. Inside vantor-run the runner's own context is the
// first of that chain, so a script that opens and closes a context leaves the runner drawing
// where it did. After each change of the current context the gl table of this Lua state is told
// (it forgets what it read of the last context's state).
//
// Alpha. A PNG shows what a window would: save writes alpha 255 and compare compares colours
// only (both images taken as opaque), unless the options table says {alpha = true}.
//
// compare(path, tolerance [, options]) counts the pixels that differ from the golden PNG by more
// than the tolerance (default 0) in a channel and returns that count, the largest difference,
// and a note: nil when no pixel differs, else a line for an assertion message. Then, on a
// mismatch, it writes a difference image of the frame's size: the differing pixels red, every
// other pixel the frame in grey, dimmed to a third. It goes beside the golden (a.png: a.diff.png),
// or to options.diff when that is a path; options.diff = false writes none. A comparison without
// differences removes that file if an earlier mismatch left it. A golden that cannot be read (a
// missing one says so) or that has another size gives nil and a message.
//
// Updating goldens. With VANTOR_UPDATE_GOLDEN=1 in the environment compare writes the frame as
// the golden instead (as save would, with the same alpha option), making the missing directories
// of its path as mkdir -p does, removes the difference image an earlier mismatch left, and
// returns 0, 0 and the note 'wrote <path>'; a write that fails gives nil and a message.
//
// Lua errors leave these functions by longjmp, so every C++ object lives in a scope that ends
// before the Lua calls that may raise one.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "host/framebuffer.h"
#include "host/gl_context.h"
#include "host/image_difference.h"
#include "host/png_reader.h"
#include "host/png_writer.h"
#include "module/context_hooks.h"

namespace {

using vantor::host::GlContext;

constexpr char context_type[] = "vantor.headless context";
constexpr int max_side = 16384;

struct ContextSlot {
    GlContext* context;
};

struct Message {
    char text[768] = "";
    void set(const std::string& line) { std::snprintf(text, sizeof text, "%s", line.c_str()); }
    bool empty() const { return text[0] == '\0'; }
};

int push_failure(lua_State* L, const Message& message) {
    lua_pushnil(L);
    lua_pushstring(L, message.text);
    return 2;
}

// Lets the gl table of this state free what it held for contexts now closed. When the state
// closes, the interpreter may unload the library of the gl table before collecting a context: a
// function no longer mapped is not called, and one that is called keeps its library loaded from
// then on. A script that removes or replaces the registry entry only keeps closed contexts'
// arrays alive.
void tell_gl_contexts_closed(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, vantor::contexts_closed_key);
    const lua_CFunction changed = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    Dl_info library;
    if (changed == nullptr || dladdr(reinterpret_cast<void*>(changed), &library) == 0 ||
        library.dli_fname == nullptr) {
        return;
    }
    dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    lua_pushcfunction(L, changed);
    lua_call(L, 0, 0);
}

int check_side(lua_State* L, int index) {
    const lua_Number side = luaL_checknumber(L, index);
    if (!(side >= 1 && side <= max_side) || side != static_cast<int>(side)) {
        luaL_argerror(L, index, "a whole number of pixels from 1 to 16384 expected");
    }
    return static_cast<int>(side);
}

ContextSlot* check_slot(lua_State* L) {
    return static_cast<ContextSlot*>(luaL_checkudata(L, 1, context_type));
}

GlContext* check_open(lua_State* L) {
    GlContext* context = check_slot(L)->context;
    if (context == nullptr) luaL_error(L, "the headless context is closed");
    return context;
}

// A number in [low, high] that is whole; raises an argument error otherwise.
int check_whole(lua_State* L, int index, int low, int high, const char* expected) {
    const lua_Number value = luaL_checknumber(L, index);
    if (!(value >= low && value <= high) || value != static_cast<int>(value)) {
        luaL_argerror(L, index, expected);
    }
    return static_cast<int>(value);
}

struct ImageOptions {
    bool alpha = false;
    bool write_difference = true;
    const char* difference_path = nullptr;  // null: beside the golden; held by the options table
};

// The options table at `index` (absent or nil: the defaults); `diff` only where `with_diff`.
ImageOptions check_options(lua_State* L, int index, bool with_diff) {
    ImageOptions options;
    if (lua_isnoneornil(L, index)) return options;
    luaL_checktype(L, index, LUA_TTABLE);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) != LUA_TSTRING) {
            luaL_argerror(L, index,
                          with_diff ? "options: fields alpha or diff expected"
                                    : "options: field alpha expected");
        }
        const char* name = lua_tostring(L, -2);
        const int type = lua_type(L, -1);
        if (std::strcmp(name, "alpha") == 0) {
            if (type != LUA_TBOOLEAN) luaL_argerror(L, index, "options.alpha: a boolean expected");
            options.alpha = lua_toboolean(L, -1) != 0;
        } else if (with_diff && std::strcmp(name, "diff") == 0) {
            if (type == LUA_TSTRING) {
                options.difference_path = lua_tostring(L, -1);
            } else if (type == LUA_TBOOLEAN) {
                options.write_difference = lua_toboolean(L, -1) != 0;
            } else {
                luaL_argerror(L, index, "options.diff: a path or a boolean expected");
            }
        } else {
            lua_pushfstring(L, "unknown option '%s' (%s expected)", name,
                            with_diff ? "alpha or diff" : "alpha");
            luaL_argerror(L, index, lua_tostring(L, -1));
        }
        lua_pop(L, 1);
    }
    return options;
}

bool update_requested() {
    const char* update = std::getenv("VANTOR_UPDATE_GOLDEN");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

GlContext* create_context(int width, int height, Message* message) {
    std::string error;
    std::unique_ptr<GlContext> context = GlContext::create(width, height, &error);
    if (!context) message->set("no GL context: " + error);
    return context.release();
}

bool select_context(GlContext& context, Message* message) {
    std::string error;
    if (context.make_current(&error)) return true;
    message->set("cannot make the headless context current: " + error);
    return false;
}

// The context's rectangle, top row first, read with the context current.
bool read_pixels(GlContext& context, int x, int y, int width, int height,
                 std::vector<std::uint8_t>* pixels, Message* message) {
    std::string error;
    const vantor::host::TemporarilyCurrent current(context, &error);
    if (!current.ok()) {
        message->set("cannot make the headless context current: " + error);
        return false;
    }
    *pixels = vantor::host::read_rgba(x, y, width, height);
    return true;
}

bool read_frame(GlContext& context, bool alpha, std::vector<std::uint8_t>* pixels,
                Message* message) {
    if (!read_pixels(context, 0, 0, context.width(), context.height(), pixels, message)) {
        return false;
    }
    if (!alpha) vantor::host::make_opaque(*pixels);
    return true;
}

int open(lua_State* L) {
    const int width = check_side(L, 1);
    const int height = check_side(L, 2);
    auto* slot = static_cast<ContextSlot*>(lua_newuserdata(L, sizeof(ContextSlot)));
    slot->context = nullptr;
    luaL_getmetatable(L, context_type);
    lua_setmetatable(L, -2);
    Message message;
    slot->context = create_context(width, height, &message);
    if (slot->context == nullptr) return push_failure(L, message);
    return 1;
}

int close(lua_State* L) {
    ContextSlot* slot = check_slot(L);
    if (slot->context == nullptr) return 0;
    delete slot->context;
    slot->context = nullptr;
    tell_gl_contexts_closed(L);
    return 0;
}

int make_current(lua_State* L) {
    GlContext* context = check_open(L);
    if (!context->is_current()) {
        Message message;
        if (!select_context(*context, &message)) return push_failure(L, message);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int is_current(lua_State* L) {
    lua_pushboolean(L, check_open(L)->is_current());
    return 1;
}

int size(lua_State* L) {
    const GlContext* context = check_open(L);
    lua_pushinteger(L, context->width());
    lua_pushinteger(L, context->height());
    return 2;
}

int pixel(lua_State* L) {
    GlContext* context = check_open(L);
    const int x = check_whole(L, 2, 0, context->width() - 1, "x inside the frame expected");
    const int y = check_whole(L, 3, 0, context->height() - 1, "y inside the frame expected");
    std::uint8_t rgba[4];
    Message message;
    bool done = false;
    {
        std::vector<std::uint8_t> pixels;
        done = read_pixels(*context, x, y, 1, 1, &pixels, &message);
        if (done) std::memcpy(rgba, pixels.data(), sizeof rgba);
    }
    if (!done) return luaL_error(L, "%s", message.text);
    for (std::uint8_t channel : rgba) lua_pushinteger(L, channel);
    return 4;
}

int read(lua_State* L) {
    GlContext* context = check_open(L);
    const int x = check_whole(L, 2, 0, context->width() - 1, "x inside the frame expected");
    const int y = check_whole(L, 3, 0, context->height() - 1, "y inside the frame expected");
    const int width =
        check_whole(L, 4, 1, context->width() - x, "a width that stays inside the frame expected");
    const int height = check_whole(L, 5, 1, context->height() - y,
                                   "a height that stays inside the frame expected");
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;
    lua_createtable(L, static_cast<int>(row_values * static_cast<std::size_t>(height)), 0);
    Message message;
    bool done = false;
    {
        // Numbers stored into the table's preallocated array part: nothing here can raise.
        std::vector<std::uint8_t> rows;
        done = read_pixels(*context, x, y, width, height, &rows, &message);
        int index = 0;
        for (int row = height - 1; done && row >= 0; --row) {  // the top row comes first
            const std::uint8_t* values = rows.data() + row_values * static_cast<std::size_t>(row);
            for (std::size_t i = 0; i < row_values; ++i) {
                lua_pushinteger(L, values[i]);
                lua_rawseti(L, -2, ++index);
            }
        }
    }
    if (!done) return luaL_error(L, "%s", message.text);
    return 1;
}

bool save_frame(GlContext& context, const char* path, bool alpha, Message* message) {
    std::vector<std::uint8_t> frame;
    if (!read_frame(context, alpha, &frame, message)) return false;
    std::string error;
    if (vantor::host::write_png(path, context.width(), context.height(), frame, &error)) {
        return true;
    }
    message->set(error);
    return false;
}

int save(lua_State* L) {
    GlContext* context = check_open(L);
    const char* path = luaL_checkstring(L, 2);
    const ImageOptions options = check_options(L, 3, false);
    Message message;
    if (!save_frame(*context, path, options.alpha, &message)) return push_failure(L, message);
    lua_pushboolean(L, 1);
    return 1;
}

struct Comparison {
    long differing = 0;
    int largest = 0;
    Message note;  // for an assertion message; empty when nothing differs
};

// a.png: a.diff.png; another name gets .diff.png added.
std::string difference_path_beside(const std::string& golden) {
    const std::string extension = ".png";
    if (golden.size() > extension.size() &&
        golden.compare(golden.size() - extension.size(), extension.size(), extension) == 0) {
        return golden.substr(0, golden.size() - extension.size()) + ".diff.png";
    }
    return golden + ".diff.png";
}

void remove_stale_difference(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
}

// The directories a new golden goes in, made as mkdir -p makes them: each missing one created
// (by the umask), one that exists kept (also when another process makes it meanwhile), anything
// else on the way that is no directory refused.
bool make_golden_directories(const char* path, Message* message) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (parent.empty() || std::filesystem::is_directory(parent, error)) return true;
    std::filesystem::create_directories(parent, error);
    if (!error) return true;
    message->set(std::string("cannot write ") + path + ": cannot make directory " +
                 parent.string() + ": " + error.message());
    return false;
}

bool update_golden(GlContext& context, const char* path, const ImageOptions& options,
                   const std::string& difference_path, Comparison* comparison, Message* message) {
    if (!make_golden_directories(path, message) ||
        !save_frame(context, path, options.alpha, message)) {
        return false;
    }
    remove_stale_difference(difference_path);
    comparison->note.set(std::string("wrote ") + path);
    return true;
}

bool read_golden(const char* path, const GlContext& context, vantor::host::RgbaImage* golden,
                 Message* message) {
    std::string error;
    if (!vantor::host::read_png(path, golden, &error)) {
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored)) error += " (VANTOR_UPDATE_GOLDEN=1 writes it)";
        message->set(error);
        return false;
    }
    if (golden->width != context.width() || golden->height != context.height()) {
        message->set(std::string(path) + " is " + std::to_string(golden->width) + "x" +
                     std::to_string(golden->height) + ", the frame " +
                     std::to_string(context.width()) + "x" + std::to_string(context.height()));
        return false;
    }
    return true;
}

bool compare_frame(GlContext& context, const char* path, int tolerance, const ImageOptions& options,
                   Comparison* comparison, Message* message) {
    const std::string difference_path = !options.write_difference ? std::string()
                                        : options.difference_path != nullptr
                                            ? std::string(options.difference_path)
                                            : difference_path_beside(path);
    if (update_requested()) {
        return update_golden(context, path, options, difference_path, comparison, message);
    }
    vantor::host::RgbaImage golden;
    std::vector<std::uint8_t> frame;
    if (!read_golden(path, context, &golden, message) ||
        !read_frame(context, options.alpha, &frame, message)) {
        return false;
    }
    if (!options.alpha) vantor::host::make_opaque(golden.pixels);
    const vantor::host::ImageDifference difference =
        vantor::host::compare_images(frame, golden.pixels, tolerance);
    comparison->differing = difference.differing;
    comparison->largest = difference.largest;
    if (difference.differing == 0) {
        remove_stale_difference(difference_path);
        return true;
    }
    std::string note =
        std::to_string(difference.differing) +
        (difference.differing == 1 ? " pixel differs from " : " pixels differ from ") + path +
        " by more than " + std::to_string(tolerance) + " (by up to " +
        std::to_string(difference.largest) + ")";
    if (!difference_path.empty()) {
        std::string error;
        if (vantor::host::write_png(difference_path, context.width(), context.height(),
                                    vantor::host::difference_image(frame, golden.pixels, tolerance),
                                    &error)) {
            note += "; they are red in " + difference_path;
        } else {
            note += "; no difference image: " + error;
        }
    }
    comparison->note.set(note);
    return true;
}

int compare(lua_State* L) {
    GlContext* context = check_open(L);
    const char* path = luaL_checkstring(L, 2);
    const int tolerance =
        lua_isnoneornil(L, 3) ? 0 : check_whole(L, 3, 0, 255, "a tolerance from 0 to 255 expected");
    const ImageOptions options = check_options(L, 4, true);
    Comparison comparison;
    Message message;
    if (!compare_frame(*context, path, tolerance, options, &comparison, &message)) {
        return push_failure(L, message);
    }
    lua_pushnumber(L, static_cast<lua_Number>(comparison.differing));
    lua_pushinteger(L, comparison.largest);
    if (comparison.note.empty()) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, comparison.note.text);
    }
    return 3;
}

int to_string(lua_State* L) {
    const GlContext* context = check_slot(L)->context;
    if (context == nullptr) {
        lua_pushfstring(L, "%s (closed)", context_type);
    } else {
        lua_pushfstring(L, "%s %dx%d", context_type, context->width(), context->height());
    }
    return 1;
}

constexpr luaL_Reg context_methods[] = {
    {"close", close},
    {"make_current", make_current},
    {"is_current", is_current},
    {"size", size},
    {"pixel", pixel},
    {"read", read},
    {"save", save},
    {"compare", compare},
    {nullptr, nullptr},
};

constexpr luaL_Reg module_functions[] = {
    {"open", open},
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_vantor_headless(lua_State* L) {
    // The interpreter unloads C modules when its state closes; this one stays, and with it EGL
    // and the driver it loaded, which keep state of their own until the process ends.
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&luaopen_vantor_headless), &self) != 0 &&
        self.dli_fname != nullptr) {
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    if (luaL_newmetatable(L, context_type)) {
        lua_createtable(L, 0, 10);
        luaL_register(L, nullptr, context_methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, close);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, to_string);
        lua_setfield(L, -2, "__tostring");
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    luaL_register(L, nullptr, module_functions);
    return 1;
}
