/*
 * Reads a rectangle of the back buffer through glReadPixels and turns GL's bottom-up rows into a
 * top-down image. GL state that could alter the bytes is saved, replaced by neutral values for the
 * one read and put back before the rows are flipped. A GL context must be current on the calling
 * thread. Making the pixels opaque is a separate pass over the finished image, which needs no GL.
 */
#include "host/framebuffer.h"

#include <GL/gl.h>

#include <cstring>

namespace vantor::host {

namespace {

constexpr GLenum integer_pack_state[] = {
    GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,
    GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT,
};
// Paired by index with integer_pack_state, so both lists must keep the same order and length.
// Alignment 1 leaves rows unpadded, as the buffer size assumes: with alignment 8, a row of 3
// pixels would take 16 bytes instead of 12.
constexpr GLint plain_pack_state[] = {GL_FALSE, GL_FALSE, 0, 0, 0, 1};

constexpr GLenum float_transfer_state[] = {
    GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE,
    GL_RED_BIAS,  GL_GREEN_BIAS,  GL_BLUE_BIAS,  GL_ALPHA_BIAS,
};
// Scale 1 and bias 0 leave each channel unchanged; the order follows float_transfer_state.
constexpr GLfloat plain_transfer_state[] = {1, 1, 1, 1, 0, 0, 0, 0};

constexpr int integer_count = sizeof integer_pack_state / sizeof integer_pack_state[0];
constexpr int float_count = sizeof float_transfer_state / sizeof float_transfer_state[0];

struct ReadState {
    GLint pack[integer_count];
    GLfloat transfer[float_count];
    GLint map_color;
    GLint read_buffer;
};

ReadState save_read_state() {
    ReadState state{};
    for (int i = 0; i < integer_count; ++i) glGetIntegerv(integer_pack_state[i], &state.pack[i]);
    for (int i = 0; i < float_count; ++i) glGetFloatv(float_transfer_state[i], &state.transfer[i]);
    glGetIntegerv(GL_MAP_COLOR, &state.map_color);
    glGetIntegerv(GL_READ_BUFFER, &state.read_buffer);
    return state;
}

// Used both to set the neutral state and to restore the saved one, so whatever is changed here
// must also be read in save_read_state.
void set_read_state(const GLint* pack, const GLfloat* transfer, GLint map_color,
                    GLint read_buffer) {
    for (int i = 0; i < integer_count; ++i) glPixelStorei(integer_pack_state[i], pack[i]);
    for (int i = 0; i < float_count; ++i) glPixelTransferf(float_transfer_state[i], transfer[i]);
    glPixelTransferi(GL_MAP_COLOR, map_color);
    glReadBuffer(static_cast<GLenum>(read_buffer));
}

}  // namespace

std::vector<std::uint8_t> read_rgba(int x, int y, int width, int height) {
    // Returning here also keeps a negative size from becoming a huge std::size_t below.
    if (width <= 0 || height <= 0) return {};
    const ReadState saved = save_read_state();
    set_read_state(plain_pack_state, plain_transfer_state, GL_FALSE, GL_BACK);

    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row_bytes * static_cast<std::size_t>(height));
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());

    set_read_state(saved.pack, saved.transfer, saved.map_color, saved.read_buffer);

    // GL's first row is the lowest, so with height 3 output row 0 comes from row 2, row 1 from
    // itself and row 2 from row 0.
    std::vector<std::uint8_t> top_down(bottom_up.size());
    for (int row = 0; row < height; ++row) {
        std::memcpy(&top_down[row_bytes * static_cast<std::size_t>(row)],
                    &bottom_up[row_bytes * static_cast<std::size_t>(height - 1 - row)], row_bytes);
    }
    return top_down;
}

void make_opaque(std::vector<unsigned char>& rgba) {
    for (std::size_t alpha = 3; alpha < rgba.size(); alpha += 4) rgba[alpha] = 255;
}

}  // namespace vantor::host
