// The gl table: which functions it holds and the order in which they are registered.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "module/host_lua.h"
#include "tests/harness.h"

namespace {

// Every function of the gl table, in registration order.
constexpr std::array<const char*, 140> listed_names = {
    "Accum",
    "AlphaFunc",
    "AreTexturesResident",
    "ArrayElement",
    "Begin",
    "BindTexture",
    "Bitmap",
    "BlendFunc",
    "CallList",
    "CallLists",
    "Clear",
    "ClearAccum",
    "ClearColor",
    "ClearDepth",
    "ClearIndex",
    "ClearStencil",
    "ClipPlane",
    "Color",
    "ColorMask",
    "ColorMaterial",
    "ColorPointer",
    "CopyPixels",
    "CopyTexImage",
    "CopyTexSubImage",
    "CullFace",
    "DeleteLists",
    "DeleteTextures",
    "DepthFunc",
    "DepthMask",
    "DepthRange",
    "Disable",
    "DisableClientState",
    "DrawArrays",
    "DrawBuffer",
    "DrawElements",
    "DrawPixels",
    "EdgeFlag",
    "EdgeFlagPointer",
    "Enable",
    "EnableClientState",
    "End",
    "EndList",
    "EvalCoord",
    "EvalMesh",
    "EvalPoint",
    "FeedbackBuffer",
    "Finish",
    "Flush",
    "Fog",
    "FrontFace",
    "Frustum",
    "GenLists",
    "GenTextures",
    "Get",
    "GetArray",
    "GetConst",
    "GetClipPlane",
    "GetError",
    "GetLight",
    "GetMap",
    "GetMaterial",
    "GetPixelMap",
    "GetPointer",
    "GetPolygonStipple",
    "GetString",
    "GetTexEnv",
    "GetTexGen",
    "GetTexImage",
    "GetTexLevelParameter",
    "GetTexParameter",
    "Hint",
    "Index",
    "IndexMask",
    "IndexPointer",
    "InitNames",
    "IsEnabled",
    "IsList",
    "IsTexture",
    "Light",
    "LightModel",
    "LineStipple",
    "LineWidth",
    "ListBase",
    "LoadIdentity",
    "LoadMatrix",
    "LoadName",
    "LogicOp",
    "Map",
    "MapGrid",
    "Material",
    "MatrixMode",
    "MultMatrix",
    "NewList",
    "Normal",
    "NormalPointer",
    "Ortho",
    "PassThrough",
    "PixelMap",
    "PixelStore",
    "PixelTransfer",
    "PixelZoom",
    "PointSize",
    "PolygonMode",
    "PolygonOffset",
    "PolygonStipple",
    "PopAttrib",
    "PopClientAttrib",
    "PopMatrix",
    "PopName",
    "PrioritizeTextures",
    "PushAttrib",
    "PushClientAttrib",
    "PushMatrix",
    "PushName",
    "RasterPos",
    "ReadBuffer",
    "ReadPixels",
    "Rect",
    "RenderMode",
    "Rotate",
    "Scale",
    "Scissor",
    "SelectBuffer",
    "ShadeModel",
    "StencilFunc",
    "StencilMask",
    "StencilOp",
    "TexCoord",
    "TexCoordPointer",
    "TexEnv",
    "TexGen",
    "TexImage",
    "TexSubImage",
    "TexParameter",
    "Translate",
    "Vertex",
    "VertexPointer",
    "Viewport",
    "LookAt",
    "Perspective",
};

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
        // A set drops the order in which next walks the table, which Lua leaves undefined; the
        // registration order has to be recorded another way, as the test below does.
        std::set<std::string> names;
        lua_getglobal(L, "gl");
        EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
        // A nil key asks lua_next for the first pair. From here on the table lies just below the
        // key, which is why lua_next is given index -2.
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            // The type is tested before lua_tostring is called, because lua_tostring turns a
            // number key into a string in place on the stack, and lua_next would then be handed a
            // key that the table does not hold.
            if (lua_type(L, -2) != LUA_TSTRING) {
                ADD_FAILURE() << "gl holds a key that is not a string";
            } else {
                const std::string name = lua_tostring(L, -2);
                EXPECT_TRUE(lua_iscfunction(L, -1)) << "gl." << name << " is not a C function";
                names.insert(name);
            }
            // Only the value is popped. The key must stay on top, since the next lua_next takes it
            // from there to find its successor.
            lua_pop(L, 1);
        }
        // After the last pair lua_next has popped the key, but the gl table is still on the stack;
        // clearing it leaves nothing behind for the test that called.
        lua_settop(L, 0);
        return names;
    }
};

// Stays failing until every function of the list is built and registered: the message names
// the ones still missing.
TEST_F(RegistrationTest, GlHoldsExactlyTheListedFunctions) {
    // The two sides are compared in both directions, so a failure tells a function that is still
    // missing from one that was added to gl without being listed.
    const std::set<std::string> names = registered_names();
    std::vector<std::string> missing;
    for (const char* name : listed_names) {
        if (names.count(name) == 0) missing.push_back(name);
    }
    std::vector<std::string> unlisted;
    for (const auto& name : names) {
        if (std::find_if(listed_names.begin(), listed_names.end(), [&](const char* listed) {
                return name == listed;
            }) == listed_names.end()) {
            unlisted.push_back(name);
        }
    }
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " listed functions not yet registered: " << joined(missing);
    EXPECT_TRUE(unlisted.empty()) << "registered but not listed: " << joined(unlisted);
    // Once both lists above are empty, the sizes can differ only when listed_names itself repeats
    // a name: the set holds it once, so 140 entries with one repeated would face 139 names.
    EXPECT_EQ(names.size(), listed_names.size());
}

// luaopen_opengl stores the functions into an already loaded gl table with ordinary (not raw)
// assignments, so a __newindex metamethod on that table sees the registration order.
TEST_F(RegistrationTest, FunctionsAreRegisteredInListOrder) {
    // The replacement table starts empty, so the first assignment of each name reaches __newindex.
    // The handler stores the function with rawset, because a plain assignment to the still absent
    // key would call the handler again without end.
    ok("order = {}\n"
       "package.loaded.gl = setmetatable({}, {__newindex = function(t, k, v)\n"
       "  order[#order + 1] = k\n"
       "  rawset(t, k, v)\n"
       "end})");
    // The library entry point takes a host structure that wraps the Lua state, not the bare state.
    // It returns the count of its Lua results, here one, which must be the gl table at index 1.
    Lua host;
    host.state = L;
    EXPECT_EQ(vantor::test::library().luaopen_opengl(&host), 1);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(lua_type(L, 1), LUA_TTABLE);
    lua_settop(L, 0);

    std::vector<std::string> recorded;
    // The order table is a Lua global, so it outlives the cleared stack and can be read back one
    // expression at a time, from index 1 as Lua counts.
    const int count = static_cast<int>(number("#order"));
    for (int i = 1; i <= count; ++i) recorded.push_back(str("order[" + std::to_string(i) + "]"));
    const std::set<std::string> distinct(recorded.begin(), recorded.end());
    EXPECT_EQ(distinct.size(), recorded.size()) << "a name is registered twice";

    // The list order, over the names registered so far; once all are, the whole list.
    std::vector<std::string> expected;
    // Walking the list and keeping the recorded names gives them in list order. If Begin were
    // registered before Accum, recorded would start with Begin and expected with Accum. A recorded
    // name that is not listed is absent from expected, so it fails the comparison too.
    for (const char* name : listed_names) {
        if (distinct.count(name) != 0) expected.push_back(name);
    }
    EXPECT_EQ(recorded, expected);
}

}  // namespace
