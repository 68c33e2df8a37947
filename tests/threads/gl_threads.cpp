// Several Lua states on several threads at once, each with its own gl table, sharing the cache of
// constant strings: run under ThreadSanitizer, which reports any state they share unguarded.
// No GL context is current, so GL does nothing; every constant is still parsed, cached and named.
#include <cstdio>
#include <lua.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "constants/constant_cache.h"
#include "constants/constant_table.h"
#include "constants/constants.h"
#include "module/registration.h"

namespace {

int parse_through_cache(lua_State* L) {
    lua_pushnumber(L, vantor::parse_constant(L, 1));
    return 1;
}

constexpr const char* script = R"(
    for i = 1, 3000 do
        gl.Enable('DEPTH_TEST') gl.Disable('LIGHT' .. i % 8)
        gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
        assert(gl.IsEnabled('TEXTURE_2D') == false)
        assert(gl.GetConst('MATRIX_MODE') == 'POINTS')
        assert(gl.Get('LINE_STIPPLE_PATTERN') == '0000000000000000')
        gl.MatrixMode(i % 2 == 0 and 'MODELVIEW' or 'PROJECTION')
        if i % 500 == 0 then collectgarbage() end
    end
)";

// One thread's work; returns the number of wrong answers.
int run_state(unsigned seed) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    vantor::open_gl_table(L);
    lua_pop(L, 1);
    int wrong = 0;
    if (luaL_dostring(L, script) != 0) {
        std::fprintf(stderr, "vantor_threads: %s\n", lua_tostring(L, -1));
        ++wrong;
    }
    lua_pushcclosure(L, parse_through_cache, 0);
    std::mt19937 random(seed);
    for (int i = 0; i < 20000; ++i) {
        std::string text = vantor::constant_table[random() % vantor::constant_count].name;
        if (random() % 3 == 0)
            text += std::string(",") + vantor::constant_table[random() % 64].name;
        lua_pushvalue(L, -1);
        lua_pushlstring(L, text.data(), text.size());
        lua_call(L, 1, 1);
        if (static_cast<std::uint32_t>(lua_tonumber(L, -1)) !=
            vantor::parse_constant_text(text.data(), text.size())) {
            ++wrong;
        }
        lua_pop(L, 1);
        if (i % 1000 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    }
    lua_close(L);
    return wrong;
}

}  // namespace

int main() {
    constexpr unsigned thread_count = 4;
    std::vector<int> wrong(thread_count, 0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count; ++t) {
        threads.emplace_back([t, &wrong] { wrong[t] = run_state(t + 1); });
    }
    int total = 0;
    for (unsigned t = 0; t < thread_count; ++t) {
        threads[t].join();
        total += wrong[t];
    }
    std::printf("%u threads, %d wrong answers\n", thread_count, total);
    return total == 0 ? 0 : 1;
}
