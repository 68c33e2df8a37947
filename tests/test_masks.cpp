// Write masks, the stencil function and the line and polygon stipples: masks as numbers and as
// strings of binary digits, the state GL ends up with, and what is drawn.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/framebuffer.h"
#include "tests/harness.h"

namespace {

GLint integer_state(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A 32-bit mask: read as a double, since GL clamps unsigned values above INT_MAX when it gives
// them as integers (and gives some masks as signed values).
std::uint32_t mask_state(GLenum name) {
    GLdouble value = 0;
    glGetDoublev(name, &value);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

using Stipple = std::array<std::uint8_t, 128>;

Stipple gl_stipple() {
    Stipple bytes{};
    glGetPolygonStipple(bytes.data());
    return bytes;
}

// A pattern with no two rows alike and no symmetry.
Stipple sample_stipple() {
    Stipple bytes{};
    for (int i = 0; i < 128; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 4 * 11 + 13));
    return bytes;
}

// A Lua table of `rows` rows of `row_length` numbers; byte c of row r of the sample pattern sits
// at column c + offset, the other columns hold 0.
std::string stipple_rows(int rows, int row_length, int offset = 0) {
    const Stipple pattern = sample_stipple();
    std::string lua = "{";
    for (int r = 0; r < rows; ++r) {
        lua += "{";
        for (int c = 0; c < row_length; ++c) {
            const int column = c - offset;
            const int value = r < 32 && column >= 0 && column < 4 ? pattern[r * 4 + column] : 0;
            lua += std::to_string(value) + ",";
        }
        lua += "},";
    }
    return lua + "}";
}

// A white full-window rectangle over black, drawn with the polygon stipple enabled.
constexpr const char* stippled_rectangle =
    "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1)"
    " gl.Enable('POLYGON_STIPPLE') gl.Rect(-1, -1, 1, 1) gl.Disable('POLYGON_STIPPLE')";

// The lit pixels of a row of the window, as '1' and '0'.
std::string lit_row(int y) {
    const auto rgba = vantor::host::read_rgba(0, y, vantor::test::context_width, 1);
    std::string row;
    for (int x = 0; x < vantor::test::context_width; ++x) row += rgba[x * 4] > 127 ? '1' : '0';
    return row;
}

class MasksTest : public GlTest {};

TEST_F(MasksTest, IntegerMasksFromNumbersAndDigitStrings) {
    struct Case {
        const char* argument;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"'11111111'", 255},
        {"255", 255},
        {"2.9", 2},
        {"''", 0},
        {"-1", 0},
        {"1e12", 0xFFFFFFFFu},
        {"'255'", 0},  // a numeric string is digits, and holds no '1'
        {"'1 1'", 6},  // other characters raise the position of every digit
        {"'ab1'", 4},
        {"'1' .. ('0'):rep(32)", 1},  // position 32 wraps to 0
        {"('1'):rep(33)", 0xFFFFFFFFu},
        {"'10000000000000000000000000000000'", 0x80000000u},
        {"'1\\0001'", 1},  // read up to the first NUL
        {"'\\0001'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ok(std::string("gl.StencilMask(") + c.argument + ")");
        EXPECT_EQ(mask_state(GL_STENCIL_WRITEMASK), c.mask);
        ok(std::string("gl.IndexMask(") + c.argument + ")");
        EXPECT_EQ(mask_state(GL_INDEX_WRITEMASK), c.mask);
    }
}

TEST_F(MasksTest, IntegerMasksRefuseOtherTypes) {
    for (const char* argument : {"true", "", "{}", "nil", "print"}) {
        SCOPED_TRACE(argument);
        ok("gl.StencilMask(5) gl.IndexMask(5)");
        EXPECT_EQ(error_of(std::string("gl.StencilMask(") + argument + ")"),
                  "incorrect argument to function 'gl.StencilMask'");
        EXPECT_EQ(error_of(std::string("gl.IndexMask(") + argument + ")"),
                  "incorrect argument to function 'gl.IndexMask'");
        EXPECT_EQ(mask_state(GL_STENCIL_WRITEMASK), 5u);
        EXPECT_EQ(mask_state(GL_INDEX_WRITEMASK), 5u);
    }
}

TEST_F(MasksTest, StencilFunctionTakesItsMaskAsDigitsOrNumber) {
    ok("gl.StencilFunc('EQUAL', 1, '11111111')");
    EXPECT_EQ(integer_state(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(integer_state(GL_STENCIL_REF), 1);
    EXPECT_EQ(mask_state(GL_STENCIL_VALUE_MASK), 255u);
    ok("gl.StencilFunc('GEQUAL', '2.7', 5e9)");
    EXPECT_EQ(integer_state(GL_STENCIL_FUNC), GL_GEQUAL);
    EXPECT_EQ(integer_state(GL_STENCIL_REF), 2);
    EXPECT_EQ(mask_state(GL_STENCIL_VALUE_MASK), 0xFFFFFFFFu);
    ok("gl.StencilFunc('LESS', 0, '255')");
    EXPECT_EQ(mask_state(GL_STENCIL_VALUE_MASK), 0u);
}

TEST_F(MasksTest, StencilFunctionChecksInOrder) {
    const std::string argument = "incorrect argument to function 'gl.StencilFunc'";
    const std::string string_argument = "incorrect string argument to function 'gl.StencilFunc'";
    struct Case {
        const char* call;
        const std::string& message;
    };
    const Case cases[] = {
        {"gl.StencilFunc('EQUAL', 1)", argument},
        {"gl.StencilFunc('EQUAL', 1, true)", argument},
        {"gl.StencilFunc('EQUAL', 1, {})", argument},
        {"gl.StencilFunc({}, 1, 1)", argument},
        // argument 2 is tested before the name is parsed, the name before argument 3
        {"gl.StencilFunc('NO_SUCH', 'x', 1)", argument},
        {"gl.StencilFunc('NO_SUCH', 1)", string_argument},
        {"gl.StencilFunc(1, 1, 1)", string_argument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.call), c.message) << c.call;
    }
    EXPECT_EQ(integer_state(GL_STENCIL_FUNC), GL_ALWAYS);
}

TEST_F(MasksTest, LinePatternKeepsTheLowSixteenBits) {
    struct Case {
        const char* arguments;
        GLint factor;
        GLint pattern;
    };
    const Case cases[] = {
        {"1, '1111000011110000'", 1, 0xF0F0},
        {"2, 0xF0F0", 2, 0xF0F0},
        {"1, 65536", 1, 0},
        {"1, -1", 1, 0xFFFF},
        {"1, 65535.9", 1, 0xFFFF},
        {"3, '11111111111111110000'", 3, 0xFFF0},
        {"'4', '1111111111111111'", 4, 0xFFFF},
        {"1, '255'", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ok(std::string("gl.LineStipple(") + c.arguments + ")");
        EXPECT_EQ(integer_state(GL_LINE_STIPPLE_REPEAT), c.factor);
        EXPECT_EQ(integer_state(GL_LINE_STIPPLE_PATTERN), c.pattern);
    }
    for (const char* call : {"gl.LineStipple('a', '1010')", "gl.LineStipple(1, {})",
                             "gl.LineStipple(1)", "gl.LineStipple(1, true)"}) {
        EXPECT_EQ(error_of(call), "incorrect argument to function 'gl.LineStipple'") << call;
    }
}

TEST_F(MasksTest, StippledLinesSkipTheZeroBits) {
    // One line across row 32 of the window; the stipple's bit 0 governs its first pixel.
    const std::string line =
        "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1)"
        " gl.Enable('LINE_STIPPLE') gl.Begin('LINES')"
        " gl.Vertex(-1, 0.015625) gl.Vertex(1, 0.015625) gl.End()";
    ok("gl.LineStipple(1, '1111000011110000')" + line);
    std::string expected;
    for (int x = 0; x < 64; ++x) expected += (x / 4) % 2 == 1 ? '1' : '0';
    EXPECT_EQ(lit_row(32), expected);
    ok("gl.LineStipple(2, 0x00FF)" + line);
    expected.clear();
    for (int x = 0; x < 64; ++x) expected += (x / 16) % 2 == 0 ? '1' : '0';
    EXPECT_EQ(lit_row(32), expected);
}

TEST_F(MasksTest, BooleanMasks) {
    ok("gl.ColorMask(true, true, true, false)");
    GLboolean colour[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_EQ(colour[0], GL_TRUE);
    EXPECT_EQ(colour[1], GL_TRUE);
    EXPECT_EQ(colour[2], GL_TRUE);
    EXPECT_EQ(colour[3], GL_FALSE);
    ok("gl.DepthMask(false)");
    EXPECT_EQ(integer_state(GL_DEPTH_WRITEMASK), GL_FALSE);
    ok("gl.DepthMask(true)");
    EXPECT_EQ(integer_state(GL_DEPTH_WRITEMASK), GL_TRUE);

    for (const char* call :
         {"gl.ColorMask(1, 1, 1, 1)", "gl.ColorMask(true, true, true)",
          "gl.ColorMask(true, true, true, nil)", "gl.ColorMask(true, 'true', true, true)"}) {
        EXPECT_EQ(error_of(call), "incorrect argument to function 'gl.ColorMask'") << call;
    }
    for (const char* call : {"gl.DepthMask(0)", "gl.DepthMask()", "gl.DepthMask('false')"}) {
        EXPECT_EQ(error_of(call), "incorrect argument to function 'gl.DepthMask'") << call;
    }
    EXPECT_EQ(integer_state(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(MasksTest, MasksGovernWhatIsWritten) {
    // Green writes masked off: white over black comes out magenta.
    ok("gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')"
       " gl.ColorMask(true, false, true, true) gl.Color(1, 1, 1) gl.Rect(-1, -1, 1, 1)"
       " gl.ColorMask(true, true, true, true)");
    EXPECT_EQ(pixel(10, 10), (Rgba{255, 0, 255, 255}));

    // Depth writes off: a near rectangle leaves the depth buffer clear, so a far one still
    // passes the depth test after it.
    ok("gl.Enable('DEPTH_TEST') gl.ClearDepth(1) gl.Clear('DEPTH_BUFFER_BIT')"
       " gl.DepthMask(false) gl.Color(1, 0, 0) gl.Begin('QUADS') gl.Vertex(-1, -1, -0.5)"
       " gl.Vertex(1, -1, -0.5) gl.Vertex(1, 1, -0.5) gl.Vertex(-1, 1, -0.5) gl.End()"
       " gl.DepthMask(true) gl.Color(0, 0, 1) gl.Begin('QUADS') gl.Vertex(-1, -1, 0.5)"
       " gl.Vertex(1, -1, 0.5) gl.Vertex(1, 1, 0.5) gl.Vertex(-1, 1, 0.5) gl.End()"
       " gl.Disable('DEPTH_TEST')");
    EXPECT_EQ(pixel(20, 20), (Rgba{0, 0, 255, 255}));

    // The stencil write mask limits the clear; the stencil test then admits only the pixels
    // whose masked value matches.
    ok("gl.StencilMask(255) gl.ClearStencil(0) gl.Clear('STENCIL_BUFFER_BIT')"
       " gl.StencilMask('00001111') gl.ClearStencil(255) gl.Clear('STENCIL_BUFFER_BIT')"
       " gl.StencilMask(255)");
    GLubyte stencil = 0;
    glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 15);
    ok("gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Enable('STENCIL_TEST')"
       " gl.StencilFunc('EQUAL', 0x1F, '1111') gl.Color(0, 1, 0) gl.Rect(-1, -1, 0, 1)"
       " gl.StencilFunc('EQUAL', 0x1F, '11111') gl.Color(1, 0, 0) gl.Rect(0, -1, 1, 1)"
       " gl.Disable('STENCIL_TEST')");
    EXPECT_EQ(pixel(10, 30), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(50, 30), (Rgba{0, 0, 0, 255}));
}

TEST_F(MasksTest, PolygonStippleFromRowsIsDrawn) {
    ok("gl.PolygonStipple(" + stipple_rows(32, 4) + ")");
    const Stipple pattern = sample_stipple();
    EXPECT_EQ(gl_stipple(), pattern);
    ok(stippled_rectangle);
    const auto rgba = vantor::host::read_rgba(0, 0, 64, 64);
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int bit = pattern[(y % 32) * 4 + (x % 32) / 8] >> (7 - x % 8) & 1;
            const bool lit = rgba[((63 - y) * 64 + x) * 4] > 127;
            wrong += lit != (bit == 1);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MasksTest, PolygonStippleShapes) {
    const std::string refused = "incorrect argument to function 'gl.PolygonStipple'";
    const Stipple pattern = sample_stipple();
    glPolygonStipple(pattern.data());
    struct Case {
        std::string table;
        bool accepted;
    };
    const Case cases[] = {
        {stipple_rows(32, 4), true},
        {stipple_rows(32, 6), true},   // surplus bytes of each row are part of the 192
        {stipple_rows(4, 32), true},   // 128 bytes in row order
        {stipple_rows(40, 32), true},  // more than GL reads
        {stipple_rows(31, 3), false},
        {stipple_rows(33, 4), false},
        // the right shape, fewer bytes than GL reads
        {stipple_rows(32, 3), false},
        {stipple_rows(32, 1), false},
        {stipple_rows(3, 32), false},
        {stipple_rows(1, 32), false},
        {stipple_rows(32, 0), false},
        // flat tables: 32 elements is the shape, but never enough bytes
        {"(function() local t = {} for i = 1, 32 do t[i] = 255 end return t end)()", false},
        {"(function() local t = {} for i = 1, 128 do t[i] = 255 end return t end)()", false},
        {"{}", false},
        // a row table with a later element that is no row is read flat
        {"(function() local t = {{1, 2, 3, 4}} for i = 2, 32 do t[i] = 9 end return t end)()",
         false},
        {"5", false},
        {"'rows'", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        if (c.accepted) {
            glPolygonStipple(Stipple{}.data());
            ok("gl.PolygonStipple(" + c.table + ")");
            const Stipple bytes = gl_stipple();
            // The first 128 bytes of the table in row order.
            EXPECT_EQ(bytes[0], pattern[0]);
            EXPECT_NE(bytes, Stipple{});
        } else {
            glPolygonStipple(pattern.data());
            EXPECT_EQ(error_of("gl.PolygonStipple(" + c.table + ")"), refused);
            EXPECT_EQ(gl_stipple(), pattern) << "GL was called";
        }
    }
}

// What GL reads of the table depends on the unpack modes; a table that holds less is refused,
// one that holds enough gives the pattern from the bytes GL reads. The accepted tables here are
// on the heap, where memcheck sees any read beyond them.
TEST_F(MasksTest, PolygonStippleHoldsWhatTheUnpackModesRead) {
    struct Case {
        const char* modes;
        int rows, row_length, offset;  // the table; the pattern starts at column `offset`
        bool accepted;
    };
    const Case cases[] = {
        // rows of 40 pixels, byte-aligned: 31 x 5 + 4 = 159 bytes read of 160
        {"ROW_LENGTH=40 ALIGNMENT=1", 32, 5, 0, true},
        // eight pixels skipped: the last row ends at byte 160
        {"ROW_LENGTH=40 ALIGNMENT=1 SKIP_PIXELS=8", 32, 5, 1, true},
        // nine skipped: the last row needs a 161st byte
        {"ROW_LENGTH=40 ALIGNMENT=1 SKIP_PIXELS=9", 32, 5, 1, false},
        // a skipped row moves every row down by one
        {"ROW_LENGTH=40 ALIGNMENT=1 SKIP_ROWS=1", 32, 5, 0, false},
        {"SKIP_ROWS=1", 32, 4, 0, false},
        {"SKIP_ROWS=1", 33, 32, 0, true},
        // rows padded to 8 bytes: 31 x 8 + 4 = 252
        {"ALIGNMENT=8", 32, 4, 0, false},
        {"ALIGNMENT=8", 32, 8, 0, true},
        {"ROW_LENGTH=1000", 32, 32, 0, false},
        // bit order within a byte changes no size
        {"LSB_FIRST=1", 32, 5, 0, true},
    };
    const Stipple pattern = sample_stipple();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        glPolygonStipple(Stipple{}.data());
        std::string modes = c.modes;
        for (std::size_t at = 0; at < modes.size();) {
            const std::size_t end = std::min(modes.find(' ', at), modes.size());
            const std::string mode = modes.substr(at, end - at);
            const std::string name = mode.substr(0, mode.find('='));
            const GLint value = std::stoi(mode.substr(mode.find('=') + 1));
            const GLenum pname = name == "ROW_LENGTH"    ? GL_UNPACK_ROW_LENGTH
                                 : name == "ALIGNMENT"   ? GL_UNPACK_ALIGNMENT
                                 : name == "SKIP_PIXELS" ? GL_UNPACK_SKIP_PIXELS
                                 : name == "SKIP_ROWS"   ? GL_UNPACK_SKIP_ROWS
                                                         : GL_UNPACK_LSB_FIRST;
            glPixelStorei(pname, value);
            at = end + 1;
        }
        const std::string call =
            "gl.PolygonStipple(" + stipple_rows(c.rows, c.row_length, c.offset) + ")";
        if (!c.accepted) {
            EXPECT_EQ(error_of(call), "incorrect argument to function 'gl.PolygonStipple'");
            EXPECT_EQ(gl_stipple(), Stipple{}) << "GL was called";
            continue;
        }
        ok(call);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        const Stipple bytes = gl_stipple();
        if (c.rows == 32 && std::string(c.modes) != "LSB_FIRST=1") {
            EXPECT_EQ(bytes, pattern);
        } else {
            EXPECT_NE(bytes, Stipple{});
        }
    }
}

TEST_F(MasksTest, GetPolygonStippleGivesTheDefaultLayoutIn1024Entries) {
    Stipple ones;
    ones.fill(255);
    glPolygonStipple(ones.data());
    const std::vector<double> bytes = array("gl.GetPolygonStipple()");
    ASSERT_EQ(bytes.size(), 1024u);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], i < 128 ? 255 : 0) << "entry " << i + 1;
    }
    EXPECT_EQ(number("#gl.GetPolygonStipple('ignored', {})"), 1024);
    // The flat result fails the shape test when handed back.
    EXPECT_EQ(error_of("gl.PolygonStipple(gl.GetPolygonStipple())"),
              "incorrect argument to function 'gl.PolygonStipple'");

    glPolygonStipple(sample_stipple().data());
    const std::vector<double> sample = array("gl.GetPolygonStipple()");
    const Stipple pattern = sample_stipple();
    for (int i = 0; i < 128; ++i) EXPECT_EQ(sample[i], pattern[i]) << "entry " << i + 1;
}

// Where the pack modes make GL write more than 1024 bytes, the table holds every byte written.
TEST_F(MasksTest, GetPolygonStippleHoldsWhatThePackModesWrite) {
    struct Case {
        GLint row_length, skip_rows, skip_pixels, alignment;
        std::size_t written;    // the bytes GL writes
        std::size_t row_bytes;  // from one row to the next
        std::size_t first;      // where the first row starts
    };
    const Case cases[] = {
        {256, 0, 0, 4, 996, 32, 0},      // 31 x 32 + 4, less than 1024
        {512, 0, 0, 4, 1988, 64, 0},     // 31 x 64 + 4
        {0, 300, 0, 4, 1328, 4, 1200},   // 331 x 4 + 4
        {2000, 0, 0, 8, 7940, 256, 0},   // rows of 250 bytes padded to 256
        {0, 0, 8200, 1, 1153, 4, 1025},  // pixels skipped beyond the row
        {0, 0, 8203, 1, 1154, 4, 1025},  // and not on a byte boundary: 5 bytes a row
        {8193, 0, 0, 2, 31 * 1026 + 4, 1026, 0},
    };
    Stipple ones;
    ones.fill(255);
    glPolygonStipple(ones.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row length " << c.row_length << ", skip rows " << c.skip_rows
                     << ", skip pixels " << c.skip_pixels << ", alignment " << c.alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, c.row_length);
        glPixelStorei(GL_PACK_SKIP_ROWS, c.skip_rows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, c.skip_pixels);
        glPixelStorei(GL_PACK_ALIGNMENT, c.alignment);
        const std::vector<double> bytes = array("gl.GetPolygonStipple()");
        ASSERT_EQ(bytes.size(), std::max<std::size_t>(c.written, 1024));
        for (std::size_t row = 0; row < 32; ++row) {
            EXPECT_EQ(bytes[c.first + row * c.row_bytes + 1], 255) << "row " << row;
        }
        // The last byte counted is one GL writes.
        EXPECT_NE(bytes[c.written - 1], 0);
        for (std::size_t i = c.written; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
}

}  // namespace
