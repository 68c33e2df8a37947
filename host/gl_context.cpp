#include "host/gl_context.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace vantor::host {

namespace {

// eglGetError reports the latest EGL call on this thread and resets the code, so call this
// straight after the failure, before any other EGL call.
std::string egl_failure(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Extensions are queried without a display because the platform must be known before a display
// exists. The string is null where EGL lacks client extensions. The check is needed besides the
// pointer test, as eglGetProcAddress may return a non-null pointer for an unsupported function.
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

// Keeps the DRI drivers and Mesa's EGL vendor library that EGL has loaded mapped until the process
// ends. eglTerminate, or glvnd's own teardown at exit, would unload them, and the blocks they
// still hold in their own data (a driver's caches, the vendor's list of displays) would then
// look leaked to LeakSanitizer and valgrind, with no module left to name them.
// They are opened after the walk of the loaded libraries, which holds the loader's lock (opening
// from inside it deadlocks against ThreadSanitizer's hooks of dlopen on other threads).
void pin_loaded_drivers() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.ends_with("_dri.so") || path.find("/libEGL_mesa.so") != std::string::npos)
                static_cast<std::vector<std::string>*>(found)->push_back(path);
            return 0;
        },
        &paths);
    for (const std::string& path : paths)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The contexts of this program (of this copy of the code: a plugin linking it has its own).
struct OpenContexts {
    // Guards both the list and display_shared.
    std::mutex mutex;
    // Non-owning: create adds each object and its destructor removes it.
    std::vector<GlContext*> contexts;
    // A context this code did not make was current on the display when one of these was made.
    bool display_shared = false;
};

OpenContexts& open_contexts() {
    static auto* open = new OpenContexts;  // never destroyed: contexts may outlive static objects
    return *open;
}

}  // namespace

CurrentBinding CurrentBinding::of_this_thread() {
    return CurrentBinding{eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW),
                          eglGetCurrentSurface(EGL_READ), eglGetCurrentContext()};
}

// An empty binding has no display of its own, so the release uses the display current now. If
// there is none, nothing is bound and the call succeeds.
bool CurrentBinding::restore() const {
    if (context != EGL_NO_CONTEXT) return eglMakeCurrent(display, draw, read, context) == EGL_TRUE;
    const EGLDisplay current = eglGetCurrentDisplay();
    return current == EGL_NO_DISPLAY ||
           eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

std::unique_ptr<GlContext> GlContext::create(int width, int height, std::string* error) {
    const CurrentBinding previous = CurrentBinding::of_this_thread();
    EGLDisplay display = surfaceless_display(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        *error = egl_failure("eglInitialize");
        return nullptr;
    }
    pin_loaded_drivers();
    // From here the destructor cleans up on every failure path.
    std::unique_ptr<GlContext> context(new GlContext(display, width, height));
    context->previous_ = previous;
    {
        OpenContexts& open = open_contexts();
        const std::lock_guard<std::mutex> lock(open.mutex);
        const bool ours =
            std::any_of(open.contexts.begin(), open.contexts.end(),
                        [&](GlContext* c) { return c->context_ == previous.context; });
        if (previous.context != EGL_NO_CONTEXT && previous.display == display && !ours) {
            open.display_shared = true;
        }
        open.contexts.push_back(context.get());
    }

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
    // A new pbuffer holds whatever memory it was given. It is cleared with GL's initial clear
    // values, masks and scissor (colour 0, depth 1, stencil 0), which this leaves as they are.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return context;
}

GlContext::~GlContext() {
    OpenContexts& open = open_contexts();
    const std::lock_guard<std::mutex> lock(open.mutex);
    // Leaves the list first, so the loop sees only other contexts and empty() below means this was
    // the last one.
    std::erase(open.contexts, this);
    for (GlContext* other : open.contexts) {
        // Closes the gap in the chain: if B replaced A and C replaced B, destroying B makes C
        // return to A. The EGL_NO_CONTEXT test stops a half-built object from matching contexts
        // created when nothing was current.
        if (context_ != EGL_NO_CONTEXT && other->previous_.context == context_) {
            other->previous_ = previous_;
        }
    }
    // If the old binding cannot be restored, the thread is left with none, because EGL delays
    // destroying a context while it is current.
    if (is_current() && !previous_.restore()) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (open.contexts.empty() && !open.display_shared) {
        eglTerminate(display_);
        eglReleaseThread();
    }
}

bool GlContext::make_current(std::string* error) {
    if (eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE) return true;
    *error = egl_failure("eglMakeCurrent");
    return false;
}

// Without the first test, an object whose context was never created would count as current on a
// thread that has none.
bool GlContext::is_current() const {
    return context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_;
}

// The old binding is captured before the switch. If the context is already current, switched_
// stays false and the destructor changes nothing, so nested uses for the same context are cheap.
TemporarilyCurrent::TemporarilyCurrent(GlContext& context, std::string* error)
    : previous_(CurrentBinding::of_this_thread()) {
    if (context.is_current()) {
        ok_ = true;
    } else {
        ok_ = switched_ = context.make_current(error);
    }
}

TemporarilyCurrent::~TemporarilyCurrent() {
    // Also skipped after a failed switch. The result of restore is dropped, as a destructor has no
    // way to report it.
    if (switched_) previous_.restore();
}

}  // namespace vantor::host
