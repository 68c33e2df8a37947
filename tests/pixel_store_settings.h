// Pixel-store settings for the image tests: a set of non-default pack or unpack values, applied
// from C++ so that the tests depend on no Lua setter.
#pragma once

#include <GL/gl.h>

#include <ostream>

namespace vantor::test {

struct PixelStoreCase {
    const char* name;
    GLint alignment = 4;
    GLint row_length = 0;
    GLint skip_rows = 0;
    GLint skip_pixels = 0;
};

inline std::ostream& operator<<(std::ostream& out, const PixelStoreCase& c) {
    return out << c.name;
}

// The settings every image test runs under: the defaults, both alignment extremes, a row
// length longer and one shorter than the images' rows, skips, and all of them at once.
inline constexpr PixelStoreCase pixel_store_cases[] = {
    {"defaults"},
    {"alignment 1", 1},
    {"alignment 8", 8},
    {"row length 7", 4, 7},
    {"row length 1", 4, 1},
    {"skip rows 2", 4, 0, 2},
    {"skip pixels 3", 4, 0, 0, 3},
    {"all at once", 8, 5, 1, 2},
};

enum class Direction { pack, unpack };

inline void apply(const PixelStoreCase& c, Direction direction) {
    const bool pack = direction == Direction::pack;
    glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, c.alignment);
    glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, c.row_length);
    glPixelStorei(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, c.skip_rows);
    glPixelStorei(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, c.skip_pixels);
}

}  // namespace vantor::test
