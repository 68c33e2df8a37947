// vantor.strict and vantor.trace in a host's Lua state: the plugin's gl table, the modules found
// in build/lua/ through package.path and package.cpath, as a host finds them where installed.
#include <filesystem>
#include <string>

#include "tests/harness.h"

namespace {

class ModeModulesInAHost : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        const std::string modules =
            (std::filesystem::path(vantor::test::library_path).parent_path() / "lua").string();
        ok("package.path = '" + modules + "/?.lua;' .. package.path");
        ok("package.cpath = '" + modules + "/?.so;' .. package.cpath");
        ok("lines = {}");
    }
};

TEST_F(ModeModulesInAHost, StrictAndTraceWrapTheHostsGlTable) {
    ok("assert(require('vantor.strict') == gl and require('vantor.trace') == gl)\n"
       "require('vantor.modes').write = function(line) lines[#lines + 1] = line end");
    EXPECT_EQ(run_raw("gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFER_BIT')"),
              "snippet:1: gl.Clear: unknown constant name 'DEPTH_BUFER_BIT' in "
              "'COLOR_BUFFER_BIT,DEPTH_BUFER_BIT'");
    EXPECT_EQ(run_raw("gl.Flush()\ngl.MatrixMode('TEXTURE_2D')"),
              "snippet:2: gl.MatrixMode: INVALID_ENUM");
    EXPECT_EQ(str("table.concat(lines, '\\n')"),
              "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFER_BIT') -> error: gl.Clear: unknown constant "
              "name 'DEPTH_BUFER_BIT' in 'COLOR_BUFFER_BIT,DEPTH_BUFER_BIT'\n"
              "gl.Flush()\n"
              "gl.MatrixMode('TEXTURE_2D') -> GL error INVALID_ENUM");
    // The host calls finish at the end of a script.
    ok("gl.Begin('LINES')");
    EXPECT_EQ(run_raw("require('vantor.modes').finish()"),
              "snippet:1: gl.Begin: the script ended before gl.End");
    ok("gl.End() require('vantor.modes').finish()");
    // The functions of the table draw as before.
    ok("gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')");
    EXPECT_EQ(pixel(0, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(ModeModulesInAHost, WithoutAGlTableTheyRaiseAnError) {
    ok("gl = nil package.loaded.gl = nil");
    EXPECT_EQ(run("require 'vantor.strict'"),
              "vantor.modes: no gl table to wrap: load the library first (require \"gl\")");
}

}  // namespace
