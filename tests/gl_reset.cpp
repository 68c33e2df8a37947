// reset_gl_state: the shared context back to the initial GL state between tests.
#include <GL/gl.h>

#include "tests/gl_initial_state.h"
#include "tests/harness.h"

namespace vantor::test {

namespace {

// Name and value share one GLenum array, so the values are cast back to GLint when they are set. A
// row length of 0 makes GL use the image's own width.
constexpr GLenum pixel_store_defaults[][2] = {
    {GL_PACK_SWAP_BYTES, GL_FALSE},   {GL_PACK_LSB_FIRST, GL_FALSE},   {GL_PACK_ROW_LENGTH, 0},
    {GL_PACK_SKIP_ROWS, 0},           {GL_PACK_SKIP_PIXELS, 0},        {GL_PACK_ALIGNMENT, 4},
    {GL_UNPACK_SWAP_BYTES, GL_FALSE}, {GL_UNPACK_LSB_FIRST, GL_FALSE}, {GL_UNPACK_ROW_LENGTH, 0},
    {GL_UNPACK_SKIP_ROWS, 0},         {GL_UNPACK_SKIP_PIXELS, 0},      {GL_UNPACK_ALIGNMENT, 4},
};

// Kept as floats because glPixelTransferf also takes the two boolean settings, with 0 as false.
// Scales of 1 and biases of 0 leave a component c as c * 1 + 0.
constexpr struct {
    GLenum name;
    GLfloat value;
} pixel_transfer_defaults[] = {
    {GL_MAP_COLOR, 0},   {GL_MAP_STENCIL, 0}, {GL_INDEX_SHIFT, 0}, {GL_INDEX_OFFSET, 0},
    {GL_RED_SCALE, 1},   {GL_GREEN_SCALE, 1}, {GL_BLUE_SCALE, 1},  {GL_ALPHA_SCALE, 1},
    {GL_DEPTH_SCALE, 1}, {GL_RED_BIAS, 0},    {GL_GREEN_BIAS, 0},  {GL_BLUE_BIAS, 0},
    {GL_ALPHA_BIAS, 0},  {GL_DEPTH_BIAS, 0},
};

constexpr GLenum pixel_maps[] = {
    GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S, GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G,
    GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A, GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G,
    GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A,
};

constexpr GLenum hints[] = {
    GL_FOG_HINT,          GL_LINE_SMOOTH_HINT,    GL_PERSPECTIVE_CORRECTION_HINT,
    GL_POINT_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT,
};

// Pops exactly as often as something was pushed, since one pop too many is a stack underflow
// error. Popping brings back saved state, so this has to come before the resets that follow or it
// would undo them.
void empty_attribute_stacks() {
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 0; --depth) glPopAttrib();
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 0; --depth) glPopClientAttrib();
}

// A matrix stack is never empty: its depth counts the current matrix, so a depth of 3 takes two
// pops. Modelview comes last, which also leaves the matrix mode at its initial value.
void reset_matrices() {
    constexpr struct {
        GLenum mode;
        GLenum depth;
    } stacks[] = {
        {GL_TEXTURE, GL_TEXTURE_STACK_DEPTH},
        {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH},
        {GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH},
    };
    for (const auto& stack : stacks) {
        glMatrixMode(stack.mode);
        // Starting at 1 means that a failed query pops nothing.
        GLint depth = 1;
        glGetIntegerv(stack.depth, &depth);
        for (; depth > 1; --depth) glPopMatrix();
        glLoadIdentity();
    }
    // The modelview matrix is now the identity, so positions and planes below are stored as
    // given.
}

void reset_pixel_paths() {
    for (const auto& [name, value] : pixel_store_defaults) {
        glPixelStorei(name, static_cast<GLint>(value));
    }
    for (const auto& [name, value] : pixel_transfer_defaults) glPixelTransferf(name, value);
    const GLfloat zero = 0;
    // Each map shrinks to a single zero entry. The maps indexed by colour or stencil index need a
    // power of two as their size, which 1 satisfies.
    for (GLenum map : pixel_maps) glPixelMapfv(map, 1, &zero);
    glPixelZoom(1, 1);
    // GL_BACK is the initial buffer of a double-buffered context; without a back buffer both calls
    // would be errors.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

// The masks matter even to a test that only clears, because glClear obeys them: a depth mask left
// off would keep the old depths. The clear values are merely stored here, and no buffer is
// cleared.
void reset_fragment_state() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glIndexMask(~0u);
    glDepthFunc(GL_LESS);
    glAlphaFunc(GL_ALWAYS, 0);
    glBlendFunc(GL_ONE, GL_ZERO);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glLogicOp(GL_COPY);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClearStencil(0);
    glClearIndex(0);
    glClearAccum(0, 0, 0, 0);
}

void reset_rasterization() {
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glLineWidth(1);
    glPointSize(1);
    glPolygonOffset(0, 0);
    glLineStipple(1, 0xFFFF);
    // The pattern is 32 x 32 bits, 1024 / 8 = 128 bytes. It is read through the unpack settings,
    // so a leftover row length or skip would send GL past the end of this array.
    GLubyte solid[128];
    for (GLubyte& row : solid) row = 0xFF;
    glPolygonStipple(solid);
    for (GLenum hint : hints) glHint(hint, GL_DONT_CARE);
}

// The raster position goes last because it captures the current colour and texture coordinates. It
// also relies on the matrices being the identity and on lighting and the clip planes being off
// already.
void reset_current_values() {
    glColor4f(1, 1, 1, 1);
    glIndexf(1);
    glNormal3f(0, 0, 1);
    glTexCoord4f(0, 0, 0, 1);
    glEdgeFlag(GL_TRUE);
    glRasterPos4f(0, 0, 0, 1);
}

void reset_lighting() {
    const GLfloat black[] = {0, 0, 0, 1};
    const GLfloat none[] = {0, 0, 0, 0};
    const GLfloat white[] = {1, 1, 1, 1};
    const GLfloat position[] = {0, 0, 1, 0};
    const GLfloat direction[] = {0, 0, -1};
    // The light names are consecutive, so they can be counted through. Light 0 alone starts with
    // white diffuse and specular colours; the others start black.
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) {
        const GLfloat* colour = light == GL_LIGHT0 ? white : black;
        glLightfv(light, GL_AMBIENT, black);
        glLightfv(light, GL_DIFFUSE, colour);
        glLightfv(light, GL_SPECULAR, colour);
        // A fourth coordinate of 0 makes the light directional. GL transforms position and spot
        // direction by the modelview matrix when they are set, so reset_matrices must have run.
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_SPOT_DIRECTION, direction);
        glLightf(light, GL_SPOT_EXPONENT, 0);
        glLightf(light, GL_SPOT_CUTOFF, 180);
        glLightf(light, GL_CONSTANT_ATTENUATION, 1);
        glLightf(light, GL_LINEAR_ATTENUATION, 0);
        glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
    }
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1};
    // The ambient, diffuse and specular colour indexes, in that order.
    const GLfloat indexes[] = {0, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
    // This sets only which material values would follow the colour. GL_COLOR_MATERIAL has to be
    // off by now, or the current colour would overwrite the ambient and diffuse values just set.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 1);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    glFogf(GL_FOG_INDEX, 0);
    glFogfv(GL_FOG_COLOR, none);
}

void reset_texturing() {
    // Binding 0 first directs the parameters below at the default textures and not at one a test
    // left bound.
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLfloat none[] = {0, 0, 0, 0};
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D}) {
        // This initial filter needs a full set of mipmaps, so a test with a single level has to
        // choose another filter itself.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, none);
        glTexParameterf(target, GL_TEXTURE_PRIORITY, 1);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
    // S takes the x coordinate and T takes y, while R and Q get nothing. Eye planes are
    // transformed by the inverse modelview matrix when set, which is the identity here.
    const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const GLenum coordinates[] = {GL_S, GL_T, GL_R, GL_Q};
    for (int i = 0; i < 4; ++i) {
        glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(coordinates[i], GL_OBJECT_PLANE, planes[i]);
        glTexGenfv(coordinates[i], GL_EYE_PLANE, planes[i]);
    }
    const GLdouble zero_plane[] = {0, 0, 0, 0};
    for (GLenum plane = GL_CLIP_PLANE0; plane <= GL_CLIP_PLANE5; ++plane) {
        glClipPlane(plane, zero_plane);
    }
    glMapGrid1d(1, 0, 1);
    glMapGrid2d(1, 0, 1, 1, 0, 1);
}

}  // namespace

// Ends whatever could swallow the rest. Between glBegin and glEnd nearly every call below is an
// error, and with a display list open many of them could be recorded instead of carried out.
void reset_gl_state() {
    // Each of these is an error when there is nothing to end; the errors are drained.
    glEnd();
    glEndList();
    glRenderMode(GL_RENDER);
    drain_gl_errors();

    empty_attribute_stacks();
    reset_matrices();
    for (GLenum capability : capabilities_initially_off) glDisable(capability);
    // Dithering starts out on, so it is not in the table of capabilities to disable.
    glEnable(GL_DITHER);
    reset_client_arrays();
    reset_pixel_paths();  // before the stipple, which is read with the unpack state
    reset_fragment_state();
    reset_rasterization();
    reset_current_values();
    reset_lighting();
    reset_texturing();
    glListBase(0);

    // GL's initial viewport and scissor box cover the window, so they come from the context's size
    // and not from constants.
    const host::GlContext& context = gl_context();
    glViewport(0, 0, context.width(), context.height());
    glScissor(0, 0, context.width(), context.height());
    glDepthRange(0, 1);
}

}  // namespace vantor::test
