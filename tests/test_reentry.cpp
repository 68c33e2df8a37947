// Finalizers that run inside a gl call. Every Lua allocation may run a garbage-collection step and
// with it a script's __gc finalizer, which may change the GL state a call has sized its array
// by, or close the context whose strings GL handed out. `arm(action)` makes a finalizer that
// runs `action` at the next Lua allocation: after a collection with a pause of 0 and no step
// limit every allocation runs a whole cycle, so the first one inside the following gl call
// finalizes it.
#include <EGL/egl.h>

#include <string>

#include "tests/harness.h"

namespace {

constexpr const char* arm_definition = R"(
fired = 0
function arm(action)
  fired = 0
  collectgarbage('setpause', 0)
  collectgarbage('setstepmul', 0)
  collectgarbage('collect')
  local proxy = newproxy(true)
  getmetatable(proxy).__gc = function() fired = fired + 1 action() end
end
function keys(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end
function disarm()
  collectgarbage('setpause', 200)
  collectgarbage('setstepmul', 200)
end
)";

class Reentry : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ok(arm_definition);
    }

    // Runs `setup`, arms `action`, evaluates `call` once (it must be where the finalizer fires)
    // and returns what `check` shows of its results, which are in the local `r`.
    std::string during(const std::string& setup, const std::string& action, const std::string& call,
                       const std::string& check, Where where = Where::current()) {
        ok(setup, where);
        return show("(function() arm(function() " + action +
                        " end) assert(fired == 0)"
                        " local r = {" +
                        call +
                        "} assert(fired == 1, 'no finalizer ran') disarm()"
                        " return " +
                        check + " end)()",
                    where);
    }
};

struct Case {
    const char* name;
    const char* setup;
    const char* action;  // run by the finalizer, inside the call
    const char* call;
    const char* check;
    const char* expected;
};

// Each query sizes its array by state that the finalizer makes larger: the result must be the
// new state's, and GL must write nothing past the array (ASan and valgrind watch that).
TEST_F(Reentry, ArraysSizedByGlStateFitTheStateGlWritesBy) {
    const Case cases[] = {
        {"GetPixelMap", "gl.PixelMap('PIXEL_MAP_R_TO_R', {0.5})",
         "local t = {} for i = 1, 256 do t[i] = 0.25 end gl.PixelMap('PIXEL_MAP_R_TO_R', t)",
         "gl.GetPixelMap('PIXEL_MAP_R_TO_R')", "#r[1], r[1][256]", "256, 0.25"},
        {"GetPolygonStipple", "gl.PixelStore('PACK_ALIGNMENT', 1)",
         "gl.PixelStore('PACK_SKIP_ROWS', 400)", "gl.GetPolygonStipple()", "#r[1]", "1728"},
        {"GetMap", "gl.Map('MAP1_VERTEX_3', 0, 1, {0, 0, 0, 1, 1, 1})",
         "local p = {} for i = 1, 90 do p[i] = i end gl.Map('MAP1_VERTEX_3', 0, 1, p)",
         "gl.GetMap('MAP1_VERTEX_3', 'COEFF')", "#r[1], r[1][90]", "90, 90"},
        {"GetTexImage",
         "gl.TexImage(0, 4, 'RGBA', {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}})",
         "local rows = {} for y = 1, 16 do local row = {} for x = 1, 64 do row[x] = 1 end "
         "rows[y] = row end gl.TexImage(0, 4, 'RGBA', rows)",
         "gl.GetTexImage('TEXTURE_2D', 0, 'RGBA')", "#r[1], r[1][1024], r[1][1]", "1024, 1, 1"},
        {"ReadPixels", "gl.ClearColor(1, 1, 1, 1) gl.Clear('COLOR_BUFFER_BIT') t = {}",
         "gl.PixelStore('PACK_ROW_LENGTH', 64) gl.PixelStore('PACK_SKIP_ROWS', 8)",
         "gl.ReadPixels(0, 0, 4, 4, 'RGBA', t)",
         "keys(t), t[8 * 256 + 1], t[11 * 256 + 16], t[8 * 256 + 17]", "64, 1, 1, nil"},
        {"AreTexturesResident", "names = gl.GenTextures(2)",
         "for i = 1, 64 do names[#names + 1] = names[1] end", "gl.AreTexturesResident(names)",
         "#r[1]", "66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vantor::test::reset_gl_state();
        EXPECT_EQ(during(c.setup, c.action, c.call, c.check), c.expected);
        EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
    }
}

TEST_F(Reentry, BinaryDigitStringsAreEachCallsOwn) {
    EXPECT_EQ(during("gl.LineStipple(1, 0x00FF) gl.StencilMask(0x0F)",
                     "inner = gl.Get('STENCIL_WRITEMASK')", "gl.Get('LINE_STIPPLE_PATTERN')",
                     "r[1], inner"),
              "'0000000011111111', '0000000000001111'");
}

// A context that a finalizer destroys frees the strings GL handed out for it: GetString gives
// Lua a copy made from the context current after the finalizer.
struct SecondContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw = EGL_NO_SURFACE, read = EGL_NO_SURFACE;
    EGLContext first = EGL_NO_CONTEXT, second = EGL_NO_CONTEXT;
};
SecondContext second_context;

int close_second_context(lua_State*) {
    SecondContext& c = second_context;
    eglMakeCurrent(c.display, c.draw, c.read, c.first);
    eglDestroyContext(c.display, c.second);
    c.second = EGL_NO_CONTEXT;
    return 0;
}

TEST_F(Reentry, GetStringCopiesBeforeAFinalizerClosesTheContext) {
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    SecondContext& c = second_context;
    c.display = eglGetCurrentDisplay();
    c.draw = eglGetCurrentSurface(EGL_DRAW);
    c.read = eglGetCurrentSurface(EGL_READ);
    c.first = eglGetCurrentContext();
    EGLint config_id = 0;
    eglQueryContext(c.display, c.first, EGL_CONFIG_ID, &config_id);
    const EGLint attributes[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(c.display, attributes, &config, 1, &count) && count == 1);
    c.second = eglCreateContext(c.display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(c.second, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(c.display, c.draw, c.read, c.second));
    lua_register(L, "close_second_context", close_second_context);
    lua_pushlstring(L, extensions.data(), extensions.size());
    lua_setglobal(L, "extensions");
    EXPECT_EQ(
        during("", "close_second_context()", "gl.GetString('EXTENSIONS')", "r[1] == extensions"),
        "true");
    if (c.second != EGL_NO_CONTEXT) close_second_context(L);
    EXPECT_EQ(eglGetCurrentContext(), c.first);
}

}  // namespace
