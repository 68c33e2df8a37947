/*
 * Returns an OpenGL context to a fixed, usable state between rounds and deletes the textures and
 * display lists noted since the last reset. The constructor saves the draw and read buffers that
 * reset selects again, and the note functions collect object names both for deletion and for the
 * smaller set that known() hands out. Reset works in a strict order: leave any open primitive or
 * list, unwind the stacks, set values, delete objects, then query what remains wrong. Everything
 * here acts on the current context.
 */
#include "tests/fuzz/gl_state.h"

#include <GL/gl.h>

#include <algorithm>

#include "tests/gl_initial_state.h"

namespace vantor::fuzz {

namespace {

constexpr GLenum fog_coord_array = 0x8457;
constexpr GLenum secondary_color_array = 0x845E;

// A query that raises an error writes nothing, so the result is then 0 and the loops that count
// down from a depth do not run.
GLint get_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Matrix stack depths count from 1: a depth of 3 takes two pops, and the last matrix, which cannot
// be popped, becomes the identity. The matrix mode stays at `mode`, so the last call in reset
// leaves MODELVIEW selected.
void pop_matrix_stack(GLenum mode, GLenum depth_name) {
    glMatrixMode(mode);
    for (GLint depth = get_integer(depth_name); depth > 1; --depth) glPopMatrix();
    glLoadIdentity();
}

void reset_pixel_store() {
    for (const GLenum name :
         {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
          GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH,
          GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS}) {
        glPixelStorei(name, 0);
    }
    // Alignment has no zero setting; 4 is GL's initial value.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// The default textures keep their images when named textures are deleted: drop them.
void clear_default_textures() {
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint largest = 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // Goes through every mipmap level the size limit permits: a limit of 2048 gives levels 0 to
    // 11. A zero-sized image replaces whatever the level held.
    for (GLint level = 0; (1 << level) <= largest; ++level) {
        glTexImage1D(GL_TEXTURE_1D, level, GL_RGBA, 0, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, 0, 0, 0, GL_RGBA, GL_FLOAT, nullptr);
    }
}

}  // namespace

void GlState::reset_pixel_transfer() {
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    for (const GLenum scale :
         {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE}) {
        glPixelTransferf(scale, 1);
    }
    for (const GLenum bias :
         {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS}) {
        glPixelTransferf(bias, 0);
    }
    glPixelZoom(1, 1);
}

GlState::GlState(int width, int height) : width_(width), height_(height) {
    draw_buffer_ = get_integer(GL_DRAW_BUFFER);
    read_buffer_ = get_integer(GL_READ_BUFFER);
    // The saved buffers and size are not read again when a later context takes over.
    context_replaced();
}

void GlState::context_replaced() {
    // A new pbuffer holds whatever memory Mesa got: reading it back before anything was drawn
    // would hand scripts uninitialised values (valgrind rightly reports their use).
    drain_errors();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
            GL_ACCUM_BUFFER_BIT);
    drain_errors();
    // Forgotten, not deleted: the names belonged to the previous context, and in this one they
    // could denote other objects.
    textures_.clear();
    lists_.clear();
    known_ = KnownObjects{};
}

// These values must match the masks, stencil function and stipple that reset sets; change both
// together.
std::string GlState::reset_source() {
    return "gl.StencilMask(0x00FF) gl.StencilFunc('ALWAYS', 0, 0x3333) gl.IndexMask(0x5555) "
           "gl.LineStipple(1, 0x0F0F)\n";
}

unsigned GlState::drain_errors() {
    unsigned first = GL_NO_ERROR;
    // The bound ends the loop even if glGetError keeps returning an error.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = error;
    }
    return first;
}

// The answer holds only until something else generates or deletes texture names.
std::uint32_t GlState::next_texture_name() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    return name;
}

void GlState::restore_read_buffer_if_none() {
    // GL_NONE is 0, so starting at -1 keeps a failed query from passing for it.
    GLint buffer = -1;
    glGetIntegerv(GL_READ_BUFFER, &buffer);
    if (buffer == GL_NONE) glReadBuffer(static_cast<GLenum>(read_buffer_));
    drain_errors();
}

bool GlState::pixel_transfer_active() {
    bool active = false;
    for (const GLenum scale :
         {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE}) {
        // Starts at the neutral value, so a query that fails counts as inactive.
        GLfloat value = 1;
        glGetFloatv(scale, &value);
        active = active || value != 1;
    }
    for (const GLenum other :
         {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS, GL_INDEX_SHIFT,
          GL_INDEX_OFFSET, GL_MAP_COLOR, GL_MAP_STENCIL}) {
        GLfloat value = 0;
        glGetFloatv(other, &value);
        active = active || value != 0;
    }
    drain_errors();
    return active;
}

void GlState::note_texture(std::uint32_t name) {
    if (name == 0) return;
    textures_.push_back(name);
    // The cap limits only what known() offers; textures_ takes every name, so reset still deletes
    // them all.
    if (known_.textures.size() < 64) known_.textures.push_back(name);
}

void GlState::note_list_range(std::uint32_t first, std::int32_t range) {
    if (first == 0 || range <= 0) return;
    lists_.emplace_back(first, range);
    if (known_.lists.size() < 64) {
        // A range of 6 lists from 10 offers 10 to 13 here, while reset deletes all six. The cap is
        // tested once per range, so 63 entries can grow to 67.
        for (std::int32_t i = 0; i < range && i < 4; ++i) {
            known_.lists.push_back(static_cast<double>(first + static_cast<std::uint32_t>(i)));
        }
    }
}

std::string GlState::reset() {
    // An open primitive first: nothing else may be asked inside Begin/End. A list being
    // compiled takes the End into the list instead; ending the list and ending again covers it.
    glEnd();
    // With no primitive open, glEnd raises INVALID_OPERATION; draining it keeps it out of the
    // error reported below.
    drain_errors();
    if (get_integer(GL_LIST_INDEX) != 0) {
        glEndList();
        glEnd();
    }
    drain_errors();
    glRenderMode(GL_RENDER);

    // Pops come before the settings below because glPopAttrib brings back saved values that would
    // overwrite them. These depths count from 0, so every entry is popped.
    for (GLint depth = get_integer(GL_ATTRIB_STACK_DEPTH); depth > 0; --depth) glPopAttrib();
    for (GLint depth = get_integer(GL_CLIENT_ATTRIB_STACK_DEPTH); depth > 0; --depth) {
        glPopClientAttrib();
    }
    pop_matrix_stack(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH);
    pop_matrix_stack(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
    pop_matrix_stack(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);

    test::reset_client_arrays();
    // And the arrays of GL 1.4 that joined constant names give: the library enables neither, and
    // lets nothing draw while one is on.
    for (const GLenum array : {fog_coord_array, secondary_color_array}) {
        glDisableClientState(array);
    }
    if (accepted_ != nullptr) restore_accepted_values(*accepted_);
    for (const GLenum capability : test::capabilities_initially_off) glDisable(capability);
    glEnable(GL_DITHER);
    reset_pixel_store();
    reset_pixel_transfer();

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // The four masks Get gives as binary digits get values that differ from one another, so
    // that one given in place of another shows (reset_source has them too).
    glStencilMask(0x00FF);
    glStencilFunc(GL_ALWAYS, 0, 0x3333);
    glIndexMask(0x5555);
    glLineStipple(1, 0x0F0F);
    glDepthFunc(GL_LESS);
    glDepthRange(0, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glLineWidth(1);
    glPointSize(1);
    glViewport(0, 0, width_, height_);
    glScissor(0, 0, width_, height_);
    glDrawBuffer(static_cast<GLenum>(draw_buffer_));
    glReadBuffer(static_cast<GLenum>(read_buffer_));
    glListBase(0);
    glColor4d(1, 1, 1, 1);

    if (!textures_.empty()) {
        // A name may have been noted more than once: 5, 3, 5 becomes 3, 5.
        std::sort(textures_.begin(), textures_.end());
        textures_.erase(std::unique(textures_.begin(), textures_.end()), textures_.end());
        glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
        textures_.clear();
    }
    clear_default_textures();
    for (const auto& [first, range] : lists_) glDeleteLists(first, range);
    lists_.clear();
    known_ = KnownObjects{};
    // Taken before the checks, so it covers only the errors raised by the reset steps since the
    // last drain.
    const unsigned error = drain_errors();

    std::string problems;
    if (error != GL_NO_ERROR) problems += " reset raised GL error " + std::to_string(error) + ";";
    if (get_integer(GL_RENDER_MODE) != GL_RENDER) problems += " render mode not RENDER;";
    if (get_integer(GL_LIST_INDEX) != 0) problems += " a display list is still open;";
    if (get_integer(GL_ATTRIB_STACK_DEPTH) != 0) problems += " attribute stack not empty;";
    if (glIsEnabled(GL_VERTEX_ARRAY)) problems += " vertex array still enabled;";
    drain_errors();
    return problems;
}

}  // namespace vantor::fuzz
