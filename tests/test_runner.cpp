// vantor-run: exit statuses and messages, help and version, the script's arguments, standard
// input, frame(i, t) without --frames, and the PNGs it writes: opaque or with GL's alpha, their
// names, the output checked before the script runs, a PNG that cannot be written, and the cleared
// frame a new context starts with.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/frame_output.h"
#include "host/gl_context.h"
#include "host/png_reader.h"
#include "host/run_options.h"
#include "tests/harness.h"

namespace {

using vantor::test::describe;
using vantor::test::ProcessResult;
using vantor::test::run_vantor;
using vantor::test::runner_path;
using vantor::test::write_scratch_file;

// Counts newline characters, so a last line without one is not counted: "a" gives 0 and "a\n"
// gives 1. A test that expects 1 therefore also requires the message to end its line.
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
    // Standard output and standard error are compared whole, so a banner or warning that the
    // runner added to a successful run would fail this test.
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
    // rfind with start position 0 can match only at index 0, which makes it a prefix test; the
    // other tests here use it the same way. The rest of the traceback is left open, apart from the
    // two entries looked for below.
    EXPECT_EQ(result.err.rfind("vantor-run: " + message + "\nstack traceback:\n", 0), 0)
        << result.err;
    EXPECT_NE(result.err.find(script + ":1: in function 'inner'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(script + ":3: in main chunk"), std::string::npos) << result.err;
}

TEST(Runner, SyntaxErrorAndNonStringErrorExitWithOne) {
    // The first source fails while it is compiled, so no script code runs; the second runs and
    // raises a table, which has no text of its own, so the message names the type of the value
    // instead.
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
    // This file exists but is plain text, so the dynamic loader rejects it. The library rows below
    // thus cover a path that does not exist, a file that is no library, and a library that loads
    // but lacks the init_plugin symbol.
    const std::string not_a_library = write_scratch_file("not-a-library.so", "text\n");
    // The size rows vary one mistake at a time: a hexadecimal prefix, a missing height, an empty
    // height, an empty width, a sign and a third number. 16385 is 2^14 + 1, and 99999999999 does
    // not fit in 32 bits; both must be refused with the text as given, not as a wrapped number.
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
        // The script would print 'ran', so empty output shows that the runner gave up before
        // running it.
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
    // A script that ran would have printed 'ran', so the missing context must be noticed first.
    // Below, only the start of the message is fixed, and the reason after the colon is left open.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(line_count(result.err), 1) << result.err;
    EXPECT_EQ(result.err.rfind("vantor-run: no GL context: ", 0), 0) << result.err;
}

TEST(Runner, HelpDescribesEveryOptionOnALineOfItsOwn) {
    std::vector<std::string> options = {
        "--size WxH", "--output FILE", "--alpha",      "--library FILE", "--strict",
        "--trace",    "--frames N",    "--event EVENT", "--help, -h",     "--version", "--"};
    // The window option is expected only where the build offers it. The list is kept by hand: the
    // loop looks for what is listed, so an option that is added to the help but not here goes
    // unnoticed.
    if (vantor::host::window_available) options.push_back("--window");
    for (const char* asked : {"--help", "-h"}) {
        // This test never writes ignored.lua: exit status 0 shows that asking for help wins over
        // the script argument that follows it.
        const ProcessResult result = run_vantor({asked, "ignored.lua"});
        EXPECT_EQ(result.exit_code, 0) << asked << describe(result);
        EXPECT_EQ(result.out.rfind("usage: vantor-run [OPTION...] SCRIPT [ARG...]\n", 0), 0)
            << result.out;
        for (const std::string& option : options) {
            // "  --size WxH   the size ...": the option, then blanks and what it does.
            const std::string line_start = "\n  " + option + "  ";
            // The leading newline and two blanks tie the option to the start of a help line, and
            // the two trailing blanks make sure its spelling ends there. A mention of the option
            // inside another option's description does not count.
            EXPECT_NE(result.out.find(line_start), std::string::npos) << option << result.out;
        }
        EXPECT_NE(result.out.find("\nExit status: 0 success; 1 "), std::string::npos) << result.out;
    }
}

TEST(Runner, VersionPrintsTheProjectVersion) {
    const ProcessResult result = run_vantor({"--version"});
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, std::string("vantor-run ") + VANTOR_VERSION + "\n");
    EXPECT_EQ(result.err, "");
}

// Prints arg[-3] to arg[3] on one line, then the number of varargs and the varargs themselves.
// tostring is needed because table.concat raises an error on nil, and the indexes outside the
// command line are nil.
constexpr char show_arguments[] =
    "local parts = {}\n"
    "for i = -3, 3 do parts[#parts + 1] = i .. '=' .. tostring(arg[i]) end\n"
    "print(table.concat(parts, ' '))\n"
    "print(select('#', ...), ...)\n";

TEST(Runner, ScriptGetsArgAndItsArgumentsAsVarargs) {
    const std::string script = write_scratch_file("args.lua", show_arguments);
    const ProcessResult result = run_vantor({"--size", "8x8", script, "a", "b c"});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // The script is arg[0] and what precedes it counts down from there: 8x8 is -1, --size is -2
    // and the runner is -3. The varargs hold just the two arguments after the script, and "b c"
    // stays one argument despite its blank.
    EXPECT_EQ(result.out, "-3=" + std::string(runner_path) + " -2=--size -1=8x8 0=" + script +
                              " 1=a 2=b c 3=nil\n2\ta\tb c\n");
}

TEST(Runner, DashReadsTheScriptFromStandardInput) {
    const ProcessResult result = run_vantor({"-", "x"}, show_arguments);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // The dash itself takes the script's place as arg[0]. With no options before it the runner is
    // arg[-1], and -2 and -3 are nil.
    EXPECT_EQ(result.out,
              "-3=nil -2=nil -1=" + std::string(runner_path) + " 0=- 1=x 2=nil 3=nil\n1\tx\n");

    const ProcessResult failing = run_vantor({"-"}, "\nerror('from stdin')\n");
    EXPECT_EQ(failing.exit_code, 1);
    EXPECT_EQ(failing.err.rfind("vantor-run: stdin:2: from stdin\n", 0), 0) << failing.err;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
// function that returns one. After a failed read the test goes on with the image as read_png left
// it, which is why tests that loop over pixels assert the width and height first.
vantor::host::RgbaImage read_image(const std::string& path) {
    vantor::host::RgbaImage image;
    std::string error;
    EXPECT_TRUE(vantor::host::read_png(path, &image, &error)) << error;
    return image;
}

Rgba image_pixel(const vantor::host::RgbaImage& image, int column, int row) {
    // Pixels are four bytes each, in rows without padding. In an image 5 wide, column 2 of row 1
    // starts at (1 * 5 + 2) * 4 = 28. The cast comes first so that the product is computed as
    // std::size_t. The caller must keep column and row inside the image.
    const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * 4;
    return Rgba{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(Runner, OutputIsTheColourBufferTopRowFirstOpaqueUnlessAlphaIsKept) {
    // The lower two rows are cleared to red with alpha 0, the rest to blue with alpha 1.
    const std::string script =
        write_scratch_file("halves.lua",
                           "gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                           "gl.Enable('SCISSOR_TEST') gl.Scissor(0, 0, 5, 2)\n"
                           "gl.ClearColor(1, 0, 0, 0) gl.Clear('COLOR_BUFFER_BIT')\n");
    const struct {
        std::vector<std::string> options;
        // The alpha expected in the red rows: 0 is what the script cleared them to, and 255 is
        // what the PNG must hold when --alpha is not given.
        std::uint8_t red_alpha;
    } cases[] = {
        {{}, 255},
        {{"--alpha"}, 0},
    };
    for (const auto& c : cases) {
        const std::string output = vantor::test::scratch_directory() + "/halves.png";
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--size", "5x3", "--output", output, script});
        const ProcessResult result = run_vantor(arguments);
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const auto image = read_image(output);
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 3);
        for (int column = 0; column < 5; ++column) {
            // GL counts rows from the bottom and the image from the top, so the scissor box of
            // height 2 covers image rows 1 and 2 and leaves row 0 blue. The parentheses around
            // Rgba{...} are needed because the preprocessor would split the macro's arguments at
            // the commas inside the braces.
            EXPECT_EQ(image_pixel(image, column, 0), (Rgba{0, 0, 255, 255})) << column;
            EXPECT_EQ(image_pixel(image, column, 1), (Rgba{255, 0, 0, c.red_alpha})) << column;
            EXPECT_EQ(image_pixel(image, column, 2), (Rgba{255, 0, 0, c.red_alpha})) << column;
        }
    }
}

TEST(Runner, AFrameStartsCleared) {
    // Colour 0, depth 1 and stencil 0 before the script draws, under GL's initial clear values;
    // an empty script's PNG is the cleared frame.
    const std::string script = write_scratch_file(
        "reads.lua",
        "local depth, stencil = {}, {}\n"
        "gl.ReadPixels(0, 0, 3, 1, 'DEPTH_COMPONENT', depth)\n"
        "gl.ReadPixels(0, 0, 3, 1, 'STENCIL_INDEX', stencil)\n"
        "print(table.concat(depth, ' '), table.concat(stencil, ' '))\n"
        "print(gl.Get('COLOR_CLEAR_VALUE'))\n"
        "print(gl.Get('DEPTH_CLEAR_VALUE'), gl.Get('STENCIL_CLEAR_VALUE'))\n");
    const ProcessResult reads = run_vantor({"--size", "3x2", script});
    ASSERT_EQ(reads.exit_code, 0) << describe(reads);
    // The first line holds three depths, a tab and three stencil values; the next two hold the
    // clear colour, then the clear depth and clear stencil. These must be GL's initial values, so
    // clearing the frame may not leave other clear values behind for the script.
    EXPECT_EQ(reads.out, "1 1 1\t0 0 0\n0\t0\t0\t0\n1\t0\n");
    const std::string output = vantor::test::scratch_directory() + "/empty.png";
    const ProcessResult empty =
        run_vantor({"--alpha", "--size", "3x2", "--output", output,
                    write_scratch_file("empty.lua", "")});
    ASSERT_EQ(empty.exit_code, 0) << describe(empty);
    const auto image = read_image(output);
    // 3 * 2 pixels of 4 bytes are 24 zero bytes. The run needs --alpha for this, as the PNG would
    // otherwise hold 255 in each alpha byte.
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(3 * 2 * 4, 0));
}

TEST(GlContext, ANewContextStartsCleared) {
    // A new pbuffer holds whatever memory it was given (valgrind sees reads of it): each new
    // context starts at colour 0, depth 1 and stencil 0, and the shared one is current again
    // once it is gone.
    vantor::test::gl_context();
    // Remembered before the new context exists, to compare with what is current after the block.
    // The block's end is what destroys the new context, so the last check has to stay outside it.
    const EGLContext shared = eglGetCurrentContext();
    {
        std::string error;
        const auto context = vantor::host::GlContext::create(4, 3, &error);
        ASSERT_TRUE(context) << error;
        // Filled with 7, a value that none of the checks expect, so that a glReadPixels that wrote
        // nothing cannot pass for a cleared buffer.
        std::vector<GLubyte> colour(4 * 3 * 4, 7), stencil(4 * 3, 7);
        std::vector<GLfloat> depth(4 * 3, 7);
        glReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
        glReadPixels(0, 0, 4, 3, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        // GL pads each row it packs to a multiple of 4 bytes by default. At one byte per pixel a
        // width of 4 needs no padding, and 3 rows fit the 12 bytes of the vector; with a width of
        // 5 each row would start 8 bytes after the last, and the vector would have to be larger.
        glReadPixels(0, 0, 4, 3, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        EXPECT_EQ(colour, std::vector<GLubyte>(4 * 3 * 4, 0));
        EXPECT_EQ(depth, std::vector<GLfloat>(4 * 3, 1));
        EXPECT_EQ(stencil, std::vector<GLubyte>(4 * 3, 0));
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }
    EXPECT_EQ(eglGetCurrentContext(), shared);
}

TEST(Runner, AScriptWithFrameHasItCalledOnceAndThePngShowsThatFrame) {
    namespace fs = std::filesystem;
    // The test counts the files in this directory, so it must not share it with the other tests'
    // scratch files.
    const std::string directory = vantor::test::scratch_directory() + "/once";
    fs::create_directory(directory);
    const std::string output = directory + "/once.png";
    const ProcessResult result =
        run_vantor({"--size", "4x4", "--output", output,
                    write_scratch_file("once.lua",
                                       "gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                                       "function frame(i, t)\n"
                                       "  print('frame', i, t)\n"
                                       "  gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                                       "end\n"
                                       "print('main chunk')\n")});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "main chunk\nframe\t1\t0\n");
    // The main chunk clears to blue and frame to green, so a green pixel shows that the PNG was
    // taken after the call of frame and not after the main chunk.
    EXPECT_EQ(image_pixel(read_image(output), 1, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
        << "one image, under the name given";

    const std::string not_written = directory + "/not-written.png";
    // An error inside frame must end like one in the main chunk: status 1, a traceback and no PNG,
    // although the main chunk itself succeeded.
    const ProcessResult failed = run_vantor(
        {"--output", not_written,
         write_scratch_file("failing_frame.lua", "function frame() error('in frame') end")});
    EXPECT_EQ(failed.exit_code, 1) << describe(failed);
    EXPECT_NE(failed.err.find(":1: in frame\nstack traceback:\n"), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(not_written));
}

// Returns the file's bytes unchanged, as it is opened in binary mode. A file that cannot be opened
// gives an empty string, just as an empty file does, so a comparison with known contents fails in
// both cases.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Runner, OutputHasTheDefaultSizeAndIsNotWrittenAfterAnError) {
    const std::string output = vantor::test::scratch_directory() + "/default.png";
    const ProcessResult result =
        run_vantor({"--output", output, write_scratch_file("empty.lua", "")});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    const auto image = read_image(output);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);

    // Checking the output beforehand neither leaves a new file behind nor changes an old one.
    const std::string error_script = write_scratch_file("error.lua", "error('x')");
    const std::string not_written = vantor::test::scratch_directory() + "/not-written.png";
    const ProcessResult failed = run_vantor({"--output", not_written, error_script});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(not_written));
    // The contents need not be a PNG: they only have to survive. A check that opened the file for
    // writing with truncation would leave it empty even though the script failed.
    const std::string existing = write_scratch_file("existing.png", "old contents");
    EXPECT_EQ(run_vantor({"--output", existing, error_script}).exit_code, 1);
    EXPECT_EQ(file_text(existing), "old contents");
}

TEST(Runner, AnOutputThatCannotBeWrittenExitsWithTwoBeforeTheScriptRuns) {
    // The script creates this file as it runs, which gives a second sign of having run besides its
    // output. No case removes it, so once one case lets the script run, the later ones fail here
    // too.
    const std::string marker = vantor::test::scratch_directory() + "/script-ran";
    const std::string script =
        write_scratch_file("marks.lua", "print('ran')\nio.open('" + marker +
                                            "', 'w'):close()\n"
                                            "function frame() print('frame') end\n");
    const std::string regular_file = write_scratch_file("regular-file", "");
    const struct {
        std::vector<std::string> options;
        std::string message;  // after "vantor-run: "
    } cases[] = {
        {{"--output", "/nonexistent/out.png"},
         "cannot write /nonexistent/out.png: No such file or directory"},
        {{"--output", vantor::test::scratch_directory()},
         "cannot write " + vantor::test::scratch_directory() + ": Is a directory"},
        {{"--output", regular_file + "/out.png"},
         "cannot write " + regular_file + "/out.png: Not a directory"},
        // No file may be made there, not even by root (the reason depends on the mount).
        {{"--output", "/sys/vantor.png"}, "cannot write /sys/vantor.png: "},
        // With --frames the name of the first frame is checked.
        {{"--frames", "2", "--output", "/nonexistent/f%03d.png"},
         "cannot write /nonexistent/f001.png: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(script);
        const ProcessResult result = run_vantor(arguments);
        const std::string shown = testing::PrintToString(c.options);
        EXPECT_EQ(result.exit_code, 2) << shown << describe(result);
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(line_count(result.err), 1) << shown << result.err;
        // Compared as a prefix, so the /sys row can stop before the reason while the other rows
        // spell theirs out. In the --frames row, %03d with frame 1 gives f001.png.
        EXPECT_EQ(result.err.rfind("vantor-run: " + c.message, 0), 0) << shown << result.err;
        EXPECT_FALSE(std::filesystem::exists(marker)) << shown;
    }
}

TEST(Runner, APngThatCannotBeWrittenAfterTheScriptExitsWithThree) {
    const std::string directory = vantor::test::scratch_directory() + "/removed";
    // In the second case frame 2 deletes f1.png and then the directory, in that order because
    // os.remove refuses a directory that is not empty. The assert around the first removal also
    // shows that the PNG of frame 1 was written before frame 2 was called. Writing f2.png then
    // fails, after "2" has been printed.
    const struct {
        std::vector<std::string> options;
        std::string source;
        std::string message;  // after "vantor-run: "
        std::string out;
    } cases[] = {
        // The device takes the file's opening, not its bytes.
        {{"--output", "/dev/full"},
         "print('drawn')\n",
         "cannot write /dev/full: No space left on device",
         "drawn\n"},
        // The script removes the directory of its frames after the first.
        {{"--frames", "2", "--output", directory + "/f%d.png"},
         "function frame(i)\n  print(i)\n"
         "  if i == 2 then assert(os.remove('" +
             directory +
             "/f1.png')) "
             "assert(os.remove('" +
             directory + "')) end\nend\n",
         "cannot write " + directory + "/f2.png: No such file or directory",
         "1\n2\n"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because a script may remove it. If it is still there,
        // create_directory leaves it as it is and raises no error.
        std::filesystem::create_directory(directory);
        std::vector<std::string> arguments = {"--size", "4x4"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(write_scratch_file("unwritten.lua", c.source));
        const ProcessResult result = run_vantor(arguments);
        const std::string shown = testing::PrintToString(c.options);
        EXPECT_EQ(result.exit_code, 3) << shown << describe(result);
        EXPECT_EQ(result.out, c.out) << shown;
        EXPECT_EQ(result.err, "vantor-run: " + c.message + "\n") << shown;
    }
}

TEST(FrameOutput, PatternsNameEachFrameAsPrintfWould) {
    // A pattern without a conversion gets an underscore and at least four digits before its
    // extension: out.png with frame 7 becomes out_0007.png. The dot in dir.d/out belongs to the
    // directory, so the number goes at the end, and 12345 keeps all five digits. "%%" stands for a
    // percent sign and is no conversion, so a%%d.png gets the number appended as well. The last
    // row has the widest field accepted here, 255: 254 zeros and a 1.
    const struct {
        const char* pattern;
        int frame;
        std::string name;
    } cases[] = {
        {"out.png", 7, "out_0007.png"},
        {"dir.d/out", 12345, "dir.d/out_12345"},
        {"f%d.png", 12, "f12.png"},
        {"f%i.png", 3, "f3.png"},
        {"f%04d.png", 12, "f0012.png"},
        {"f%4d.png", 12, "f  12.png"},
        {"f%-4d.png", 12, "f12  .png"},
        {"f%+d.png", 12, "f+12.png"},
        {"f% d.png", 12, "f 12.png"},
        {"f%.3d.png", 5, "f005.png"},
        {"f%06.3d.png", 5, "f   005.png"},  // a precision turns the 0 flag off
        {"f%1d.png", 123, "f123.png"},
        {"100%%_%d.png", 2, "100%_2.png"},
        {"a%%d.png", 2, "a%d_0002.png"},
        {"f%32d.png", 12, "f" + std::string(30, ' ') + "12.png"},
        {"f%0255d.png", 1, "f" + std::string(254, '0') + "1.png"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(vantor::host::check_frame_pattern(c.pattern, &error)) << c.pattern << error;
        EXPECT_EQ(vantor::host::frame_output_path(c.pattern, c.frame), c.name) << c.pattern;
    }
}

TEST(FrameOutput, OtherUsesOfPercentAreRefused) {
    // Refused are other conversions, a second conversion, an unfinished one, a length modifier, a
    // width taken from an argument, and widths or precisions from 256 up, including one too large
    // for 32 bits. A conversion in the directory part is refused too, even where the file name has
    // its own.
    for (const char* pattern : {"a%s.png", "a%d%d.png", "a%d_%i.png", "a%.png", "a%", "a%ld.png",
                                "a%x.png", "a%u.png", "a%*d.png", "a%n.png", "a%256d.png",
                                "a%.256d.png", "a%99999999999d.png", "f%d/out.png", "%d/f%d.png"}) {
        std::string error;
        EXPECT_FALSE(vantor::host::check_frame_pattern(pattern, &error)) << pattern;
        EXPECT_EQ(error.rfind(std::string("bad output pattern '") + pattern + "' (", 0), 0)
            << error;
    }
}

TEST(Runner, AWideFieldWritesEveryFrame) {
    namespace fs = std::filesystem;
    const std::string directory = vantor::test::scratch_directory() + "/wide";
    fs::create_directory(directory);
    const ProcessResult result =
        run_vantor({"--size", "2x2", "--frames", "12", "--output", directory + "/frame_%32d.png",
                    write_scratch_file("twelve.lua", "function frame() end")});
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // Sets, because directory_iterator gives no particular order. The number stands at the far end
    // of its field, so names cut short would coincide and frames would overwrite each other; the
    // comparison shows that as missing names.
    std::set<std::string> names, expected;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    for (int i = 1; i <= 12; ++i) {
        const std::string number = std::to_string(i);
        // Builds the padding by hand to stay independent of the code under test: 31 blanks before
        // "1", 30 before "12".
        expected.insert("frame_" + std::string(32 - number.size(), ' ') + number + ".png");
    }
    EXPECT_EQ(names, expected);
}

TEST(Runner, OutputIsTheRunnersFrameAfterAScriptUsedAHeadlessContext) {
    // The runner's context is cleared to blue, a vantor.headless context to red; then the script
    // closes that context, lets it be collected, or leaves it open and current. Where the
    // runner's context is current again, a green 2x2 corner proves the script draws there.
    const std::string opening = "package.cpath = '" + std::string(vantor::test::lua_module_dir) +
                                "/?.so;' .. package.cpath\n"
                                "gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                                "local context = assert(require('vantor.headless').open(2, 2))\n"
                                "gl.ClearColor(1, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                                "assert(context:pixel(1, 1) == 255)\n";
    // Runs after the headless context is gone. It sets the scissor test itself and clears just the
    // corner, so the blue around it must come from the clear made before that context was opened.
    const std::string corner =
        "\ngl.Enable('SCISSOR_TEST') gl.Scissor(0, 0, 2, 2)\n"
        "gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n";
    const struct {
        const char* name;
        // In the "left open" case the script ends with the red context still current. An all-blue
        // PNG then shows that the runner reads its own frame and not whatever context the script
        // left behind.
        std::string ending;
        bool draws_corner;
    } cases[] = {
        {"closed", "context:close()" + corner, true},
        {"collected", "context = nil collectgarbage() collectgarbage()" + corner, true},
        {"left open", "", false},
    };
    for (const auto& c : cases) {
        const std::string script = write_scratch_file("headless.lua", opening + c.ending);
        const std::string output = vantor::test::scratch_directory() + "/runner.png";
        const ProcessResult result = run_vantor({"--size", "4x3", "--output", output, script});
        ASSERT_EQ(result.exit_code, 0) << c.name << describe(result);
        const auto image = read_image(output);
        ASSERT_EQ(image.width, 4) << c.name;
        ASSERT_EQ(image.height, 3) << c.name;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The scissor box covers GL rows 0 and 1 from the bottom. In an image 3 high these
                // are rows 2 and 1 from the top, hence row >= 1, and columns 0 and 1.
                const bool corner = c.draws_corner && column < 2 && row >= 1;  // top row first
                EXPECT_EQ(image_pixel(image, column, row),
                          corner ? (Rgba{0, 255, 0, 255}) : (Rgba{0, 0, 255, 255}))
                    << c.name << " at " << column << ", " << row;
            }
        }
    }
}

}  // namespace
