// gl.TexImage, TexSubImage, CopyTexImage, CopyTexSubImage and GetTexImage: image layouts and
// shapes, round trips through Mesa's textures, the pixel-store settings, and the sizes no array
// can hold.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/pixel_store_settings.h"

namespace {

using TextureImages = GlTest;
using Floats = std::vector<float>;
using Doubles = std::vector<double>;
using Bytes = std::vector<int>;
using vantor::test::Direction;
using vantor::test::drain_gl_errors;
using vantor::test::pixel_store_cases;
using vantor::test::PixelStoreCase;

// A new texture object bound to its target for as long as the test holds it.
struct Texture {
    GLenum target;
    GLuint name = 0;
    // Constructing the object also binds it, so the texture declared last for a target is the one
    // that later calls work on.
    explicit Texture(GLenum target_) : target(target_) {
        glGenTextures(1, &name);
        glBindTexture(target, name);
    }
    // Deleting a bound texture makes GL bind texture 0 to that target again, so nothing stays
    // bound after the scope ends.
    ~Texture() { glDeleteTextures(1, &name); }
};

GLint level_size(GLenum target, GLenum pname, GLint level = 0) {
    // If GL refuses the query it leaves the variable alone, so -1 means a failed query, while 0
    // means that the level has no image.
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, pname, &value);
    return value;
}

// The image of the bound texture's level 0 as GL holds it, read tightly packed.
Floats stored_image(GLenum target, GLenum format, std::size_t components) {
    // Tests call this while their own pixel-store settings are in force. Saving the client state
    // here and restoring it below keeps those settings from bending the readback, and the readback
    // from changing them.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    vantor::test::apply(PixelStoreCase{"defaults"}, Direction::pack);
    const auto size = static_cast<std::size_t>(level_size(target, GL_TEXTURE_WIDTH) *
                                               level_size(target, GL_TEXTURE_HEIGHT));
    // The component count must match the format, since GL writes that many floats for each pixel
    // and the vector is sized from it.
    Floats values(size * components);
    glGetTexImage(target, 0, format, GL_FLOAT, values.data());
    glPopClientAttrib();
    return values;
}

// Values of an 8-bit texture as the bytes they came from.
template <typename Values>
Bytes bytes(const Values& values) {
    Bytes result;
    // Rounding absorbs the small error of the float form: 51/255 times 255 may come out slightly
    // off 51, and a truncating cast could then give 50.
    for (auto value : values) result.push_back(static_cast<int>(std::lround(value * 255)));
    return result;
}

// A Lua list of n values i/255 for i = first, first + step, ... (exact in an 8-bit texture).
std::string lua_values(int n, int first = 1, int step = 7) {
    std::string list;
    for (int i = 0; i < n; ++i) {
        // The remainder keeps the numerators between 0 and 255. With the defaults the list starts
        // 1/255, 8/255, 15/255, and the 38th value wraps from 260 to 4.
        list += (i > 0 ? ", " : "") + std::to_string((first + i * step) % 256) + "/255";
    }
    return list;
}

// This must follow the same formula as lua_values, because tests upload one through Lua and
// compare it with the other.
Floats float_values(int n, int first = 1, int step = 7) {
    Floats values;
    for (int i = 0; i < n; ++i)
        values.push_back(static_cast<float>((first + i * step) % 256) / 255);
    return values;
}

TEST_F(TextureImages, RowTableRoundTripsAsATwoDimensionalImage) {
    Texture texture(GL_TEXTURE_2D);
    // Six values per row divided by three components make two pixels, and the two rows make the
    // height.
    ok("gl.TexImage(0, 3, 'RGB', {{1,0,0, 0,1,0}, {0,0,1, 1,1,1}})");
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 2);
    // The internal format reads back as 3 because the component count is handed to GL as it is.
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), 3);
    // Row 1 is GL's row 0, the bottom one.
    const Floats expected{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(stored_image(GL_TEXTURE_2D, GL_RGB, 3), expected);
    EXPECT_EQ(array("gl.GetTexImage('TEXTURE_2D', 0, 'RGB')"),
              Doubles(expected.begin(), expected.end()));
    // The result is sized by the format asked for, not by the stored one: four pixels give 16
    // values as RGBA and 4 as LUMINANCE.
    EXPECT_EQ(array("gl.GetTexImage('TEXTURE_2D', 0, 'RGBA')").size(), 16u);
    EXPECT_EQ(array("gl.GetTexImage('TEXTURE_2D', 0, 'LUMINANCE')").size(), 4u);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(TextureImages, FlatImageRoundTripsAsAOneDimensionalImage) {
    Texture texture(GL_TEXTURE_1D);
    ok("gl.TexImage(0, 4, 'RGBA', {1,1,1,1, 0,0,0,1})");
    EXPECT_EQ(level_size(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(show("gl.GetTexImage('TEXTURE_1D', 0, 'RGBA')"), "{1, 1, 1, 1, 0, 0, 0, 1}");
    // BGR_EXT leaves out alpha, so the two pixels come back as six values instead of eight.
    EXPECT_EQ(show("gl.GetTexImage('TEXTURE_1D', 0, 'BGR_EXT')"), "{1, 1, 1, 0, 0, 0}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

struct ShapeCase {
    const char* image;
    int components;
    const char* format;
    GLenum target;  // the texture that receives the image
    GLint width, height;
    // An empty list means that the row checks the sizes only and leaves the contents alone.
    Bytes stored;  // luminance or RGB bytes, as the format
};

TEST_F(TextureImages, TableShapeChoosesTheDimensionAndTheWidth) {
    // The width is the length of the first row, or of a flat table, divided by the components and
    // rounded down: five values with three components make one pixel. A table holding anything
    // besides rows is read as flat, so {{1}, {1}, 7} is three values: 0, 0 and 7, which the
    // texture clamps to 1.
    const ShapeCase cases[] = {
        {"{{1,0,0,0,1}}", 3, "RGB", GL_TEXTURE_2D, 1, 1, {255, 0, 0}},
        {"{{0.2, 0.4}, {0.6}}", 1, "LUMINANCE", GL_TEXTURE_2D, 2, 2, {51, 102, 153, 0}},
        {"{{0.2}, {0.4, 0.6}}", 1, "LUMINANCE", GL_TEXTURE_2D, 1, 2, {51, 102}},
        {"{{1,0,0, 0,1,0, 1}, {0,0,1, 1,1,1, 1}}", 3, "RGB", GL_TEXTURE_2D, 2, 2, {}},
        {"{{1,2,3}, 5}", 3, "RGB", GL_TEXTURE_1D, 0, 1, {}},
        {"{}", 3, "RGB", GL_TEXTURE_1D, 0, 1, {}},
        {"{0.2, {}, 0.6}", 1, "LUMINANCE", GL_TEXTURE_1D, 3, 1, {51, 0, 153}},
        {"{{1}, {1}, 7}", 1, "LUMINANCE", GL_TEXTURE_1D, 3, 1, {0, 0, 255}},
        {"{'0.2', 'x', true}", 1, "LUMINANCE", GL_TEXTURE_1D, 3, 1, {51, 0, 0}},
        {"{1,0,0,1, 0,1,0,1}", 3, "RGBA", GL_TEXTURE_1D, 2, 1, {255, 0, 0, 0, 255, 0}},
    };
    for (const auto& c : cases) {
        // Fresh textures on both targets for each row show which target got the image: the other
        // one must still report a width of 0.
        Texture one(GL_TEXTURE_1D), two(GL_TEXTURE_2D);
        ok(std::string("gl.TexImage(0, ") + std::to_string(c.components) + ", '" + c.format +
           "', " + c.image + ")");
        const GLenum other = c.target == GL_TEXTURE_1D ? GL_TEXTURE_2D : GL_TEXTURE_1D;
        EXPECT_EQ(level_size(c.target, GL_TEXTURE_WIDTH), c.width) << c.image;
        EXPECT_EQ(level_size(c.target, GL_TEXTURE_HEIGHT), c.height) << c.image;
        EXPECT_EQ(level_size(other, GL_TEXTURE_WIDTH), 0) << c.image;
        const bool luminance = std::string(c.format) == "LUMINANCE";
        if (!c.stored.empty()) {
            EXPECT_EQ(
                bytes(stored_image(c.target, luminance ? GL_LUMINANCE : GL_RGB, luminance ? 1 : 3)),
                c.stored)
                << c.image;
        }
        EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR}) << c.image;
    }
}

TEST_F(TextureImages, ComponentsBelowOneOrTooFewValuesAreRefused) {
    Texture one(GL_TEXTURE_1D), two(GL_TEXTURE_2D);
    // The width comes from the components but the values needed come from the format. Six values
    // with three components make two pixels, and two RGBA pixels need eight values. The first four
    // calls fail on the count itself: 0.5 is cut to 0, and 2^31 does not fit an int.
    const char* refused[] = {
        "gl.TexImage(0, 0, 'RGB', {1, 2, 3})",
        "gl.TexImage(0, -1, 'RGB', {1, 2, 3})",
        "gl.TexImage(0, 0.5, 'RGB', {1, 2, 3})",
        "gl.TexImage(0, 2^31, 'RGB', {1, 2, 3})",
        // Three components give RGBA rows of two pixels, which need eight values.
        "gl.TexImage(0, 3, 'RGBA', {1,1,1,1, 1,1})",
        "gl.TexImage(0, 3, 'RGBA', {{1,1,1,1, 1,1}, {1,1,1,1, 1,1}})",
        // One value short of two RGBA pixels.
        "gl.TexImage(0, 3, 'RGBA', {1,1,1,1, 1,1,1})",
        "gl.TexImage(0, 3, 'RGBA', {{1,1,1,1, 1,1,1}})",
    };
    for (const char* lua : refused) {
        EXPECT_EQ(error_of(lua), "incorrect argument to function 'gl.TexImage'") << lua;
    }
    EXPECT_EQ(level_size(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // Exactly enough values are taken.
    ok("gl.TexImage(0, 3, 'RGBA', {1,1,1,1, 1,1,1,1}) gl.TexImage(0, 3, 'RGBA', {{1,1,1,1, "
       "1,1,1,1}})");
    // Eight values divided by three components still round down to a width of 2, and two RGBA
    // pixels use all eight.
    EXPECT_EQ(level_size(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 2);
}

TEST_F(TextureImages, SubImagesLandAtTheirOffsets) {
    Texture two(GL_TEXTURE_2D);
    // An 8 by 8 image of zeros, so every texel the sub-images do not cover must stay 0.
    ok("local rows = {} for r = 1, 8 do rows[r] = {0, 0, 0, 0, 0, 0, 0, 0} end "
       "gl.TexImage(0, 1, 'LUMINANCE', rows)");
    ok("gl.TexSubImage(0, 'LUMINANCE', {{1, 0.2}}, 4, 5)");
    // GL stores the red part of an RGB pixel in a luminance texture, so 0.4 arrives as 102.
    ok("gl.TexSubImage(0, 'RGB', {{0.4, 0, 0}}, 2)");  // yoffset 0
    ok("gl.TexSubImage(0, 'LUMINANCE', {{0.6}, {0.8}}, 7, 'x')");
    Bytes expected(64, 0);
    // The index is y * 8 + x, so offset (4, 5) is texel 44. The two one-pixel rows written at x =
    // 7 land at 7 and 15, because a yoffset that is no number counts as 0.
    expected[5 * 8 + 4] = 255;
    expected[5 * 8 + 5] = 51;
    expected[2] = 102;
    expected[7] = 153;
    expected[8 + 7] = 204;
    EXPECT_EQ(bytes(stored_image(GL_TEXTURE_2D, GL_LUMINANCE, 1)), expected);

    Texture one(GL_TEXTURE_1D);
    ok("gl.TexImage(0, 2, 'LUMINANCE_ALPHA', {0,0, 0,0, 0,0, 0,0})");
    // Five values are two pixels of two: the fifth is left over.
    ok("gl.TexSubImage(0, 'LUMINANCE_ALPHA', {1, 0.2, 0.4, 0.6, 5}, 1)");
    // The offset of 1 leaves texel 0 alone, the two new pixels fill texels 1 and 2, and texel 3
    // keeps its zeros.
    EXPECT_EQ(bytes(stored_image(GL_TEXTURE_1D, GL_LUMINANCE_ALPHA, 2)),
              (Bytes{0, 0, 255, 51, 102, 153, 0, 0}));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(TextureImages, EntryPointsAndArgumentOrders) {
    const auto calls = vantor::test::traced_calls(
        "gl.TexImage(0, 3, 'RGB', {{1,0,0, 0,1,0}, {0,0,1, 1,1,1}})\n"
        "gl.TexImage(1, 4, 'RGBA', {1,1,1,1, 0,0,0,1})\n"
        "gl.TexImage(0, 3, 'RGB', {})\n"
        "gl.TexSubImage(0, 'RGB', {{1,0,0}}, 4, 5)\n"
        "gl.TexSubImage(0, 'RGB', {{1,0,0}}, 4)\n"
        "gl.TexSubImage(2, 'LUMINANCE_ALPHA', {1,2,3,4,5}, 3)\n"
        "gl.CopyTexImage(0, 'RGB', 0, 10, 20, 64, 32)\n"
        "gl.CopyTexImage(1, 'RGB', 1, 10, 20, 64)\n"
        "gl.CopyTexImage(0, 'RGB', 0, 10, 20, 64, 'x')\n"
        "gl.CopyTexSubImage(0, 10, 20, 4, 64)\n"
        "gl.CopyTexSubImage(0, 10, 20, 4, 64, 8, 32)\n"
        "gl.CopyTexSubImage(0, 10, 20, 4, 64, 8)\n"
        "gl.CopyTexSubImage()\n",
        "^gl(Copy)?Tex(Sub)?Image");
    if (IsSkipped()) return;
    // The text shared by the RGB uploads stops before the byte count, which differs: 2 by 2 pixels
    // of three floats are 48 bytes, a single pixel is 12.
    const std::string read = "format = GL_RGB, type = GL_FLOAT, pixels = blob(";
    // For the copy functions the trailing arguments choose the dimension. CopyTexImage becomes
    // two-dimensional when a numeric height is given, and CopyTexSubImage when both yoffset and
    // height are. For the uploads the shape of the table decides, and a missing yoffset counts as
    // 0.
    EXPECT_EQ(
        calls,
        (std::vector<std::string>{
            "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = 3, width = 2, "
            "height = 2, border = 0, " +
                read + "48))",
            "glTexImage1D(target = GL_TEXTURE_1D, level = 1, internalformat = 4, width = 2, "
            "border = 0, format = GL_RGBA, type = GL_FLOAT, pixels = blob(32))",
            "glTexImage1D(target = GL_TEXTURE_1D, level = 0, internalformat = 3, width = 0, "
            "border = 0, " +
                read + "0))",
            "glTexSubImage2D(target = GL_TEXTURE_2D, level = 0, xoffset = 4, yoffset = 5, "
            "width = 1, height = 1, " +
                read + "12))",
            "glTexSubImage2D(target = GL_TEXTURE_2D, level = 0, xoffset = 4, yoffset = 0, "
            "width = 1, height = 1, " +
                read + "12))",
            "glTexSubImage1D(target = GL_TEXTURE_1D, level = 2, xoffset = 3, width = 2, "
            "format = GL_LUMINANCE_ALPHA, type = GL_FLOAT, pixels = blob(16))",
            "glCopyTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGB, "
            "x = 10, y = 20, width = 64, height = 32, border = 0)",
            "glCopyTexImage1D(target = GL_TEXTURE_1D, level = 1, internalformat = GL_RGB, "
            "x = 10, y = 20, width = 64, border = 1)",
            "glCopyTexImage1D(target = GL_TEXTURE_1D, level = 0, internalformat = GL_RGB, "
            "x = 10, y = 20, width = 64, border = 0)",
            "glCopyTexSubImage1D(target = GL_TEXTURE_1D, level = 0, xoffset = 4, x = 10, "
            "y = 20, width = 64)",
            "glCopyTexSubImage2D(target = GL_TEXTURE_2D, level = 0, xoffset = 4, yoffset = 8, "
            "x = 10, y = 20, width = 64, height = 32)",
            "glCopyTexSubImage1D(target = GL_TEXTURE_1D, level = 0, xoffset = 4, x = 10, "
            "y = 20, width = 64)",
            "glCopyTexSubImage1D(target = GL_TEXTURE_1D, level = 0, xoffset = 0, x = 0, y = 0, "
            "width = 0)",
        }));
}

TEST_F(TextureImages, CopiesComeFromTheFrameBuffer) {
    // Blue everywhere but the pixel at (2, 1), which is red.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor test also limits glClear, so the second clear colours a single pixel. It has to
    // be off again before the copies begin.
    glEnable(GL_SCISSOR_TEST);
    glScissor(2, 1, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Blue texels but those listed, which are red.
    const auto rgb = [](std::initializer_list<int> red_texels, int texels) {
        Bytes result;
        for (int i = 0; i < texels; ++i) {
            const bool red = std::find(red_texels.begin(), red_texels.end(), i) != red_texels.end();
            // A texel is three bytes, 255, 0, 0 for red and 0, 0, 255 for blue, in the RGB order
            // that GetTexImage returns.
            result.insert(result.end(), {red ? 255 : 0, 0, red ? 0 : 255});
        }
        return result;
    };

    Texture two(GL_TEXTURE_2D);
    ok("gl.CopyTexImage(0, 'RGB', 0, 0, 0, 4, 2)");
    // Window pixel (2, 1) is texel 1 * 4 + 2 = 6 of the image four texels wide.
    EXPECT_EQ(bytes(array("gl.GetTexImage('TEXTURE_2D', 0, 'RGB')")), rgb({1 * 4 + 2}, 8));
    ok("gl.CopyTexSubImage(0, 2, 1, 0, 1, 0, 1)");  // window (2, 1), red, to texel (0, 0)
    ok("gl.CopyTexSubImage(0, 0, 0, 2, 1, 1, 1)");  // window (0, 0), blue, to texel (2, 1)
    // The first sub-copy turned texel 0 red and the second painted texel 6 blue, so one red texel
    // is left, in a new place.
    EXPECT_EQ(bytes(array("gl.GetTexImage('TEXTURE_2D', 0, 'RGB')")), rgb({0}, 8));

    Texture one(GL_TEXTURE_1D);
    ok("gl.CopyTexImage(0, 'RGB', 0, 1, 1, 4)");  // window row 1 from x = 1: texel 1 is red
    // The copy starts at x = 1, so the red pixel at x = 2 becomes texel 1.
    EXPECT_EQ(bytes(array("gl.GetTexImage('TEXTURE_1D', 0, 'RGB')")), rgb({1}, 4));
    ok("gl.CopyTexSubImage(0, 2, 1, 3, 1)");  // window (2, 1) to texel 3
    EXPECT_EQ(bytes(array("gl.GetTexImage('TEXTURE_1D', 0, 'RGB')")), rgb({1, 3}, 4));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(TextureImages, GetTexImageSizesByTheLevel) {
    Texture two(GL_TEXTURE_2D);
    EXPECT_EQ(show("gl.GetTexImage('TEXTURE_2D', 0, 'RGB')"), "{}") << "no image yet";
    // Twelve values per row with three components make four pixels, so the image has eight texels
    // and the counts below are eight times the values per pixel.
    ok("local rows = {} for r = 1, 2 do rows[r] = {} for i = 1, 12 do rows[r][i] = 1 end end "
       "gl.TexImage(0, 3, 'RGB', rows)");
    const std::pair<const char*, std::size_t> formats[] = {
        {"RGB", 24},
        {"BGR_EXT", 24},
        {"RGBA", 32},
        {"BGRA_EXT", 32},
        {"LUMINANCE_ALPHA", 16},
        {"LUMINANCE", 8},
        {"RED", 8},
        {"ALPHA", 8},
        {"'RGB,ALPHA'", 24},
    };
    for (const auto& [format, count] : formats) {
        // The joined entry already carries its quotes. Its names OR to 0x1907 | 0x1906 = 0x1907,
        // which is RGB again, so it must give 24 values too.
        const std::string name = format[0] == '\'' ? format : std::string("'") + format + "'";
        EXPECT_EQ(array("gl.GetTexImage('TEXTURE_2D', 0, " + name + ")").size(), count) << format;
    }
    EXPECT_EQ(show("gl.GetTexImage('TEXTURE_2D', 1, 'RGB')"), "{}") << "level 1 has no image";
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // A target that does not parse reaches GL, which refuses it; the result is empty.
    EXPECT_EQ(show("gl.GetTexImage('TEXTURE_9D', 0, 'RGB')"), "{}");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_INVALID_ENUM});
}

TEST_F(TextureImages, GetTexImageReadsEveryLayerOfACombinedTarget) {
    // TRIANGLE_FAN | TEXTURE_BINDING_2D is TEXTURE_3D: GL writes all three layers.
    Texture three(GL_TEXTURE_3D);
    // Two by two by three texels of three values, 36 in all. A result sized from width and height
    // alone would hold 12 and be overrun.
    const Floats values = float_values(2 * 2 * 3 * 3);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB, 2, 2, 3, 0, GL_RGB, GL_FLOAT, values.data());
    EXPECT_EQ(bytes(array("gl.GetTexImage('TRIANGLE_FAN,TEXTURE_BINDING_2D', 0, 'RGB')")),
              bytes(values));
    glPixelStorei(GL_PACK_SKIP_IMAGES, 1);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 3);
    const Doubles skipped = array("gl.GetTexImage('TRIANGLE_FAN,TEXTURE_BINDING_2D', 0, 'RGB')");
    // One skipped image and the first two layers take three rows of two pixels each, 54 values.
    // The last layer ends after its two real rows, 12 values, which makes 66.
    ASSERT_EQ(skipped.size(), (1 + 2) * 3 * 2 * 3 + 2 * 2 * 3u);
    // The last layer is compared because it can only be right if the skipped image and the spare
    // rows were both counted.
    EXPECT_EQ(bytes(Doubles(skipped.end() - 12, skipped.end())),
              bytes(Floats(values.end() - 12, values.end())));
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

// Each image is loaded by the function and, for comparison, by GL from a C++ array of the same
// values followed by zeros: the two textures must agree under every unpack setting.
struct UploadCase {
    const char* lua;  // the call, with %s where the image goes
    std::string image;
    // The rows follow one another without gaps, so this must match the numbers that the image text
    // spells out.
    Floats values;  // the table's values in order
    GLenum target, format;
    GLint components, width, height;
};

std::vector<UploadCase> upload_cases() {
    const auto rows = [](int count, int length) {
        std::string image = "{";
        for (int r = 0; r < count; ++r) {
            // Each row goes on where the one before stopped. With nine values per row, the second
            // starts at 1 + 9 * 7 = 64, which is also element 9 of float_values.
            image += (r > 0 ? ", {" : "{") + lua_values(length, 1 + r * length * 7) + "}";
        }
        return image + "}";
    };
    return {
        {"gl.TexImage(0, 3, 'RGB', %s)", rows(2, 9), float_values(18), GL_TEXTURE_2D, GL_RGB, 3, 3,
         2},
        {"gl.TexImage(0, 4, 'RGBA', %s)", rows(3, 8), float_values(24), GL_TEXTURE_2D, GL_RGBA, 4,
         2, 3},
        {"gl.TexImage(0, 1, 'LUMINANCE', %s)", "{" + lua_values(5) + "}", float_values(5),
         GL_TEXTURE_1D, GL_LUMINANCE, 1, 5, 1},
        {"gl.TexImage(0, 3, 'RGB', %s)", "{" + lua_values(9) + "}", float_values(9), GL_TEXTURE_1D,
         GL_RGB, 3, 3, 1},
    };
}

TEST_F(TextureImages, UnpackSettingsApplyToTheTableValues) {
    for (const auto& c : upload_cases()) {
        for (const PixelStoreCase& store : pixel_store_cases) {
            std::string lua = c.lua;
            lua.replace(lua.find("%s"), 2, c.image);
            // The object is bound before the call, because TexImage works on whatever texture is
            // bound to the target.
            Texture ours(c.target);
            vantor::test::apply(store, Direction::unpack);
            ok(lua);
            // The readback must happen before the second texture is made, since creating that one
            // takes over the binding.
            const Floats got = stored_image(c.target, c.format, c.components);

            Texture theirs(c.target);
            Floats padded = c.values;
            // Skips and long rows make GL read beyond the table's values. The padding keeps those
            // reads inside the array and makes them 0, the value the function must supply there as
            // well.
            padded.resize(4096, 0);
            if (c.target == GL_TEXTURE_2D) {
                glTexImage2D(c.target, 0, c.components, c.width, c.height, 0, c.format, GL_FLOAT,
                             padded.data());
            } else {
                glTexImage1D(c.target, 0, c.components, c.width, 0, c.format, GL_FLOAT,
                             padded.data());
            }
            EXPECT_EQ(got, stored_image(c.target, c.format, c.components))
                << c.lua << " under " << store;
            // The unpack settings are GL state and would otherwise carry over into the next round.
            vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
            EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
        }
    }
}

TEST_F(TextureImages, UnpackSettingsApplyToSubImages) {
    for (const PixelStoreCase& store : pixel_store_cases) {
        Texture ours(GL_TEXTURE_2D), theirs(GL_TEXTURE_2D);
        const Floats zeros(4 * 4 * 3, 0);
        for (GLuint name : {ours.name, theirs.name}) {
            glBindTexture(GL_TEXTURE_2D, name);
            // Both images are defined before the settings are applied, because a skip or a long
            // row would make GL read past the 48 zeros.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_FLOAT, zeros.data());
        }
        vantor::test::apply(store, Direction::unpack);
        glBindTexture(GL_TEXTURE_2D, ours.name);
        // Two rows of six values are two by two RGB pixels, placed at offset (1, 2) in the four by
        // four image.
        ok("gl.TexSubImage(0, 'RGB', {{" + lua_values(6) + "}, {" + lua_values(6, 50) +
           "}}, 1, 2)");
        Floats padded = float_values(6);
        const Floats second = float_values(6, 50);
        // The second row follows the first directly, since the settings apply to the packed table
        // values and not to one row at a time.
        padded.insert(padded.end(), second.begin(), second.end());
        padded.resize(4096, 0);
        glBindTexture(GL_TEXTURE_2D, theirs.name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 2, 2, GL_RGB, GL_FLOAT, padded.data());
        const Floats expected = stored_image(GL_TEXTURE_2D, GL_RGB, 3);
        // Readback works on the bound texture, so the first one must be bound again before it is
        // compared.
        glBindTexture(GL_TEXTURE_2D, ours.name);
        EXPECT_EQ(stored_image(GL_TEXTURE_2D, GL_RGB, 3), expected) << store;
        vantor::test::apply(PixelStoreCase{"defaults"}, Direction::unpack);
        EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    }
}

TEST_F(TextureImages, PackSettingsSizeTheResult) {
    Texture two(GL_TEXTURE_2D);
    const Floats values = float_values(3 * 2 * 3);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_FLOAT, values.data());
    for (const PixelStoreCase& store : pixel_store_cases) {
        vantor::test::apply(store, Direction::pack);
        const Doubles got = array("gl.GetTexImage('TEXTURE_2D', 0, 'RGB')");
        // What GL writes into an ample array: the result reaches its last written value and
        // holds 0 where GL wrote nothing.
        constexpr float untouched = -7;
        // Values read from this texture lie between 0 and 1, so -7 marks an element that GL did
        // not write.
        Floats ample(4096, untouched);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, ample.data());
        // Trimming the marked tail finds the last value written, which is where the result of
        // GetTexImage must end.
        std::size_t end = ample.size();
        while (end > 0 && ample[end - 1] == untouched) --end;
        ASSERT_EQ(got.size(), end) << store;
        for (std::size_t i = 0; i < end; ++i) {
            // Gaps inside the result, left by skips or row padding, must read as 0 and not as
            // whatever the memory held.
            EXPECT_EQ(got[i], ample[i] == untouched ? 0 : ample[i]) << store << " at " << i;
        }
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(TextureImages, SizesNoArrayCanHoldAreRefused) {
    Texture one(GL_TEXTURE_1D), two(GL_TEXTURE_2D);
    ok("gl.TexImage(0, 1, 'LUMINANCE', {{1, 1}, {1, 1}})");
    // Rows of 2^30 pixels, 2^30 of them skipped: far more than memory holds, or size_t.
    const GLint huge = 1 << 30;
    // Skipping 2^30 rows of 2^30 pixels makes 2^60 pixels. At 16 bytes for an RGBA pixel that is
    // 2^64, which overflows a 64-bit size_t; at 4 bytes for a luminance pixel it is 2^62, which
    // fits but cannot be allocated.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, huge);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, huge);
    for (const char* lua : {"gl.TexImage(0, 4, 'RGBA', {{1,1,1,1}, {1,1,1,1}})",
                            "gl.TexImage(0, 1, 'LUMINANCE', {1, 1})"}) {
        EXPECT_EQ(error_of(lua), "incorrect argument to function 'gl.TexImage'") << lua;
    }
    EXPECT_EQ(error_of("gl.TexSubImage(0, 'LUMINANCE', {{0}}, 0, 0)"),
              "incorrect argument to function 'gl.TexSubImage'");
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A refused upload changes nothing: the one-dimensional texture still has no image and the
    // other keeps the white one it was given first.
    EXPECT_EQ(level_size(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(bytes(stored_image(GL_TEXTURE_2D, GL_LUMINANCE, 1)), (Bytes{255, 255, 255, 255}));

    // The pack settings lead to the same sizes when reading, so GetTexImage must refuse before GL
    // writes anything.
    glPixelStorei(GL_PACK_ROW_LENGTH, huge);
    glPixelStorei(GL_PACK_SKIP_ROWS, huge);
    EXPECT_EQ(error_of("gl.GetTexImage('TEXTURE_2D', 0, 'RGBA')"),
              "incorrect argument to function 'gl.GetTexImage'");
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // The error paths leave no value behind on the Lua stack.
    EXPECT_EQ(top(), 0);
}

TEST_F(TextureImages, LargeImagesUseLittleStack) {
    Texture one(GL_TEXTURE_1D), two(GL_TEXTURE_2D);
    // The tables are Lua globals so that the C++ code below can fetch them by name and make the
    // calls itself.
    ok("rows = {} for r = 1, 2000 do rows[r] = {r % 2, 1, 0, 1} end "
       "flat = {} for i = 1, 16384 do flat[i] = i % 2 end");
    lua_getglobal(L, "gl");
    lua_getfield(L, -1, "TexImage");
    for (const char* image : {"rows", "flat"}) {
        // lua_pcall consumes the function it calls, so a copy is pushed and the original stays on
        // top for the next round.
        lua_pushvalue(L, -1);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 1);
        lua_pushstring(L, "LUMINANCE");
        lua_getglobal(L, image);
        ASSERT_EQ(lua_pcall(L, 4, 0, 0), 0) << lua_tostring(L, -1);
    }
    // The gl table and the function are what remains; anything more would have been left by the
    // calls.
    EXPECT_EQ(top(), 2);
    lua_settop(L, 0);
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 2000);
    EXPECT_EQ(level_size(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 16384);
    EXPECT_EQ(array("gl.GetTexImage('TEXTURE_2D', 0, 'LUMINANCE')").size(), 8000u);
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

struct MessageCase {
    const char* lua;
    const char* message;
};

TEST_F(TextureImages, WrongArgumentsAreRefusedBeforeGl) {
    Texture one(GL_TEXTURE_1D), two(GL_TEXTURE_2D);
    // A wrong type or a missing argument is reported before an unknown name: 'NO_FORMAT' without
    // an image gives "incorrect argument", and with one it gives "incorrect string argument".
    // GetTexImage also refuses DEPTH_COMPONENT and COLOR_INDEX as formats.
    const MessageCase cases[] = {
        {"gl.TexImage(0, 3, 'RGB')", "incorrect argument to function 'gl.TexImage'"},
        {"gl.TexImage(0, 'RGB', 'RGB', {})", "incorrect argument to function 'gl.TexImage'"},
        {"gl.TexImage('x', 3, 'RGB', {})", "incorrect argument to function 'gl.TexImage'"},
        {"gl.TexImage(0, 3, {}, {})", "incorrect argument to function 'gl.TexImage'"},
        {"gl.TexImage(0, 3, 'NO_FORMAT', {})",
         "incorrect string argument to function 'gl.TexImage'"},
        {"gl.TexImage(0, 3, 'NO_FORMAT')", "incorrect argument to function 'gl.TexImage'"},
        {"gl.TexSubImage(0, 'RGB', {{1,0,0}})", "incorrect argument to function 'gl.TexSubImage'"},
        {"gl.TexSubImage(0, 'RGB', 5, 0)", "incorrect argument to function 'gl.TexSubImage'"},
        {"gl.TexSubImage(0, 'NO_FORMAT', {}, 0)",
         "incorrect string argument to function 'gl.TexSubImage'"},
        {"gl.CopyTexImage(0, 'RGB', 0, 0, 0)", "incorrect argument to function 'gl.CopyTexImage'"},
        {"gl.CopyTexImage(0, 'NO_FORMAT', 0, 0, 0, 4)",
         "incorrect string argument to function 'gl.CopyTexImage'"},
        {"gl.CopyTexImage(0, 'NO_FORMAT', 0, 0, 'x', 4)",
         "incorrect argument to function 'gl.CopyTexImage'"},
        {"gl.CopyTexSubImage(0, 0, 0, 0, 'x')",
         "incorrect argument to function 'gl.CopyTexSubImage'"},
        {"gl.CopyTexSubImage(0, 0, 0, 0, 4, 0, 4, {})",
         "incorrect argument to function 'gl.CopyTexSubImage'"},
        {"gl.GetTexImage('TEXTURE_2D', 0)", "incorrect argument to function 'gl.GetTexImage'"},
        {"gl.GetTexImage('TEXTURE_2D', 'x', 'RGB')",
         "incorrect argument to function 'gl.GetTexImage'"},
        {"gl.GetTexImage('TEXTURE_2D', 0, 'DEPTH_COMPONENT')",
         "incorrect string argument to function 'gl.GetTexImage'"},
        {"gl.GetTexImage('TEXTURE_2D', 0, 'COLOR_INDEX')",
         "incorrect string argument to function 'gl.GetTexImage'"},
        {"gl.GetTexImage('TEXTURE_2D', 0, 'NO_FORMAT')",
         "incorrect string argument to function 'gl.GetTexImage'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.lua), c.message) << c.lua;
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
    // Both widths are still 0, so no refused call got as far as defining an image.
    EXPECT_EQ(level_size(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(level_size(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
}

}  // namespace
