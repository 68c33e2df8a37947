// Selection and feedback: picking named quads through the selection buffer, capturing a triangle
// through the feedback buffer, which buffer the module keeps when GL accepts or refuses a new
// one, the render mode's answer, the name stack's conversions, and the argument errors.

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using vantor::test::gl_pointer;
using vantor::test::heap_in_use;
using vantor::test::heap_is_measured;

using vantor::test::drain_gl_errors;
using vantor::test::traced_calls;

// Two quads: name 1 on the left half of the window, name 2 on the right half.
const std::string draw_named_quads =
    " gl.InitNames() gl.PushName(0)"
    " gl.LoadName(1) gl.Rect(-1, -1, -0.1, 1)"
    " gl.LoadName(2) gl.Rect(0.1, -1, 1, 1)";

using SelectionFeedback = GlTest;

TEST_F(SelectionFeedback, PickingTwoNamedQuads) {
    EXPECT_EQ(show("#gl.SelectBuffer(64)"), "64");
    EXPECT_EQ(number("gl.RenderMode('SELECT')"), 0);
    ok(draw_named_quads);
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 2);
    // Each hit record: name count, depth range, names. Rects lie at depth 0.5.
    const std::vector<double> hits = array("gl.GetPointer('SELECTION_BUFFER_POINTER', 8)");
    ASSERT_EQ(hits.size(), 8u);
    EXPECT_EQ(hits[0], 1);
    EXPECT_EQ(hits[3], 1);
    EXPECT_EQ(hits[4], 1);
    EXPECT_EQ(hits[7], 2);
    EXPECT_EQ(hits[1], hits[2]);
    EXPECT_GT(hits[1], 2147483648.0 - 1e6);  // unsigned depths near the middle
    EXPECT_LT(hits[1], 2147483648.0 + 1e6);

    // A pick region over the right half only: one hit, name 2.
    ok("gl.SelectBuffer(64) gl.RenderMode('SELECT')"
       " gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0.5, 0.6, -0.1, 0.1, -1, 1)"
       " gl.MatrixMode('MODELVIEW')" +
       draw_named_quads);
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 1);
    EXPECT_EQ(array("gl.GetPointer('SELECTION_BUFFER_POINTER', 4)")[3], 2);

    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(SelectionFeedback, NamesAreConverted) {
    ok("gl.SelectBuffer(64) gl.RenderMode('SELECT') gl.InitNames()"
       " gl.PushName(1e12) gl.PushName(-5) gl.PushName('7.9') gl.Rect(-1, -1, 1, 1)"
       " gl.PopName() gl.LoadName(2^32 - 1.5) gl.Rect(-1, -1, 1, 1)");
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 2);
    const std::vector<double> hits = array("gl.GetPointer('SELECTION_BUFFER_POINTER', 11)");
    ASSERT_EQ(hits.size(), 11u);
    // Name count, two depths, names.
    EXPECT_EQ((std::vector<double>{hits[0], hits[3], hits[4], hits[5]}),
              (std::vector<double>{3, 4294967295, 0, 7}));
    EXPECT_EQ((std::vector<double>{hits[6], hits[9], hits[10]}),
              (std::vector<double>{2, 4294967295, 4294967294}));
    // InitNames and PopName look at no argument.
    ok("gl.SelectBuffer(4) gl.RenderMode('SELECT') gl.InitNames(1, 2) gl.PushName(3)"
       " gl.PopName({}) gl.Rect(-1, -1, 1, 1)");
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 1);
    EXPECT_EQ(array("gl.GetPointer('SELECTION_BUFFER_POINTER', 1)"), (std::vector<double>{0}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(SelectionFeedback, FeedbackOfOneTriangle) {
    EXPECT_EQ(show("#gl.FeedbackBuffer(100, '2D')"), "100");
    EXPECT_EQ(number("gl.RenderMode('FEEDBACK')"), 0);
    ok("gl.PassThrough(1.5) gl.Begin('TRIANGLES') gl.Vertex(-1, -1) gl.Vertex(1, -1)"
       " gl.Vertex(-1, 1) gl.End()");
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 10);
    // Window coordinates of the 64 x 64 viewport.
    EXPECT_EQ(
        array("gl.GetPointer('FEEDBACK_BUFFER_POINTER', 10)"),
        (std::vector<double>{GL_PASS_THROUGH_TOKEN, 1.5, GL_POLYGON_TOKEN, 3, 0, 0, 64, 0, 0, 64}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(SelectionFeedback, BuffersAreKeptUntilGlTakesANewOne) {
    const auto zeros = [](std::size_t n) { return std::vector<double>(n, 0); };
    EXPECT_EQ(array("gl.SelectBuffer(64)"), zeros(64));
    void* const first = gl_pointer(GL_SELECTION_BUFFER_POINTER);
    ok("gl.RenderMode('SELECT')");
    // Refused in SELECT mode: GL goes on writing into the first buffer.
    EXPECT_EQ(array("gl.SelectBuffer(32)"), zeros(32));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(gl_pointer(GL_SELECTION_BUFFER_POINTER), first);
    ok(draw_named_quads);
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 2);
    EXPECT_EQ(array("gl.GetPointer('SELECTION_BUFFER_POINTER', 64)")[7], 2);
    // Refused for a negative size: an empty table, the first buffer kept.
    EXPECT_EQ(show("gl.SelectBuffer(-1)"), "{}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(gl_pointer(GL_SELECTION_BUFFER_POINTER), first);
    EXPECT_EQ(array("gl.GetPointer('SELECTION_BUFFER_POINTER', 64)")[7], 2);
    // Accepted: the new buffer replaces it.
    EXPECT_EQ(array("gl.SelectBuffer(2.9)"), zeros(2));
    EXPECT_NE(gl_pointer(GL_SELECTION_BUFFER_POINTER), first);
    EXPECT_EQ(array("gl.GetPointer('SELECTION_BUFFER_POINTER', 2)"), zeros(2));
    EXPECT_EQ(error_of("gl.GetPointer('SELECTION_BUFFER_POINTER', 3)"),
              "incorrect argument to function 'gl.GetPointer'");
    EXPECT_EQ(show("gl.SelectBuffer(0)"), "{}");
    EXPECT_EQ(show("gl.GetPointer('SELECTION_BUFFER_POINTER', 0)"), "{}");

    // The same for feedback: refused in FEEDBACK mode and for an unknown type.
    EXPECT_EQ(array("gl.FeedbackBuffer(8, '3D')"), zeros(8));
    void* const feedback = gl_pointer(GL_FEEDBACK_BUFFER_POINTER);
    EXPECT_EQ(array("gl.FeedbackBuffer(4, 'DEPTH_TEST')"), zeros(4));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
    ok("gl.RenderMode('FEEDBACK')");
    EXPECT_EQ(array("gl.FeedbackBuffer(4, '2D')"), zeros(4));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(gl_pointer(GL_FEEDBACK_BUFFER_POINTER), feedback);
    ok("gl.PassThrough(2) gl.PassThrough(3)");
    EXPECT_EQ(number("gl.RenderMode('RENDER')"), 4);
    EXPECT_EQ(array("gl.GetPointer('FEEDBACK_BUFFER_POINTER', 4)"),
              (std::vector<double>{GL_PASS_THROUGH_TOKEN, 2, GL_PASS_THROUGH_TOKEN, 3}));
    EXPECT_EQ(show("gl.FeedbackBuffer(-4, '2D')"), "{}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(gl_pointer(GL_FEEDBACK_BUFFER_POINTER), feedback);
}

TEST_F(SelectionFeedback, LargeBuffers) {
    // 2^24 values each way: the buffer, its table and a read-back.
    EXPECT_EQ(number("#gl.SelectBuffer(2^24)"), 16777216);
    EXPECT_EQ(number("#gl.GetPointer('SELECTION_BUFFER_POINTER', 2^24)"), 16777216);
    EXPECT_EQ(number("#gl.FeedbackBuffer(2^24 + 1, '2D')"), 16777217);
    EXPECT_EQ(number("#gl.GetPointer('FEEDBACK_BUFFER_POINTER', 2^24 + 1)"), 16777217);
    ok("collectgarbage('collect') gl.SelectBuffer(1) gl.FeedbackBuffer(1, '2D')");
}

// A buffer that cannot be had is refused before GL is handed anything, and the previous one is
// kept. Run in a child with its address space limited, so that the allocations fail wherever
// the tests run.
TEST_F(SelectionFeedback, BuffersThatCannotBeHadAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a limited address space";
#endif
    const std::string script = vantor::test::write_scratch_file("huge_buffers.lua", R"(
        gl.SelectBuffer(16)
        gl.FeedbackBuffer(16, '2D')
        print(pcall(gl.SelectBuffer, 2^31 - 1))
        print(pcall(gl.FeedbackBuffer, 2^31 - 1, '3D'))
        print(pcall(gl.SelectBuffer, 2^28))
        print(#gl.GetPointer('SELECTION_BUFFER_POINTER', 16),
              #gl.GetPointer('FEEDBACK_BUFFER_POINTER', 16))
    )");
    const auto result =
        vantor::test::run_process({"/bin/sh", "-c", "ulimit -v 3000000 && exec \"$0\" \"$1\"",
                                   vantor::test::runner_path, script});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              "false\tincorrect argument to function 'gl.SelectBuffer'\n"
              "false\tincorrect argument to function 'gl.FeedbackBuffer'\n"
              "false\tincorrect argument to function 'gl.SelectBuffer'\n"
              "16\t16\n");
}

TEST_F(SelectionFeedback, HeldMemoryStaysFlat) {
    const bool measured = heap_is_measured();
    ok("gl.SelectBuffer(10000) gl.FeedbackBuffer(10000, '2D') collectgarbage('collect')");
    const std::size_t start = heap_in_use();
    ok("for i = 1, 100 do gl.SelectBuffer(10000) gl.FeedbackBuffer(10000, '2D') end"
       " collectgarbage('collect')");
    // Held buffers that were never released would add 12 MB; the margin is for GL's own threads.
    if (measured) {
        EXPECT_LT(heap_in_use(), start + (1 << 20));
    }
}

TEST_F(SelectionFeedback, CallsReachGl) {
    const auto calls = traced_calls(
        "gl.SelectBuffer(3) gl.FeedbackBuffer(2, '3D_COLOR') gl.RenderMode('SELECT')"
        " gl.InitNames() gl.PushName(-1) gl.LoadName(7.9) gl.PopName() gl.PassThrough(1.5)"
        " gl.RenderMode('RENDER')",
        "^gl(SelectBuffer|FeedbackBuffer|RenderMode|InitNames|PushName|LoadName|PopName|"
        "PassThrough)");
    if (IsSkipped()) return;
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "glSelectBuffer(size = 3, buffer = {0, 0, 0})",
                         "glFeedbackBuffer(size = 2, type = GL_3D_COLOR, buffer = {0, 0})",
                         "glRenderMode(mode = GL_SELECT) = GL_ZERO",
                         "glInitNames()",
                         "glPushName(name = 0)",
                         "glLoadName(name = 7)",
                         "glPopName()",
                         "glPassThrough(token = 1.5)",
                         "glRenderMode(mode = GL_RENDER) = GL_ZERO",
                     }));
}

TEST_F(SelectionFeedback, ArgumentErrors) {
    const struct {
        const char* lua;
        const char* message;
    } cases[] = {
        {"gl.SelectBuffer()", "incorrect argument to function 'gl.SelectBuffer'"},
        {"gl.SelectBuffer('x')", "incorrect argument to function 'gl.SelectBuffer'"},
        {"gl.FeedbackBuffer(100)", "incorrect argument to function 'gl.FeedbackBuffer'"},
        {"gl.FeedbackBuffer('2D', 100)", "incorrect argument to function 'gl.FeedbackBuffer'"},
        {"gl.FeedbackBuffer(100, 'NO_SUCH_TYPE')",
         "incorrect string argument to function 'gl.FeedbackBuffer'"},
        {"gl.RenderMode()", "incorrect argument to function 'gl.RenderMode'"},
        {"gl.RenderMode('NO_SUCH_MODE')", "incorrect string argument to function 'gl.RenderMode'"},
        {"gl.LoadName()", "incorrect argument to function 'gl.LoadName'"},
        {"gl.PushName({})", "incorrect argument to function 'gl.PushName'"},
        {"gl.PassThrough({})", "incorrect string argument to function 'gl.PassThrough'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(error_of(c.lua), c.message);
    }
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

}  // namespace
