// vantor-run-luajit: the runner on LuaJIT, where the build found LuaJIT. A script sees LuaJIT's
// jit and ffi, draws with gl and has the runner's modules, as in vantor-run.
#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

#ifdef VANTOR_RUN_LUAJIT_PATH
TEST(RunnerOnLuaJit, AScriptSeesJitAndFfiAndDraws) {
    const std::string script = vantor::test::write_scratch_file("luajit.lua", R"lua(
        local ffi = require 'ffi'
        ffi.cdef 'int abs(int);'
        print(jit.version:match('^LuaJIT') ~= nil, jit.status(), ffi.C.abs(-7), ...)
        assert(require('vantor.strict') == gl and require('vantor.image').load)
        gl.ClearColor(0, 1, 0, 1)
        gl.Clear('COLOR_BUFFER_BIT')
        gl.Color(1, 0, 0) gl.Rect(-1, -1, 0, 0)
    )lua");
    const std::string output = vantor::test::scratch_directory() + "/luajit.png";
    const auto result = vantor::test::run_process(
        {VANTOR_RUN_LUAJIT_PATH, "--size", "4x2", "--output", output, script, "x"});
    ASSERT_EQ(result.exit_code, 0) << vantor::test::describe(result);
    EXPECT_EQ(result.out, "true\ttrue\t7\tx\n");
    EXPECT_EQ(result.err, "");
    vantor::host::RgbaImage image;
    std::string error;
    ASSERT_TRUE(vantor::host::read_png(output, &image, &error)) << error;
    // Top row first: green above, the red quarter at the lower left.
    const std::vector<std::uint8_t> green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
    std::vector<std::uint8_t> expected;
    for (const auto* pixel : {&green, &green, &green, &green, &red, &red, &green, &green}) {
        expected.insert(expected.end(), pixel->begin(), pixel->end());
    }
    EXPECT_EQ(image.pixels, expected);
}
#else
TEST(RunnerOnLuaJit, AScriptSeesJitAndFfiAndDraws) {
    GTEST_SKIP() << "LuaJIT was not found: no vantor-run-luajit";
}
#endif

}  // namespace
