// vantor-run's input callbacks without a window: --event replays each kind of event before the
// first frame or before frame N, the guide's interactive example reaches its states as pictures,
// bad events are usage errors; errors in frames and callbacks name the frame; the progress line
// shows on a terminal only.
#include <fstream>

#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

using vantor::test::describe;
using vantor::test::ProcessResult;
using vantor::test::run_vantor;
using vantor::test::write_scratch_file;

// Prints every callback's arguments, key's with the modifiers held, and each frame.
constexpr const char* printing_callbacks = R"lua(
local function show(...)
    local words = {...}
    for i = 1, #words do words[i] = tostring(words[i]) end
    print(table.concat(words, ' '))
end
function key(k, x, y)
    local held = modifiers()
    show('key', k, x, y, held.shift and 'shift' or '-', held.ctrl and 'ctrl' or '-',
         held.alt and 'alt' or '-')
end
function key_up(k, x, y) show('key_up', k, x, y) end
function mouse(button, state, x, y)
    show('mouse', button, state, x, y, modifiers().shift and 'shift' or '-')
end
function motion(x, y) show('motion', x, y) end
function passive_motion(x, y) show('passive_motion', x, y) end
function reshape(width, height) show('reshape', width, height) end
)lua";

// The options are taken by value, so the caller's list stays as it was. {"--size", "24x16"} with
// the event "key:r" becomes --size 24x16 --event key:r. The order of events is kept, since the
// tests depend on it, and the script's path is left for the caller to add last.
std::vector<std::string> with_events(std::vector<std::string> options,
                                     const std::vector<std::string>& events) {
    for (const std::string& event : events) {
        options.push_back("--event");
        options.push_back(event);
    }
    return options;
}

// The path goes in after the events, as the last argument; anything the script or the runner
// prints comes back in the result.
ProcessResult run_with_events(const std::vector<std::string>& options,
                              const std::vector<std::string>& events, const std::string& source) {
    std::vector<std::string> arguments = with_events(options, events);
    arguments.push_back(write_scratch_file("events.lua", source));
    return run_vantor(arguments);
}

// The whole output is compared, so a callback that is called twice, or one that should not have
// been called, fails as surely as a missing one.
TEST(Events, EachKindCallsItsCallbackWithGlutsArguments) {
    // With a frame function and no --frames one frame is drawn, so its line closes the output and
    // shows that the events came before it.
    const std::string script =
        std::string(printing_callbacks) + "function frame(i) show('frame', i) end\n";
    const struct {
        std::vector<std::string> events;
        // Modifier events print no line of their own; they change what modifiers() returns to the
        // callbacks after them, until the next modifiers event.
        std::string printed;  // after "reshape 24 16"
    } cases[] = {
        {{"key:r", "key:R", "key_up:r"}, "key r 0 0 - - -\nkey R 0 0 - - -\nkey_up r 0 0\n"},
        {{"key::", "key:@", "key: ", "key:%", "key:'"},
         "key : 0 0 - - -\nkey @ 0 0 - - -\nkey   0 0 - - -\nkey % 0 0 - - -\nkey ' 0 0 - - -\n"},
        {{"key:LEFT", "key:F12", "key_up:PAGE_DOWN", "key:ESCAPE"},
         "key LEFT 0 0 - - -\nkey F12 0 0 - - -\nkey_up PAGE_DOWN 0 0\nkey ESCAPE 0 0 - - -\n"},
        // Keys come where the pointer was last.
        {{"mouse:LEFT:DOWN:10:20", "key:a", "motion:-3:25", "key_up:a", "mouse:LEFT:UP:-3:25",
          "passive_motion:7:8", "key:b"},
         "mouse LEFT DOWN 10 20 -\nkey a 10 20 - - -\nmotion -3 25\nkey_up a -3 25\n"
         "mouse LEFT UP -3 25 -\npassive_motion 7 8\nkey b 7 8 - - -\n"},
        {{"mouse:MIDDLE:DOWN:0:0", "mouse:RIGHT:UP:23:15", "mouse:WHEEL_UP:DOWN:1:2",
          "mouse:WHEEL_DOWN:UP:1:2"},
         "mouse MIDDLE DOWN 0 0 -\nmouse RIGHT UP 23 15 -\nmouse WHEEL_UP DOWN 1 2 -\n"
         "mouse WHEEL_DOWN UP 1 2 -\n"},
        {{"modifiers:shift", "key:A", "mouse:LEFT:DOWN:1:1", "modifiers:ctrl+alt", "key:x",
          "modifiers:alt+shift+ctrl", "key:y", "modifiers:none", "key:z"},
         "key A 0 0 shift - -\nmouse LEFT DOWN 1 1 shift\nkey x 1 1 - ctrl alt\n"
         "key y 1 1 shift ctrl alt\nkey z 1 1 - - -\n"},
        {{"reshape:300:200", "reshape:0:0"}, "reshape 300 200\nreshape 0 0\n"},
    };
    for (const auto& c : cases) {
        const std::string shown = testing::PrintToString(c.events);
        // The size given here is what the first reshape reports, ahead of any event, which is why
        // the expected text starts with "reshape 24 16".
        const ProcessResult result = run_with_events({"--size", "24x16"}, c.events, script);
        ASSERT_EQ(result.exit_code, 0) << shown << describe(result);
        EXPECT_EQ(result.out, "reshape 24 16\n" + c.printed + "frame 1\n") << shown;
        EXPECT_EQ(result.err, "") << shown;
    }
}

TEST(Events, EventsComeBeforeTheirFramesInTheOrderGiven) {
    const std::string script = std::string(printing_callbacks) +
                               "function frame(i, t) show('frame', i, t) end\n"
                               "print(type(modifiers), modifiers().shift)\n";
    // The events are given out of frame order on purpose. Those without a number belong to frame
    // 1, so "key:a" and "1@key_up:a" share it in the order given, and both events of frame 3 wait
    // for it although one was named first.
    const ProcessResult result = run_with_events(
        {"--frames", "3"}, {"3@key:c", "key:a", "2@key:b", "1@key_up:a", "3@key_up:c"}, script);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // The main chunk prints first, so modifiers() already works there, with nothing held. No
    // --size was given, hence 640 by 480. Time is (frame - 1) / 60: frame 2 is at 1/60 =
    // 0.016666666666667 and frame 3 at 2/60.
    EXPECT_EQ(result.out,
              "function\tfalse\n"
              "reshape 640 480\nkey a 0 0 - - -\nkey_up a 0 0\nframe 1 0\n"
              "key b 0 0 - - -\nframe 2 0.016666666666667\n"
              "key c 0 0 - - -\nkey_up c 0 0\nframe 3 0.033333333333333\n");

    // Without frame, after the main chunk, before the picture is taken.
    const ProcessResult no_frame = run_with_events(
        {"--size", "8x8"}, {"key:q"}, std::string(printing_callbacks) + "print('main chunk')\n");
    ASSERT_EQ(no_frame.exit_code, 0) << describe(no_frame);
    // Without a frame function the reshape and the events still come, in that order, once the main
    // chunk has ended.
    EXPECT_EQ(no_frame.out, "main chunk\nreshape 8 8\nkey q 0 0 - - -\n");
}

// Usage errors exit with 2, apart from the 1 of a failing script. An event whose kind is known
// gets the form of that kind in its message; an unknown kind, such as "press" or "KEY", gets the
// general form.
TEST(Events, BadEventsAreUsageErrors) {
    const struct {
        // Left empty, the run has one frame, so "2@key:a" is already out of range: "frame 2 of 1".
        std::vector<std::string> options;  // before the event
        std::string event;
        // The text is matched as a prefix, so the rest of the line may change without touching
        // this table.
        std::string names;  // what the line says after "bad event '<event>' ("
    } cases[] = {
        {{}, "key:", "expected key:K"},
        {{}, "key:ab", "expected key:K"},
        {{}, "key:left", "expected key:K"},
        {{}, "key", "expected key:K"},
        {{}, "key_up:F13", "expected key_up:K"},
        {{}, "mouse:LEFT:DOWN:1", "expected mouse:BUTTON:STATE:X:Y"},
        {{}, "mouse:LEFT:DOWN:1:2:3", "expected mouse:BUTTON:STATE:X:Y"},
        {{}, "mouse:BACK:DOWN:1:2", "expected mouse:BUTTON:STATE:X:Y"},
        {{}, "mouse:LEFT:PRESSED:1:2", "expected mouse:BUTTON:STATE:X:Y"},
        {{}, "motion:1:x", "expected motion:X:Y"},
        {{}, "motion:1", "expected motion:X:Y"},
        {{}, "passive_motion:1.5:2", "expected passive_motion:X:Y"},
        {{}, "passive_motion:--1:2", "expected passive_motion:X:Y"},
        {{}, "motion:1:99999999", "expected motion:X:Y"},
        {{}, "reshape:-1:2", "expected reshape:WIDTH:HEIGHT"},
        {{}, "reshape:16385:2", "expected reshape:WIDTH:HEIGHT"},
        {{}, "modifiers:meta", "expected modifiers:none"},
        {{}, "modifiers:", "expected modifiers:none"},
        {{}, "press:a", "expected [N@]KIND:..."},
        {{}, "KEY:a", "expected [N@]KIND:..."},
        {{}, "", "expected [N@]KIND:..."},
        {{}, "0@key:a", "N@ needs a frame N from 1"},
        {{}, "x@key:a", "N@ needs a frame N from 1"},
        {{}, "@key:a", "N@ needs a frame N from 1"},
        {{}, "2@key:a", "frame 2 of 1; N@ needs --frames of at least N"},
        {{"--frames", "3"}, "4@key:a", "frame 4 of 3; N@ needs --frames of at least N"},
    };
    // The script would print "ran" if it started, so empty standard output proves that events are
    // checked before any Lua runs.
    const std::string script = write_scratch_file("never.lua", "print('ran')\n");
    for (const auto& c : cases) {
        std::vector<std::string> arguments = with_events(c.options, {c.event});
        arguments.push_back(script);
        const ProcessResult result = run_vantor(arguments);
        EXPECT_EQ(result.exit_code, 2) << c.event << describe(result);
        EXPECT_EQ(result.out, "") << c.event;
        const std::string start = "vantor-run: bad event '" + c.event + "' (" + c.names;
        // rfind with position 0 can match at the start alone, which makes this a test for the
        // prefix.
        EXPECT_EQ(result.err.rfind(start, 0), 0) << c.event << "\n" << result.err;
        // The first newline is also the last character, so the message is exactly one line. Empty
        // output would satisfy this too, as both sides are then npos; the prefix check above rules
        // that out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.event << result.err;
    }
}

// Returns the example from first_line, included, up to its closing fence. If the guide cannot be
// opened or has no such line the result is empty, which the caller has to check.
std::string guide_example(const std::string& first_line) {
    std::ifstream guide(std::string(vantor::test::source_dir) + "/docs/guide.md");
    std::string code, line;
    bool inside = false;
    while (std::getline(guide, line)) {
        // Fences are looked at once the example has begun, so those of earlier examples in the
        // guide do not end the search. The line must equal first_line in full.
        if (!inside) {
            inside = line == first_line;
        } else if (line == "```") {
            break;
        }
        // This comes after the switch above, so the line that turned inside on is itself added.
        if (inside) code += line + "\n";
    }
    return code;
}

// A failed read is reported but does not stop the test. The pixels carry no width or height, so
// comparing two results makes sense for pictures of the same size, as all of them are here.
std::vector<std::uint8_t> picture(const std::string& path) {
    vantor::host::RgbaImage image;
    std::string error;
    EXPECT_TRUE(vantor::host::read_png(path, &image, &error)) << error;
    return image.pixels;
}

TEST(Events, TheGuidesRobotArmReachesEachStateByKeysOrByDragging) {
    const std::string robot = guide_example("-- robot.lua");
    // An empty or changed example would otherwise run as a script that ignores the keys; stopping
    // here shows what was found instead.
    ASSERT_NE(robot.find("function key(k)"), std::string::npos) << robot;
    const std::string directory = vantor::test::scratch_directory();
    // The picture of the arm after the events, at 64x48.
    const auto after = [&](const std::string& name, const std::vector<std::string>& events,
                           std::vector<std::string> options = {}) {
        // Appended to a copy of the caller's options. With --frames the runner numbers its files,
        // so the path returned below is not a file then, and the caller builds the numbered names
        // itself.
        options.insert(options.end(), {"--size", "64x48", "--output", directory + "/" + name});
        const ProcessResult result = run_with_events(options, events, robot);
        EXPECT_EQ(result.exit_code, 0) << name << describe(result);
        return directory + "/" + name;
    };
    const std::vector<std::uint8_t> straight = picture(after("straight.png", {}));
    // Six presses of 5 degrees each make 30.
    const std::vector<std::uint8_t> shoulder_30 =
        picture(after("keys.png", std::vector<std::string>(6, "key:s")));
    // Without this the comparisons below would also hold if no event moved the arm at all.
    EXPECT_NE(shoulder_30, straight);
    // 66 turns back of 5 degrees: -330, which is 30.
    EXPECT_EQ(picture(after("back.png", std::vector<std::string>(66, "key:S"))), shoulder_30);
    // The press is at x = 10 and the drag ends at x = 40, 30 pixels on, which must look the same
    // as 30 degrees by keys. The intermediate motion must not count twice, and the moves without a
    // button, before and after, must change nothing.
    EXPECT_EQ(
        picture(after("drag.png", {"passive_motion:5:5", "mouse:LEFT:DOWN:10:40", "motion:25:40",
                                   "motion:40:12", "mouse:LEFT:UP:40:12", "passive_motion:60:0"})),
        shoulder_30);
    const std::vector<std::uint8_t> elbow = picture(after("elbow.png", {"key:e"}));
    // The elbow's picture has to differ from both others: a key that turned the shoulder instead
    // would pass one check alone.
    EXPECT_NE(elbow, straight);
    EXPECT_NE(elbow, shoulder_30);
    // Frame by frame: the first as it starts, the second after its six keys.
    after("frames.png", std::vector<std::string>(6, "2@key:s"), {"--frames", "2"});
    EXPECT_EQ(picture(directory + "/frames_0001.png"), straight);
    EXPECT_EQ(picture(directory + "/frames_0002.png"), shoulder_30);
}

TEST(Events, ErrorsInFramesAndCallbacksNameTheFrame) {
    const std::string script = write_scratch_file("failing.lua",
                                                  "function frame(i)\n"
                                                  "    if i == 12 then error('in frame') end\n"
                                                  "end\n"
                                                  "function key(k) error('in key ' .. k) end\n"
                                                  "function reshape(w, h)\n"
                                                  "    if w == 1 then error('too narrow') end\n"
                                                  "end\n");
    // Without a frame function there is no frame or time to name, so the message says "after the
    // main chunk" instead.
    const std::string no_frame =
        write_scratch_file("no_frame.lua", "function key(k) error('in key ' .. k) end\n");
    const struct {
        std::vector<std::string> arguments;
        // Times follow (frame - 1) / 60, so frame 12 is at 11/60 = 0.18333333333333. The quote key
        // is escaped in the description of the call but stands plain in the script's own error
        // text.
        std::string message;
    } cases[] = {
        {{"--frames", "20", script}, "frame 12 (t = 0.18333333333333): " + script + ":2: in frame"},
        {{"--frames", "20", "--event", "3@key:s", script},
         "before frame 3 (t = 0.033333333333333), key('s', 0, 0): " + script + ":4: in key s"},
        {{"--event", "key:'", script},
         "before frame 1 (t = 0), key('\\'', 0, 0): " + script + ":4: in key '"},
        {{"--size", "1x9", script},
         "before frame 1 (t = 0), reshape(1, 9): " + script + ":6: too narrow"},
        {{"--event", "key:x", no_frame},
         "after the main chunk, key('x', 0, 0): " + no_frame + ":1: in key x"},
    };
    for (const auto& c : cases) {
        const std::string shown = testing::PrintToString(c.arguments);
        const ProcessResult result = run_vantor(c.arguments);
        // A script that fails exits with 1, where a bad event exits with 2.
        EXPECT_EQ(result.exit_code, 1) << shown << describe(result);
        // The traceback must start right after the message; its contents are left open.
        EXPECT_EQ(result.err.rfind("vantor-run: " + c.message + "\nstack traceback:\n", 0), 0)
            << shown << "\n"
            << result.err;
    }
}

TEST(Progress, ALineRedrawnInPlaceOnATerminalOnly) {
    // The frame makes one GL call so that trace mode, further down, has something to show.
    const std::string script =
        write_scratch_file("spin.lua", "function frame(i) gl.Clear('COLOR_BUFFER_BIT') end\n");
    // The option -e passes on the runner's exit code, -q drops script's own messages, and the
    // typescript goes to /dev/null. The command stands in single quotes for the shell, so neither
    // the paths nor the options may contain one.
    const auto on_terminal = [&](const std::string& options) {
        // script(1) runs it in a pseudo-terminal, which shows standard output and error as one.
        return vantor::test::run_process(
            {"/bin/sh", "-c",
             "exec script -qec '" + std::string(vantor::test::runner_path) +
                 " --size 32x32 --frames 5 " + options + " " + script + "' /dev/null"});
    };
    const ProcessResult terminal = on_terminal("");
    ASSERT_EQ(terminal.exit_code, 0) << describe(terminal);
    const std::string& shown = terminal.out;
    EXPECT_EQ(shown.rfind("\rframe 1/5, ", 0), 0) << shown;
    // Searching from the end finds the last redraw, and the check below starts there, so an
    // earlier redraw cannot supply the "0:00 left".
    const std::size_t last = shown.rfind("\rframe 5/5, ");
    ASSERT_NE(last, std::string::npos) << shown;
    EXPECT_NE(shown.find(" frames/s, 0:00 left", last), std::string::npos) << shown;
    // One line, ended: the terminal shows its newline as \r\n.
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << shown;

    // Trace mode's lines go to the terminal alone.
    const ProcessResult traced = on_terminal("--trace");
    EXPECT_EQ(traced.exit_code, 0) << describe(traced);
    // The carriage return marks a redrawn progress line; trace output may still mention frames in
    // its own way.
    EXPECT_EQ(traced.out.find("\rframe"), std::string::npos) << traced.out;
    EXPECT_NE(traced.out.find("gl.Clear('COLOR_BUFFER_BIT')"), std::string::npos) << traced.out;

    // Standard error a pipe, as here: nothing.
    const ProcessResult piped = run_vantor({"--frames", "5", script});
    EXPECT_EQ(piped.exit_code, 0) << describe(piped);
    EXPECT_EQ(piped.err, "");
}

}  // namespace
