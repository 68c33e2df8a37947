// Commands taking constant names: each reaches GL with the parsed values, and refuses wrong
// arguments with its own messages before any GL call.
#include <string>

#include "tests/harness.h"

namespace {

using vantor::test::reset_gl_state;
using vantor::test::traced_calls;

// The array has four slots because some queries write more than one value: GL_POLYGON_MODE writes
// two, front then back, and index 1 picks the back one. The index must stay below 4. Starting from
// zeros, a query that GL refuses reads as 0, so a case expecting 0 also needs the error check
// beside it.
GLint int_state(GLenum name, int index = 0) {
    GLint values[4] = {};
    glGetIntegerv(name, values);
    return values[index];
}

class EnumCommands : public GlTest {};

// State is read back from GL itself, so a wrong constant, a swapped argument or a call that never
// arrived shows as a wrong value.
TEST_F(EnumCommands, ValuesReachGl) {
    ok("gl.Enable('LIGHTING,DEPTH_TEST')");  // one call with the OR of both: 0x0B71
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // LIGHTING is 0x0B50 and DEPTH_TEST 0x0B71; ORed they are 0x0B71 again, so GL sees DEPTH_TEST
    // alone and lighting stays off.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // DEPTH_TEST is still on from the call above, so finding it off afterwards proves that Disable
    // did the work.
    ok("gl.Enable('CULL_FACE') gl.Disable('DEPTH_TEST')");
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // A command with several arguments has a row for each value it sets. StencilOp takes three
    // different names, so swapping any two of them fails a row.
    const struct {
        const char* call;
        GLenum state;
        int index;
        GLint value;
    } cases[] = {
        {"gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA')", GL_BLEND_SRC, 0, GL_SRC_ALPHA},
        {"gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA')", GL_BLEND_DST, 0,
         GL_ONE_MINUS_SRC_ALPHA},
        {"gl.ColorMaterial('FRONT', 'DIFFUSE')", GL_COLOR_MATERIAL_FACE, 0, GL_FRONT},
        {"gl.ColorMaterial('FRONT', 'DIFFUSE')", GL_COLOR_MATERIAL_PARAMETER, 0, GL_DIFFUSE},
        {"gl.CullFace('FRONT')", GL_CULL_FACE_MODE, 0, GL_FRONT},
        {"gl.DepthFunc('LEQUAL')", GL_DEPTH_FUNC, 0, GL_LEQUAL},
        {"gl.DrawBuffer('FRONT_AND_BACK')", GL_DRAW_BUFFER, 0, GL_FRONT_AND_BACK},
        {"gl.ReadBuffer('FRONT')", GL_READ_BUFFER, 0, GL_FRONT},
        {"gl.FrontFace('CW')", GL_FRONT_FACE, 0, GL_CW},
        {"gl.Hint('FOG_HINT', 'NICEST')", GL_FOG_HINT, 0, GL_NICEST},
        {"gl.LogicOp('XOR')", GL_LOGIC_OP_MODE, 0, GL_XOR},
        {"gl.MatrixMode('TEXTURE')", GL_MATRIX_MODE, 0, GL_TEXTURE},
        {"gl.PolygonMode('FRONT_AND_BACK', 'LINE')", GL_POLYGON_MODE, 0, GL_LINE},
        {"gl.PolygonMode('FRONT_AND_BACK', 'LINE')", GL_POLYGON_MODE, 1, GL_LINE},
        {"gl.ShadeModel('FLAT')", GL_SHADE_MODEL, 0, GL_FLAT},
        {"gl.StencilOp('KEEP', 'INCR', 'REPLACE')", GL_STENCIL_FAIL, 0, GL_KEEP},
        {"gl.StencilOp('KEEP', 'INCR', 'REPLACE')", GL_STENCIL_PASS_DEPTH_FAIL, 0, GL_INCR},
        {"gl.StencilOp('KEEP', 'INCR', 'REPLACE')", GL_STENCIL_PASS_DEPTH_PASS, 0, GL_REPLACE},
        {"gl.AlphaFunc('GREATER', '0.5')", GL_ALPHA_TEST_FUNC, 0, GL_GREATER},
        {"gl.EnableClientState('VERTEX_ARRAY')", GL_VERTEX_ARRAY, 0, 1},
        {"gl.EnableClientState('COLOR_ARRAY') gl.DisableClientState('COLOR_ARRAY')", GL_COLOR_ARRAY,
         0, 0},
        {"gl.PushAttrib('ALL_ATTRIB_BITS')", GL_ATTRIB_STACK_DEPTH, 0, 1},
        {"gl.PushClientAttrib('CLIENT_PIXEL_STORE_BIT,CLIENT_VERTEX_ARRAY_BIT')",
         GL_CLIENT_ATTRIB_STACK_DEPTH, 0, 1},
    };
    for (const auto& c : cases) {
        // Without a fresh start a row could pass on what an earlier one left: both BlendFunc rows
        // make the same call, and the attribute stack rows expect a depth of exactly 1, where a
        // leftover push would give 2.
        reset_gl_state();
        ok(c.call);
        EXPECT_EQ(int_state(c.state, c.index), c.value) << c.call;
        // This also catches a query that GL refused, which would leave int_state's 0 and satisfy
        // the COLOR_ARRAY row. Reading the flag clears it for the next row.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.call;
    }
    reset_gl_state();
    // The reference value is a fraction, which an integer query would not give back as 0.5, so it
    // is read apart from the table. It is passed as a string, which the command takes as a number;
    // 0.5 is exact in binary, so plain equality holds.
    ok("gl.AlphaFunc('GREATER', '0.5')");
    GLfloat ref = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(ref, 0.5f);
}

// A missing value or one of the wrong type gives "incorrect argument"; a string that names no
// constant gives "incorrect string argument". BlendFunc('BOGUS', nil) gives the first, so the
// types of both names are checked before either is looked up. AlphaFunc('BOGUS') gives the second,
// so there the name is looked up before the missing number is noticed.
TEST_F(EnumCommands, ArgumentErrorsComeBeforeAnyCall) {
    // Names must match exactly: lower case, a trailing space, an empty string and an empty element
    // in a comma list are all refused.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"gl.Enable('depth_test')", "incorrect string argument to function 'gl.Enable'"},
        {"gl.Enable()", "incorrect argument to function 'gl.Enable'"},
        {"gl.Enable(true)", "incorrect argument to function 'gl.Enable'"},
        {"gl.Enable(1)", "incorrect string argument to function 'gl.Enable'"},
        {"gl.Disable({})", "incorrect argument to function 'gl.Disable'"},
        {"gl.BlendFunc('SRC_ALPHA')", "incorrect argument to function 'gl.BlendFunc'"},
        {"gl.BlendFunc('SRC_ALPHA', 'BOGUS')",
         "incorrect string argument to function 'gl.BlendFunc'"},
        {"gl.BlendFunc('BOGUS', nil)", "incorrect argument to function 'gl.BlendFunc'"},
        {"gl.StencilOp('KEEP', 'KEEP')", "incorrect argument to function 'gl.StencilOp'"},
        {"gl.StencilOp('KEEP', 'KEEP', '')",
         "incorrect string argument to function 'gl.StencilOp'"},
        {"gl.AlphaFunc('BOGUS')", "incorrect string argument to function 'gl.AlphaFunc'"},
        {"gl.AlphaFunc('GREATER')", "incorrect argument to function 'gl.AlphaFunc'"},
        {"gl.AlphaFunc(nil, 1)", "incorrect argument to function 'gl.AlphaFunc'"},
        {"gl.Accum('ACCUM', 'x')", "incorrect argument to function 'gl.Accum'"},
        {"gl.Accum('ACUM', 1)", "incorrect string argument to function 'gl.Accum'"},
        {"gl.Begin('POINTS,')", "incorrect string argument to function 'gl.Begin'"},
        {"gl.Clear(',,COLOR_BUFFER_BIT')", "incorrect string argument to function 'gl.Clear'"},
        {"gl.ColorMaterial('FRONT')", "incorrect argument to function 'gl.ColorMaterial'"},
        {"gl.CullFace('BACKS')", "incorrect string argument to function 'gl.CullFace'"},
        {"gl.DepthFunc()", "incorrect argument to function 'gl.DepthFunc'"},
        {"gl.DisableClientState(false)", "incorrect argument to function 'gl.DisableClientState'"},
        {"gl.DrawBuffer('X')", "incorrect string argument to function 'gl.DrawBuffer'"},
        {"gl.EnableClientState()", "incorrect argument to function 'gl.EnableClientState'"},
        {"gl.FrontFace('cw')", "incorrect string argument to function 'gl.FrontFace'"},
        {"gl.Hint('FOG_HINT')", "incorrect argument to function 'gl.Hint'"},
        {"gl.LogicOp({})", "incorrect argument to function 'gl.LogicOp'"},
        {"gl.MatrixMode('MODELVIEWS')", "incorrect string argument to function 'gl.MatrixMode'"},
        {"gl.PolygonMode('FRONT', 7)", "incorrect string argument to function 'gl.PolygonMode'"},
        {"gl.PushAttrib()", "incorrect argument to function 'gl.PushAttrib'"},
        {"gl.PushClientAttrib('ALL')",
         "incorrect string argument to function 'gl.PushClientAttrib'"},
        {"gl.ReadBuffer(nil)", "incorrect argument to function 'gl.ReadBuffer'"},
        {"gl.ShadeModel('FLAT ')", "incorrect string argument to function 'gl.ShadeModel'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.message) << c.call;
    // GL keeps an error until it is read, so one query after the loop covers all the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A push that slipped through would raise no GL error, but it would leave the stack deeper
    // than 0.
    EXPECT_EQ(int_state(GL_ATTRIB_STACK_DEPTH), 0);
}

TEST_F(EnumCommands, NumberArgumentIsReadAsItsString) {
    // A number passes the name check as the string Lua makes of it ("5"), which names nothing:
    // the string argument error.
    EXPECT_EQ(show("pcall(function() local x = 5 gl.Enable(x) end)"),
              "false, 'snippet:1: incorrect string argument to function 'gl.Enable''");
    // The string is made in the function's own argument slot; the caller's value stays a number.
    EXPECT_EQ(show("(function() local x = 5 pcall(gl.Enable, x) return type(x), x end)()"),
              "'number', 5");
}

TEST_F(EnumCommands, ExactCallsAsTraced) {
    // The pattern wants the parenthesis right after the name, so glEnableClientState would not
    // match Enable. The closing glEnd and glPopAttrib are left out, though the script needs them
    // to keep GL balanced.
    const auto calls = traced_calls(
        "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')\n"
        "gl.Begin('POINTS') gl.End()\n"
        "gl.PushAttrib('ALL_ATTRIB_BITS') gl.PopAttrib()\n"
        "gl.StencilOp('KEEP', 'KEEP', 'REPLACE')\n"
        "gl.Accum('ACCUM', 0.1)\n"
        "gl.Enable('BOGUS,DEPTH_TEST')\n",
        "^gl(Clear|Begin|PushAttrib|StencilOp|Accum|Enable)\\(");
    // A skip raised inside the helper returns from the helper alone, so the test has to leave here
    // itself or it would compare an empty list.
    if (IsSkipped()) return;
    // The mask lists depth before color although the script names color first: the tracer spells
    // out a number, which keeps no order. In the last call BOGUS adds nothing beside the known
    // name, while alone it would be refused.
    const std::vector<std::string> expected = {
        "glClear(mask = GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
        "glBegin(mode = GL_POINTS)",
        "glPushAttrib(mask = GL_ALL_ATTRIB_BITS)",
        "glStencilOp(fail = GL_KEEP, zfail = GL_KEEP, zpass = GL_REPLACE)",
        "glAccum(op = GL_ACCUM, value = 0.1)",
        "glEnable(cap = GL_DEPTH_TEST)",
    };
    EXPECT_EQ(calls, expected);
}

}  // namespace
