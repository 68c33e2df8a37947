// vantor.glu's Build2DMipmaps against the system's GLU, as reference: for each image both load
// the same levels, texel for texel as GL stores them.
#include <GL/gl.h>
#include <GL/glu.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

struct Image {
    int width;
    int height;
    const char* format;
    GLenum gl_format;
    int components;
    int internal_format;  // a number of components or a GL internal format
};

// Sides enlarged, shrunk, both, one of each, and powers of two. GLU loses the last row of an image
// whose width it scales but whose height it keeps (3 x 2 gives a 4 x 2 level 0 with its top row
// black): such images are left to glu_test.lua.
constexpr Image images[] = {
    {3, 3, "LUMINANCE", GL_LUMINANCE, 1, 1},
    {5, 3, "RGB", GL_RGB, 3, 3},
    {24, 7, "RGBA", GL_RGBA, 4, 4},
    {2, 3, "LUMINANCE_ALPHA", GL_LUMINANCE_ALPHA, 2, 2},
    {7, 5, "RGB", GL_RGB, 3, 4},
    {17, 9, "LUMINANCE_ALPHA", GL_LUMINANCE_ALPHA, 2, 2},
    {1, 3, "LUMINANCE", GL_LUMINANCE, 1, 1},
    {1, 1, "RGB", GL_RGB, 3, 3},
    {64, 48, "LUMINANCE", GL_LUMINANCE, 1, 1},
    {6, 12, "RGBA", GL_RGBA, 4, 4},
    {8, 4, "RGB", GL_RGB, 3, 3},
    // Internal formats by number, gl.TexImage's taking thousands of values a pixel; one larger
    // than the window.
    {5, 3, "RGB", GL_RGB, 3, GL_RGBA8},
    {24, 7, "RGBA", GL_RGBA, 4, GL_RGB5_A1},
    {3, 3, "LUMINANCE", GL_LUMINANCE, 1, GL_LUMINANCE8},
    {100, 70, "LUMINANCE_ALPHA", GL_LUMINANCE_ALPHA, 2, GL_RGB8},
    {6, 12, "RGBA", GL_RGBA, 4, GL_INTENSITY8},
};

// The image's value at an index, as build below makes it.
float value(int index) {
    return static_cast<float>(((index * 37 + 11) % 256) / 255.0);
}

// Every level of the bound texture, as unsigned bytes, each after its internal format.
std::vector<std::vector<GLubyte>> levels(GLenum format, int components) {
    std::vector<std::vector<GLubyte>> all;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        GLint width = 0, height = 0, internal_format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT,
                                 &internal_format);
        if (width == 0) break;
        std::vector<GLubyte> texels(static_cast<std::size_t>(width * height * components));
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, texels.data());
        all.push_back({static_cast<GLubyte>(internal_format & 0xff),
                       static_cast<GLubyte>(internal_format >> 8)});
        all.push_back(texels);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return all;
}

class GluMipmaps : public GluTest {
  protected:
    void SetUp() override {
        GluTest::SetUp();
        ok("function build(width, height, k, internal_format, format)\n"
           "    local rows = {}\n"
           "    for j = 0, height - 1 do\n"
           "        local row = {}\n"
           "        for v = 0, width * k - 1 do\n"
           "            row[v + 1] = ((j * width * k + v) * 37 + 11) % 256 / 255\n"
           "        end\n"
           "        rows[j + 1] = row\n"
           "    end\n"
           "    glu.Build2DMipmaps(internal_format, format, rows)\n"
           "end");
    }
};

TEST_F(GluMipmaps, LoadWhatGluLoads) {
    GLuint textures[2];
    glGenTextures(2, textures);
    for (const Image& image : images) {
        SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height) + " " +
                     image.format);
        // libGLU reads a value past the last one while it scales (valgrind sees it): a row of
        // zeros follows the image.
        const auto values = static_cast<std::size_t>(image.width * image.height * image.components);
        std::vector<float> pixels(values +
                                  static_cast<std::size_t>(image.width * image.components));
        for (std::size_t i = 0; i < values; ++i) pixels[i] = value(static_cast<int>(i));
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, image.internal_format, image.width, image.height,
                                    image.gl_format, GL_FLOAT, pixels.data()),
                  0);
        const auto reference = levels(image.gl_format, image.components);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        ok("build(" + std::to_string(image.width) + ", " + std::to_string(image.height) + ", " +
           std::to_string(image.components) + ", " + std::to_string(image.internal_format) + ", '" +
           image.format + "')");
        EXPECT_EQ(levels(image.gl_format, image.components), reference);
    }
    glDeleteTextures(2, textures);
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
}

}  // namespace

// Internal formats GL has none of: both leave GL's error, and no level.
TEST_F(GluMipmaps, LeaveGlItsErrorsForUnknownInternalFormats) {
    GLuint textures[2];
    glGenTextures(2, textures);
    for (const int internal_format : {5, 0x0B71, 0x8058 + 100}) {
        SCOPED_TRACE(internal_format);
        std::vector<float> pixels(4 * 4 * 3 + 4 * 3, 0.5f);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        gluBuild2DMipmaps(GL_TEXTURE_2D, internal_format, 4, 4, GL_RGB, GL_FLOAT, pixels.data());
        const GLenum reference = vantor::test::drain_gl_errors();
        EXPECT_NE(reference, GLenum{GL_NO_ERROR});
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        ok("build(4, 4, 3, " + std::to_string(internal_format) + ", 'RGB')");
        EXPECT_EQ(vantor::test::drain_gl_errors(), reference);
        EXPECT_EQ(levels(GL_RGB, 3).size(), 0u);
    }
    glDeleteTextures(2, textures);
}
