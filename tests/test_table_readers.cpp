// The number conversions, table readers and result tables every gl function shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "module/conventions.h"

namespace {

using namespace vantor;

// NaN compares false with everything, so a conversion built on range comparisons needs a defined
// path for it.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A plain C++ cast from a double outside the target's range is undefined, so each conversion has
// to settle those inputs itself. The expectations below fix that choice.
TEST(Conversions, AreDefinedForEveryDouble) {
    EXPECT_EQ(to_int(2.9), 2);
    EXPECT_EQ(to_int(-2.9), -2);
    // The fraction is cut off before the range matters: 2147483647.9 still fits, while
    // 2147483648.0 in the loop below does not and gives INT32_MIN.
    EXPECT_EQ(to_int(2147483647.9), 2147483647);
    EXPECT_EQ(to_int(-2147483648.9), INT32_MIN);
    EXPECT_EQ(to_int(-2147483647.5), -2147483647);
    for (double outside : {nan_value, inf, -inf, 1e300, -1e300, 2147483648.0, -2147483649.0}) {
        EXPECT_EQ(to_int(outside), INT32_MIN) << outside;
    }
    // Unlike to_int, to_uint clamps: values below the range give 0 and values above it give
    // 4294967295. NaN gives 0.
    EXPECT_EQ(to_uint(-5), 0u);
    EXPECT_EQ(to_uint(1e12), 4294967295u);
    EXPECT_EQ(to_uint(4294967294.9), 4294967294u);
    EXPECT_EQ(to_uint(7.9), 7u);
    EXPECT_EQ(to_uint(nan_value), 0u);
    EXPECT_EQ(to_uint(inf), 4294967295u);
    EXPECT_EQ(to_uint(-inf), 0u);
    // The narrow types keep the low bits of the integer and do not clamp: 256 is 0x100, whose low
    // byte is 0, and -1 is all ones, which gives 255.
    EXPECT_EQ(to_ubyte(256), 0);
    EXPECT_EQ(to_ubyte(255.9), 255);
    EXPECT_EQ(to_ubyte(-1), 255);
    EXPECT_EQ(to_ubyte(nan_value), 0);  // the low byte of INT32_MIN
    EXPECT_EQ(to_ushort(65536), 0);
    EXPECT_EQ(to_ushort(-1), 65535);
    EXPECT_EQ(to_float(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(to_float(nan_value)));
    EXPECT_EQ(to_float(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float(-1e300), -std::numeric_limits<float>::infinity());
    // Just above FLT_MAX rounds back to it; halfway to the next power of two rounds to infinity.
    EXPECT_EQ(to_float(static_cast<double>(FLT_MAX) + 0x1p102), FLT_MAX);
    // Floats just below 2^128 are 2^104 apart, so adding 2^103 is an exact tie. Ties go to the
    // even neighbour, here 2^128, which a float cannot hold.
    EXPECT_EQ(to_float(static_cast<double>(FLT_MAX) + 0x1p103),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float(-static_cast<double>(FLT_MAX) - 0x1p102), -FLT_MAX);
}

// Each test gets its own Lua state, so pushed values sit at stack indexes counted from 1 in the
// order they were pushed.
class Readers : public ::testing::Test {
  protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Pushes the value of a Lua expression.
    void push(const char* expression) {
        // The "return" in front makes the chunk leave the expression's value on the stack. On
        // failure the assertion prints Lua's message and leaves push, not the calling test.
        const std::string code = std::string("return ") + expression;
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }

    lua_State* L = nullptr;
};

TEST_F(Readers, ReadArrayConvertsHolesAndNonNumbersToZero) {
    push("{1, '2.5', nil, 'x', true, {}, 7}");
    ScratchArray<double> doubles;
    ASSERT_EQ(read_array<AsDouble>(L, 1, doubles), 7);
    // The string '2.5' converts as Lua converts numeric strings. The hole, 'x', true and the inner
    // table become 0 but keep their places, so 7 stays last.
    const double expected[] = {1, 2.5, 0, 0, 0, 0, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(doubles.data[i], expected[i]) << i;
    doubles.release();

    ScratchArray<std::uint8_t> flags;
    ASSERT_EQ(read_array<AsBoolean>(L, 1, flags), 7);
    // This follows Lua's truth rule, where nil and false alone are false: the hole gives 0, while
    // 'x' and the empty table give 1.
    const std::uint8_t truth[] = {1, 1, 0, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(flags.data[i], truth[i]) << i;
    flags.release();
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(Readers, ReadArrayPadsWithZeroAndKeepsTheStackForLargeTables) {
    push("{5, 6}");
    ScratchArray<float, 2> padded;
    // The last argument is a minimum size. The call still returns the table's own count, 2, while
    // the array has four elements, more than the two it can hold locally.
    ASSERT_EQ(read_array<AsFloat>(L, 1, padded, 4), 2);
    ASSERT_EQ(padded.size, 4u);
    EXPECT_EQ(padded.data[0], 5.0f);
    EXPECT_EQ(padded.data[1], 6.0f);
    EXPECT_EQ(padded.data[2], 0.0f);
    EXPECT_EQ(padded.data[3], 0.0f);
    padded.release();

    // With 100000 elements, leaving even one value on the stack per read would be noticed by the
    // check of the stack top.
    push("(function() local t = {} for i = 1, 100000 do t[i] = i end return t end)()");
    ScratchArray<double> big;
    ASSERT_EQ(read_array<AsDouble>(L, 2, big), 100000);
    EXPECT_EQ(big.data[0], 1);
    EXPECT_EQ(big.data[99999], 100000);
    big.release();
    EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(Readers, ReadRowsTakesTheRowLengthFromTheFirstRow) {
    // The odd starting value shows that read_rows writes the length and does not rely on what was
    // there.
    std::size_t length = 99;
    ScratchArray<double> doubles;
    push("{{1, 2, 3}, {4, 5}}");
    ASSERT_EQ(read_rows<AsDouble>(L, 1, doubles, length), 2);
    EXPECT_EQ(length, 3u);
    // The first row sets a length of 3, so the second row, {4, 5}, is filled up with a 0.
    const double longer[] = {1, 2, 3, 4, 5, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(doubles.data[i], longer[i]) << i;
    doubles.release();

    ScratchArray<float> floats;
    push("{{1, 2}, {3, 4, 5}}");
    ASSERT_EQ(read_rows<AsFloat>(L, 2, floats, length), 2);
    EXPECT_EQ(length, 2u);
    // Here the first row sets a length of 2 and the 5 of the longer second row is dropped.
    const float shorter[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(floats.data[i], shorter[i]) << i;
    floats.release();

    ScratchArray<std::uint8_t> bytes;
    push("{{256, 255.9, -1}}");
    ASSERT_EQ(read_rows<AsUbyte>(L, 3, bytes, length), 1);
    EXPECT_EQ(bytes.data[0], 0);
    EXPECT_EQ(bytes.data[1], 255);
    EXPECT_EQ(bytes.data[2], 255);
    bytes.release();
    EXPECT_EQ(lua_gettop(L), 3);
}

TEST_F(Readers, ReadRowsRefusesWhatIsNoTableOfRows) {
    for (const char* value : {"{{1, 2}, 7}", "{}", "{5, 6}", "5", "nil"}) {
        lua_settop(L, 0);
        push(value);
        ScratchArray<std::uint8_t> bytes;
        std::size_t length = 0;
        EXPECT_EQ(read_rows<AsUbyte>(L, 1, bytes, length), not_rows) << value;
        // A refusal leaves no array behind, so the caller has nothing to release.
        EXPECT_EQ(bytes.data, nullptr) << value;
        EXPECT_EQ(lua_gettop(L), 1) << value;
    }
}

TEST_F(Readers, ScratchArrayRefusesWhatCannotBeHad) {
    // A quarter of the size_t range times eight bytes per double overflows size_t, so the byte
    // count must be checked before it is used. The volatile keeps the compiler from working with a
    // known constant.
    volatile std::size_t too_many = std::numeric_limits<std::size_t>::max() / 4;
    ScratchArray<double> huge;
    EXPECT_FALSE(huge.allocate(too_many));
    EXPECT_EQ(huge.data, nullptr);
    EXPECT_FALSE(huge.allocate_zeroed(too_many));
    huge.release();
    ScratchArray<double, 4> small;
    ASSERT_TRUE(small.allocate_zeroed(4));
    // Four elements just fit the local array, so no heap memory is taken; release must cope with
    // this case too.
    EXPECT_EQ(small.data, small.local);
    small.release();
}

TEST_F(Readers, PushArrayMakesOneTableWithKeysOneToN) {
    // 4294967295 does not fit a signed 32-bit integer, so it would come back changed if values
    // passed through int.
    const double values[] = {1.5, -2, 4294967295.0};
    push_array(L, values, 3);
    ASSERT_EQ(lua_gettop(L), 1);
    ASSERT_TRUE(lua_istable(L, 1));
    EXPECT_EQ(lua_objlen(L, 1), 3u);
    for (int i = 1; i <= 3; ++i) {
        lua_rawgeti(L, 1, i);
        EXPECT_EQ(lua_tonumber(L, -1), values[i - 1]);
        lua_pop(L, 1);
    }
    // A null pointer is allowed when the count is 0, and an empty table is still pushed.
    push_array<double>(L, nullptr, 0);
    EXPECT_EQ(lua_objlen(L, 2), 0u);
}

}  // namespace
