// Scripts the fuzz driver found crashing or hanging GL, each in its smallest form. The library
// keeps GL from being asked where Mesa would fail and GL itself would change nothing, and hands
// GL an equivalent layout where Mesa mishandles one that a script chose.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/pixel_store_settings.h"

namespace {

using Floats = std::vector<float>;
using vantor::test::Direction;
using vantor::test::drain_gl_errors;
using vantor::test::PixelStoreCase;

GLint integer_state(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void expect_unpack_settings(const PixelStoreCase& store, bool swap_bytes) {
    EXPECT_EQ(integer_state(GL_UNPACK_ALIGNMENT), store.alignment);
    EXPECT_EQ(integer_state(GL_UNPACK_ROW_LENGTH), store.row_length);
    EXPECT_EQ(integer_state(GL_UNPACK_SKIP_ROWS), store.skip_rows);
    EXPECT_EQ(integer_state(GL_UNPACK_SKIP_PIXELS), store.skip_pixels);
    EXPECT_EQ(integer_state(GL_UNPACK_SWAP_BYTES), swap_bytes ? GL_TRUE : GL_FALSE);
}

float swapped(float value) {
    return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
}

// The width x height pixels of `components` floats that GL reads from `client` (zeros past it)
// under `store`, packed tightly, byte-swapped where `swap_bytes` says.
Floats as_read(const Floats& client, const PixelStoreCase& store, int width, int height,
               int components, bool swap_bytes) {
    const std::size_t pixel_bytes = 4 * static_cast<std::size_t>(components);
    const std::size_t row_bytes = (store.row_length > 0 ? store.row_length : width) * pixel_bytes;
    const std::size_t alignment = static_cast<std::size_t>(store.alignment);
    const std::size_t stride = (row_bytes + alignment - 1) / alignment * alignment;
    Floats pixels;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width * components; ++c) {
            const std::size_t at =
                ((store.skip_rows + r) * stride + store.skip_pixels * pixel_bytes) / 4 + c;
            const float value = at < client.size() ? client[at] : 0;
            pixels.push_back(swap_bytes ? swapped(value) : value);
        }
    }
    return pixels;
}

std::string lua_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// `values` as a flat Lua table, and as a table of rows of `row_length` values.
std::string lua_flat(const Floats& values) {
    std::string lua = "{";
    for (float value : values) lua += lua_number(value) + ",";
    return lua + "}";
}
std::string lua_rows(const Floats& values, std::size_t row_length) {
    std::string lua = "{";
    for (std::size_t at = 0; at < values.size(); at += row_length) {
        lua += lua_flat(Floats(values.begin() + at, values.begin() + at + row_length)) + ",";
    }
    return lua + "}";
}

// Level 0 of the bound 2D texture, tightly packed.
Floats texture_image(GLenum format, int width, int height, int components) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    vantor::test::apply(PixelStoreCase{"defaults"}, Direction::pack);
    Floats values(static_cast<std::size_t>(width * height * components));
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, values.data());
    glPopClientAttrib();
    return values;
}

struct UnpackCase {
    const char* name;
    GLenum format;
    int components, width, height;
    PixelStoreCase store;
};

class FuzzRegressions : public GlTest {
  protected:
    // Draws and loads `client` with gl.DrawPixels, gl.TexImage and gl.TexSubImage under the case's
    // settings (and SWAP_BYTES where asked), and expects what GL gives for the pixels it should
    // read, handed to it tightly packed under the default settings.
    void expect_read_as_laid_out(const UnpackCase& c, const std::string& format_name,
                                 const Floats& client, bool swap_bytes) {
        SCOPED_TRACE(c.name);
        const Floats expected =
            as_read(client, c.store, c.width, c.height, c.components, swap_bytes);
        const auto row_length = static_cast<std::size_t>(c.width * c.components);
        const std::string size = std::to_string(c.width) + ", " + std::to_string(c.height);

        glClear(GL_COLOR_BUFFER_BIT);
        glRasterPos2d(-1, 0);
        glDrawPixels(c.width, c.height, c.format, GL_FLOAT, expected.data());
        vantor::test::apply(c.store, Direction::unpack);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, swap_bytes);
        glRasterPos2d(-1, -1);
        ok("gl.DrawPixels(" + size + ", '" + format_name + "', " + lua_flat(client) + ")");
        expect_unpack_settings(c.store, swap_bytes);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(pixel(x, y), pixel(x, y + 32)) << "DrawPixels at " << x << ", " << y;
            }
        }

        GLuint textures[2];
        glGenTextures(2, textures);
        vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, c.components, c.width, c.height, 0, c.format, GL_FLOAT,
                     expected.data());
        const GLenum stored_format = c.components == 1 ? GL_LUMINANCE : c.format;
        const Floats theirs = texture_image(stored_format, c.width, c.height, c.components);
        const Floats zeros(expected.size(), 0);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        vantor::test::apply(c.store, Direction::unpack);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, swap_bytes);
        const std::string rows = lua_rows(client, row_length);
        ok("gl.TexImage(0, " + std::to_string(c.components) + ", '" + format_name + "', " + rows +
           ")");
        expect_unpack_settings(c.store, swap_bytes);
        EXPECT_EQ(texture_image(stored_format, c.width, c.height, c.components), theirs)
            << "TexImage";

        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        glTexImage2D(GL_TEXTURE_2D, 0, c.components, c.width, c.height, 0, c.format, GL_FLOAT,
                     zeros.data());
        glPopClientAttrib();
        ok("gl.TexSubImage(0, '" + format_name + "', " + rows + ", 0, 0)");
        expect_unpack_settings(c.store, swap_bytes);
        EXPECT_EQ(texture_image(stored_format, c.width, c.height, c.components), theirs)
            << "TexSubImage";

        glDeleteTextures(2, textures);
        vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    }
};

TEST_F(FuzzRegressions, CopyTexImageFromNoReadBuffer) {
    // Mesa crashes copying from a read buffer of NONE.
    ok("gl.ReadBuffer('NONE') gl.CopyTexImage(0, 'RGB', 0, 9, 2, 16)"
       " gl.CopyTexImage(0, 'RGB', 0, 0, 0, 4, 4)");
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    // With a read buffer the copy is made.
    ok("gl.ReadBuffer('BACK') gl.CopyTexImage(0, 'RGB', 0, 0, 0, 4, 4)");
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
}

TEST_F(FuzzRegressions, GenTexturesOfNoneAfterTheLastName) {
    // Once the name 2^32 - 1 exists, Mesa searches every name for a block of 0.
    ok("gl.BindTexture('TEXTURE_2D', 4294967295)");
    EXPECT_EQ(show("gl.GenTextures(0)"), "{}");
    EXPECT_EQ(show("#gl.GenTextures(2)"), "2");
    ok("gl.BindTexture('TEXTURE_2D', 0) gl.DeleteTextures({4294967295})");
}

TEST_F(FuzzRegressions, ReadPixelsPastTheLargestInteger) {
    // Mesa's clipping overflows on x + width and crashes; nothing of the window lies there.
    EXPECT_EQ(show("(function() local t = {7} gl.ReadPixels(2147483647, 7, 4, 64, 'RGBA', t)"
                   " return #t, t[1] end)()"),
              "1, 7");
    ok("gl.ReadPixels(2147483644, 0, 4, 64, 'DEPTH_COMPONENT', {})");
    EXPECT_EQ(show("#(function() local t = {} gl.ReadPixels(60, 0, 4, 4, 'RGB', t)"
                   " return t end)()"),
              "48");
}

TEST_F(FuzzRegressions, CopyPixelsOfRectanglesBeyondAnyWindow) {
    // Mesa's arithmetic overflows for 2^30 pixels across, or a far edge past the largest integer.
    ok("gl.Clear('COLOR_BUFFER_BIT') gl.CopyPixels(0, 0, 2147483647, 1, 'COLOR')"
       " gl.CopyPixels(8, -1, 1073741824, 32, 'COLOR') gl.CopyPixels(0, 2147483640, 4, 64, "
       "'COLOR')");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
    // Ordinary copies are made, and negative sizes reach GL for its error.
    glColor3d(1, 0, 0);
    glRectd(-1, -1, -0.5, -0.5);
    ok("gl.RasterPos(0, 0) gl.CopyPixels(0, 0, 16, 16, 'COLOR')");
    EXPECT_EQ(pixel(40, 40), (Rgba{255, 0, 0, 255}));
    ok("gl.CopyPixels(0, 0, -1, 1, 'COLOR')");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_INVALID_VALUE});
}

TEST_F(FuzzRegressions, ColourIndicesUnderAnyRowLengthOrSkips) {
    // Mesa reads colour indices as one run of width x height values from the first pixel, past
    // the array under a row length below the width, and then reads its own copy of them with
    // the row stride and skips once more, past that copy (and into unmapped memory for many
    // skipped rows). The indices are packed for GL, which then reads them as laid out.
    const float index_to_red[8] = {0, 1 / 7.f, 2 / 7.f, 3 / 7.f, 4 / 7.f, 5 / 7.f, 6 / 7.f, 1};
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 8, index_to_red);
    const UnpackCase cases[] = {
        {"row length 1", GL_COLOR_INDEX, 1, 4, 5, {"", 4, 1}},
        {"row length 1, 31 pixels skipped", GL_COLOR_INDEX, 1, 4, 5, {"", 4, 1, 0, 31}},
        {"row length 9", GL_COLOR_INDEX, 1, 4, 3, {"", 4, 9}},
        {"alignment 8, odd width", GL_COLOR_INDEX, 1, 3, 3, {"", 8}},
        {"100000 rows skipped", GL_COLOR_INDEX, 1, 4, 1, {"", 4, 0, 100000}},
    };
    const auto indices_for = [](const UnpackCase& c) {
        Floats indices;
        for (int i = 0; i < c.width * c.height; ++i) indices.push_back((i * 5 + 1) % 8);
        return indices;
    };
    for (const UnpackCase& c : cases)
        expect_read_as_laid_out(c, "COLOR_INDEX", indices_for(c), false);

    // A list compiled under a row length holds the image as laid out.
    const UnpackCase& first = cases[0];
    const Floats indices = indices_for(first);
    const Floats expected = as_read(indices, first.store, 4, 5, 1, false);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2d(-1, 0);
    glDrawPixels(4, 5, GL_COLOR_INDEX, GL_FLOAT, expected.data());
    vantor::test::apply(first.store, Direction::unpack);
    ok("gl.NewList(1, 'COMPILE') gl.DrawPixels(4, 5, 'COLOR_INDEX', " + lua_flat(indices) +
       ") gl.EndList()");
    vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
    glRasterPos2d(-1, -1);
    glCallList(1);
    glDeleteLists(1, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(x, y), pixel(x, y + 32)) << x << ", " << y;
    }
}

TEST_F(FuzzRegressions, ColourIndicesCutToTheWindowOrTheLargestTexture) {
    // Mesa cuts colour indices at zoom 1 to the window and scissor box, and at any zoom to its
    // largest texture width, then reads its copy of the pixels left with the full row length
    // and the cut's skips, past that copy. GL is handed no more columns than it keeps, at a zoom
    // under which it cuts nothing.
    const float index_to_red[8] = {0, 1 / 7.f, 2 / 7.f, 3 / 7.f, 4 / 7.f, 5 / 7.f, 6 / 7.f, 1};
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 8, index_to_red);
    const int widest = integer_state(GL_MAX_TEXTURE_SIZE) + 1;
    struct Case {
        const char* name;
        int width, height;
        double x, y;                     // the raster position, in window coordinates
        std::array<GLint, 4> scissor{};  // none where its width is 0
        GLint viewport_x = 0;
        float zoom = 1;
    };
    const Case cases[] = {
        {"bottom rows outside the scissor box", 64, 4, 0, 0, {0, 2, 64, 64}},
        {"left columns outside the scissor box", 64, 4, 0, 0, {32, 0, 32, 64}},
        {"right columns outside the window", 64, 4, 16, 0},
        {"the top right corner outside the window", 7, 5, 60, 61},
        {"left columns outside the window", 64, 4, -32, 0, {}, -32},
        {"wider than the largest texture", widest, 2, 0, 0},
        {"wider than the largest texture, zoom 2", widest, 2, 0, 0, {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floats rgba;
        for (int i = 0; i < c.width * c.height; ++i) {
            rgba.insert(rgba.end(), {index_to_red[(i * 5 + 1) % 8], 0, 0, 0});
        }
        glViewport(c.viewport_x, 0, 64, 64);
        glRasterPos2d((c.x - c.viewport_x) / 32 - 1, c.y / 32 - 1);
        if (c.scissor[2] > 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
        }
        glPixelZoom(c.zoom, c.zoom);
        std::array<std::vector<Rgba>, 2> frames;
        for (std::vector<Rgba>& frame : frames) {
            glClear(GL_COLOR_BUFFER_BIT);
            if (&frame == &frames[0]) {
                glDrawPixels(c.width, c.height, GL_RGBA, GL_FLOAT, rgba.data());
            } else {
                ok("local t = {} for i = 1, " + std::to_string(c.width * c.height) +
                   " do t[i] = ((i - 1) * 5 + 1) % 8 end gl.DrawPixels(" + std::to_string(c.width) +
                   ", " + std::to_string(c.height) + ", 'COLOR_INDEX', t)");
            }
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) frame.push_back(pixel(x, y));
            }
        }
        EXPECT_EQ(frames[1], frames[0]);
        GLfloat zoom_y = 0;
        glGetFloatv(GL_ZOOM_Y, &zoom_y);
        EXPECT_EQ(zoom_y, c.zoom);
        glDisable(GL_SCISSOR_TEST);
        glPixelZoom(1, 1);
        glViewport(0, 0, 64, 64);
    }

    // A list compiled meanwhile holds no zoom of the module's.
    ok("gl.NewList(1, 'COMPILE') gl.DrawPixels(2, 2, 'COLOR_INDEX', {1, 2, 3, 4}) gl.EndList()");
    glPixelZoom(2, 2);
    glCallList(1);
    glDeleteLists(1, 1);
    GLfloat zoom_y = 0;
    glGetFloatv(GL_ZOOM_Y, &zoom_y);
    EXPECT_EQ(zoom_y, 2);
    glPixelZoom(1, 1);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, SwappedBytesUnderAnyRowLengthOrSkips) {
    // Under SWAP_BYTES Mesa swaps into a copy of row length x height pixels: it writes past
    // that copy for a row length below the width (the heap then breaks) and reads past it
    // under skipped rows or pixels (into unmapped memory for many). The module swaps instead.
    const UnpackCase cases[] = {
        {"row length 1, 1 row and 3 pixels skipped", GL_LUMINANCE, 1, 8, 1, {"", 4, 1, 1, 3}},
        {"row length 1", GL_LUMINANCE, 1, 64, 4, {"", 4, 1}},
        {"row length 2", GL_RGBA, 4, 4, 3, {"", 4, 2}},
        {"100000 rows skipped", GL_RGBA, 4, 8, 1, {"", 4, 0, 100000}},
        {"no other setting", GL_RGB, 3, 3, 2, {"defaults"}},
    };
    for (const UnpackCase& c : cases) {
        // Eighths, whose swapped bytes are small finite floats, as the table's values.
        Floats values;
        for (int i = 0; i < c.width * c.height * c.components; ++i) {
            values.push_back(swapped(static_cast<float>(i * 3 % 9) / 8));
        }
        const std::string name = c.format == GL_LUMINANCE ? "LUMINANCE"
                                 : c.format == GL_RGBA    ? "RGBA"
                                                          : "RGB";
        expect_read_as_laid_out(c, name, values, true);
    }
}

TEST_F(FuzzRegressions, PolygonStippleWithPixelsSkippedWithinAByte) {
    // Mesa writes a byte past its 128-byte copy of the pattern when the skipped pixels are not
    // a multiple of 8; the module moves the bits itself and GL skips whole bytes.
    struct Case {
        GLint skip_pixels, row_length, alignment;
        bool lsb_first;
    };
    const Case cases[] = {
        {1, 0, 4, false}, {3, 0, 4, true},   {7, 0, 1, false},
        {9, 0, 4, true},  {31, 0, 8, false}, {5, 40, 1, true},
    };
    std::array<std::uint8_t, 32 * 8> client{};
    for (std::size_t i = 0; i < client.size(); ++i)
        client[i] = static_cast<std::uint8_t>(i * 37 + 13);
    std::string rows = "{";
    for (int r = 0; r < 32; ++r) {
        rows += "{";
        for (int c = 0; c < 8; ++c) rows += std::to_string(client[r * 8 + c]) + ",";
        rows += "},";
    }
    rows += "}";
    for (const Case& c : cases) {
        SCOPED_TRACE("skip pixels " + std::to_string(c.skip_pixels));
        // Bit i of pattern row r is bit skip_pixels + i of the client's row r, in GL's order.
        const int row_bits = c.row_length > 0 ? c.row_length : 32;
        const int stride = ((row_bits + 7) / 8 + c.alignment - 1) / c.alignment * c.alignment;
        std::array<std::uint8_t, 128> expected{};
        for (int r = 0; r < 32; ++r) {
            for (int i = 0; i < 32; ++i) {
                const int bit = r * stride * 8 + c.skip_pixels + i;
                const int shift = c.lsb_first ? bit % 8 : 7 - bit % 8;
                if (client[bit / 8] >> shift & 1) expected[r * 4 + i / 8] |= 0x80 >> i % 8;
            }
        }
        for (bool in_list : {false, true}) {
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.skip_pixels);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, c.row_length);
            glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
            glPixelStorei(GL_UNPACK_LSB_FIRST, c.lsb_first);
            if (in_list) {
                ok("gl.NewList(1, 'COMPILE') gl.PolygonStipple(" + rows + ") gl.EndList()");
            } else {
                ok("gl.PolygonStipple(" + rows + ")");
            }
            EXPECT_EQ(integer_state(GL_UNPACK_SKIP_PIXELS), c.skip_pixels);
            vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
            glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
            if (in_list) {
                const std::array<std::uint8_t, 128> none{};
                glPolygonStipple(none.data());
                glCallList(1);
                glDeleteLists(1, 1);
            }
            std::array<std::uint8_t, 128> stipple{};
            glGetPolygonStipple(stipple.data());
            EXPECT_EQ(stipple, expected) << (in_list ? "from a list" : "");
        }
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, MaterialNumbersForParametersOfSeveralValues) {
    // Mesa's glMaterialf reads the parameter's other values from its own stack.
    ok("gl.Material('FRONT', 'AMBIENT', 0.5) gl.Material('BACK', 'COLOR_INDEXES', 2)"
       " gl.Material('FRONT', 'SHININESS', 3)");
    EXPECT_EQ(show("gl.GetMaterial('FRONT', 'AMBIENT')"), "{0.5, 0, 0, 0}");
    EXPECT_EQ(show("gl.GetMaterial('BACK', 'COLOR_INDEXES')"), "{2, 0, 0}");
    EXPECT_EQ(show("gl.GetMaterial('FRONT', 'SHININESS')"), "{3}");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, SubImagesAtOffsetsNearTheLargestInteger) {
    // Mesa's bounds check of offset + size overflows and it writes outside the texture.
    ok("gl.TexImage(0, 1, 'LUMINANCE', {1, 1, 1, 1})"
       " gl.TexImage(0, 1, 'LUMINANCE', {{1, 1}, {1, 1}})");
    for (const char* call : {"gl.TexSubImage(0, 'LUMINANCE', {0.5, 0.5}, 2147483647)",
                             "gl.TexSubImage(0, 'LUMINANCE', {0.5}, 2147483647)",
                             "gl.TexSubImage(0, 'LUMINANCE', {{0.5}, {0.5}}, 0, 2147483647)",
                             "gl.TexSubImage(0, 'LUMINANCE', {{0.5, 0.5}}, 2147483646, 0)"}) {
        ok(call);
        EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_INVALID_VALUE}) << call;
    }
    // Offsets within the texture are handed on unchanged.
    ok("gl.TexSubImage(0, 'LUMINANCE', {0.5}, 3)");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(show("gl.GetTexImage('TEXTURE_1D', 0, 'LUMINANCE')[4]"), "0.50196081399918");
}

TEST_F(FuzzRegressions, DrawArraysFromANegativeFirstElement) {
    // With no array enabled it draws nothing, and Mesa can fault on it after some state: no
    // call. With an array enabled it is refused, as any element outside the held values.
    ok("gl.DrawArrays('TRIANGLE_STRIP', -1, 2) gl.DrawArrays('POINTS', -5, 0)");
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(
        error_of("gl.VertexPointer({{0, 0, 0}, {1, 1, 1}}) gl.EnableClientState('VERTEX_ARRAY')"
                 " gl.DrawArrays('POINTS', -1, 2)"),
        "incorrect argument to function 'gl.DrawArrays'");
    const auto calls = vantor::test::traced_calls(
        "gl.DrawArrays('POINTS', -1, 2) gl.DrawArrays('POINTS', 0, 2)", "^glDrawArrays");
    if (IsSkipped()) return;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "glDrawArrays(mode = GL_POINTS, first = 0, count = 2)");
}

TEST_F(FuzzRegressions, ArraysNoGlFunctionSetsAreNeverEnabled) {
    // GL reads an enabled array from wherever its pointer is, and Mesa faults reading the
    // point-size, fog-coordinate or secondary-colour array no gl function sets (it also reports
    // the point-size array as off). Joined names giving them enable nothing: GL refuses them.
    ok("gl.VertexPointer({{0, 0, 0}, {1, 1, 1}}) gl.EnableClientState('VERTEX_ARRAY')");
    const GLenum arrays[] = {0x8B9C, 0x8457, 0x845E};
    const char* names[] = {"POINT_SMOOTH,EDGE_FLAG_ARRAY_STRIDE", "FRONT_LEFT,RGB5_A1",
                           "FRONT_LEFT,TEXTURE_BLUE_SIZE"};
    for (int i = 0; i < 3; ++i) {
        for (const std::string enable : {"EnableClientState", "Enable"}) {
            SCOPED_TRACE(enable + " " + names[i]);
            ok("gl." + enable + "('" + names[i] + "')");
            EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
            ok("gl.Begin('POINTS') gl.ArrayElement(1) gl.End() gl.ArrayElement(0)"
               " gl.DrawArrays('POINTS', 0, 2) gl.DrawElements('POINTS', {1, 0})");
            EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
            glDisableClientState(arrays[i]);
        }
    }
    // One a host enabled keeps every draw from GL until the script disables it.
    glEnableClientState(0x845E);
    EXPECT_EQ(error_of("gl.DrawArrays('POINTS', 0, 1)"),
              "incorrect argument to function 'gl.DrawArrays'");
    ok("gl.DisableClientState('FRONT_LEFT,TEXTURE_BLUE_SIZE') gl.DrawArrays('POINTS', 0, 2)");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, PixelStoreNamesTheArraysAreNotSizedFor) {
    // Under Mesa's PACK_INVERT_MESA with rows skipped, ReadPixels and GetTexImage write before
    // their arrays. PixelStore hands GL no name whose layout the arrays are not sized for; the
    // image settings, which only three-dimensional layouts use, are handed on.
    constexpr GLenum pack_invert = 0x8758;
    const struct {
        const char* names;
        GLenum name;
        bool handed;
    } cases[] = {
        {"PASS_THROUGH_TOKEN,RGBA8", pack_invert, false},
        {"LINE_LOOP,TEXTURE_BINDING_2D", GL_PACK_SKIP_IMAGES, true},
        {"TRIANGLE_FAN,TEXTURE_BINDING_1D", GL_UNPACK_IMAGE_HEIGHT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        ok(std::string("gl.PixelStore('") + c.names + "', 2)");
        EXPECT_EQ(drain_gl_errors(), c.handed ? GLenum{GL_NO_ERROR} : GLenum{GL_INVALID_ENUM});
        EXPECT_EQ(integer_state(c.name), c.handed ? 2 : 0);
        glPixelStorei(c.name, 0);
    }

    // One a host set is off for each pack call: GL writes the rows bottom first, into the array.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glPixelStorei(pack_invert, GL_TRUE);
    ok("gl.PixelStore('PACK_SKIP_ROWS', 2) gl.CopyTexImage(0, 'RGBA', 0, 0, 0, 1, 2)");
    EXPECT_EQ(show("(function() local t = {} gl.ReadPixels(0, 0, 1, 2, 'RED', t)"
                   " return t[2], t[3], t[4] end)()"),
              "nil, 1, 0");
    EXPECT_EQ(show("(function() local t = gl.GetTexImage('TEXTURE_2D', 0, 'RED')"
                   " return #t, t[3], t[4] end)()"),
              "4, 1, 0");
    EXPECT_EQ(integer_state(pack_invert), GL_TRUE);
    glPixelStorei(pack_invert, GL_FALSE);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, ArrayElementOfNoVertexInACompiledPrimitive) {
    // Mesa compiles the attributes that follow a primitive's last vertex as uninitialised values,
    // which the list then makes current: an element of no vertex is not compiled into a
    // primitive. Outside one, or with a vertex, it is.
    ok("gl.ColorPointer({{0.5, 0.25, 1, 1}}) gl.VertexPointer({{0, 0, 0}})"
       " gl.EnableClientState('COLOR_ARRAY')");
    const struct {
        const char* setup;
        const char* list;
        bool makes_colour;
    } cases[] = {
        {"", "gl.Begin('POINTS') gl.ArrayElement(0) gl.End()", false},
        {"", "gl.Begin('POINTS') gl.Vertex(0, 0) gl.ArrayElement(0) gl.End()", false},
        {"", "gl.ArrayElement(0)", true},
        {"gl.EnableClientState('VERTEX_ARRAY')", "gl.Begin('POINTS') gl.ArrayElement(0) gl.End()",
         true},
    };
    for (const auto& c : cases) {
        for (const char* mode : {"COMPILE", "COMPILE_AND_EXECUTE"}) {
            SCOPED_TRACE(std::string(c.setup) + " " + c.list + " " + mode);
            ok(std::string(c.setup) + " gl.NewList(1, '" + mode + "') " + c.list + " gl.EndList()");
            glDisableClientState(GL_VERTEX_ARRAY);
            glColor4d(0.125, 0.25, 0.375, 0.5);
            glCallList(1);
            EXPECT_EQ(show("gl.GetArray('CURRENT_COLOR')"),
                      c.makes_colour ? "{0.5, 0.25, 1, 1}" : "{0.125, 0.25, 0.375, 0.5}");
        }
    }
    glDeleteLists(1, 1);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, ListsOfSeveralPrimitivesPlayBackInFeedbackAndSelectModes) {
    // Mesa crashes playing back, in FEEDBACK or SELECT mode, a vertex list of several primitives
    // of some sequences of modes; each primitive compiled into a list ends its vertex list. The
    // feedback is that of the same primitives drawn outside a list.
    ok("gl.VertexPointer({{0, 0}, {0.5, 0}, {0, 0.5}, {0.2, 0.2}, {0.3, 0.3}, {0.1, 0.4}})"
       " gl.EnableClientState('VERTEX_ARRAY')");
    const char* const lists[] = {
        "gl.Begin('TRIANGLES') gl.Vertex(0, 0) gl.Vertex(1, 0) gl.Vertex(0, 1) gl.End()"
        " gl.Begin('LINES') gl.Vertex(0, 0) gl.Vertex(1, 1) gl.End()"
        " gl.Begin('TRIANGLES') gl.Vertex(0, 0) gl.Vertex(0.5, 0) gl.Vertex(0, 0.5) gl.End()",
        "for i = 1, 3 do gl.Begin('LINE_LOOP') gl.Vertex(0, 0) gl.Vertex(i / 4, 0)"
        " gl.Vertex(0, i / 4) gl.End() end",
        "gl.DrawArrays('TRIANGLES', 0, 3) gl.DrawElements('LINES', {3, 4})"
        " gl.DrawArrays('POINTS', 3, 3)",
        "gl.Rect(0, 0, 0.5, 0.5) gl.Begin('LINES') gl.Vertex(0, 0) gl.Vertex(1, 1) gl.End()"
        " gl.Rect({0, 0}, {0.25, 0.25})",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        ok(std::string("gl.NewList(1, 'COMPILE') ") + list + " gl.EndList()");
        const std::string drawn = show(std::string("(function() gl.FeedbackBuffer(200, '2D')"
                                                   " gl.RenderMode('FEEDBACK') ") +
                                       list + " return gl.RenderMode('RENDER') end)()");
        EXPECT_EQ(show("(function() gl.FeedbackBuffer(200, '2D') gl.RenderMode('FEEDBACK')"
                       " gl.CallList(1) return gl.RenderMode('RENDER') end)()"),
                  drawn);
        EXPECT_EQ(show("(function() gl.SelectBuffer(20) gl.RenderMode('SELECT') gl.InitNames()"
                       " gl.PushName(7) gl.CallList(1) return gl.RenderMode('RENDER') end)()"),
                  "1");
        glDeleteLists(1, 1);
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FuzzRegressions, DrawsWhileAListIsCompiledCheckEveryArrayGlPointsAt) {
    // After a primitive and a draw compiled and executed into a list, Mesa reports the colour
    // array as disabled and its next draw reads it anyway: an index far past its 17 colours
    // faulted. While a list is compiled every array GL points at is checked.
    ok("local c = {} for i = 1, 68 do c[i] = 0.5 end gl.ColorPointer(c, 4)"
       " gl.NewList(1, 'COMPILE_AND_EXECUTE')"
       " gl.Begin('POINTS') gl.Vertex(0, 0, 0) gl.End()"
       " gl.EnableClientState('COLOR_ARRAY') gl.Begin('POINTS') gl.End()"
       " gl.DrawArrays('LINE_STRIP', 0, 17)");
    EXPECT_EQ(error_of("gl.DrawElements('LINES', {100000000, 3, 13})"),
              "incorrect argument to function 'gl.DrawElements'");
    ok("gl.DrawElements('LINES', {16, 3}) gl.EndList() gl.DeleteLists(1, 1)");
    EXPECT_EQ(number("gl.Get('LIST_INDEX')"), 0);
    drain_gl_errors();  // what GL records for the sequence is not what this checks
}

}  // namespace
