// vantor.image (build/lua/vantor/image.so): PNG files of every kind load as the gl functions'
// images and save back; the round trip save -> load -> save is exact; what load gives draws and
// reads back unchanged; bad files and bad images raise errors that say what is wrong; the runner
// has the module built in.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

// A PNG written with libpng as given: samples one per value (a palette index, or a channel of
// 1 to 16 bits), rows top first.
struct Fixture {
    int width;
    int height;
    int color_type;
    int bit_depth;
    // Holds width * height * channels values. The row length is worked out from this size and the
    // height, so a wrong count shifts the rows.
    std::vector<int> samples;
    std::vector<png_color> palette = {};
    // May be shorter than the palette, and the entries past its end are opaque: {0, 128} with four
    // colours gives alphas 0, 128, 255, 255.
    std::vector<png_byte> palette_alpha = {};  // tRNS of a paletted image
    int key = -1;                              // tRNS colour key (grey, or r = g = b) if >= 0
    bool interlaced = false;
};

// Returns void because the ASSERT macros need it; a failed one leaves only this function, not the
// calling test. The png_set calls before png_write_info fill in the header chunks, and that call
// writes them out, so palette and transparency must be set by then.
void write_fixture(const std::string& path, const Fixture& fixture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when called directly. An error inside libpng jumps back here with another
    // value, which fails the assertion instead of ending the process.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, file);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bit_depth, fixture.color_type,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty()) {
        png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
    }
    if (!fixture.palette_alpha.empty()) {
        png_set_tRNS(png, info, fixture.palette_alpha.data(),
                     static_cast<int>(fixture.palette_alpha.size()), nullptr);
    }
    if (fixture.key >= 0) {
        png_color_16 key{};
        // libpng takes the gray field for grey images and the other three for RGB, so filling all
        // four lets one number serve both kinds.
        key.gray = key.red = key.green = key.blue = static_cast<png_uint_16>(fixture.key);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Lets the rows below hold one sample a byte at depths under 8; libpng packs them into bits
    // while writing.
    if (fixture.bit_depth < 8) png_set_packing(png);
    if (fixture.interlaced) png_set_interlace_handling(png);
    // Counts samples, not pixels: a 2x2 RGB image has 12 samples, so 6 in a row.
    const std::size_t row_samples = fixture.samples.size() / fixture.height;
    const std::size_t sample_bytes = fixture.bit_depth == 16 ? 2 : 1;
    std::vector<png_byte> bytes;
    for (int sample : fixture.samples) {
        // PNG stores 16-bit samples high byte first: 32767 becomes 0x7F, 0xFF.
        if (sample_bytes == 2) bytes.push_back(static_cast<png_byte>(sample >> 8));
        bytes.push_back(static_cast<png_byte>(sample & 0xFF));
    }
    // The row pointers point into bytes, so they are taken only once it is complete; a later
    // push_back could move the storage and leave them dangling.
    std::vector<png_bytep> rows;
    for (int r = 0; r < fixture.height; ++r) {
        rows.push_back(bytes.data() + r * row_samples * sample_bytes);
    }
    // Takes the whole image at once, which lets libpng go over the rows several times for an
    // interlaced file.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A file that cannot be opened gives an empty string, so two missing files would compare equal;
// callers that compare files must also check that one is not empty.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a Lua state with two globals, the module as image and the comparison function
// same, which the Lua snippets of the tests use.
class ImageTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        const std::string c_modules =
            std::filesystem::path(vantor::test::runner_path).parent_path().string() + "/lua/?.so";
        // The build's directory goes first, so its module is found before one installed elsewhere.
        // The dot in 'vantor.image' becomes a directory separator, giving lua/vantor/image.so.
        ok("package.cpath = '" + c_modules + ";' .. package.cpath");
        ok("image = require 'vantor.image'");
        // Whether two tables hold equal numbers (or tables of them) at 1 .. #, exactly.
        ok("function same(a, b)"
           "    if type(a) ~= 'table' then return a == b end"
           "    if type(b) ~= 'table' or #a ~= #b then return false end"
           "    for i = 1, #a do if not same(a[i], b[i]) then return false end end"
           "    return true "
           "end");
    }

    // An empty name gives the scratch directory itself with a trailing slash, which the error test
    // uses as a path that is a directory.
    std::string scratch(const std::string& name) {
        return vantor::test::scratch_directory() + "/" + name;
    }
};

struct KindCase {
    const char* kind;
    Fixture fixture;
    const char* format;
    std::vector<int> bytes;  // what load gives, times 255: top row first, as the fixture
};

// Writes each fixture with libpng, builds the expected table as Lua source and compares it inside
// Lua, so no tolerance enters into the check. Then it saves and loads again to show that nothing
// drifts.
TEST_F(ImageTest, EveryKindLoadsAndRoundTripsExactly) {
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {17, 34, 51}, {1, 2, 254}};
    // Low depths spread over the full byte: 2-bit 1 becomes 85 and 4-bit 8 becomes 136. 16-bit
    // samples shrink to a byte, 32767 to 127 and 32768 to 128. Transparency adds an alpha channel,
    // so grey turns into LUMINANCE_ALPHA, and RGB or a palette into RGBA. A colour key must match
    // in all channels: with key 5, the pixel 5, 5, 5 gets alpha 0 and 5, 5, 6 gets 255.
    const KindCase cases[] = {
        {"grey",
         {3, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 17, 255, 128, 1, 254}},
         "LUMINANCE",
         {0, 17, 255, 128, 1, 254}},
        {"grey and alpha",
         {3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 255, 17, 128, 255, 0, 1, 2, 3, 4, 5, 6}},
         "LUMINANCE_ALPHA",
         {0, 255, 17, 128, 255, 0, 1, 2, 3, 4, 5, 6}},
        {"RGB",
         {2, 2, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 99, 199}},
         "RGB",
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 99, 199}},
        {"RGBA",
         {1, 3, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 50, 60, 70, 80, 255, 254, 0, 128}},
         "RGBA",
         {1, 2, 3, 4, 50, 60, 70, 80, 255, 254, 0, 128}},
        {"paletted",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 3}, palette},
         "RGB",
         {17, 34, 51, 0, 0, 0, 1, 2, 254}},
        {"paletted, 2 bits, transparent entries",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 2, {1, 3, 0}, palette, {0, 128}},
         "RGBA",
         {255, 0, 0, 128, 1, 2, 254, 255, 0, 0, 0, 0}},
        {"grey, 1 bit",
         {3, 2, PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1, 1, 0, 0}},
         "LUMINANCE",
         {0, 255, 255, 255, 0, 0}},
        {"grey, 2 bits",
         {4, 1, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}},
         "LUMINANCE",
         {0, 85, 170, 255}},
        {"grey, 4 bits", {3, 1, PNG_COLOR_TYPE_GRAY, 4, {15, 1, 8}}, "LUMINANCE", {255, 17, 136}},
        {"grey, 16 bits",
         {4, 1, PNG_COLOR_TYPE_GRAY, 16, {0, 17 * 257, 32767, 65535}},
         "LUMINANCE",
         {0, 17, 127, 255}},
        {"grey and alpha, 16 bits",
         {1, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {65535, 0, 257, 32768}},
         "LUMINANCE_ALPHA",
         {255, 0, 1, 128}},
        {"RGBA, 16 bits",
         {2, 1, PNG_COLOR_TYPE_RGBA, 16, {65535, 0, 514, 65535, 0, 65535, 100 * 257, 0}},
         "RGBA",
         {255, 0, 2, 255, 0, 255, 100, 0}},
        {"grey with a colour key",
         {3, 1, PNG_COLOR_TYPE_GRAY, 8, {17, 18, 17}, {}, {}, 17},
         "LUMINANCE_ALPHA",
         {17, 0, 18, 255, 17, 0}},
        {"RGB with a colour key",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, {5, 5, 5, 5, 5, 6}, {}, {}, 5},
         "RGBA",
         {5, 5, 5, 0, 5, 5, 6, 255}},
        {"RGB, interlaced",
         {3,
          3,
          PNG_COLOR_TYPE_RGB,
          8,
          {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
          {},
          {},
          -1,
          true},
         "RGB",
         {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}},
    };
    int number = 0;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string fixture = scratch(std::to_string(++number) + ".png");
        const std::string first = fixture + ".saved.png", second = fixture + ".again.png";
        write_fixture(fixture, c.fixture);
        const int width = c.fixture.width, height = c.fixture.height;
        // Taken from the expected bytes because loading can change the channel count: the 3x1
        // paletted fixture has 3 samples but gives 9 values.
        const std::size_t row_values = c.bytes.size() / height;

        // The image: bottom row first, each byte b as b * (the float nearest 1/255).
        std::string expected = "{";
        // Walks the rows backwards: for the first case the Lua table starts with the bytes 128, 1,
        // 254, the fixture's second row.
        for (int r = height - 1; r >= 0; --r) {
            expected += "{";
            for (std::size_t i = 0; i < row_values; ++i) {
                // The product must be made in float: a double division by 255 would differ in the
                // low digits, and same() compares exactly.
                const float value =
                    static_cast<float>(c.bytes[r * row_values + i]) * (1.0f / 255.0f);
                char text[40];
                // 17 significant digits are enough for Lua to read back the very same double.
                std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
                expected += std::string(i == 0 ? "" : ", ") + text;
            }
            expected += r == 0 ? "}" : "}, ";
        }
        expected += "}";
        ok("loaded, width, height, format = image.load('" + fixture + "')");
        // The size and format come back twice, as extra results and as fields of the table, and
        // both must agree.
        EXPECT_EQ(show("width, height, format, loaded.width, loaded.height, loaded.format"),
                  std::to_string(width) + ", " + std::to_string(height) + ", '" + c.format + "', " +
                      std::to_string(width) + ", " + std::to_string(height) + ", '" + c.format +
                      "'");
        EXPECT_TRUE(boolean("same(loaded, " + expected + ")")) << show("loaded");

        // save -> load -> save: the same table, the same file.
        ok("image.save('" + first + "', loaded)");
        ok("again = image.load('" + first + "')");
        ok("image.save('" + second + "', again, again.format)");
        EXPECT_TRUE(boolean("same(again, loaded)"));
        // Needed besides same(), which looks only at the numbered elements.
        EXPECT_EQ(show("again.format"), show("loaded.format"));
        EXPECT_EQ(file_bytes(first), file_bytes(second));
        EXPECT_FALSE(file_bytes(first).empty());
    }
}

TEST_F(ImageTest, LoadedImagesDrawAndReadBackUnchanged) {
    const std::string path = scratch("drawn.png");
    write_fixture(path, {3, 2, PNG_COLOR_TYPE_RGBA, 8, {255, 0,  0,  255, 0,   7,   0,   200,
                                                        1,   2,  3,  4,   9,   99,  199, 255,
                                                        10,  20, 30, 40,  128, 129, 130, 131}});
    ok("flat = image.load('" + path + "', 'flat')");
    EXPECT_EQ(show("#flat, flat.width, flat.height, flat.format"), "24, 3, 2, 'RGBA'");
    // A row holds 3 * 4 = 12 values, so the loop below looks for flat value 13 at rows[2][1].
    ok("rows = image.load('" + path + "')");
    // The flat layout is the rows one after the other.
    EXPECT_TRUE(
        boolean("(function() for i = 1, 24 do"
                "    if flat[i] ~= rows[math.floor((i - 1) / 12) + 1][(i - 1) % 12 + 1]"
                "    then return false end end return true end)()"));

    // With the default transforms (-1, -1) is the lower left corner, where the image's first value
    // belongs.
    ok("gl.RasterPos(-1, -1) gl.DrawPixels(flat.width, flat.height, flat.format, flat)");
    ok("read = {} gl.ReadPixels(0, 0, 3, 2, 'RGBA', read)");
    // Exact equality needs 8 bits a channel in the framebuffer, alpha included, and no blending,
    // which would alter a pixel such as 1, 2, 3, 4.
    EXPECT_TRUE(boolean("same(read, flat)"));
    // The call names no width or height, so the size has to come from the table.
    ok("gl.TexImage(0, 4, rows.format, rows)");
    EXPECT_TRUE(boolean("same(gl.GetTexImage('TEXTURE_2D', 0, 'RGBA'), flat)"));

    // What ReadPixels gives saves as it was drawn, once told its width.
    const std::string saved = scratch("read.png");
    // ReadPixels fills in only numbers, and 24 of them could be several shapes; the width settles
    // it. With neither a format field nor an argument, save takes four values a pixel.
    ok("read.width = 3 image.save('" + saved + "', read)");
    EXPECT_TRUE(boolean("same(image.load('" + saved + "', 'flat'), flat)"));
    EXPECT_EQ(vantor::test::drain_gl_errors(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageTest, SaveRoundsAndClampsValuesAsGlDoes) {
    const std::string path = scratch("values.png");
    // Values are clamped to 0..1 and rounded to the nearest byte: 0.1 * 255 = 25.5 gives 26, 0.5
    // gives 128, and 0.49 / 255 gives 0. NaN becomes 0, and a numeric string counts as its number,
    // so '0.2' gives 51.
    ok("image.save('" + path + "', {{-1, 0.1, 0.5, 0.49 / 255, 2, 0 / 0, '0.2', 1}}, 'LUMINANCE')");
    // Loaded values are floats near b / 255, so scaling and rounding recovers the stored byte b.
    EXPECT_EQ(show("(function(row)"
                   "    for i = 1, #row do row[i] = math.floor(row[i] * 255 + 0.5) end"
                   "    return unpack(row)"
                   "end)(image.load('" +
                   path + "')[1])"),
              "0, 26, 128, 0, 255, 0, 51, 255");
}

TEST_F(ImageTest, FilesThatCannotBeReadOrWrittenRaiseErrorsNamingThem) {
    const std::string good = scratch("good.png");
    write_fixture(good, {2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<int>(12, 100)});
    const std::string bytes = file_bytes(good);
    // Returns the path so that the table below can create its files in place. The temporary stream
    // closes at the end of its statement, so the content is on disk before load opens it.
    const auto write = [&](const std::string& name, const std::string& content) {
        const std::string path = scratch(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    std::string damaged = bytes;
    // The flipped bit lies among the 13 data bytes of IHDR, at offsets 16 to 28, which the chunk's
    // CRC covers.
    damaged[20] ^= 1;  // the width in IHDR, which its CRC no longer matches
    const std::string missing = scratch("missing.png"), directory = scratch("");
    // Five bytes of a valid signature count as truncated, while content that does not start like
    // one is not a PNG at all. Cutting 20 bytes off the end removes the 12-byte IEND chunk, the
    // CRC of the image data and its last 4 bytes.
    const struct {
        std::string path;
        const char* opening;  // "cannot open " where the file cannot be opened at all
        const char* problem;
    } cases[] = {
        {missing, "cannot open ", "No such file or directory"},
        {directory, "cannot open ", "Is a directory"},
        {write("empty.png", ""), "", "not a PNG file"},
        {write("text.png", "not an image at all"), "", "not a PNG file"},
        {write("signature.png", bytes.substr(0, 5)), "", "truncated PNG file"},
        {write("header.png", bytes.substr(0, 20)), "", "truncated PNG file"},
        {write("data.png", bytes.substr(0, bytes.size() - 20)), "", "truncated PNG file"},
        {write("damaged.png", damaged), "", "IHDR: CRC error"},
    };
    for (const auto& c : cases) {
        // For empty.png the parts join to "vantor.image.load: '<path>': not a PNG file"; only
        // failures to open put words before the path.
        std::string message = "vantor.image.load: ";
        message.append(c.opening).append("'").append(c.path).append("': ").append(c.problem);
        EXPECT_EQ(error_of("image.load('" + c.path + "')"), message);
    }
    EXPECT_EQ(error_of("image.save('/nonexistent/a.png', {{1}}, 'LUMINANCE')"),
              "vantor.image.save: cannot write '/nonexistent/a.png': No such file or directory");
    EXPECT_EQ(error_of("image.save('" + directory + "', {{1}}, 'LUMINANCE')"),
              "vantor.image.save: cannot write '" + directory + "': Is a directory");
}

TEST_F(ImageTest, BadArgumentsRaiseTheArgumentErrorSayingWhatIsWrong) {
    const std::string path = scratch("argument.png");
    // Held in a Lua global so that the calls below can be plain literals.
    ok("path = '" + path + "'");
    // Each message begins with the function's name, because the prefix added in the loop stops
    // right before it. In the third call the doubled backslash reaches Lua as \0, a zero byte
    // inside the path. Where no format is given, as with {{1, 1, 1}}, a pixel is taken to be 4
    // values.
    const struct {
        const char* call;
        const char* message;  // after "incorrect argument to function 'vantor.image."
    } cases[] = {
        {"image.load()", "load' (argument 1: a path expected, got no value)"},
        {"image.load(1)", "load' (argument 1: a path expected, got number)"},
        {"image.load('a\\0b')", "load' (argument 1: a path without zero bytes expected)"},
        {"image.load(path, 'columns')", "load' (argument 2: 'rows' or 'flat' expected)"},
        {"image.load(path, {})", "load' (argument 2: 'rows' or 'flat' expected, got table)"},
        {"image.save(path)", "save' (argument 2: an image table expected, got no value)"},
        {"image.save(path, 'pixels')", "save' (argument 2: an image table expected, got string)"},
        {"image.save(path, {})", "save' (argument 2: an image of at least one pixel expected)"},
        {"image.save(path, {{}})",
         "save' (argument 2: row 1 has 0 values, where a whole number of pixels of 4 is "
         "expected)"},
        {"image.save(path, {{1, 1, 1}})",
         "save' (argument 2: row 1 has 3 values, where a whole number of pixels of 4 is "
         "expected)"},
        {"image.save(path, {{1, 1}, {1, 1, 1}}, 'LUMINANCE')",
         "save' (argument 2: row 2 has 3 values, where row 1 has 2)"},
        {"image.save(path, {{1}, 1}, 'LUMINANCE')",
         "save' (argument 2: row 2 is number, where a table is expected)"},
        {"image.save(path, {{1, {}, 1}}, 'LUMINANCE')",
         "save' (argument 2: row 1 value 2 is a table, where a number is expected)"},
        {"image.save(path, {{1}, {'x'}}, 'LUMINANCE')",
         "save' (argument 2: row 2 value 1 is a string, where a number is expected)"},
        {"image.save(path, {1, 0, 0})",
         "save' (argument 2: a row-table image, or a flat one with its width field, expected)"},
        {"image.save(path, {1, 0, 0, width = 1.5}, 'RGB')",
         "save' (argument 2: a row-table image, or a flat one with its width field, expected)"},
        {"image.save(path, {1, 0, 0, 1, 0, 0, width = 2}, 'LUMINANCE_ALPHA')",
         "save' (argument 2: 6 values, where a whole number of rows of 4 is expected)"},
        {"image.save(path, {1, 0, width = 2}, 'LUMINANCE_ALPHA')",
         "save' (argument 2: 2 values, where a whole number of rows of 4 is expected)"},
        {"image.save(path, {1, 0, true, 1, width = 2}, 'LUMINANCE')",
         "save' (argument 2: value 3 is a boolean, where a number is expected)"},
        {"image.save(path, {{1}}, 'ALPHA')",
         "save' (argument 3: format 'ALPHA', where LUMINANCE, LUMINANCE_ALPHA, RGB or RGBA is "
         "expected)"},
        {"image.save(path, {{1}, format = 'RED'})",
         "save' (argument 2: the image's format 'RED', where LUMINANCE, LUMINANCE_ALPHA, RGB or "
         "RGBA is expected)"},
        {"image.save(path, {{1}}, 3)", "save' (argument 3: a format name expected, got number)"},
        {"image.save(1, {{1}})", "save' (argument 1: a path expected, got number)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.call),
                  std::string("incorrect argument to function 'vantor.image.") + c.message)
            << c.call;
    }
    // The arguments must be checked before the file is opened for writing, or a rejected save
    // would leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Uses no fixture class and so no package.cpath: the script runs in a separate vantor-run process,
// which has to supply the module itself.
TEST(ImageInTheRunner, AScriptLoadsDrawsAndSavesWithNoPathSet) {
    const std::string directory = vantor::test::scratch_directory();
    const std::string fixture = directory + "/runner.png", copy = directory + "/runner.copy.png",
                      frame = directory + "/runner.frame.png";
    // The alphas range from 0 to 255, with colour kept under the transparent white pixel, so
    // dropping alpha or multiplying by it would show.
    write_fixture(fixture, {3, 2, PNG_COLOR_TYPE_RGBA, 8, {255, 0,  0,   255, 0,   255, 0,   128,
                                                           0,   0,  255, 255, 1,   2,   3,   4,
                                                           90,  80, 70,  60,  255, 255, 255, 0}});
    // arg[1] is the fixture and arg[2] the copy, the two paths that follow the script on the
    // command line.
    const std::string script = vantor::test::write_scratch_file("image.lua", R"lua(
        local image = require 'vantor.image'
        local pixels = image.load(arg[1], 'flat')
        gl.RasterPos(-1, -1)
        gl.DrawPixels(pixels.width, pixels.height, pixels.format, pixels)
        local read = {width = pixels.width}
        gl.ReadPixels(0, 0, pixels.width, pixels.height, 'RGBA', read)
        image.save(arg[2], read)
    )lua");
    // The 3x2 window is the size of the image, so the drawing covers the whole frame, and --alpha
    // makes the frame's PNG comparable in all four channels.
    const auto result = vantor::test::run_vantor(
        {"--size", "3x2", "--alpha", "--output", frame, script, fixture, copy});
    ASSERT_EQ(result.exit_code, 0) << vantor::test::describe(result);
    vantor::host::RgbaImage expected, actual;
    std::string error;
    ASSERT_TRUE(vantor::host::read_png(fixture, &expected, &error)) << error;
    // The copy was saved by the script and the frame by the runner. Both are read with the host's
    // PNG reader, so a mistake that load and save share cannot cancel out.
    for (const std::string& path : {copy, frame}) {
        ASSERT_TRUE(vantor::host::read_png(path, &actual, &error)) << error;
        EXPECT_EQ(actual.pixels, expected.pixels) << path;
    }
}

}  // namespace
