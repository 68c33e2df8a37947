// require "vantor.headless": a GL context with no display for scripts run by a stand-alone
// interpreter and for their tests (the runner's EGL context), with the frame read back as
// pixels, saved as a PNG or compared with a golden PNG.
//
//   local headless = require "vantor.headless"
//   local context = assert(headless.open(64, 64))   -- current on this thread
//   local r, g, b, a = context:pixel(x, y)          -- 0 to 255, origin at the lower left
//   local rgba = context:read(x, y, w, h)           -- flat, bottom row first, 4 values a pixel
//   assert(context:save('frame.png'))
//   local differing, largest = context:compare('golden.png', 2)
//   context:close()
//
// Lua errors leave these functions by longjmp, so every C++ object lives in a scope that ends
// before the Lua calls that may raise one.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "host/framebuffer.h"
#include "host/gl_context.h"
#include "host/png_reader.h"
#include "host/png_writer.h"

namespace {

using vantor::host::GlContext;

constexpr char context_type[] = "vantor.headless context";
constexpr int max_side = 16384;

// EGL contexts of one process share their display, and closing one terminates it: one context
// is open at a time.
bool context_open = false;

struct ContextSlot {
    GlContext* context;
};

struct Message {
    char text[512] = "";
    void set(const std::string& line) { std::snprintf(text, sizeof text, "%s", line.c_str()); }
};

int push_failure(lua_State* L, const Message& message) {
    lua_pushnil(L);
    lua_pushstring(L, message.text);
    return 2;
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

GlContext* create_context(int width, int height, Message* message) {
    std::string error;
    std::unique_ptr<GlContext> context = GlContext::create(width, height, &error);
    if (!context) message->set("no GL context: " + error);
    return context.release();
}

int open(lua_State* L) {
    const int width = check_side(L, 1);
    const int height = check_side(L, 2);
    Message message;
    if (context_open) {
        message.set("a headless context is already open (close it first)");
        return push_failure(L, message);
    }
    auto* slot = static_cast<ContextSlot*>(lua_newuserdata(L, sizeof(ContextSlot)));
    slot->context = nullptr;
    luaL_getmetatable(L, context_type);
    lua_setmetatable(L, -2);
    slot->context = create_context(width, height, &message);
    if (slot->context == nullptr) return push_failure(L, message);
    context_open = true;
    return 1;
}

int close(lua_State* L) {
    ContextSlot* slot = check_slot(L);
    if (slot->context != nullptr) {
        delete slot->context;
        slot->context = nullptr;
        context_open = false;
    }
    return 0;
}

int size(lua_State* L) {
    const GlContext* context = check_open(L);
    lua_pushinteger(L, context->width());
    lua_pushinteger(L, context->height());
    return 2;
}

int pixel(lua_State* L) {
    const GlContext* context = check_open(L);
    const int x = check_whole(L, 2, 0, context->width() - 1, "x inside the frame expected");
    const int y = check_whole(L, 3, 0, context->height() - 1, "y inside the frame expected");
    std::uint8_t rgba[4];
    {
        const std::vector<std::uint8_t> read = vantor::host::read_rgba(x, y, 1, 1);
        std::memcpy(rgba, read.data(), sizeof rgba);
    }
    for (std::uint8_t channel : rgba) lua_pushinteger(L, channel);
    return 4;
}

int read(lua_State* L) {
    const GlContext* context = check_open(L);
    const int x = check_whole(L, 2, 0, context->width() - 1, "x inside the frame expected");
    const int y = check_whole(L, 3, 0, context->height() - 1, "y inside the frame expected");
    const int width =
        check_whole(L, 4, 1, context->width() - x, "a width that stays inside the frame expected");
    const int height = check_whole(L, 5, 1, context->height() - y,
                                   "a height that stays inside the frame expected");
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;
    lua_createtable(L, static_cast<int>(row_values * static_cast<std::size_t>(height)), 0);
    {
        // Numbers stored into the table's preallocated array part: nothing here can raise.
        const std::vector<std::uint8_t> rows = vantor::host::read_rgba(x, y, width, height);
        int index = 0;
        for (int row = height - 1; row >= 0; --row) {  // read_rgba gives the top row first
            const std::uint8_t* values = rows.data() + row_values * static_cast<std::size_t>(row);
            for (std::size_t i = 0; i < row_values; ++i) {
                lua_pushinteger(L, values[i]);
                lua_rawseti(L, -2, ++index);
            }
        }
    }
    return 1;
}

bool save_frame(const GlContext& context, const char* path, Message* message) {
    std::string error;
    const bool written = vantor::host::write_png(
        path, context.width(), context.height(),
        vantor::host::read_rgba(0, 0, context.width(), context.height()), &error);
    if (!written) message->set(error);
    return written;
}

int save(lua_State* L) {
    const GlContext* context = check_open(L);
    const char* path = luaL_checkstring(L, 2);
    Message message;
    if (!save_frame(*context, path, &message)) return push_failure(L, message);
    lua_pushboolean(L, 1);
    return 1;
}

struct Comparison {
    long differing = 0;
    int largest = 0;  // the largest difference in any channel
};

bool compare_frame(const GlContext& context, const char* path, int tolerance,
                   Comparison* comparison, Message* message) {
    vantor::host::RgbaImage golden;
    std::string error;
    if (!vantor::host::read_png(path, &golden, &error)) {
        message->set(error);
        return false;
    }
    if (golden.width != context.width() || golden.height != context.height()) {
        message->set(std::string(path) + " is " + std::to_string(golden.width) + "x" +
                     std::to_string(golden.height) + ", the frame " +
                     std::to_string(context.width()) + "x" + std::to_string(context.height()));
        return false;
    }
    const std::vector<std::uint8_t> frame =
        vantor::host::read_rgba(0, 0, context.width(), context.height());
    for (std::size_t at = 0; at < frame.size(); at += 4) {
        int largest = 0;
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const int difference =
                std::abs(int{frame[at + channel]} - int{golden.pixels[at + channel]});
            if (difference > largest) largest = difference;
        }
        if (largest > tolerance) ++comparison->differing;
        if (largest > comparison->largest) comparison->largest = largest;
    }
    return true;
}

int compare(lua_State* L) {
    const GlContext* context = check_open(L);
    const char* path = luaL_checkstring(L, 2);
    const int tolerance =
        lua_isnoneornil(L, 3) ? 0 : check_whole(L, 3, 0, 255, "a tolerance from 0 to 255 expected");
    Comparison comparison;
    Message message;
    if (!compare_frame(*context, path, tolerance, &comparison, &message)) {
        return push_failure(L, message);
    }
    lua_pushnumber(L, static_cast<lua_Number>(comparison.differing));
    lua_pushinteger(L, comparison.largest);
    return 2;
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
    {"close", close}, {"size", size},       {"pixel", pixel},   {"read", read},
    {"save", save},   {"compare", compare}, {nullptr, nullptr},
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
        lua_createtable(L, 0, 8);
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
