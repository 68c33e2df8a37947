// A headless OpenGL context: EGL on Mesa's surfaceless platform with a pbuffer surface.
#pragma once

#include <EGL/egl.h>

#include <memory>
#include <string>

namespace vantor::host {

class GlContext {
  public:
    // Creates a compatibility-profile context with an RGBA8, depth 24, stencil 8 pbuffer of the
    // given size and makes it current on the calling thread. Returns null and sets *error on
    // failure.
    static std::unique_ptr<GlContext> create(int width, int height, std::string* error);

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    GlContext(EGLDisplay display, int width, int height)
        : display_(display), width_(width), height_(height) {}

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vantor::host
