// vantor-run's modes and animation: --strict (vantor.strict) turns the GL error a call leaves and
// the constant names the library skips into Lua errors at the script's line, --trace
// (vantor.trace) prints every call, --frames calls frame(i, t) and writes numbered PNGs.
#include <filesystem>

#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

using vantor::test::describe;
using vantor::test::ProcessResult;
using vantor::test::run_vantor;
using vantor::test::write_scratch_file;

// When the text holds no newline, find returns npos and substr then yields the whole string, so
// one-line and empty output need no special case.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Runs the source as a script file in a 16x16 context; *path is set to the script's path.
ProcessResult run_script(const std::vector<std::string>& options, const std::string& source,
                         std::string* path = nullptr) {
    // The scratch file is named mode.lua for every caller, which is why tests that pass no path
    // pointer can still look for "mode.lua:2:" in stderr. Tests comparing the complete prefix need
    // the full path through *path.
    const std::string script = write_scratch_file("mode.lua", source);
    if (path != nullptr) *path = script;
    // The size is fixed so that expected values can depend on it, such as the traced viewport 0,
    // 0, 16, 16 and the PNG width of 16.
    std::vector<std::string> arguments = {"--size", "16x16"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The script goes last because arguments after it belong to the script, not the runner:
    // ScriptsRequireTheModulesThemselves reads such an argument through "...". An option placed
    // here would not be seen as one.
    arguments.push_back(script);
    return run_vantor(arguments);
}

// Each script must stop with exit code 1 at the faulty call. TEXTURE_ENV and DEPTH_TSET exercise
// different paths: the first is a known constant that GL refuses for Enable, so the error comes
// from GL, while the second is no constant at all and fails on its name.
TEST(StrictMode, RaisesTheGlErrorOfACallAtTheScriptsLine) {
    const struct {
        const char* source;
        const char* error;  // first line of stderr after "vantor-run: <script>:"
    } cases[] = {
        {"gl.Flush()\ngl.Enable('TEXTURE_ENV')\n", "2: gl.Enable: INVALID_ENUM"},
        {"local function f()\n  gl.MatrixMode('TEXTURE_2D')\nend\nf()\n",
         "2: gl.MatrixMode: INVALID_ENUM"},
        {"gl.LineWidth(-1)\n", "1: gl.LineWidth: INVALID_VALUE"},
        // An error only GL's execution of a list finds is the call's that ran the list.
        {"local n = gl.GenLists(1)\ngl.NewList(n, 'COMPILE') gl.Enable('TEXTURE_ENV') "
         "gl.EndList()\n"
         "gl.CallList(n)\n",
         "3: gl.CallList: INVALID_ENUM"},
        {"gl.End()\n", "1: gl.End: INVALID_OPERATION"},
        {"gl.Begin('DEPTH_TEST')\n", "1: gl.Begin: INVALID_ENUM"},
        // Between Begin and End nothing is checked; End reports what the block left.
        {"gl.Begin('POINTS')\ngl.Enable('DEPTH_TEST')\ngl.Vertex(0, 0)\ngl.End()\n",
         "4: gl.End: INVALID_OPERATION (from gl.End or a call since gl.Begin)"},
        {"gl.Begin('POINTS') gl.Begin('LINES')\ngl.End()\n",
         "2: gl.End: INVALID_OPERATION (from gl.End or a call since gl.Begin)"},
        // A Begin compiled into a list opens no block: what follows is checked.
        {"local n = gl.GenLists(1)\ngl.NewList(n, 'COMPILE') gl.Begin('LINES') gl.EndList()\n"
         "gl.Enable('TEXTURE_ENV')\n",
         "3: gl.Enable: INVALID_ENUM"},
        // Lua errors of the library keep their message and the script's position, and say which
        // argument was at fault.
        {"\ngl.Viewport(1)\n",
         "2: incorrect argument to function 'gl.Viewport' (argument 2: missing, where a number is "
         "expected)"},
        {"gl.Enable('DEPTH_TSET')\n", "1: gl.Enable: unknown constant name 'DEPTH_TSET'"},
        {"gl.Clear('COLOR_BUFFER_BIT,FOO')\n",
         "1: gl.Clear: unknown constant name 'FOO' in 'COLOR_BUFFER_BIT,FOO'"},
    };
    for (const auto& c : cases) {
        std::string script;
        const ProcessResult result = run_script({"--strict"}, c.source, &script);
        EXPECT_EQ(result.exit_code, 1) << c.source << describe(result);
        // Only the first line is compared, since a traceback follows it. For the LineWidth case
        // the whole expected line is "vantor-run: <script>:1: gl.LineWidth: INVALID_VALUE".
        EXPECT_EQ(first_line(result.err), "vantor-run: " + script + ":" + c.error) << c.source;
    }
}

// The script checks itself with assert, so a failed expectation inside it shows up as a nonzero
// exit code with the Lua message in stderr.
TEST(StrictMode, CleanScriptsRunAndNoErrorIsCarriedOver) {
    // In the first print, GetError is evaluated before the second pcall, so NO_ERROR proves that
    // the two errors caught earlier were cleared. Begin with 'LINES,POINTS' must be recognised as
    // opening a block just as a single name is, or the calls after it would be checked too early.
    const ProcessResult result = run_script({"--strict"}, R"lua(
        -- Blocks of every primitive mode, a comma-joined one among them, raise nothing: GL's
        -- error state is not read between Begin and End.
        for _, mode in ipairs({'POINTS', 'LINES', 'TRIANGLES', 'QUADS', 'POLYGON', 'LINES,POINTS'}) do
            gl.Begin(mode) gl.Color(1, 0, 0) gl.Vertex(0, 0) gl.Vertex(1, 0) gl.Vertex(1, 1) gl.End()
        end
        -- Caught errors leave nothing behind for the next call.
        assert(not pcall(gl.Enable, 'TEXTURE_ENV'))
        local ok, message = pcall(function() gl.Begin('POINTS') gl.Enable('DEPTH_TEST') gl.End() end)
        assert(not ok and message:find('gl.End: INVALID_OPERATION', 1, true), message)
        gl.Flush()
        print(gl.GetError(), select(2, pcall(gl.Enable, 'TEXTURE_ENV')))
        -- The wrappers are the table's functions, wherever the script finds them.
        print(package.loaded.gl == gl, gl.Flush ~= nil)
    )lua");
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    // The message has no "<script>:<line>:" prefix here because pcall calls gl.Enable directly,
    // leaving no script line as its caller. The error raised inside the anonymous function is
    // searched for by substring instead, as it may carry a position.
    EXPECT_EQ(result.out, "NO_ERROR\tgl.Enable: INVALID_ENUM\ntrue\ttrue\n");
    EXPECT_EQ(result.err, "");
}

// The functions that strict mode puts around the library's must not show as frames of their own:
// the top frame has to be the script line that made the call, whether GL, an argument or a
// constant name caused the error.
TEST(StrictMode, TracebacksStartAtTheScriptsLine) {
    const struct {
        const char* source;
        const char* first_frame;  // after "<script>:"
    } cases[] = {
        {"local function draw()\n  gl.Enable('TEXTURE_ENV')\nend\ndraw()\n",
         "2: in function 'draw'"},
        {"gl.Viewport(1)\n", "1: in main chunk"},
        {"gl.Clear('FOO')\n", "1: in main chunk"},
    };
    // The heading includes the newline and tab before the first frame, so the text right after it
    // starts with the script's path.
    const std::string heading = "\nstack traceback:\n\t";
    for (const auto& c : cases) {
        std::string script;
        const ProcessResult result = run_script({"--strict"}, c.source, &script);
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        const std::size_t frames = result.err.find(heading);
        // This has to be fatal: npos plus the heading's length would wrap round to a small offset,
        // and the substr below would read from the wrong place or throw.
        ASSERT_NE(frames, std::string::npos) << result.err;
        EXPECT_EQ(first_line(result.err.substr(frames + heading.size())),
                  script + ":" + c.first_frame)
            << result.err;
        // No frame may name a file of the library's own Lua modules, further down the traceback
        // either.
        EXPECT_EQ(result.err.find("vantor/"), std::string::npos) << result.err;
    }
}

// The error points at the line that opened the block or list, not at the script's end. What the
// script printed before is kept, as the check comes after it has run, yet the exit code is still
// 1.
TEST(StrictMode, AScriptEndingInsideABlockOrAListIsReported) {
    const struct {
        std::vector<std::string> options;
        const char* source;
        const char* error;  // stderr after "vantor-run: <script>:"
        const char* out;
    } cases[] = {
        {{},
         "gl.Flush()\ngl.Begin('TRIANGLES') gl.Vertex(0, 0)\nprint('ran')\n",
         "2: gl.Begin: the script ended before gl.End\n",
         "ran\n"},
        {{},
         "local n = gl.GenLists(1)\ngl.NewList(n, 'COMPILE')\n",
         "2: gl.NewList: the script ended before gl.EndList\n",
         ""},
        // After the frames: the last one leaves its block open.
        {{"--frames", "3"},
         "function frame(i)\n  print(i)\n  gl.Begin('POINTS')\n  if i < 3 then gl.End() end\nend\n",
         "3: gl.Begin: the script ended before gl.End\n",
         "1\n2\n3\n"},
    };
    for (const auto& c : cases) {
        // --strict is put before each case's own options, so the frames case runs as "--strict
        // --frames 3".
        std::vector<std::string> options = {"--strict"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        std::string script;
        const ProcessResult result = run_script(options, c.source, &script);
        EXPECT_EQ(result.exit_code, 1) << c.source << describe(result);
        // The whole of stderr is compared, unlike in the tests above, so this error must come
        // without a traceback.
        EXPECT_EQ(result.err, "vantor-run: " + script + ":" + c.error) << c.source;
        EXPECT_EQ(result.out, c.out) << c.source;
    }
    // Without --strict nothing is checked.
    const ProcessResult plain = run_script({}, "gl.Begin('TRIANGLES')\n");
    EXPECT_EQ(plain.exit_code, 0) << describe(plain);
}

// The script's own assert checks that requiring a mode returns the very table held in the global
// gl, so code using either sees the same functions.
TEST(Modes, ScriptsRequireTheModulesThemselves) {
    // The runner preloads them: no path is needed, and a mode a script requires joins the one
    // the runner turned on, in either order, with each call traced once.
    const char* source = R"lua(
        local other = ...
        assert(require('vantor.' .. other) == gl)
        gl.Flush()
        print(pcall(gl.Clear, 'COLOR_BUFFER_BIT,FOO'))
    )lua";
    const struct {
        const char* option;
        const char* other;
    } cases[] = {{"--strict", "trace"}, {"--trace", "strict"}};
    for (const auto& c : cases) {
        const std::string script = write_scratch_file("require.lua", source);
        // run_vantor is called directly because run_script puts the script last, and here the
        // other mode's name has to follow it to arrive as "...".
        const ProcessResult result = run_vantor({"--size", "16x16", c.option, script, c.other});
        EXPECT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.out,
                  "false\tgl.Clear: unknown constant name 'FOO' in 'COLOR_BUFFER_BIT,FOO'\n")
            << c.option;
        // A second layer of tracing would print gl.Flush() twice. In both orders the traced error
        // is strict mode's detailed message, so the trace sees the error as strict mode words it.
        EXPECT_EQ(result.err,
                  "gl.Flush()\n"
                  "gl.Clear('COLOR_BUFFER_BIT,FOO') -> error: gl.Clear: unknown constant name "
                  "'FOO' in 'COLOR_BUFFER_BIT,FOO'\n")
            << c.option;
    }
}

// Trace lines go to stderr and the script's prints to stdout, so the two are compared apart. The
// trace only reports a GL error: without --strict the script goes on, and its GetError still
// returns INVALID_ENUM.
TEST(TraceMode, PrintsEachCallWithArgumentsAndResults) {
    const ProcessResult result = run_script({"--trace"}, R"lua(
        gl.ClearColor(0.25, 0, 1, 1)
        gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
        local list = gl.GenLists(1)
        print(gl.IsEnabled('DEPTH_TEST'))
        gl.Get('VIEWPORT')
        gl.Begin('TRIANGLES') gl.Vertex({0, 1, 0}) gl.End()
        gl.VertexPointer({{0, 0}, {1, 0}, {1, 1}})
        local many = {} for i = 1, 20 do many[i] = i / 4 end
        gl.TexCoordPointer(many, 2)
        gl.MultMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
        pcall(gl.Enable, "it's\n")
        gl.Enable('TEXTURE_ENV')
        print(gl.GetError())
    )lua");
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "false\nINVALID_ENUM\n");
    // Long tables are cut after 16 values: the 20 numbers stop at 16 / 4 = 4 and end with the
    // count, while the 16 of MultMatrix are shown in full. Quotes and newlines in strings are
    // escaped, which keeps each call on one line.
    EXPECT_EQ(
        result.err,
        "gl.ClearColor(0.25, 0, 1, 1)\n"
        "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')\n"
        "gl.GenLists(1) -> 1\n"
        "gl.IsEnabled('DEPTH_TEST') -> false\n"
        "gl.Get('VIEWPORT') -> 0, 0, 16, 16\n"
        "gl.Begin('TRIANGLES')\n"
        "gl.Vertex({0, 1, 0})\n"
        "gl.End()\n"
        "gl.VertexPointer({{0, 0}, {1, 0}, {1, 1}})\n"
        "gl.TexCoordPointer({0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, "
        "3.5, 3.75, 4, ... (20 values)}, 2)\n"
        "gl.MultMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})\n"
        "gl.Enable('it\\'s\\n') -> error: incorrect string argument to function 'gl.Enable'\n"
        "gl.Enable('TEXTURE_ENV') -> GL error INVALID_ENUM\n"
        "gl.GetError() -> 'INVALID_ENUM'\n");
}

// If either the library or the trace read the nil third element through the metatable, __index
// would raise 'read' and the exit code would not be 0.
TEST(TraceMode, TablesAreReadRawAndFramesAreMarked) {
    // A table whose __index fails: the library reads it raw, and so does the trace.
    const ProcessResult result = run_script({"--trace", "--frames", "2"}, R"lua(
        local colour = setmetatable({1, 0.5, nil, 1}, {__index = function() error('read') end})
        gl.Color(colour)
        function frame(i, t)
            gl.Rotate(t, 0, 0, 1)
        end
    )lua");
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    // Calls made while the script itself loads come before the first frame mark. The second
    // frame's t is 1/60, printed with 14 significant digits.
    EXPECT_EQ(result.err,
              "gl.Color({1, 0.5, nil, 1})\n"
              "-- frame 1 (t = 0)\n"
              "gl.Rotate(0, 0, 0, 1)\n"
              "-- frame 2 (t = 0.016666666666667)\n"
              "gl.Rotate(0.016666666666667, 0, 0, 1)\n");
}

TEST(TraceMode, WithStrictTheFailingCallIsTracedBeforeTheError) {
    const ProcessResult result =
        run_script({"--trace", "--strict"}, "gl.Flush()\ngl.Enable('TEXTURE_ENV')\ngl.Flush()\n");
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    // rfind with position 0 matches only at the start, making this a prefix test. "vantor-run: "
    // directly after the failing call also shows that the script's last gl.Flush() never ran.
    EXPECT_EQ(result.err.rfind(
                  "gl.Flush()\ngl.Enable('TEXTURE_ENV') -> GL error INVALID_ENUM\nvantor-run: ", 0),
              0)
        << result.err;
    EXPECT_NE(result.err.find("mode.lua:2: gl.Enable: INVALID_ENUM"), std::string::npos);
}

// EXPECT_TRUE is used because GoogleTest's fatal assertions return without a value and so cannot
// stand in a function that returns an image. A failed read is recorded and the caller goes on.
vantor::host::RgbaImage read_image(const std::string& path) {
    vantor::host::RgbaImage image;
    std::string error;
    EXPECT_TRUE(vantor::host::read_png(path, &image, &error)) << error;
    return image;
}

// The red value marks which frame a PNG came from: i * 50 / 255 is stored as the byte 50 * i, so
// frames 1 to 3 give 50, 100 and 150. Beyond frame 5 the value would exceed 1 and be clamped.
constexpr char counting_frames[] = R"lua(
    function frame(i, t)
        gl.ClearColor(i * 50 / 255, 0, 1, 1)
        gl.Clear('COLOR_BUFFER_BIT')
        print(i, t)
    end
)lua";

TEST(Frames, FrameIsCalledPerFrameAndEachIsWrittenAsANumberedPng) {
    namespace fs = std::filesystem;
    const std::string directory = vantor::test::scratch_directory();
    // A name without a pattern gets an underscore and a four-digit number before its extension.
    // With a pattern the number replaces %d, padded as the width asks, and %% becomes a single
    // percent sign.
    const struct {
        std::string output;
        std::vector<std::string> files;
    } cases[] = {
        {directory + "/plain.png", {"plain_0001.png", "plain_0002.png", "plain_0003.png"}},
        {directory + "/f%03d.png", {"f001.png", "f002.png", "f003.png"}},
        {directory + "/100%%_%d.png", {"100%_1.png", "100%_2.png", "100%_3.png"}},
    };
    for (const auto& c : cases) {
        const ProcessResult result =
            run_script({"--frames", "3", "--output", c.output}, counting_frames);
        // This is fatal because the files checked below exist only if the run succeeded.
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        // t runs as if at 60 frames a second.
        EXPECT_EQ(result.out, "1\t0\n2\t0.016666666666667\n3\t0.033333333333333\n");
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::string path = directory + "/" + c.files[i];
            ASSERT_TRUE(fs::exists(path)) << path;
            const vantor::host::RgbaImage image = read_image(path);
            EXPECT_EQ(image.width, 16);
            // The index starts at 0 and frames at 1, hence i + 1: files[2] must hold frame 3 with
            // red 150. A file written under a neighbouring frame's number would fail here.
            EXPECT_EQ(int{image.pixels[0]}, 50 * static_cast<int>(i + 1)) << path;
        }
    }
}

// Errors met while running exit with 1, and errors in the command line with 2.
TEST(Frames, FrameErrorsAndUsageErrors) {
    // The missing function can only be noticed after the script has run once, since running it is
    // what defines frame; so its print is expected in stdout.
    const ProcessResult no_frame = run_script({"--frames", "2"}, "print('drawn once')\n");
    EXPECT_EQ(no_frame.exit_code, 1) << describe(no_frame);
    EXPECT_EQ(no_frame.out, "drawn once\n");
    EXPECT_EQ(first_line(no_frame.err),
              "vantor-run: --frames: the script defines no global function frame(i, t)");

    // Frame 2 fails out of 5, and the output ends at 2: an error in one frame ends the run instead
    // of moving on to the next.
    const ProcessResult failing =
        run_script({"--frames", "5"},
                   "function frame(i)\n  print(i)\n  if i == 2 then gl.Viewport() end\nend\n");
    EXPECT_EQ(failing.exit_code, 1) << describe(failing);
    EXPECT_EQ(failing.out, "1\n2\n");
    EXPECT_NE(failing.err.find("mode.lua:3: incorrect argument to function 'gl.Viewport'"),
              std::string::npos)
        << failing.err;
    EXPECT_NE(failing.err.find("\nstack traceback:\n"), std::string::npos) << failing.err;

    // The refused patterns hold two numbers, a conversion other than %d, and a percent sign that
    // starts no valid conversion.
    const struct {
        std::vector<std::string> options;
        std::string names;
    } usage_cases[] = {
        {{"--frames", "0"}, "bad frame count '0'"},
        {{"--frames", "x"}, "bad frame count 'x'"},
        {{"--frames", "1000001"}, "bad frame count '1000001'"},
        {{"--frames", "2", "--output", "a%d%d.png"}, "bad output pattern 'a%d%d.png'"},
        {{"--frames", "2", "--output", "a%s.png"}, "bad output pattern 'a%s.png'"},
        {{"--frames", "2", "--output", "a%.png"}, "bad output pattern 'a%.png'"},
    };
    for (const auto& c : usage_cases) {
        const ProcessResult result = run_script(c.options, counting_frames);
        // A vector has no stream operator, so GoogleTest's printer turns the options into text for
        // the failure messages.
        const std::string shown = testing::PrintToString(c.options);
        EXPECT_EQ(result.exit_code, 2) << shown << describe(result);
        // counting_frames prints in every frame, so empty output shows that the bad options were
        // refused before any frame was drawn.
        EXPECT_EQ(result.out, "") << shown;
        // Only the start of stderr is fixed, which leaves room for further text after the named
        // fault.
        EXPECT_EQ(result.err.rfind("vantor-run: " + c.names, 0), 0) << shown << result.err;
    }
}

}  // namespace
