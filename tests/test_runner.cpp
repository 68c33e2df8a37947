// vantor-run: exit statuses and messages, the script's arguments, standard input and the PNG it
// writes.
#include <filesystem>

#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

using vantor::test::describe;
using vantor::test::ProcessResult;
using vantor::test::run_vantor;
using vantor::test::runner_path;
using vantor::test::write_scratch_file;

int line_count(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(Runner, RunsAScriptWithTheGlTable) {
    const std::string script =
        write_scratch_file("ok.lua",
                           "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                           "print(type(gl.Vertex))\n");
    const ProcessResult result = run_vantor({script});
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "function\n");
    EXPECT_EQ(result.err, "");
}

TEST(Runner, ScriptErrorExitsWithOneAndShowsMessageAndTraceback) {
    const std::string script = write_scratch_file(
        "fails.lua", "local function inner() gl.Viewport(1) end\nprint('before')\ninner()\n");
    const ProcessResult result = run_vantor({script});
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.out, "before\n");
    const std::string message = script + ":1: incorrect argument to function 'gl.Viewport'";
    EXPECT_EQ(result.err.rfind("vantor-run: " + message + "\nstack traceback:\n", 0), 0)
        << result.err;
    EXPECT_NE(result.err.find(script + ":1: in function 'inner'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(script + ":3: in main chunk"), std::string::npos) << result.err;
}

TEST(Runner, SyntaxErrorAndNonStringErrorExitWithOne) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"x = = 1\n", ":1: unexpected symbol near '='"},
        {"error({})\n", "(error object is a table value)"},
    };
    for (const auto& c : cases) {
        const std::string script = write_scratch_file("bad.lua", c.source);
        const ProcessResult result = run_vantor({script});
        EXPECT_EQ(result.exit_code, 1) << c.source << describe(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.source << result.err;
    }
}

TEST(Runner, SetupFailuresExitWithTwoAndOneLineNamingThem) {
    const std::string script = write_scratch_file("fine.lua", "print('ran')\n");
    const std::string not_a_library = write_scratch_file("not-a-library.so", "text\n");
    const struct {
        std::vector<std::string> arguments;
        std::string names;
    } cases[] = {
        {{}, "no script given"},
        {{"--frobnicate", script}, "unknown option '--frobnicate'"},
        {{"--output"}, "option --output needs a value"},
        {{"--size", "0x10", script}, "bad size '0x10'"},
        {{"--size", "64", script}, "bad size '64'"},
        {{"--size", "64x", script}, "bad size '64x'"},
        {{"--size", "x64", script}, "bad size 'x64'"},
        {{"--size", "-4x4", script}, "bad size '-4x4'"},
        {{"--size", "4x4x4", script}, "bad size '4x4x4'"},
        {{"--size", "16385x1", script}, "bad size '16385x1'"},
        {{"--size", "99999999999x1", script}, "bad size '99999999999x1'"},
        {{"--library", "/nonexistent/vantor.so", script}, "/nonexistent/vantor.so"},
        {{"--library", not_a_library, script}, "cannot load library " + not_a_library},
        {{"--library", "libGLU.so.1", script}, "library libGLU.so.1 has no symbol init_plugin"},
        {{"/nonexistent/script.lua"}, "cannot open /nonexistent/script.lua"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = run_vantor(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << shown << describe(result);
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(line_count(result.err), 1) << shown << result.err;
        EXPECT_EQ(result.err.rfind("vantor-run: ", 0), 0) << shown << result.err;
        EXPECT_NE(result.err.find(c.names), std::string::npos) << shown << result.err;
    }
}

TEST(Runner, NoGlContextExitsWithTwo) {
    // With no EGL vendor library glvnd offers no surfaceless platform.
    const ProcessResult result =
        vantor::test::run_process({runner_path, write_scratch_file("fine.lua", "print('ran')")}, "",
                                  {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"});
    EXPECT_EQ(result.exit_code, 2) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(line_count(result.err), 1) << result.err;
    EXPECT_EQ(result.err.rfind("vantor-run: no GL context: ", 0), 0) << result.err;
}

TEST(Runner, HelpPrintsUsage) {
    const ProcessResult result = run_vantor({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.rfind("usage: vantor-run [--size WxH]", 0), 0) << result.out;
}

constexpr char show_arguments[] =
    "local parts = {}\n"
    "for i = -3, 3 do parts[#parts + 1] = i .. '=' .. tostring(arg[i]) end\n"
    "print(table.concat(parts, ' '))\n"
    "print(select('#', ...), ...)\n";

TEST(Runner, ScriptGetsArgAndItsArgumentsAsVarargs) {
    const std::string script = write_scratch_file("args.lua", show_arguments);
    const ProcessResult result = run_vantor({"--size", "8x8", script, "a", "b c"});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "-3=" + std::string(runner_path) + " -2=--size -1=8x8 0=" + script +
                              " 1=a 2=b c 3=nil\n2\ta\tb c\n");
}

TEST(Runner, DashReadsTheScriptFromStandardInput) {
    const ProcessResult result = run_vantor({"-", "x"}, show_arguments);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out,
              "-3=nil -2=nil -1=" + std::string(runner_path) + " 0=- 1=x 2=nil 3=nil\n1\tx\n");

    const ProcessResult failing = run_vantor({"-"}, "\nerror('from stdin')\n");
    EXPECT_EQ(failing.exit_code, 1);
    EXPECT_EQ(failing.err.rfind("vantor-run: stdin:2: from stdin\n", 0), 0) << failing.err;
}

vantor::host::RgbaImage read_image(const std::string& path) {
    vantor::host::RgbaImage image;
    std::string error;
    EXPECT_TRUE(vantor::host::read_png(path, &image, &error)) << error;
    return image;
}

Rgba image_pixel(const vantor::host::RgbaImage& image, int column, int row) {
    const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * 4;
    return Rgba{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(Runner, OutputIsTheColourBufferTopRowFirst) {
    // The lower two rows are cleared to red with alpha 0, the rest to blue.
    const std::string script =
        write_scratch_file("halves.lua",
                           "gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                           "gl.Enable('SCISSOR_TEST') gl.Scissor(0, 0, 5, 2)\n"
                           "gl.ClearColor(1, 0, 0, 0) gl.Clear('COLOR_BUFFER_BIT')\n");
    const std::string output = vantor::test::scratch_directory() + "/halves.png";
    const ProcessResult result = run_vantor({"--size", "5x3", "--output", output, script});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    const auto image = read_image(output);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(image_pixel(image, column, 0), (Rgba{0, 0, 255, 255})) << column;
        EXPECT_EQ(image_pixel(image, column, 1), (Rgba{255, 0, 0, 0})) << column;
        EXPECT_EQ(image_pixel(image, column, 2), (Rgba{255, 0, 0, 0})) << column;
    }
}

TEST(Runner, OutputHasTheDefaultSizeAndIsNotWrittenAfterAnError) {
    const std::string output = vantor::test::scratch_directory() + "/default.png";
    const ProcessResult result =
        run_vantor({"--output", output, write_scratch_file("empty.lua", "")});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    const auto image = read_image(output);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);

    const std::string not_written = vantor::test::scratch_directory() + "/not-written.png";
    const ProcessResult failed =
        run_vantor({"--output", not_written, write_scratch_file("error.lua", "error('x')")});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(not_written));
}

TEST(Runner, UnwritableOutputExitsWithTwo) {
    const ProcessResult result =
        run_vantor({"--output", "/nonexistent/out.png", write_scratch_file("empty.lua", "")});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err,
              "vantor-run: cannot write /nonexistent/out.png: No such file or directory\n");
}

}  // namespace
