// The constant table against the system header, and the parser's and reverse lookup's answers
// against a plain in-order walk of the table.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <lua.hpp>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "constants/constant_cache.h"
#include "constants/constant_table.h"
#include "constants/constants.h"

namespace {

using vantor::constant_count;
using vantor::CONSTANT_ERROR;
using vantor::constant_table;

// Passes the length explicitly, so a NUL inside the text reaches the parser instead of ending the
// argument early.
std::uint32_t parse(const std::string& text) {
    return vantor::parse_constant_text(text.data(), text.size());
}

// The table's answers by walking it in order, first match wins.
int walk_name(const std::string& token) {
    // The table ends at a row with a null name. A row number is returned rather than a value,
    // because 0 is a valid value.
    for (std::size_t row = 0; constant_table[row].name != nullptr; ++row) {
        if (token == constant_table[row].name) return static_cast<int>(row);
    }
    return -1;
}

// Several rows can share a value, and the first one answers: 1 gives VERSION_1_1 although LINES is
// 1 too.
const char* walk_value(std::uint32_t value) {
    for (std::size_t row = 0; constant_table[row].name != nullptr; ++row) {
        if (constant_table[row].value == value) return constant_table[row].name;
    }
    return nullptr;
}

// The parse as a plain left-to-right reading of its rule, token by token.
std::uint32_t walk_parse(const std::string& full) {
    const std::string s = full.substr(0, full.find('\0'));
    std::uint32_t bits = 0;
    std::size_t start = 0;
    std::size_t scan = 0;
    for (;;) {
        // After the first token the search for a comma starts one character past the token's
        // start, so a comma right there belongs to the token. S,,T therefore splits into S and ,T,
        // and the second matches no row.
        const std::size_t from = std::min(start + scan, s.size());
        const std::size_t comma = s.find(',', from);
        const std::string token =
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const int row = walk_name(token);
        if (comma == std::string::npos) {
            // A known last token returns even when the result is 0, so BOGUS,POINTS gives 0. An
            // unknown last token falls back on the bits so far, and as POINTS adds none,
            // POINTS,BOGUS is an error.
            if (row >= 0) return bits | constant_table[row].value;
            return bits != 0 ? bits : CONSTANT_ERROR;
        }
        if (row >= 0) bits |= constant_table[row].value;
        start = comma + 1;
        scan = 1;
    }
}

// Rows 0 to 586 hold constants and row 587 is the terminator the walks stop at. No row may hold
// CONSTANT_ERROR, or a successful parse could not be told from a failure.
TEST(ConstantTable, ShapeAndInvariants) {
    ASSERT_EQ(constant_count, 587u);
    EXPECT_EQ(constant_table[constant_count].name, nullptr);
    EXPECT_STREQ(constant_table[0].name, "VERSION_1_1");
    EXPECT_STREQ(constant_table[586].name, "CLIENT_ALL_ATTRIB_BITS");
    std::map<std::string, int> seen;
    for (std::size_t row = 0; row < constant_count; ++row) {
        const std::string name = constant_table[row].name;
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(seen.emplace(name, row).second) << "duplicate " << name;
        EXPECT_NE(constant_table[row].value, CONSTANT_ERROR) << name;
    }
}

TEST(ConstantTable, ValuesMatchTheSystemHeader) {
    std::ifstream header("/usr/include/GL/gl.h");
    ASSERT_TRUE(header) << "no /usr/include/GL/gl.h";
    std::stringstream text;
    text << header.rdbuf();
    const std::string source = text.str();
    std::map<std::string, std::uint64_t> defined;
    // Matches only macros defined as a plain hexadecimal or decimal number; those defined through
    // another name are left out. Base 0 in stoull reads both forms.
    const std::regex define(R"(#define\s+GL_(\w+)\s+(0x[0-9A-Fa-f]+|\d+)\b)");
    for (std::sregex_iterator it(source.begin(), source.end(), define), end; it != end; ++it) {
        defined.emplace((*it)[1].str(), std::stoull((*it)[2].str(), nullptr, 0));
    }
    ASSERT_GT(defined.size(), 500u);
    int compared = 0;
    for (std::size_t row = 0; row < constant_count; ++row) {
        const auto found = defined.find(constant_table[row].name);
        // Rows the header does not define are passed over; the count checked afterwards makes sure
        // that more than 500 were still compared.
        if (found == defined.end()) continue;
        ++compared;
        if (std::string(constant_table[row].name) == "ALL_ATTRIB_BITS") {
            // The OpenGL 1.1 value; newer headers widen it to all 32 bits.
            EXPECT_EQ(constant_table[row].value, 0xFFFFFu);
            continue;
        }
        EXPECT_EQ(constant_table[row].value, found->second) << constant_table[row].name;
    }
    EXPECT_GT(compared, 500);
}

// These expected values are written out, so they are checked even for rows the system header
// lacks. Going through parse tests the lookup along with the table.
TEST(ConstantTable, ExtensionRows) {
    const struct {
        const char* name;
        std::uint32_t value;
    } rows[] = {
        {"EXT_vertex_array", 1},
        {"WIN_draw_range_elements", 1},
        {"VERTEX_ARRAY_EXT", 0x8074},
        {"VERTEX_ARRAY_COUNT_EXT", 0x807D},
        {"NORMAL_ARRAY_COUNT_EXT", 0x8080},
        {"EDGE_FLAG_ARRAY_COUNT_EXT", 0x808D},
        {"EDGE_FLAG_ARRAY_POINTER_EXT", 0x8093},
        {"BGR_EXT", 0x80E0},
        {"BGRA_EXT", 0x80E1},
        {"COLOR_TABLE_FORMAT_EXT", 0x80D8},
        {"COLOR_TABLE_INTENSITY_SIZE_EXT", 0x80DF},
        {"COLOR_INDEX1_EXT", 0x80E2},
        {"COLOR_INDEX16_EXT", 0x80E7},
        {"MAX_ELEMENTS_VERTICES_WIN", 0x80E8},
        {"FOG_SPECULAR_TEXTURE_WIN", 0x80EC},
        {"CURRENT_BIT", 0x1},
        {"SCISSOR_BIT", 0x80000},
        {"ALL_ATTRIB_BITS", 0xFFFFF},
        {"CLIENT_PIXEL_STORE_BIT", 0x1},
        {"CLIENT_VERTEX_ARRAY_BIT", 0x2},
        {"CLIENT_ALL_ATTRIB_BITS", 0xFFFFFFFF},
    };
    for (const auto& row : rows) EXPECT_EQ(parse(row.name), row.value) << row.name;
}

// Known tokens are joined with OR and unknown ones add nothing. COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT
// is 0x4000 | 0x100 = 0x4100; with a blank after the comma the second token is unknown and 0x4000
// remains.
TEST(ParseConstant, Rules) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"DEPTH_TEST", 0x0B71},
        {"COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT", 0x4100},
        {"COLOR_BUFFER_BIT, DEPTH_BUFFER_BIT", 0x4000},  // blanks are never trimmed
        {"", CONSTANT_ERROR},
        {"depth_test", CONSTANT_ERROR},
        {"LINE", 0x1B01},
        {"LINES", 0x1},
        {"LIN", CONSTANT_ERROR},
        {"POINTS", 0},
        {"BOGUS,POINTS", 0},
        {"POINTS,BOGUS", CONSTANT_ERROR},
        {"BOGUS,DEPTH_TEST", 0x0B71},
        {"DEPTH_TEST,BOGUS", 0x0B71},
        {",DEPTH_TEST", 0x0B71},
        {"DEPTH_TEST,", 0x0B71},
        {"POINTS,", CONSTANT_ERROR},
        {"COLOR_BUFFER_BIT,,DEPTH_BUFFER_BIT", 0x4000},
        {",,DEPTH_TEST", CONSTANT_ERROR},
        {",", CONSTANT_ERROR},
        {"S,T", 0x2001},
        {"ALL_ATTRIB_BITS", 0xFFFFF},
        {"5", CONSTANT_ERROR},
        {" DEPTH_TEST", CONSTANT_ERROR},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.value) << "'" << c.text << "'";
    // The text ends at its first NUL.
    EXPECT_EQ(parse(std::string("DEPTH_TEST\0,LIGHTING", 20)), 0x0B71u);
    // The length 11 counts the leading NUL and the ten characters after it; without it the string
    // would be built empty and the parser would never meet the NUL.
    EXPECT_EQ(parse(std::string("\0DEPTH_TEST", 11)), CONSTANT_ERROR);
}

TEST(ParseConstant, AgreesWithAnInOrderWalk) {
    for (std::size_t row = 0; row < constant_count; ++row) {
        const std::string name = constant_table[row].name;
        ASSERT_EQ(parse(name), constant_table[row].value) << name;
        // Near misses catch a lookup that accepts a mere prefix. The shortened name may itself be
        // a row, as LINES without its S is LINE, so the walk decides the expected value.
        ASSERT_EQ(parse(name.substr(0, name.size() - 1)),
                  walk_parse(name.substr(0, name.size() - 1)))
            << name;
        ASSERT_EQ(parse(name + "X"), walk_parse(name + "X")) << name;
    }
    // Random joins of names, fragments, blanks and commas.
    std::mt19937 random(7);
    const std::string pieces[] = {",", ",", "", " ", "X", "_EXT", "\0"};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int parts = 1 + static_cast<int>(random() % 5);
        for (int p = 0; p < parts; ++p) {
            // About two thirds of the parts are real names, so that many texts combine several
            // known tokens.
            if (random() % 3 != 0) {
                text += constant_table[random() % constant_count].name;
            } else {
                text += pieces[random() % std::size(pieces)];
            }
            if (random() % 2 == 0) text += ',';
        }
        ASSERT_EQ(parse(text), walk_parse(text)) << "'" << text << "'";
    }
}

// A Lua number, a double, holds every 32-bit value exactly, so CONSTANT_ERROR and 0xFFFFFFFF
// survive the trip.
int parse_through_cache(lua_State* L) {
    lua_pushnumber(L, vantor::parse_constant(L, 1));
    return 1;
}

int name_through_cache(lua_State* L) {
    vantor::push_constant_name(L, static_cast<std::uint32_t>(lua_tonumber(L, 1)));
    return 1;
}

// The cache gives what parsing gives, also for strings collected and made again (whose bytes may
// then sit where another string's did), numbers read as strings, and more distinct strings than
// the cache has slots; and a state's name table gives each row's name.
TEST(ConstantCache, AgreesWithAnInOrderWalk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcclosure(L, parse_through_cache, 0);
    lua_setglobal(L, "parse");
    lua_pushcclosure(L, name_through_cache, 0);
    vantor::push_constant_names(L);
    // Makes the name table the environment of name_through_cache. The call pops the table and
    // leaves the function on top for lua_setglobal.
    lua_setfenv(L, -2);
    lua_setglobal(L, "name");
    const auto cached = [L](const std::string& text) {
        lua_getglobal(L, "parse");
        lua_pushlstring(L, text.data(), text.size());
        lua_call(L, 1, 1);
        const auto value = static_cast<std::uint32_t>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return value;
    };
    // The second pass asks for the same texts again, so answers to repeated strings are checked as
    // well as first ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t row = 0; row < constant_count; ++row) {
            const std::string name = constant_table[row].name;
            ASSERT_EQ(cached(name), constant_table[row].value) << name;
            ASSERT_EQ(cached(name + "X"), walk_parse(name + "X")) << name;
            lua_getglobal(L, "name");
            lua_pushnumber(L, constant_table[row].value);
            lua_call(L, 1, 1);
            // Expects the first row with this value, which need not be the current row, since
            // values repeat.
            ASSERT_STREQ(lua_tostring(L, -1), walk_value(constant_table[row].value)) << name;
            lua_pop(L, 1);
        }
    }
    // The fixed seed makes every run test the same texts, so a failure can be repeated.
    std::mt19937 random(11);
    const std::string pieces[] = {",", "", "X", std::string("\0", 1), "1"};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int parts = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < parts; ++p) {
            text += random() % 2 ? constant_table[random() % constant_count].name
                                 : pieces[random() % std::size(pieces)];
            if (random() % 2 == 0) text += ',';
        }
        ASSERT_EQ(cached(text), walk_parse(text)) << "'" << text << "'";
        // Collects at rounds 0, 97, 194 and so on, which frees texts of earlier rounds and lets
        // new strings take their place in memory.
        if (round % 97 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    }
    // As an argument to parse, the number 3553 is read as text that names no row, hence
    // 4294967294, the value of CONSTANT_ERROR. As a value it is 0x0DE1, TEXTURE_2D. The loop asks
    // twice to cover the repeated call too.
    ASSERT_EQ(luaL_dostring(L,
                            "for i = 1, 2 do assert(parse(3553) == 4294967294)"
                            " assert(name(3553) == 'TEXTURE_2D') assert(name(0x12345) == nil) end"),
              0)
        << lua_tostring(L, -1);
    lua_close(L);
}

// A value alone cannot tell which name was meant, so 0x4000 gives LIGHT0 even though
// COLOR_BUFFER_BIT has the same value.
TEST(ConstantName, FirstRowOfEachValue) {
    EXPECT_STREQ(vantor::constant_name(0x0B71), "DEPTH_TEST");
    EXPECT_STREQ(vantor::constant_name(1), "VERSION_1_1");
    EXPECT_STREQ(vantor::constant_name(0), "POINTS");
    EXPECT_STREQ(vantor::constant_name(0x4000), "LIGHT0");
    EXPECT_STREQ(vantor::constant_name(0x8074), "VERTEX_ARRAY");
    EXPECT_STREQ(vantor::constant_name(0x100), "ACCUM");
    EXPECT_STREQ(vantor::constant_name(0x1003), "TEXTURE_COMPONENTS");
    EXPECT_STREQ(vantor::constant_name(0xFFFFFFFF), "CLIENT_ALL_ATTRIB_BITS");
    EXPECT_EQ(vantor::constant_name(0x12345), nullptr);
    EXPECT_EQ(vantor::constant_name(CONSTANT_ERROR), nullptr);
    for (std::size_t row = 0; row < constant_count; ++row) {
        const std::uint32_t value = constant_table[row].value;
        ASSERT_STREQ(vantor::constant_name(value), walk_value(value)) << value;
        // The value after each row's own also probes numbers that no row holds. For 0xFFFFFFFF the
        // sum wraps to 0, whose name is POINTS.
        ASSERT_STREQ(vantor::constant_name(value + 1), walk_value(value + 1)) << value + 1;
    }
}

}  // namespace
