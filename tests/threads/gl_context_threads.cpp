// Several threads, each with its own Lua state and two GL contexts it switches between, drawing
// from client arrays, selecting and using feedback, while contexts open and close: run under
// ThreadSanitizer, which reports any of the module's state they share unguarded. Each script
// also checks that what one context holds never serves another's.
#include <cstdio>
#include <lua.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/context_state.h"
#include "host/gl_context.h"
#include "module/registration.h"

namespace {

using vantor::host::GlContext;

// `size` is the number of vertices of this context's arrays, `name` the name it selects with.
constexpr const char* script = R"(
    local size, name = ...
    local vertices, colours = {}, {}
    for i = 1, size do
        vertices[#vertices + 1] = {(i % 3) - 1, (i % 2) - 0.5, 0}
        colours[#colours + 1] = {1, 0, i / size, 1}
    end
    gl.VertexPointer(vertices)
    gl.ColorPointer(colours)
    gl.EnableClientState('VERTEX_ARRAY')
    gl.EnableClientState('COLOR_ARRAY')
    gl.DrawArrays('TRIANGLES', 0, size - size % 3)
    gl.DrawElements('LINES', {0, size - 1})
    gl.Begin('TRIANGLES')
    for i = 0, size - 1 do gl.ArrayElement(i) end
    assert(not pcall(gl.ArrayElement, size), 'an element past the arrays was accepted')
    gl.End()
    assert(not pcall(gl.DrawArrays, 'POINTS', 0, size + 1))

    gl.SelectBuffer(16)
    gl.RenderMode('SELECT')
    gl.InitNames() gl.PushName(name)
    gl.Rect(-1, -1, 1, 1)
    assert(gl.RenderMode('RENDER') == 1)
    assert(gl.GetPointer('SELECTION_BUFFER_POINTER', 4)[4] == name)

    gl.FeedbackBuffer(8, '2D')
    gl.RenderMode('FEEDBACK')
    gl.DisableClientState('COLOR_ARRAY')
    gl.Begin('POINTS') gl.ArrayElement(0) gl.End()
    assert(gl.RenderMode('RENDER') == 3)
    assert(#gl.GetPointer('FEEDBACK_BUFFER_POINTER', 8) == 8)
    gl.DisableClientState('VERTEX_ARRAY')
)";

// Mesa guards its display with locks ThreadSanitizer does not see, so contexts are made and
// destroyed one at a time; the module's calls are not.
std::mutex driver_mutex;

std::unique_ptr<GlContext> open_context() {
    const std::lock_guard<std::mutex> lock(driver_mutex);
    std::string error;
    auto context = GlContext::create(8, 8, &error);
    if (context == nullptr) std::fprintf(stderr, "vantor_context_threads: %s\n", error.c_str());
    return context;
}

void close_context(std::unique_ptr<GlContext>& context) {
    {
        const std::lock_guard<std::mutex> lock(driver_mutex);
        context.reset();
    }
    vantor::release_closed_contexts();
}

bool run_script(lua_State* L, int size, int name) {
    lua_pushvalue(L, 1);
    lua_pushnumber(L, size);
    lua_pushnumber(L, name);
    if (lua_pcall(L, 2, 0, 0) == 0) return true;
    std::fprintf(stderr, "vantor_context_threads: %s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
}

// One thread's work; returns the number of failed rounds.
int run_thread(int thread) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    vantor::open_gl_table(L);
    lua_pop(L, 1);
    if (luaL_loadstring(L, script) != 0) {
        std::fprintf(stderr, "vantor_context_threads: %s\n", lua_tostring(L, -1));
        lua_close(L);
        return 1;
    }
    int failed = 0;
    std::unique_ptr<GlContext> contexts[2] = {open_context(), open_context()};
    for (int round = 0; round < 40; ++round) {
        const int which = round % 2;
        std::string error;
        if (contexts[which] == nullptr || !contexts[which]->make_current(&error)) {
            ++failed;
            continue;
        }
        // The two contexts' arrays differ in length, so that either's serving the other shows.
        if (!run_script(L, 3 + 30 * which + thread, 100 * thread + round)) ++failed;
        if (round % 10 == 9) {
            close_context(contexts[which]);
            contexts[which] = open_context();
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
    }
    close_context(contexts[0]);
    close_context(contexts[1]);
    lua_close(L);
    return failed;
}

}  // namespace

int main() {
    // The module looks up the driver's functions at its first call with a context current; made
    // here, before the threads, so that no thread loads libraries while another makes a context
    // (ThreadSanitizer's dlopen and dl_iterate_phdr hooks can deadlock then).
    {
        lua_State* L = luaL_newstate();
        vantor::open_gl_table(L);
        auto context = open_context();
        if (context == nullptr) return 1;
        luaL_dostring(L, "gl.DrawArrays('POINTS', 0, 0)");
        close_context(context);
        lua_close(L);
    }
    constexpr int thread_count = 4;
    std::vector<int> failed(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([t, &failed] { failed[t] = run_thread(t); });
    }
    int total = 0;
    for (int t = 0; t < thread_count; ++t) {
        threads[t].join();
        total += failed[t];
    }
    std::printf("%d threads with contexts, %d failed rounds\n", thread_count, total);
    return total == 0 ? 0 : 1;
}
