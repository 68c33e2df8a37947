#include "host/gl_context.h"

#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>

namespace vantor::host {

namespace {

std::string egl_failure(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

EGLDisplay surfaceless_display(std::string* error) {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr ||
        std::string(extensions).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
        *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return EGL_NO_DISPLAY;
    }
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
        *error = "EGL has no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) *error = egl_failure("eglGetPlatformDisplayEXT");
    return display;
}

// Keeps the DRI drivers that EGL has loaded mapped until the process ends. eglTerminate would
// unload them, and the blocks a driver still holds in its own data would then look leaked to
// LeakSanitizer and valgrind, with no module left to name them.
void pin_loaded_drivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.ends_with("_dri.so"))
                dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(int width, int height, std::string* error) {
    EGLDisplay display = surfaceless_display(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        *error = egl_failure("eglInitialize");
        return nullptr;
    }
    pin_loaded_drivers();
    // From here the destructor terminates the display on every failure path.
    std::unique_ptr<GlContext> context(new GlContext(display, width, height));

    const EGLint config_attributes[] = {
        EGL_SURFACE_TYPE,
        EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE,
        EGL_OPENGL_BIT,
        EGL_RED_SIZE,
        8,
        EGL_GREEN_SIZE,
        8,
        EGL_BLUE_SIZE,
        8,
        EGL_ALPHA_SIZE,
        8,
        EGL_DEPTH_SIZE,
        24,
        EGL_STENCIL_SIZE,
        8,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint config_count = 0;
    if (eglChooseConfig(display, config_attributes, &config, 1, &config_count) != EGL_TRUE ||
        config_count < 1) {
        *error = "no EGL config with RGBA8, depth 24, stencil 8 and OpenGL pbuffers";
        return nullptr;
    }
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        *error = egl_failure("eglBindAPI(EGL_OPENGL_API)");
        return nullptr;
    }
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    context->surface_ = eglCreatePbufferSurface(display, config, surface_attributes);
    if (context->surface_ == EGL_NO_SURFACE) {
        *error = egl_failure("eglCreatePbufferSurface");
        return nullptr;
    }
    // No attributes: the default is a compatibility-profile context, so OpenGL 1.1 works.
    context->context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context->context_ == EGL_NO_CONTEXT) {
        *error = egl_failure("eglCreateContext");
        return nullptr;
    }
    if (eglMakeCurrent(display, context->surface_, context->surface_, context->context_) !=
        EGL_TRUE) {
        *error = egl_failure("eglMakeCurrent");
        return nullptr;
    }
    return context;
}

GlContext::~GlContext() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    eglTerminate(display_);
    eglReleaseThread();
}

}  // namespace vantor::host
