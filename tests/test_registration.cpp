// The gl table: which functions it holds and the order in which they are registered.
#include <set>
#include <string>
#include <vector>

#include "module/gl_functions.h"
#include "module/host_lua.h"
#include "tests/harness.h"

namespace {

// The separator goes in front of every name except the first, which is found by the text still
// being empty. {"Map", "End"} gives "Map, End" and an empty list gives an empty string, so the
// result can be streamed into a failure message as it stands.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

class RegistrationTest : public GlTest {
  protected:
    // The keys of gl, walked with next; fails the test for a key that is not a string naming a
    // function.
    std::set<std::string> registered_names() {
        std::set<std::string> names;
        lua_getglobal(L, "gl");
        EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING) {
                ADD_FAILURE() << "gl holds a key that is not a string";
            } else {
                const std::string name = lua_tostring(L, -2);
                if (vantor::test::testing_ffi_table()) {
                    EXPECT_TRUE(lua_isfunction(L, -1)) << "gl." << name << " is not a function";
                } else {
                    EXPECT_TRUE(lua_iscfunction(L, -1)) << "gl." << name << " is not a C function";
                }
                names.insert(name);
            }
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return names;
    }
};

// The message names any listed function that is not registered and any registered one that is
// not listed.
TEST_F(RegistrationTest, GlHoldsExactlyTheListedFunctions) {
    const std::set<std::string> names = registered_names();
    std::vector<std::string> missing;
    std::set<std::string> listed;
    for (const auto& row : vantor::gl_function_rows) {
        if (names.count(row.name) == 0) missing.push_back(row.name);
        listed.insert(row.name);
    }
    std::vector<std::string> unlisted;
    for (const auto& name : names) {
        if (listed.count(name) == 0) unlisted.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " listed functions not registered: " << joined(missing);
    EXPECT_TRUE(unlisted.empty()) << "registered but not listed: " << joined(unlisted);
    EXPECT_EQ(names.size(), vantor::gl_function_count);
}

// luaopen_opengl stores the functions into an already loaded gl table with ordinary (not raw)
// assignments, so a __newindex metamethod on that table sees the registration order.
TEST_F(RegistrationTest, FunctionsAreRegisteredInListOrder) {
    ok("order = {}\n"
       "package.loaded.gl = setmetatable({}, {__newindex = function(t, k, v)\n"
       "  order[#order + 1] = k\n"
       "  rawset(t, k, v)\n"
       "end})");
    Lua host;
    host.state = L;
    EXPECT_EQ(vantor::test::library().luaopen_opengl(&host), 1);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(lua_type(L, 1), LUA_TTABLE);
    lua_settop(L, 0);

    std::vector<std::string> recorded;
    const int count = static_cast<int>(number("#order"));
    for (int i = 1; i <= count; ++i) recorded.push_back(str("order[" + std::to_string(i) + "]"));
    const std::set<std::string> distinct(recorded.begin(), recorded.end());
    EXPECT_EQ(distinct.size(), recorded.size()) << "a name is registered twice";

    std::vector<std::string> expected;
    for (const auto& row : vantor::gl_function_rows) expected.push_back(row.name);
    EXPECT_EQ(recorded, expected);
}

}  // namespace
