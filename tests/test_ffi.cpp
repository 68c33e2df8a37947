// vantor.ffi's table against the C functions' table (LuaJIT): for every case of
// tests/lua/ffi_cases.lua the same results, errors (with their positions) and GL state, and the
// same GL calls.
#include <regex>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using vantor::test::drain_gl_errors;
using vantor::test::traced_calls;

const std::string cases_path = std::string(vantor::test::source_dir) + "/tests/lua/ffi_cases.lua";

class FfiTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        if (boolean("jit == nil")) GTEST_SKIP() << "vantor.ffi is LuaJIT's";
        // The other table is the fixture's own there.
        if (vantor::test::testing_ffi_table()) GTEST_SKIP() << "gl is vantor.ffi's table";
        ok("package.path = '" + std::string(vantor::test::source_dir) + "/host/lua/?.lua;" +
           vantor::test::lua_module_dir + "/?.lua;' .. package.path");
        ok("package.cpath = '" + std::string(vantor::test::lua_module_dir) +
           "/?.so;' .. package.cpath");
        ok("F = require 'vantor.ffi' cases = dofile('" + cases_path + "')");
        ok("cases.gl = gl cases.open_context = function()"
           " return require('vantor.headless').open(16, 16) end");
    }
};

TEST_F(GlTest, FfiModuleUnderLuaFiveOneRaisesAClearError) {
    if (boolean("jit ~= nil")) GTEST_SKIP() << "this is LuaJIT";
    ok("package.path = '" + std::string(vantor::test::source_dir) + "/host/lua/?.lua;' .. " +
       "package.path");
    EXPECT_EQ(error_of("require 'vantor.ffi'"),
              "require 'vantor.ffi': it needs LuaJIT's ffi; under Lua 5.1 use require 'gl'");
}

// The image commands' array forms take an address only from LuaJIT's cdata, which no Lua 5.1
// script can make: any other value in the image's place is refused before GL is asked.
TEST_F(GlTest, ArrayFormsTakeNoOtherValueForTheirArray) {
    ok("package.cpath = '" + std::string(vantor::test::lua_module_dir) +
       "/?.so;' .. package.cpath");
    ok("forms = require('vantor.constants').array_forms() gl.GetError()");
    const char* const calls[] = {
        "forms.DrawPixels(1, 1, 'RGBA', image)",
        "forms.ReadPixels(0, 0, 1, 1, 'RGBA', image)",
        "forms.Bitmap(0, 0, 0, 0, image)",
        "forms.TexImage(0, 4, 'RGBA', image)",
        "forms.TexSubImage(0, 'RGBA', image, 0, 0)",
        "forms.GetTexImage('TEXTURE_2D', 0, 'RGBA', image)",
    };
    for (const char* image : {"{1, 2, 3, 4}", "io.stdout", "newproxy()", "'1234'", "nil"}) {
        ok(std::string("image = ") + image);
        for (const char* call : calls) {
            EXPECT_NE(error_of(call).find("incorrect argument to function 'gl."), std::string::npos)
                << call << " with " << image;
        }
    }
    EXPECT_EQ(drain_gl_errors(), GLenum{GL_NO_ERROR});
}

TEST_F(FfiTest, UnderLuaJitReplacesTheHotFunctionsOnly) {
    EXPECT_EQ(show("debug.getinfo(F.Vertex, 'S').what, F.Map == gl.Map, F.Vertex == gl.Vertex"),
              "'Lua', true, false");
    EXPECT_EQ(show("require('vantor.ffi') == F"), "true");
}

// Compiled or not (jit.off), the same.
TEST_F(FfiTest, SameResultsErrorsAndStateAsTheCFunctions) {
    ok(R"(
        function differences()
        local failures = {}
        for _, case in ipairs(cases.list) do
            local name, outcomes = case[1], {}
            for side, t in ipairs({gl, F}) do
                cases.reset(gl)
                if cases.brackets[name] then gl.Begin('POINTS') end
                local direct = cases.outcome(cases.call(t, case))
                local through = cases.outcome(cases.call(t, case, true))
                if cases.brackets[name] then gl.End() end
                outcomes[side] = direct .. '\n' .. through .. '\n' .. cases.state(gl)
            end
            if outcomes[1] ~= outcomes[2] and #failures < 5 then
                failures[#failures + 1] = cases.describe(case) .. '\nC:\n' .. outcomes[1] ..
                    '\nffi:\n' .. outcomes[2]
            end
        end
        return table.concat(failures, '\n\n')
        end)");
    EXPECT_EQ(str("differences()"), "");
    ok("jit.off()");
    EXPECT_EQ(str("differences()"), "");
    ok("jit.on()");
}

// A record per context: kept while its context lives, let go once it is closed, and not taken
// over by a context made later at the same address.
TEST_F(FfiTest, ContextsHaveRecordsOfTheirOwn) {
    ok("contexts = require 'vantor.ffi_contexts' headless = require 'vantor.headless'");
    ok(R"(
        function records()
        local first = contexts.current()
        local context = assert(headless.open(8, 8))
        local second = contexts.current()
        second.mark = true
        local same = contexts.current() == second and second ~= first
        local kept = setmetatable({second}, {__mode = 'v'})
        second = nil
        context:close()
        local back = contexts.current() == first
        collectgarbage() collectgarbage()
        local gone = kept[1] == nil
        context = assert(headless.open(8, 8))
        local fresh = contexts.current().mark == nil
        context:close()
        return same, back, gone, fresh, first ~= nil
        end)");
    EXPECT_EQ(show("records()"), "true, true, true, true, true");
}

// A context made where a closed one was (the same addresses, which EGL often gives) starts with
// nothing of the closed one's record: no primitive open, no list compiled, its arrays read anew.
TEST_F(FfiTest, ANewContextAtAClosedOnesAddressStartsAfresh) {
    ok("headless = require 'vantor.headless'");
    EXPECT_EQ(show(R"((function()
        local wrong = 0
        for round = 1, 40 do
            local context = assert(headless.open(64, 64))
            F.ColorPointer({{0.5, 0.25, 0.125, 1}}) F.EnableClientState('COLOR_ARRAY')
            F.Color(0, 0, 0, 0) F.ArrayElement(0)
            if F.Get('CURRENT_COLOR') ~= 0.5 then wrong = wrong + 1 end
            F.NewList(1, 'COMPILE') F.Begin('POINTS')
            context:close()
            assert(headless.open(8, 8)):close()
        end
        return wrong
        end)())"),
              "0");
}

// A traced call as far as GL reads or writes it: apitrace shows a query's array after the call,
// also where GL wrote nothing (the values read back are compared above), and as many values of
// a setter's array as its parameter would have, where GL reads at most four.
// The two tables' arrays lie at different addresses: an address is shown as one.
std::string as_gl_reads_it(const std::string& traced) {
    static const std::regex address("0x[0-9a-f]+");
    const std::string call = std::regex_replace(traced, address, "<address>");
    const std::size_t start = call.find("params = {");
    if (start == std::string::npos) return call;
    if (call.starts_with("glGet")) return call.substr(0, start);
    std::size_t end = start;
    for (int i = 0; i < 4 && end != std::string::npos; ++i) end = call.find(", ", end + 1);
    return end == std::string::npos ? call : call.substr(0, end) + "}";
}

// Each case is made through each table between two glPassThrough markers; the calls of the two
// must be the same.
TEST_F(FfiTest, SameGlCallsAsTheCFunctions) {
    const std::string script = "package.cpath = '" + std::string(vantor::test::lua_module_dir) +
                               "/?.so;' .. package.cpath\n" + "local cases = dofile('" +
                               cases_path + "')\n" + R"(
        local F = require 'vantor.ffi'
        cases.open_context = function() return require('vantor.headless').open(16, 16) end
        for _, case in ipairs(cases.list) do
            for side, t in ipairs({gl, F}) do
                cases.reset(gl)
                gl.PassThrough(1)
                if cases.brackets[case[1]] then gl.Begin('POINTS') end
                if not cases.untraced(case) then cases.call(t, case) end
                if cases.brackets[case[1]] then gl.End() end
                gl.PassThrough(2)
            end
        end)";
    const auto calls = traced_calls(script);
    if (IsSkipped()) return;
    std::vector<std::string> groups;
    std::string* group = nullptr;
    for (const auto& call : calls) {
        if (call == "glPassThrough(token = 1)") {
            groups.emplace_back();
            group = &groups.back();
        } else if (call == "glPassThrough(token = 2)") {
            group = nullptr;
        } else if (group != nullptr) {
            *group += as_gl_reads_it(call) + "\n";
        }
    }
    const std::size_t count = static_cast<std::size_t>(number("#cases.list"));
    ASSERT_EQ(groups.size(), 2 * count);
    int shown = 0;
    for (std::size_t i = 0; i < count && shown < 5; ++i) {
        if (groups[2 * i] == groups[2 * i + 1]) continue;
        ++shown;
        ADD_FAILURE() << "case " << i + 1 << ": "
                      << str("cases.describe(cases.list[" + std::to_string(i + 1) + "])")
                      << "\nC:\n"
                      << groups[2 * i] << "ffi:\n"
                      << groups[2 * i + 1];
    }
}

}  // namespace
