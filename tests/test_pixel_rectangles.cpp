// gl.DrawPixels, ReadPixels, CopyPixels and Bitmap: what reaches the frame buffer, what comes
// back into the table, the pixel-store settings, and the sizes no array can hold.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.h"
#include "tests/pixel_store_settings.h"

namespace {

// Runs Lua snippets that draw, read, copy and stamp pixel rectangles in a real GL context, and
// compares the result with known colours, with table contents or with what a direct GL call does.
// A typical test clears the window, places the raster position, runs a snippet, reads back pixels
// or the Lua table, and drains the GL errors to show that GL was or was not reached. The raster
// position, clear colour and pixel-store modes are context state shared by the helpers and the
// snippets, so the order of set-up calls matters, and loops over unpack settings restore the
// defaults. Other tests inspect a trace of the GL calls instead.
class PixelRectangles : public GlTest {
  protected:
    // The keys and values of the global table t after the snippet `lua`, by key.
    std::vector<std::pair<double, double>> entries_of_t(const std::string& lua,
                                                        Where where = Where::current()) {
        // The snippet must leave its table in the global t. The wrapper copies it to a flat list
        // of key, value, key, value, so {[3] = 0.5} comes back as 3, 0.5; this shows gaps and
        // stray keys that a read by length would miss.
        const std::vector<double> flat =
            array("(function() " + lua +
                      " local out = {} for k, v in pairs(t) do out[#out + 1] = k "
                      "out[#out + 1] = v end return out end)()",
                  where);
        std::vector<std::pair<double, double>> entries;
        for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
            entries.emplace_back(flat[i], flat[i + 1]);
        }
        // pairs gives no defined order, so sorting by key is what makes two results comparable.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};
using Floats = std::vector<float>;
using Doubles = std::vector<double>;
using vantor::test::Direction;
using vantor::test::drain_gl_errors;
using vantor::test::pixel_store_cases;
using vantor::test::PixelStoreCase;

constexpr Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
constexpr Rgba black{0, 0, 0, 255};

// Puts the raster position at window (x, y); the fixture leaves both matrices the identity.
void raster_at(int x, int y) {
    // With identity matrices the position is already in clip coordinates: in a 64-pixel window x =
    // 5 gives 10/64 - 1 = -0.84375, which the viewport maps back to 5. The 2.0 keeps the division
    // out of integers. Position 0 gives exactly -1, still inside the clip volume, so the raster
    // position stays valid.
    glRasterPos2d(2.0 * x / vantor::test::context_width - 1,
                  2.0 * y / vantor::test::context_height - 1);
}

void clear_to(float r, float g, float b) {
    // The alpha of 1 is what lets a cleared pixel equal the constant black, whose alpha is 255.
    // The clear colour stays set afterwards.
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Fills the w x h rectangle at (x, y) with a colour.
void fill(int x, int y, int w, int h, float r, float g, float b) {
    // glClear ignores the raster position and covers the window, but it obeys the scissor box. The
    // test must be switched off again, or later clears and draws would be cut to this rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    clear_to(r, g, b);
    glDisable(GL_SCISSOR_TEST);
}

// A Lua list of n values i/255 for i = first, first + 7, ... (exact in an 8-bit colour buffer).
std::string lua_values(int n, int first = 1) {
    std::string list;
    for (int i = 0; i < n; ++i) {
        // Must stay in step with float_values, since tests compare a draw from this list with a
        // draw from that array. From first = 1 the numerators run 1, 8, 15; as 7 and 256 share no
        // factor, none repeats within 256 values.
        list += (i > 0 ? ", " : "") + std::to_string((first + i * 7) % 256) + "/255";
    }
    return list;
}

Floats float_values(int n, int first = 1) {
    Floats values;
    for (int i = 0; i < n; ++i) values.push_back(static_cast<float>((first + i * 7) % 256) / 255);
    return values;
}

TEST_F(PixelRectangles, DrawPixelsWritesTheBottomRowFirst) {
    clear_to(0, 0, 0);
    raster_at(0, 0);
    ok("gl.DrawPixels(2, 1, 'RGB', {1,0,0, 0,1,0})");
    EXPECT_EQ(pixel(0, 0), red);
    EXPECT_EQ(pixel(1, 0), green);
    EXPECT_EQ(pixel(2, 0), black);
    raster_at(5, 5);
    // Two RGBA pixels need eight values; the four nines are surplus. Pixel (5, 7) staying black
    // shows that they are not drawn as a third row.
    ok("gl.DrawPixels(1, 2, 'RGBA', {1,0,0,1, 0,0,1,1, 9,9,9,9})");
    EXPECT_EQ(pixel(5, 5), red);
    EXPECT_EQ(pixel(5, 6), blue);
    EXPECT_EQ(pixel(5, 7), black);
    raster_at(10, 0);
    // A numeric string counts as a number: 0.2 x 255 = 51. Luminance goes to red, green and blue
    // alike, with alpha 1.
    ok("gl.DrawPixels(2, 1, 'LUMINANCE', {1, '0.2'})");
    EXPECT_EQ(pixel(10, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(11, 0), (Rgba{51, 51, 51, 255}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, DrawPixelsNeedsEveryPixelsValues) {
    clear_to(0, 0, 0);
    raster_at(0, 0);
    // The first two tables are one value short: 5 of 6 and 3 of 4. The third asks for 2^32 pixels,
    // a count that becomes 0 in 32-bit arithmetic and would then seem satisfied by a single value.
    for (const char* lua :
         {"gl.DrawPixels(2, 1, 'RGB', {1,0,0, 0,1})", "gl.DrawPixels(2, 2, 'LUMINANCE', {1, 1, 1})",
          "gl.DrawPixels(2^16, 2^16, 'RGBA', {1})",
          "gl.DrawPixels(2^31 - 1, 2^31 - 1, 'RGBA', {})"}) {
        EXPECT_EQ(error_of(lua), "incorrect argument to function 'gl.DrawPixels'") << lua;
    }
    EXPECT_EQ(pixel(0, 0), black);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // A size GL refuses needs no values: GL records its error.
    ok("gl.DrawPixels(-1, 2, 'RGB', {})");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_VALUE});
    // A format outside the table counts one value per pixel; GL refuses it.
    ok("gl.DrawPixels(1, 1, 'LINES', {1})");
    // LINES is a known constant name, so it passes the name lookup and fails only inside GL. An
    // unknown name is refused earlier, with the string argument message.
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
}

TEST_F(PixelRectangles, ReadPixelsStoresWhatGlWrote) {
    clear_to(0, 0, 0);
    fill(0, 0, 1, 1, 1, 0, 0);
    fill(1, 0, 1, 1, 0, 1, 0);
    EXPECT_EQ(show("(function() t = {0, 0, 0, 0, 0, 0} gl.ReadPixels(0, 0, 2, 1, 'RGB', t) "
                   "return t end)()"),
              "{1, 0, 0, 0, 1, 0}");
    EXPECT_EQ(show("(function() t = {9, 9, 9, 9, 9} gl.ReadPixels(0, 0, 1, 1, 'RGBA', t) "
                   "return t end)()"),
              "{1, 0, 0, 1, 9}");
    // Values beyond the table's length are stored too.
    EXPECT_EQ(number("(function() t = {} gl.ReadPixels(0, 0, 4, 2, 'RGB', t) return #t end)()"),
              24);
    // GL reads luminance as the sum of red, green and blue. The green pixel at x = 1 gives 0 + 1 +
    // 0 = 1 and the black one at x = 2 gives 0, each followed by its alpha of 1.
    EXPECT_EQ(show("(function() t = {7} gl.ReadPixels(1, 0, 2, 1, 'LUMINANCE_ALPHA', t) "
                   "return t end)()"),
              "{1, 1, 0, 1}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, ReadPixelsLeavesWhatGlDidNotWrite) {
    clear_to(1, 1, 1);
    // Pixels beyond the window's right edge (x = 64, 65) are not written.
    EXPECT_EQ(show("(function() t = {9, 9, 9, 9} gl.ReadPixels(62, 0, 4, 1, 'LUMINANCE', t) "
                   "return t end)()"),
              "{1, 1, 9, 9}");
    // Cut on the left, and on both sides of one row.
    EXPECT_EQ(show("(function() t = {9, 9, 9, 9} gl.ReadPixels(-2, 0, 4, 1, 'LUMINANCE', t) "
                   "return t end)()"),
              "{9, 9, 1, 1}");
    // The read covers x = -1 to 64. Entry 1 is x = -1 and entry 66 is x = 64, both outside the
    // window, while entries 2 and 65 are its first and last columns.
    EXPECT_EQ(show("(function() t = {} for i = 1, 66 do t[i] = 9 end "
                   "gl.ReadPixels(-1, 0, 66, 1, 'LUMINANCE', t) return t[1], t[2], t[65], t[66] "
                   "end)()"),
              "9, 1, 1, 9");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // A call GL refuses writes nothing: every entry keeps its value, numbers or not.
    const std::pair<const char*, GLenum> refused[] = {
        {"gl.ReadPixels(0, 0, 1, 1, 'LINES', t)", GL_INVALID_ENUM},
        {"gl.ReadPixels(0, 0, -1, 1, 'RGB', t)", GL_INVALID_VALUE},
    };
    for (const auto& [lua, error] : refused) {
        // The string and the boolean would not survive a round trip through a float array, so
        // finding them intact shows that no entry was written back.
        EXPECT_EQ(show(std::string("(function() t = {'a', true, 3} ") + lua + " return t end)()"),
                  "{'a', true, 3}")
            << lua;
        EXPECT_EQ(drain_gl_errors(), error) << lua;
    }
}

TEST_F(PixelRectangles, PackSettingsPlaceTheReadValues) {
    // A 3 x 2 rectangle of distinct colours, read under each setting: the table gets exactly
    // the values GL writes into an ample array, at their positions, and no other key.
    const Floats colours = float_values(3 * 2 * 3);
    raster_at(0, 0);
    glDrawPixels(3, 2, GL_RGB, GL_FLOAT, colours.data());
    for (const PixelStoreCase& store : pixel_store_cases) {
        vantor::test::apply(store, Direction::pack);
        // Colours read back lie between 0 and 1, so -7 marks the places GL skipped. The array is
        // far larger than the 18 values because skips and row padding spread them out.
        constexpr float untouched = -7;
        Floats ample(4096, untouched);
        glReadPixels(0, 0, 3, 2, GL_RGB, GL_FLOAT, ample.data());
        std::vector<std::pair<double, double>> expected;
        for (std::size_t i = 0; i < ample.size(); ++i) {
            // Lua keys start at 1, so array index i belongs to key i + 1.
            if (ample[i] != untouched) expected.emplace_back(i + 1, ample[i]);
        }
        EXPECT_EQ(entries_of_t("t = {} gl.ReadPixels(0, 0, 3, 2, 'RGB', t)"), expected) << store;
        // Entries GL skips keep their values.
        const auto kept = entries_of_t(
            "t = {} for i = 1, 200 do t[i] = -1 end gl.ReadPixels(0, 0, 3, 2, 'RGB', t)");
        // Exactly 200 entries means that nothing was stored past the prefilled range. Sorted by
        // key, kept[i] is then key i + 1 and lines up with ample[i].
        ASSERT_EQ(kept.size(), 200u) << store;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].second, ample[i] != untouched ? ample[i] : -1) << store << " " << i;
        }
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, UnpackSettingsApplyToTheTableValues) {
    // Drawn by the function at (0, 0) and by GL from the same values followed by zeros at
    // (0, 20): the two must agree under every setting. Mesa keeps the last images drawn and
    // reuses one for the same address and values whatever the alignment, so each setting gets
    // values of its own.
    const int width = 3, height = 2;
    int first = 1;
    for (const PixelStoreCase& store : pixel_store_cases) {
        // The same value of first feeds both draws. The zeros after the 18 values give GL memory
        // to read when skips or a longer row length carry it past them.
        Floats padded = float_values(width * height * 3, ++first);
        padded.resize(4096, 0);
        clear_to(0, 0, 0);
        vantor::test::apply(store, Direction::unpack);
        raster_at(0, 0);
        ok("gl.DrawPixels(3, 2, 'RGB', {" + lua_values(width * height * 3, first) + "})");
        raster_at(0, 20);
        glDrawPixels(width, height, GL_RGB, GL_FLOAT, padded.data());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(pixel(x, y), pixel(x, 20 + y)) << store << " at " << x << ", " << y;
            }
        }
        // Without this reset the next round's settings would start from this one's, and the last
        // one's would remain in the context.
        vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, CopyPixelsCopiesWithinTheFrameBuffer) {
    clear_to(0, 0, 0);
    fill(0, 0, 2, 2, 1, 0, 0);
    raster_at(10, 10);
    ok("gl.CopyPixels(0, 0, 2, 2, 'COLOR')");
    EXPECT_EQ(pixel(10, 10), red);
    EXPECT_EQ(pixel(11, 11), red);
    EXPECT_EQ(pixel(12, 12), black);
    EXPECT_EQ(pixel(9, 9), black);
    raster_at(20, 20);
    // Numeric strings are accepted for the origin, and 1.9 is cut to 1 rather than rounded to 2,
    // which is why pixel (21, 20) stays black.
    ok("gl.CopyPixels('0', '0', 1.9, 1, 'COLOR')");  // a width of 1
    EXPECT_EQ(pixel(20, 20), red);
    EXPECT_EQ(pixel(21, 20), black);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    ok("gl.CopyPixels(0, 0, 2, 2, 'LINES')");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
}

// Which of the first `width` pixels of window rows 0..rows-1 are lit, as strings of # and .
std::vector<std::string> lit_rows(int rows, int width, int x0 = 0) {
    // The first string is the bottom row of the window. Only red is examined, which suits the red
    // drawing colour chosen by bitmap_setup.
    std::vector<std::string> result;
    for (int y = 0; y < rows; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += pixel(x0 + x, y).r > 0 ? '#' : '.';
        result.push_back(row);
    }
    return result;
}

// Clears to black and puts a red raster position at window (x, y).
void bitmap_setup(int x = 0, int y = 0) {
    clear_to(0, 0, 0);
    // GL stores the current colour with the raster position when that position is set, and
    // glBitmap draws in the stored colour. Setting the colour after raster_at would not affect the
    // bitmap.
    glColor3f(1, 0, 0);
    raster_at(x, y);
}

TEST_F(PixelRectangles, BitmapEntriesAreBytesOfEightPixels) {
    struct Case {
        const char* bitmap;
        std::vector<std::string> rows;  // window row 0 first
    };
    // The highest bit is the leftmost pixel: 128 lights the first of eight and 1 the last. Numbers
    // keep their low eight bits after the fraction is cut, so -1 acts as 255, 256 as 0 and 3.7 as
    // 3. Missing entries in a shorter row, and entries that are not numbers, come out blank but
    // still take up eight pixels.
    const Case cases[] = {
        {"{{255, 0}, {0, 255}}", {"########........", "........########"}},
        {"{{128, 1}}", {"#..............#"}},
        {"{{-1}, {256}, {3.7}}", {"########", "........", "......##"}},
        {"{{255, 255}, {255}}", {"################", "########........"}},
        {"{{'240', 'x', {}}}", {"####....................", "........................"}},
    };
    for (const auto& c : cases) {
        bitmap_setup();
        ok(std::string("gl.Bitmap(0, 0, 0, 0, ") + c.bitmap + ")");
        EXPECT_EQ(lit_rows(static_cast<int>(c.rows.size()), static_cast<int>(c.rows[0].size())),
                  c.rows)
            << c.bitmap;
    }
    // Nothing is lit beyond the bitmap's eight pixels per entry.
    bitmap_setup();
    // The area examined is one row and two columns larger than the 8 x 1 bitmap, so stray pixels
    // on either side would show.
    ok("gl.Bitmap(0, 0, 0, 0, {{255}})");
    EXPECT_EQ(lit_rows(2, 10), (std::vector<std::string>{"########..", ".........."}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, BitmapOriginAndMove) {
    bitmap_setup(4, 0);
    ok("gl.Bitmap(2, 0, 8, 3, {{255}})");
    // The origin shifts the picture left: 4 - 2 = 2, so columns 2 to 9 are lit. The move is added
    // to the raster position itself, not to the shifted corner, giving 4 + 8 = 12 and 0 + 3 = 3.
    EXPECT_EQ(lit_rows(1, 12), (std::vector<std::string>{"..########.."}));
    GLfloat position[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    EXPECT_EQ(position[0], 12);
    EXPECT_EQ(position[1], 3);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, BitmapPictureDoesNotDependOnUnpackSettings) {
    const std::vector<std::string> expected{
        "#.......#.......########",
        "##......##......######..",
        "###.............####....",
    };
    // GL applies the unpack modes to bitmap data as well, so gl.Bitmap has to make up for each of
    // them, bit order included. This differs from gl.DrawPixels, where the settings are meant to
    // show in the result.
    for (const PixelStoreCase& store : pixel_store_cases) {
        for (GLboolean lsb_first : {GL_FALSE, GL_TRUE}) {
            bitmap_setup();
            vantor::test::apply(store, Direction::unpack);
            glPixelStorei(GL_UNPACK_LSB_FIRST, lsb_first);
            ok("gl.Bitmap(0, 0, 0, 0, {{128, 128, 255}, {192, 192, 252}, {224, 0, 240}})");
            EXPECT_EQ(lit_rows(3, 24), expected)
                << store << (lsb_first ? ", least significant bit first" : "");
            // Both resets come after the picture is checked, so that each combination starts from
            // default unpack modes.
            glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
            vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
        }
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(PixelRectangles, SizesNoArrayCanHoldAreRefused) {
    // Every value of a 2^15 x 2^14 RGBA read gets a key: more than Lua's C interface addresses.
    for (const char* lua : {"gl.ReadPixels(0, 0, 2^15, 2^14, 'RGBA', {})",
                            "gl.ReadPixels(0, 0, 2^31 - 1, 2^31 - 1, 'RGBA', {})"}) {
        EXPECT_EQ(error_of(lua), "incorrect argument to function 'gl.ReadPixels'") << lua;
    }
    // Rows of 2^30 pixels, 2^30 of them skipped: far more than memory holds, or size_t.
    const GLint huge = 1 << 30;
    // The pack modes govern the read and the unpack modes below govern the draw and the bitmap.
    // Skipping 2^30 rows of 2^30 RGBA float pixels takes 2^60 x 16 = 2^64 bytes, which wraps to 0
    // in a 64-bit size_t, so an unchecked product would look tiny.
    glPixelStorei(GL_PACK_ROW_LENGTH, huge);
    glPixelStorei(GL_PACK_SKIP_ROWS, huge);
    EXPECT_EQ(error_of("gl.ReadPixels(0, 0, 1, 1, 'RGBA', {})"),
              "incorrect argument to function 'gl.ReadPixels'");
    glPixelStorei(GL_UNPACK_ROW_LENGTH, huge);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, huge);
    EXPECT_EQ(error_of("gl.DrawPixels(1, 1, 'RGBA', {1, 1, 1, 1})"),
              "incorrect argument to function 'gl.DrawPixels'");
    // At one bit per pixel a row is 2^27 bytes, and the skipped rows come to 2^57: this fits
    // size_t, so the refusal cannot rest on overflow alone.
    EXPECT_EQ(error_of("gl.Bitmap(0, 0, 0, 0, {{255}})"),
              "incorrect argument to function 'gl.Bitmap'");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // The refused calls must also leave the Lua stack balanced.
    EXPECT_EQ(top(), 0);
}

TEST_F(PixelRectangles, RefusedSizesReachNoGlCall) {
    const auto calls = vantor::test::traced_calls(
        "assert(not pcall(gl.ReadPixels, 0, 0, 2^15, 2^14, 'RGBA', {}))\n"
        "assert(not pcall(gl.DrawPixels, 2^16, 2^16, 'RGBA', {1}))\n"
        "gl.PixelStore('UNPACK_ROW_LENGTH', 2^30) gl.PixelStore('UNPACK_SKIP_ROWS', 2^30)\n"
        "assert(not pcall(gl.Bitmap, 0, 0, 0, 0, {{255}}))\n"
        "assert(not pcall(gl.DrawPixels, 1, 1, 'RGBA', {1, 1, 1, 1}))\n",
        "^gl(ReadPixels|DrawPixels|Bitmap)");
    // A skip raised inside the helper ends only the helper, so the test has to return by itself;
    // otherwise the empty list would count as a pass.
    if (IsSkipped()) return;
    EXPECT_EQ(calls, std::vector<std::string>{});
}

TEST_F(PixelRectangles, LargeRectanglesUseLittleStack) {
    clear_to(1, 1, 1);
    // 2^24 values: only the window's 64 x 64 are written, at their rows of 4096.
    ok("t = {} gl.ReadPixels(0, 0, 4096, 4096, 'LUMINANCE', t) "
       "n = 0 for k in pairs(t) do n = n + 1 end");
    // Just the 4096 written values may become keys, although the rectangle has 2^24. The last one
    // is row 63, column 63, at key 63 x 4096 + 64; the next key belongs to x = 64, outside the
    // window.
    EXPECT_EQ(number("n"), 64 * 64);
    EXPECT_EQ(number("t[63 * 4096 + 64]"), 1);
    EXPECT_TRUE(boolean("t[63 * 4096 + 65] == nil"));
    ok("big = {} for i = 1, 64 * 64 * 4 do big[i] = 0.5 end "
       "rows = {} for r = 1, 20000 do rows[r] = {255} end");
    raster_at(0, 0);
    for (const char* lua : {"gl.DrawPixels(64, 64, 'RGBA', big)", "gl.Bitmap(0, 0, 0, 0, rows)"}) {
        // The chunk is compiled and called through the C interface. If it does not compile,
        // loadstring's first result is nil, and the second lua_pcall then fails on calling it.
        lua_getglobal(L, "loadstring");
        lua_pushstring(L, lua);
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        EXPECT_EQ(top(), 0);
    }
    // 0.5 x 255 = 127.5 is stored as 128. The bitmap drawn afterwards is only eight pixels wide,
    // so it leaves this corner as gl.DrawPixels made it.
    EXPECT_EQ(pixel(63, 63), (Rgba{128, 128, 128, 128}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

struct MessageCase {
    const char* lua;
    const char* message;
};

TEST_F(PixelRectangles, WrongArgumentsAreRefusedBeforeGl) {
    clear_to(0, 0, 0);
    raster_at(0, 0);
    // The pairs of NO_FORMAT cases fix the order of checks: with the table missing the plain
    // message wins, so argument types are tested before the name is looked up.
    const MessageCase cases[] = {
        {"gl.DrawPixels(2, 1, 'RGB')", "incorrect argument to function 'gl.DrawPixels'"},
        {"gl.DrawPixels(2, 'x', 'RGB', {})", "incorrect argument to function 'gl.DrawPixels'"},
        {"gl.DrawPixels(2, 1, 'NO_FORMAT', {1,0,0, 0,1,0})",
         "incorrect string argument to function 'gl.DrawPixels'"},
        {"gl.DrawPixels(2, 1, 'NO_FORMAT')", "incorrect argument to function 'gl.DrawPixels'"},
        {"gl.ReadPixels(0, 0, 1, 1, 'RGB')", "incorrect argument to function 'gl.ReadPixels'"},
        {"gl.ReadPixels(0, 0, 1, {}, 'RGB', {})", "incorrect argument to function 'gl.ReadPixels'"},
        {"gl.ReadPixels(0, 0, 1, 1, 'NO_FORMAT', {})",
         "incorrect string argument to function 'gl.ReadPixels'"},
        {"gl.CopyPixels(0, 0, 16, 16)", "incorrect argument to function 'gl.CopyPixels'"},
        {"gl.CopyPixels(0, 0, 'x', 16, 'COLOR')", "incorrect argument to function 'gl.CopyPixels'"},
        {"gl.CopyPixels(0, 0, 16, 16, 'NO_TYPE')",
         "incorrect string argument to function 'gl.CopyPixels'"},
        {"gl.Bitmap(0, 0, 8, 0, {1, 2})", "incorrect argument to function 'gl.Bitmap'"},
        {"gl.Bitmap(0, 0, 8, 0, {})", "incorrect argument to function 'gl.Bitmap'"},
        {"gl.Bitmap(0, 0, 8, 0, {{1}, 2})", "incorrect argument to function 'gl.Bitmap'"},
        {"gl.Bitmap(0, 0, 8, 0)", "incorrect argument to function 'gl.Bitmap'"},
        {"gl.Bitmap(0, 0, 8, 'x', {{1}})", "incorrect argument to function 'gl.Bitmap'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.lua), c.message) << c.lua;
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(pixel(0, 0), black);
    GLfloat position[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    // The bad Bitmap calls ask for a move of 8 in x, so one that reached GL would leave 8 here.
    EXPECT_EQ(position[0], 0) << "no Bitmap moved the raster position";
}

TEST_F(PixelRectangles, EntryPoints) {
    const auto calls = vantor::test::traced_calls(
        "gl.DrawPixels(2, 1, 'RGB', {1,0,0, 0,1,0})\n"
        "gl.ReadPixels(1, 2, 3, 4, 'LUMINANCE', {})\n"
        "gl.CopyPixels(0, 0, 16, 16, 'COLOR')\n"
        "gl.Bitmap(1.5, 2, 8, -1, {{255, 0}, {0, 255}})\n",
        "^gl(DrawPixels|ReadPixels|CopyPixels|Bitmap)");
    if (IsSkipped()) return;
    ASSERT_EQ(calls.size(), 4u);
    // Two RGB pixels of 4-byte floats make 2 x 3 x 4 = 24 bytes.
    EXPECT_EQ(calls[0],
              "glDrawPixels(width = 2, height = 1, format = GL_RGB, type = GL_FLOAT, "
              "pixels = blob(24))");
    // Comparison stops before the pixels argument, so its text in the trace does not matter.
    EXPECT_EQ(calls[1].substr(0, calls[1].find(", pixels =")),
              "glReadPixels(x = 1, y = 2, width = 3, height = 4, format = GL_LUMINANCE, "
              "type = GL_FLOAT");
    EXPECT_EQ(calls[2], "glCopyPixels(x = 0, y = 0, width = 16, height = 16, type = GL_COLOR)");
    // Width is two entries of eight pixels. With GL's default unpack alignment of 4, the second
    // 2-byte row starts at byte 4, so GL reads 4 + 2 = 6 bytes.
    EXPECT_EQ(calls[3],
              "glBitmap(width = 16, height = 2, xorig = 1.5, yorig = 2, xmove = 8, ymove = -1, "
              "bitmap = blob(6))");
}

}  // namespace
