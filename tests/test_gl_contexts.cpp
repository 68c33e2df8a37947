// Several GL contexts in one Lua state: what the module holds for each context's GL (client
// arrays, selection and feedback buffers, ArrayElement's reading of the enabled arrays) stays
// that context's, whichever way a context is made current (here the host's own eglMakeCurrent),
// and is freed when the context is closed.
#include <lua.hpp>
#include <memory>
#include <string>

#include "commands/context_state.h"
#include "host/gl_context.h"
#include "tests/harness.h"

namespace {

using vantor::host::GlContext;
using vantor::test::drain_gl_errors;
using vantor::test::gl_context;
using vantor::test::heap_in_use;
using vantor::test::heap_is_measured;

std::unique_ptr<GlContext> second_context() {
    std::string error;
    auto context = GlContext::create(8, 8, &error);
    EXPECT_NE(context, nullptr) << error;
    return context;
}

void make_current(GlContext& context) {
    std::string error;
    ASSERT_TRUE(context.make_current(&error)) << error;
}

// A table of `count` vertices of 3 values each, all 0.
std::string vertices(int count) {
    return "(function() local t = {} for i = 1, " + std::to_string(3 * count) +
           " do t[i] = 0 end return t end)()";
}

using GlContexts = GlTest;

TEST_F(GlContexts, EachContextKeepsItsOwnBuffersAndArrays) {
    GlContext& first = gl_context();
    ok("gl.SelectBuffer(16) gl.VertexPointer(" + vertices(3) +
       ", 3) gl.EnableClientState('VERTEX_ARRAY')");
    auto second = second_context();
    ASSERT_NE(second, nullptr);
    // The second context's buffers and arrays replace nothing of the first's.
    ok("gl.SelectBuffer(32) gl.FeedbackBuffer(32, '2D') gl.VertexPointer(" + vertices(1) +
       ", 3) gl.EnableClientState('VERTEX_ARRAY')");
    make_current(first);
    ok("gl.RenderMode('SELECT') gl.InitNames() gl.PushName(7) gl.Rect(-1, -1, 1, 1)");
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 1);
    EXPECT_EQ(show("gl.GetPointer('SELECTION_BUFFER_POINTER', 4)[4]"), "7");
    ok("gl.DrawArrays('TRIANGLES', 0, 3)");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});

    // ArrayElement's reading, taken in the first context, is not used in the second.
    ok("gl.VertexPointer(" + vertices(1000) +
       ", 3) gl.Begin('POINTS') gl.ArrayElement(999) gl.End()");
    make_current(*second);
    EXPECT_EQ(error_of("gl.Begin('POINTS') local ok, message = pcall(gl.ArrayElement, 999)"
                       " gl.End() error(message)"),
              "incorrect argument to function 'gl.ArrayElement'");
    ok("gl.Begin('POINTS') gl.ArrayElement(0) gl.End() gl.DrawArrays('POINTS', 0, 1)");
    EXPECT_EQ(show("#gl.GetPointer('FEEDBACK_BUFFER_POINTER', 32)"), "32");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    second.reset();
    make_current(first);
    ok("gl.DisableClientState('VERTEX_ARRAY')");
}

TEST_F(GlContexts, ClosingAContextFreesWhatItHeld) {
    const bool measured = heap_is_measured();
    auto open_and_close = [this] {
        auto context = second_context();
        ASSERT_NE(context, nullptr);
        ok("gl.VertexPointer(" + vertices(40000) +
           ", 3) gl.SelectBuffer(100000)"
           " gl.FeedbackBuffer(100000, '2D') collectgarbage('collect')");
        context.reset();
        lua_getfield(L, LUA_REGISTRYINDEX, vantor::contexts_closed_key);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    };
    open_and_close();
    const std::size_t start = heap_in_use();
    for (int i = 0; i < 10; ++i) open_and_close();
    // Each context held 1.7 MB; the margin is for GL's own allocations.
    if (measured) {
        EXPECT_LT(heap_in_use(), start + (2 << 20));
    }
    EXPECT_TRUE(gl_context().is_current());
}

}  // namespace
