// Headless OpenGL contexts: EGL on Mesa's surfaceless platform with a pbuffer surface each. Several
// may be open at once; they share the process's one surfaceless EGL display.
#pragma once

#include <EGL/egl.h>

#include <memory>
#include <string>

namespace vantor::host {

// What is current on the calling thread: display, surfaces and context (EGL_NO_CONTEXT: none).
struct CurrentBinding {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;

    static CurrentBinding of_this_thread();
    // Makes the binding current again (or releases the current context for an empty binding).
    bool restore() const;
};

class GlContext {
  public:
    // Creates a compatibility-profile context with an RGBA8, depth 24, stencil 8 pbuffer of the
    // given size and makes it current on the calling thread. Returns null and sets *error on
    // failure; what was current then stays current.
    static std::unique_ptr<GlContext> create(int width, int height, std::string* error);

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    // If this context is current on the calling thread, the one that was current when it was
    // created becomes current again; if that one has been destroyed since, the one it replaced,
    // and so on (none at the end of the chain). The display is terminated with the last context
    // of this program unless a context made by other code (another copy of this class in a
    // plugin, or a host's own) was current when one of them was created: its maker terminates it.
    ~GlContext();

    // Makes the context current on the calling thread. Returns false and sets *error on failure.
    bool make_current(std::string* error);
    bool is_current() const;

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    GlContext(EGLDisplay display, int width, int height)
        : display_(display), width_(width), height_(height) {}

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    CurrentBinding previous_;  // current when this context was created
    int width_ = 0;
    int height_ = 0;
};

// Makes a context current for the life of the object, then what was current before.
class TemporarilyCurrent {
  public:
    explicit TemporarilyCurrent(GlContext& context, std::string* error);
    TemporarilyCurrent(const TemporarilyCurrent&) = delete;
    TemporarilyCurrent& operator=(const TemporarilyCurrent&) = delete;
    ~TemporarilyCurrent();

    // Whether the context is current (false: making it current failed, *error says why).
    bool ok() const { return ok_; }

  private:
    CurrentBinding previous_;
    bool switched_ = false;
    bool ok_ = false;
};

}  // namespace vantor::host
