// vantor-run --window on an X display (Xvfb): frame(i, t) runs in a real window until it is
// closed, and a screenshot of the screen shows what the frames drew.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/frame_output.h"
#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

using vantor::test::describe;
using vantor::test::ProcessResult;
using vantor::test::runner_path;
using vantor::test::write_scratch_file;

bool on_path(const std::string& program) {
    return vantor::test::run_process({"/bin/sh", "-c", "command -v " + program}).exit_code == 0;
}

// Skips the test unless the runner has --window and xvfb-run and xwd are installed.
bool window_testable() {
    if (vantor::test::run_vantor({"--help"}).out.find("--window") == std::string::npos) {
        std::printf("vantor-run was built without SDL2\n");
        return false;
    }
    for (const char* program : {"xvfb-run", "xwd"}) {
        if (!on_path(program)) {
            std::printf("%s is not installed\n", program);
            return false;
        }
    }
    return true;
}

// The environment entry that turns a sanitizer build's leak checks off in a runner with a window:
// SDL's libraries (D-Bus, Wayland's client, the GLX driver it unloads) leave blocks of their own
// at exit.
std::string without_leak_checks() {
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + std::string(asan_options ? asan_options : "") + ":detect_leaks=0";
}

// Runs a shell command on a fresh Xvfb screen of 160x120 pixels with a black root window (the
// search for a free display starts at one of this process's own, as tests run side by side).
ProcessResult on_xvfb(const std::string& command) {
    return vantor::test::run_process(
        {"/bin/sh", "-c",
         "exec xvfb-run -a -n " + std::to_string(100 + getpid() % 5000) +
             " -s '-screen 0 160x120x24 -br' /bin/sh -c '" + command + "'"},
        "", {without_leak_checks()});
}

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, top row first
};

std::uint32_t big_endian(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(data[at + i]);
    return value;
}

// Reads what `xwd -root` writes for a TrueColor screen: a header of 25 big-endian words, the
// window name, the colour map, then the rows.
bool read_xwd(const std::string& path, Screenshot* shot, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (data.size() < 100) {
        *error = "no screenshot in " + path;
        return false;
    }
    std::uint32_t header[25];
    for (std::size_t i = 0; i < 25; ++i) header[i] = big_endian(data, 4 * i);
    const std::uint32_t header_size = header[0], width = header[4], height = header[5];
    const std::uint32_t byte_order = header[7], bits_per_pixel = header[11];
    const std::uint32_t bytes_per_line = header[12], colour_count = header[19];
    const std::uint32_t red_mask = header[14], green_mask = header[15], blue_mask = header[16];
    const std::size_t pixel_bytes = bits_per_pixel / 8;
    const std::size_t start = header_size + std::size_t{colour_count} * 12;
    if (header[2] != 2 || (pixel_bytes != 3 && pixel_bytes != 4) || width == 0 ||
        width * pixel_bytes > bytes_per_line ||
        data.size() < start + std::size_t{bytes_per_line} * height) {
        *error = "unexpected screenshot format in " + path;
        return false;
    }
    const auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        return (pixel & mask) / (mask & ~(mask << 1)) & 0xFF;
    };
    shot->width = static_cast<int>(width);
    shot->height = static_cast<int>(height);
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            const std::size_t at = start + std::size_t{row} * bytes_per_line + column * pixel_bytes;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < pixel_bytes; ++i) {
                const std::uint32_t byte = static_cast<std::uint8_t>(data[at + i]);
                pixel |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
            }
            shot->rgb.push_back(channel(pixel, red_mask) << 16 | channel(pixel, green_mask) << 8 |
                                channel(pixel, blue_mask));
        }
    }
    return true;
}

TEST(Window, FramesRunInAWindowAndAreWrittenAsPngs) {
    if (!window_testable()) GTEST_SKIP() << "no window test here";
    const std::string script = write_scratch_file("window.lua",
                                                  "function frame(i, t)\n"
                                                  "  gl.ClearColor(0, i / 4, 1, 1)\n"
                                                  "  gl.Clear('COLOR_BUFFER_BIT')\n"
                                                  "  print(i, t >= 0)\n"
                                                  "end\n");
    const std::string output = vantor::test::scratch_directory() + "/window.png";
    const ProcessResult result =
        on_xvfb(std::string(runner_path) + " --window --size 32x24 --frames 3 --output " + output +
                " " + script);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "1\ttrue\n2\ttrue\n3\ttrue\n");
    for (int i = 1; i <= 3; ++i) {
        vantor::host::RgbaImage image;
        std::string error;
        const std::string path =
            vantor::test::scratch_directory() + "/window_000" + std::to_string(i) + ".png";
        ASSERT_TRUE(vantor::host::read_png(path, &image, &error)) << error;
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 24);
        EXPECT_EQ(int{image.pixels[1]}, (i * 255 + 2) / 4) << path;
    }
}

TEST(Window, StartsClearedWithTheDrawBufferLeftAsItWas) {
    if (!window_testable()) GTEST_SKIP() << "no window test here";
    // Both colour buffers 0, depth 1, stencil 0 before the script draws.
    const std::string script = write_scratch_file(
        "cleared.lua",
        "local values = {}\n"
        "for _, read in ipairs({{'BACK', 'RGBA'}, {'FRONT', 'RGBA'}, {'BACK', 'DEPTH_COMPONENT'},\n"
        "                       {'BACK', 'STENCIL_INDEX'}}) do\n"
        "  local t = {} gl.ReadBuffer(read[1]) gl.ReadPixels(0, 0, 2, 1, read[2], t)\n"
        "  values[#values + 1] = table.concat(t, ' ')\n"
        "end\n"
        "gl.ReadBuffer('BACK')\n"
        "print(table.concat(values, ', '), gl.GetConst('DRAW_BUFFER'))\n"
        "function frame() end\n");
    const ProcessResult result =
        on_xvfb(std::string(runner_path) + " --window --size 8x6 --frames 1 " + script);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "0 0 0 0 0 0 0 0, 0 0 0 0 0 0 0 0, 1 1, 0 0\tBACK\n");
}

TEST(Window, ScreenshotShowsTheWindowUntilItIsClosed) {
    if (!window_testable()) GTEST_SKIP() << "no window test here";
    // The script marks the third frame; then the screen is shot and the window closed (SIGTERM,
    // which SDL turns into the same quit event as the close button).
    const std::string ready = vantor::test::scratch_directory() + "/ready";
    const std::string shot_path = vantor::test::scratch_directory() + "/screen.xwd";
    const std::string script =
        write_scratch_file("shown.lua",
                           "function frame(i, t)\n"
                           "  gl.ClearColor(1, 0, 1, 1)\n"
                           "  gl.Clear('COLOR_BUFFER_BIT')\n"
                           "  if i == 3 then assert(io.open(arg[1], 'w')):close() end\n"
                           "end\n");
    const ProcessResult result =
        on_xvfb(std::string(runner_path) + " --window --size 40x30 " + script + " " + ready +
                " & runner=$!; "
                "for i in $(seq 200); do [ -e " +
                ready +
                " ] && break; sleep 0.05; done; "
                "sleep 0.2; xwd -root -silent -out " +
                shot_path + "; kill -TERM $runner; wait $runner; echo \"runner exit $?\"");
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "runner exit 0\n") << describe(result);

    Screenshot shot;
    std::string error;
    ASSERT_TRUE(read_xwd(shot_path, &shot, &error)) << error;
    ASSERT_EQ(shot.width, 160);
    ASSERT_EQ(shot.height, 120);
    long magenta = 0, black = 0;
    for (std::uint32_t rgb : shot.rgb) {
        magenta += rgb == 0xFF00FF;
        black += rgb == 0x000000;
    }
    // The whole window and nothing else: the rest is the black root window.
    EXPECT_EQ(magenta, 40 * 30);
    EXPECT_EQ(black, 160 * 120 - 40 * 30);
}

TEST(Window, HasAnAccumulationBuffer) {
    if (!window_testable()) GTEST_SKIP() << "no window test here";
    // Weights of 1 and channels of 0 or 1 only: llvmpipe's RETURN encodes other values as sRGB.
    const std::string script = write_scratch_file(
        "accum.lua",
        "function frame()\n"
        "  gl.ClearColor(1, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Accum('LOAD', 1)\n"
        "  gl.ClearColor(0, 0, 1, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Accum('ACCUM', 1)\n"
        "  gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Accum('RETURN', 1)\n"
        "  local p = {} gl.ReadPixels(3, 2, 1, 1, 'RGB', p)\n"
        "  print(gl.Get('ACCUM_RED_BITS') > 0, gl.GetError(), table.concat(p, ' '))\n"
        "end\n");
    const ProcessResult result = on_xvfb(std::string(runner_path) +
                                         " --window --size 16x8 --frames 1 " + script);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "true\tNO_ERROR\t1 0 1\n");
}

TEST(Window, TheCallbacksGetTheWindowsKeysMouseAndSize) {
    if (!window_testable()) GTEST_SKIP() << "no window test here";
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    // The script prints the callbacks from the key b on (the pointer may cross the window
    // before); the third frame marks that the window is up. xdotool sends the events as from
    // the keyboard and the mouse (XTEST), and resizes the window.
    const std::string ready = vantor::test::scratch_directory() + "/callbacks_ready";
    const std::string output = vantor::test::scratch_directory() + "/resized.png";
    const std::string script = write_scratch_file(
        "callbacks.lua",
        "local started, last\n"
        "local function show(...)\n"
        "  local words = {...}\n"
        "  for i = 1, #words do words[i] = tostring(words[i]) end\n"
        "  if started or words[1] == 'reshape' then print(table.concat(words, ' ')) end\n"
        "end\n"
        "function key(k, x, y)\n"
        "  local held = modifiers()\n"
        "  started = started or k == 'b'\n"
        "  show('key', k, x, y, held.shift and 'shift' or '-', held.ctrl and 'ctrl' or '-')\n"
        "  if k == 'ESCAPE' then io.stderr:write('last frame ', last, '\\n') os.exit(0) end\n"
        "end\n"
        "function key_up(k, x, y) show('key_up', k, x, y) end\n"
        "function mouse(button, state, x, y) show('mouse', button, state, x, y) end\n"
        "function motion(x, y) show('motion', x, y) end\n"
        "function passive_motion(x, y) show('passive_motion', x, y) end\n"
        "function reshape(w, h) show('reshape', w, h) end\n"
        "function frame(i)\n"
        "  last = i\n"
        "  if i == 3 then assert(io.open(arg[1], 'w')):close() end\n"
        "end\n");
    const ProcessResult result = on_xvfb(
        std::string(runner_path) + " --window --size 40x30 --output " + output + " " + script +
        " " + ready +
        " & runner=$!; "
        "for i in $(seq 200); do [ -e " +
        ready +
        " ] && break; sleep 0.05; done; "
        // A search fails while a window it lists goes away (SDL's at start).
        "for i in $(seq 50); do w=$(xdotool search --name vantor-run 2>/dev/null | head -n 1); "
        "[ -n \"$w\" ] && break; sleep 0.1; done; "
        "xdotool mousemove --window $w 5 6 key b keydown shift keydown r keyup r keyup shift "
        "key ctrl+Left mousedown 1 mousemove_relative 3 4 mouseup 1 mousemove_relative 2 0 "
        "click 3 click 4 click 5; "
        "xdotool windowsize $w 50 40; sleep 0.5; xdotool key Escape; "
        "wait $runner; echo \"runner exit $?\"");
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out,
              "reshape 40 30\n"
              "key b 5 6 - -\nkey_up b 5 6\n"
              "key R 5 6 shift -\nkey_up R 5 6\n"
              "key LEFT 5 6 - ctrl\nkey_up LEFT 5 6\n"
              "mouse LEFT DOWN 5 6\nmotion 8 10\nmouse LEFT UP 8 10\npassive_motion 10 10\n"
              "mouse RIGHT DOWN 10 10\nmouse RIGHT UP 10 10\n"
              "mouse WHEEL_UP DOWN 10 10\nmouse WHEEL_UP UP 10 10\n"
              "mouse WHEEL_DOWN DOWN 10 10\nmouse WHEEL_DOWN UP 10 10\n"
              "reshape 50 40\n"
              "key ESCAPE 10 10 - -\n"
              "runner exit 0\n")
        << result.err;
    // The frames after the resize are written at the new size.
    const std::size_t at = result.err.find("last frame ");
    ASSERT_NE(at, std::string::npos) << result.err;
    const int last = std::atoi(result.err.c_str() + at + 11);
    vantor::host::RgbaImage image;
    std::string error;
    ASSERT_TRUE(
        vantor::host::read_png(vantor::host::frame_output_path(output, last), &image, &error))
        << error;
    EXPECT_EQ(image.width, 50);
    EXPECT_EQ(image.height, 40);
}

TEST(Window, WithoutADisplayTheRunnerStopsWithTwo) {
    if (vantor::test::run_vantor({"--help"}).out.find("--window") == std::string::npos) {
        GTEST_SKIP() << "vantor-run was built without SDL2";
    }
    // No X display and no Wayland one: SDL would fall back to drawing off screen.
    const ProcessResult result = vantor::test::run_process(
        {runner_path, "--window", "--frames", "1", write_scratch_file("none.lua", "")}, "",
        {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=/nonexistent", without_leak_checks()});
    EXPECT_EQ(result.exit_code, 2) << describe(result);
    EXPECT_NE(result.err.find("vantor-run: cannot open a window: "), std::string::npos)
        << result.err;
}

}  // namespace
