/*
 * Carries a test from a Lua snippet to a C++ value or a reported failure. The GL context and the
 * library are made once per process, on first use, while SetUp and TearDown give each test a Lua
 * state of its own. Snippets go through run_raw and expressions through evaluate; both run
 * protected, so a Lua error becomes text, and the helpers on top of them report it at the caller's
 * source position. Each helper puts the Lua stack back to the height it found.
 */
#include "tests/harness.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "host/framebuffer.h"
#include "module/host_lua.h"

namespace vantor::test {

namespace {

// Ends the whole program instead of failing one test, since no test can run without the context or
// the library. Being noreturn, it also lets the callers dereference their result straight after
// the check.
[[noreturn]] void give_up(const std::string& line) {
    std::fprintf(stderr, "vantor_tests: %s\n", line.c_str());
    std::exit(1);
}

}  // namespace

void* gl_pointer(GLenum name) {
    // glGetPointerv writes nothing for a name it rejects, so this null is then the answer.
    void* pointer = nullptr;
    glGetPointerv(name, &pointer);
    return pointer;
}

// Adds the bytes in use in malloc's arenas to those in blocks mapped on their own; a large block
// shows up only in the second figure.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool heap_is_measured() {
    // Volatile, so that the compiler cannot drop the malloc and free as a pair without effect.
    static void* volatile block = nullptr;
    const std::size_t before = heap_in_use();
    block = std::malloc(1 << 20);
    // The count must grow by at least the 1048576 bytes requested: from 5000 it has to reach
    // 1053576. A replaced malloc leaves mallinfo2 unmoved, and the result is false.
    const bool seen = heap_in_use() >= before + (1 << 20);
    std::free(block);
    return seen;
}

host::GlContext& gl_context() {
    static const std::unique_ptr<host::GlContext> context = [] {
        std::string error;
        auto made = host::GlContext::create(context_width, context_height, &error);
        if (!made) give_up("no GL context: " + error);
        return made;
    }();
    return *context;
}

const host::LoadedLibrary& library() {
    static const host::LoadedLibrary loaded = [] {
        std::string error;
        auto made = host::load_library(library_path, &error);
        if (!made) give_up(error);
        return *made;
    }();
    return loaded;
}

// The counter gives each call a new file name, ending in -1.so, -2.so and so on. A separate file
// is needed because dlopen returns the existing handle for a file that is already loaded, with its
// static data as it stands.
host::LoadedLibrary fresh_library_copy(Where where) {
    static int copies = 0;
    const std::string path =
        scratch_directory() + "/vantor-copy-" + std::to_string(++copies) + ".so";
    // With an error code copy_file does not throw for a file system error, so the failure can be
    // reported at the caller's line.
    std::error_code failure;
    std::filesystem::copy_file(library_path, path, failure);
    if (failure) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "cannot copy " << library_path << " to " << path << ": " << failure.message();
        return {};
    }
    std::string error;
    auto loaded = host::load_library(path, &error);
    if (!loaded) {
        ADD_FAILURE_AT(where.file_name(), where.line()) << error;
        return {};
    }
    return *loaded;
}

GLenum drain_gl_errors() {
    const GLenum first = glGetError();
    // A context that is lost reports an error forever; stop after a few rounds.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

std::ostream& operator<<(std::ostream& out, const Rgba& colour) {
    // The channels are 8-bit types that a stream would print as characters, hence the conversion
    // to int.
    return out << "rgba(" << int{colour.r} << ", " << int{colour.g} << ", " << int{colour.b} << ", "
               << int{colour.a} << ")";
}

Rgba pixel(int x, int y) {
    const auto rgba = host::read_rgba(x, y, 1, 1);
    return Rgba{rgba[0], rgba[1], rgba[2], rgba[3]};
}

}  // namespace vantor::test

// GlTest

namespace {

// The leading = makes Lua use the rest as the chunk name unchanged, so messages begin with
// "snippet:1: ", the form without_position matches.
constexpr char snippet_name[] = "=snippet";

// lua_tostring gives null for an error object that is neither a string nor a number; a table then
// yields "(error object is a table value)".
std::string error_text(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

// Turns "snippet:3: bad size" into "bad size"; a message that does not start with a position comes
// back unchanged.
std::string without_position(const std::string& message) {
    static const std::regex position("^snippet:[0-9]+: ");
    return std::regex_replace(message, position, "", std::regex_constants::format_first_only);
}

// Appends a value's text to out, calling itself for table elements and keys, and leaves the Lua
// stack as it was.
void show_value(lua_State* L, int index, int depth, std::string* out) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            *out += "nil";
            return;
        case LUA_TBOOLEAN:
            *out += lua_toboolean(L, index) ? "true" : "false";
            return;
        case LUA_TNUMBER: {
            char text[64];
            std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
            *out += text;
            return;
        }
        case LUA_TSTRING:
            *out += "'" + std::string(lua_tostring(L, index)) + "'";
            return;
        case LUA_TTABLE:
            break;
        default:
            *out += luaL_typename(L, index);
            return;
    }
    // The outermost value has depth 0, so five nested levels are written out and a sixth becomes
    // {...}. This also ends the recursion for a table that contains itself.
    if (depth > 4) {
        *out += "{...}";
        return;
    }
    // The pushes below would shift a relative index, so it is made absolute first: -1 with 5
    // values on the stack becomes 5.
    const int table = index > 0 ? index : lua_gettop(L) + index + 1;
    const int length = static_cast<int>(lua_objlen(L, table));
    std::vector<std::string> items;
    for (int i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, i);
        std::string item;
        show_value(L, -1, depth + 1, &item);
        items.push_back(item);
        lua_pop(L, 1);
    }
    std::vector<std::string> keyed;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        // Skips the keys the loop above has already shown. With length 3, key 2 is skipped, while
        // 2.5 and 7 are kept as [2.5]= and [7]=. The range tests come first, so only a number that
        // fits is converted to int.
        const bool in_array = lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 &&
                              lua_tonumber(L, -2) <= length &&
                              lua_tonumber(L, -2) == static_cast<int>(lua_tonumber(L, -2));
        if (!in_array) {
            std::string item;
            // lua_tostring is used on real strings only: it would change a numeric key in place,
            // and lua_next could then not continue from it.
            if (lua_type(L, -2) == LUA_TSTRING) {
                item = lua_tostring(L, -2);
            } else {
                item = "[";
                show_value(L, -2, depth + 1, &item);
                item += "]";
            }
            item += "=";
            show_value(L, -1, depth + 1, &item);
            keyed.push_back(item);
        }
        // Drops the value but keeps the key, which the next lua_next call needs.
        lua_pop(L, 1);
    }
    // lua_next has no defined order, so sorting makes the text repeatable. The order is that of
    // text: [10]= comes before [2]=.
    std::sort(keyed.begin(), keyed.end());
    items.insert(items.end(), keyed.begin(), keyed.end());
    *out += "{";
    for (std::size_t i = 0; i < items.size(); ++i) *out += (i ? ", " : "") + items[i];
    *out += "}";
}

// The values on the stack above base, as show() formats them.
std::string results_text(lua_State* L, int base) {
    std::string text;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (i > base + 1) text += ", ";
        show_value(L, i, 0, &text);
    }
    return text;
}

}  // namespace

namespace vantor::test {

bool testing_ffi_table() {
    const char* variant = std::getenv("VANTOR_TEST_GL");
    return variant != nullptr && std::string_view(variant) == "ffi";
}

}  // namespace vantor::test

void GluTest::SetUp() {
    // The base fixture goes first because ok needs its Lua state.
    GlTest::SetUp();
    const std::string modules = std::string(vantor::test::source_dir) + "/host/lua/?.lua";
    // The C modules are looked for in a lua directory beside the runner: build/vantor-run gives
    // build/lua/?.so. Both paths are put in front, so these modules are found before others of the
    // same name.
    const std::string c_modules =
        std::filesystem::path(vantor::test::runner_path).parent_path().string() + "/lua/?.so";
    ok("package.path = '" + modules + ";' .. package.path");
    ok("package.cpath = '" + c_modules + ";' .. package.cpath");
    ok("glu = require 'vantor.glu'");
}

void GlTest::SetUp() {
    // The context must be current before the state reset below, which makes GL calls.
    vantor::test::gl_context();
    const auto& library = vantor::test::library();
    vantor::test::reset_gl_state();
    vantor::test::drain_gl_errors();
    L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    Lua host;
    host.state = L;
    library.luaopen_opengl(&host);
    // Drops whatever opening the module left, so that each test starts with an empty stack.
    lua_settop(L, 0);
    // The tests against vantor.ffi's table take it from the source tree.
    if (vantor::test::testing_ffi_table()) {
        ok("package.path = '" + std::string(vantor::test::source_dir) + "/host/lua/?.lua;" +
           vantor::test::lua_module_dir + "/?.lua;' .. package.path");
        ok("package.cpath = '" + std::string(vantor::test::lua_module_dir) +
           "/?.so;' .. package.cpath");
        // Replaces the global and the package.loaded entry together, so a later require 'gl'
        // yields this same table.
        ok("gl = require 'vantor.ffi' package.loaded.gl = gl");
    }
}

void GlTest::TearDown() {
    // The state is null if SetUp could not create it.
    if (L != nullptr) lua_close(L);
    L = nullptr;
    vantor::test::drain_gl_errors();
}

std::string GlTest::run_raw(const std::string& lua) {
    const int base = lua_gettop(L);
    std::string message;
    // A syntax error stops at the load and a runtime error at the call; either one leaves a single
    // error object on top for error_text.
    if (luaL_loadbuffer(L, lua.data(), lua.size(), snippet_name) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        message = error_text(L);
    }
    lua_settop(L, base);
    return message;
}

std::string GlTest::run(const std::string& lua) {
    return without_position(run_raw(lua));
}

void GlTest::ok(const std::string& lua, Where where) {
    const std::string message = run_raw(lua);
    if (!message.empty()) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "snippet raised an error:\n  " << lua << "\nmessage: " << message;
    }
}

std::string GlTest::error_of(const std::string& lua, Where where) {
    const std::string message = run_raw(lua);
    if (message.empty()) {
        ADD_FAILURE_AT(where.file_name(), where.line()) << "snippet raised no error:\n  " << lua;
    }
    return without_position(message);
}

// Stores the stack height in base before loading, then keeps every result: "1, 2" on an empty
// stack gives base 0 and a height of 2. On success the caller must set the stack back to base; on
// failure that is done here.
bool GlTest::evaluate(const std::string& expression, int* base, Where where) {
    *base = lua_gettop(L);
    const std::string chunk = "return " + expression;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), snippet_name) != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "expression raised an error:\n  " << expression << "\nmessage: " << error_text(L);
        lua_settop(L, *base);
        return false;
    }
    return true;
}

double GlTest::number(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return 0;
    double value = 0;
    // Checks the actual type, because lua_isnumber would also accept the string '5'. The height
    // check rejects no result as well as several.
    if (lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TNUMBER) {
        value = lua_tonumber(L, -1);
    } else {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not one number";
    }
    lua_settop(L, base);
    return value;
}

std::string GlTest::str(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return "";
    std::string value;
    if (lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TSTRING) {
        value = lua_tostring(L, -1);
    } else {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not one string";
    }
    lua_settop(L, base);
    return value;
}

bool GlTest::boolean(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return false;
    bool value = false;
    // Only a real boolean passes; nil or 0 is reported although Lua can test either as a
    // condition.
    if (lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TBOOLEAN) {
        value = lua_toboolean(L, -1) != 0;
    } else {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not one boolean";
    }
    lua_settop(L, base);
    return value;
}

std::vector<double> GlTest::numbers(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return {};
    std::vector<double> values;
    // An expression without results gives an empty list and no failure. One value of another type
    // discards those already read, so no partial list is returned.
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) != LUA_TNUMBER) {
            ADD_FAILURE_AT(where.file_name(), where.line())
                << expression << " gave " << results_text(L, base) << ", not only numbers";
            values.clear();
            break;
        }
        values.push_back(lua_tonumber(L, i));
    }
    lua_settop(L, base);
    return values;
}

std::vector<double> GlTest::array(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return {};
    std::vector<double> values;
    bool numbers_only = lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TTABLE;
    if (numbers_only) {
        const int length = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= length && numbers_only; ++i) {
            lua_rawgeti(L, -1, i);
            // For {1, 'x', 3} this turns false at the second element and ends the loop. The pop
            // still runs, leaving the table as the only result for the failure message.
            numbers_only = lua_type(L, -1) == LUA_TNUMBER;
            values.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    if (!numbers_only) {
        values.clear();
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not a table of numbers";
    }
    lua_settop(L, base);
    return values;
}

std::string GlTest::show(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return "";
    // The text is built before the stack is cut back, since that removes the values it describes.
    const std::string text = results_text(L, base);
    lua_settop(L, base);
    return text;
}
