// A host program: its own GL context (EGL on Mesa's surfaceless platform, no display needed), a
// Lua state, vantor_open, and a script, whose frame it checks in the middle.
//   host SCRIPT
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <vantor/vantor.h>

#include <cstdio>
#include <lua.hpp>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host SCRIPT\n");
        return 2;
    }
    // A 64x64 pbuffer with OpenGL current on it.
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_DEPTH_SIZE,
                                        24,
                                        EGL_NONE};
    const EGLint surface_attributes[] = {EGL_WIDTH, 64, EGL_HEIGHT, 64, EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs == 0 ||
        !eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "host: no EGL display or config\n");
        return 1;
    }
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (!eglMakeCurrent(display, surface, surface, context)) {
        std::fprintf(stderr, "host: no GL context\n");
        return 1;
    }

    // The script's state: the standard libraries, then gl and vantor's modules.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (vantor_open(L) != 0 || luaL_dofile(L, argv[1]) != 0) {
        std::fprintf(stderr, "host: %s\n", lua_tostring(L, -1));
        return 1;
    }
    unsigned char pixel[4];
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    std::printf("pixel at (32, 32): %d %d %d %d\n", pixel[0], pixel[1], pixel[2], pixel[3]);

    lua_close(L);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    return 0;
}
