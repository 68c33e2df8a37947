// gl.PixelStore, gl.PixelTransfer and gl.PixelMap: value forms, entry points, messages, and the
// state Mesa keeps afterwards.
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using PixelParameters = GlTest;
using Floats = std::vector<float>;
using vantor::test::drain_gl_errors;

// Returns only the first value. The array holds 16 because GL writes as many values as the
// parameter has, up to the 16 of a matrix, without being told the room. If GL refuses the name it
// writes nothing, and -9 comes back.
GLint integer(GLenum pname) {
    GLint values[16] = {-9};
    glGetIntegerv(pname, values);
    return values[0];
}

// A refused query leaves the array at GL_FALSE, so the result alone does not tell "off" from
// "refused"; the tests also check the GL error state.
GLboolean flag(GLenum pname) {
    GLboolean values[16] = {};
    glGetBooleanv(pname, values);
    return values[0];
}

float number_state(GLenum pname) {
    GLfloat values[16] = {-9};
    glGetFloatv(pname, values);
    return values[0];
}

// The map's size and entries as GL holds them.
Floats pixel_map(GLenum map, GLenum size_pname) {
    // The size has to be asked for first: glGetPixelMapfv writes the whole map and takes no
    // length, so the vector must already be that long.
    Floats values(static_cast<std::size_t>(integer(size_pname)));
    glGetPixelMapfv(map, values.data());
    return values;
}

struct MessageCase {
    const char* lua;
    const char* message;
};

constexpr const char* store_error = "incorrect argument to function 'gl.PixelStore'";
constexpr const char* store_name_error = "incorrect string argument to function 'gl.PixelStore'";
constexpr const char* transfer_error = "incorrect argument to function 'gl.PixelTransfer'";
constexpr const char* transfer_name_error =
    "incorrect string argument to function 'gl.PixelTransfer'";
constexpr const char* map_error = "incorrect argument to function 'gl.PixelMap'";
constexpr const char* map_name_error = "incorrect string argument to function 'gl.PixelMap'";

TEST_F(PixelParameters, PixelStoreTakesNumbersAndBooleans) {
    // UNPACK_ALIGNMENT and PACK_ALIGNMENT both start at 4 in GL, so 1 and 8 each show a change.
    // PACK_LSB_FIRST starts false, so it is turned on first to give the call with false something
    // to undo.
    ok("gl.PixelStore('UNPACK_ALIGNMENT', 1)\n"
       "gl.PixelStore('PACK_ALIGNMENT', '8')\n"
       "gl.PixelStore('UNPACK_ROW_LENGTH', 16)\n"
       "gl.PixelStore('UNPACK_SWAP_BYTES', true)\n"
       "gl.PixelStore('PACK_LSB_FIRST', true)\n"
       "gl.PixelStore('PACK_LSB_FIRST', false)\n");
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
    EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 16);
    EXPECT_EQ(flag(GL_UNPACK_SWAP_BYTES), GL_TRUE);
    EXPECT_EQ(flag(GL_PACK_LSB_FIRST), GL_FALSE);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(PixelParameters, PixelTransferTakesNumbersAndBooleans) {
    ok("gl.PixelTransfer('MAP_COLOR', true)\n"
       "gl.PixelTransfer('MAP_STENCIL', true)\n"
       "gl.PixelTransfer('MAP_STENCIL', false)\n"
       "gl.PixelTransfer('RED_SCALE', 0.5)\n"
       "gl.PixelTransfer('GREEN_BIAS', '-0.25')\n"
       "gl.PixelTransfer('INDEX_SHIFT', 3)\n");
    EXPECT_EQ(flag(GL_MAP_COLOR), GL_TRUE);
    EXPECT_EQ(flag(GL_MAP_STENCIL), GL_FALSE);
    // 0.5 and -0.25 are exact in binary, so the floats can be compared without a tolerance.
    EXPECT_EQ(number_state(GL_RED_SCALE), 0.5f);
    EXPECT_EQ(number_state(GL_GREEN_BIAS), -0.25f);
    EXPECT_EQ(integer(GL_INDEX_SHIFT), 3);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

TEST_F(PixelParameters, PixelMapHandsGlTheTable) {
    // In the I_TO_G table the string 'x' and the nil are both stored as 0, while '0.5' converts.
    // The last entry is not nil, so the table counts as four entries, a power of two that an index
    // map accepts.
    ok("gl.PixelMap('PIXEL_MAP_I_TO_R', {0, 0.5, 1, 1})\n"
       "gl.PixelMap('PIXEL_MAP_R_TO_R', {0, 0.25, 1})\n"
       "gl.PixelMap('PIXEL_MAP_I_TO_G', {1, 'x', nil, '0.5'})\n"
       "local ramp = {}\n"
       "for i = 1, 64 do ramp[i] = i / 64 end\n"
       "gl.PixelMap('PIXEL_MAP_A_TO_A', ramp)\n");
    EXPECT_EQ(pixel_map(GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_R_SIZE), (Floats{0, 0.5f, 1, 1}));
    // Only the index maps need a power-of-two size.
    EXPECT_EQ(pixel_map(GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_R_TO_R_SIZE), (Floats{0, 0.25f, 1}));
    EXPECT_EQ(pixel_map(GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_G_SIZE), (Floats{1, 0, 0, 0.5f}));
    Floats ramp;
    // Each i / 64 is exact as a float, so narrowing from double here cannot differ from what the
    // Lua values become.
    for (int i = 1; i <= 64; ++i) ramp.push_back(static_cast<float>(i / 64.0));
    EXPECT_EQ(pixel_map(GL_PIXEL_MAP_A_TO_A, GL_PIXEL_MAP_A_TO_A_SIZE), ramp);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

// The size limits are GL's: a table that breaks them reaches GL, which refuses it.
TEST_F(PixelParameters, PixelMapSizeLimitsAreGls) {
    // The limit depends on the GL implementation, so both table lengths are built from it at run
    // time.
    const GLint most = integer(GL_MAX_PIXEL_MAP_TABLE);
    ASSERT_GT(most, 0);
    // R_TO_R is a component map, so the limit itself is a legal size even if it is not a power of
    // two.
    const std::string largest = "local t = {} for i = 1, " + std::to_string(most) +
                                " do t[i] = 1 end gl.PixelMap('PIXEL_MAP_R_TO_R', t)";
    ok(largest);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
    EXPECT_EQ(integer(GL_PIXEL_MAP_R_TO_R_SIZE), most);

    const std::string too_large = "local t = {} for i = 1, " + std::to_string(most + 1) +
                                  " do t[i] = 0.5 end gl.PixelMap('PIXEL_MAP_G_TO_G', t)";
    // One table for each size rule: over the limit, empty, and three entries in an index map. The
    // array keeps a pointer into too_large, so that string must outlive the loop.
    const char* refused[] = {
        too_large.c_str(),
        "gl.PixelMap('PIXEL_MAP_G_TO_G', {})",
        "gl.PixelMap('PIXEL_MAP_I_TO_G', {1, 1, 1})",
    };
    for (const char* lua : refused) {
        EXPECT_EQ(run(lua), "") << lua;
        // Draining on every turn ties the error to its own snippet and leaves a clean state for
        // the next.
        EXPECT_EQ(drain_gl_errors(), GL_INVALID_VALUE) << lua;
    }
    // A map starts as the single entry 0. No accepted call in this test touches these two maps, so
    // finding that entry means the refused calls changed nothing.
    EXPECT_EQ(pixel_map(GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_G_TO_G_SIZE), (Floats{0}));
    EXPECT_EQ(pixel_map(GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_G_SIZE), (Floats{0}));
}

TEST_F(PixelParameters, EachCallHasItsEntryPoint) {
    // The regular expression keeps only the calls whose names start with glPixel. The empty table
    // at the end is included to show that it is still passed on to GL.
    const auto calls = vantor::test::traced_calls(
        "gl.PixelStore('UNPACK_ALIGNMENT', 1)\n"
        "gl.PixelStore('UNPACK_SWAP_BYTES', true)\n"
        "gl.PixelStore('PACK_SWAP_BYTES', false)\n"
        "gl.PixelTransfer('MAP_COLOR', false)\n"
        "gl.PixelTransfer('RED_SCALE', '0.5')\n"
        "gl.PixelMap('PIXEL_MAP_I_TO_R', {0, 0.5, 1, 1})\n"
        "gl.PixelMap('PIXEL_MAP_I_TO_R', {})\n",
        "^glPixel");
    // A skip raised inside the helper returns only from the helper, so the test has to leave by
    // itself before comparing a list that was not recorded.
    if (IsSkipped()) return;
    // All value forms end in the float entry points: true arrives as 1, false as 0, and the string
    // '0.5' as a number.
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "glPixelStoref(pname = GL_UNPACK_ALIGNMENT, param = 1)",
                  "glPixelStoref(pname = GL_UNPACK_SWAP_BYTES, param = 1)",
                  "glPixelStoref(pname = GL_PACK_SWAP_BYTES, param = 0)",
                  "glPixelTransferf(pname = GL_MAP_COLOR, param = 0)",
                  "glPixelTransferf(pname = GL_RED_SCALE, param = 0.5)",
                  "glPixelMapfv(map = GL_PIXEL_MAP_I_TO_R, mapsize = 4, values = {0, 0.5, 1, 1})",
                  "glPixelMapfv(map = GL_PIXEL_MAP_I_TO_R, mapsize = 0, values = {})",
              }));
}

TEST_F(PixelParameters, WrongArgumentsRaiseTheirMessages) {
    // A value of the wrong type gives the plain message, and a name that does not parse gives the
    // "string argument" one. A number in the name's place passes the type test, since Lua accepts
    // numbers as strings, and then fails as a name.
    const MessageCase cases[] = {
        {"gl.PixelStore('UNPACK_ALIGNMENT')", store_error},
        {"gl.PixelStore('UNPACK_ALIGNMENT', {4})", store_error},
        {"gl.PixelStore('UNPACK_ALIGNMENT', 'four')", store_error},
        {"gl.PixelStore(nil, 4)", store_error},
        {"gl.PixelStore('UNPACK_ALIGN', 4)", store_name_error},
        {"gl.PixelStore(3317, 4)", store_name_error},
        // The name is parsed before the value is looked at.
        {"gl.PixelStore('NO_PARAMETER')", store_name_error},
        {"gl.PixelTransfer('RED_SCALE')", transfer_error},
        {"gl.PixelTransfer('RED_SCALE', {})", transfer_error},
        {"gl.PixelTransfer({}, 1)", transfer_error},
        {"gl.PixelTransfer('RED_SCALES', 1)", transfer_name_error},
        {"gl.PixelMap('PIXEL_MAP_I_TO_R', 0.5)", map_error},
        {"gl.PixelMap('PIXEL_MAP_I_TO_R')", map_error},
        {"gl.PixelMap({}, {1})", map_error},
        // Both type tests come before the parse.
        {"gl.PixelMap('NO_MAP', 0.5)", map_error},
        {"gl.PixelMap('NO_MAP', {1})", map_name_error},
        {"gl.PixelMap(3186, {1})", map_name_error},
    };
    for (const auto& [lua, message] : cases) EXPECT_EQ(error_of(lua), message) << lua;
    // 4, 1 and 1 are GL's initial values, so none of the refused calls changed this state.
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(number_state(GL_RED_SCALE), 1);
    EXPECT_EQ(integer(GL_PIXEL_MAP_I_TO_R_SIZE), 1);
    EXPECT_EQ(drain_gl_errors(), GL_NO_ERROR);
}

}  // namespace
