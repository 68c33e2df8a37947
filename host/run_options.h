// The command line of vantor-run.
#pragma once

#include <string>
#include <vector>

#include "host/input_events.h"

namespace vantor::host {

struct RunOptions {
    int width = 640;
    int height = 480;
    std::string output;    // PNG to write after the script; empty for none
    bool alpha = false;    // keep GL's alpha in the PNG instead of making it opaque
    std::string library;   // library to load; empty for vantor.so beside the runner
    int script_index = 0;  // index in argv of SCRIPT; the script's arguments follow it
    bool strict = false;   // raise a Lua error for a GL error a gl call leaves
    bool trace = false;    // print every gl call to standard error
    int frames = 0;        // frames to call frame(i, t) for; 0: none, or until closed with window
    bool window = false;   // draw in a window on the display instead of a pbuffer
    std::vector<InputEvent> events;  // --event: replayed before their frames, in this order
};

// Whether this runner was built with SDL2, and so has --window.
#ifdef VANTOR_WITH_WINDOW
inline constexpr bool window_available = true;
#else
inline constexpr bool window_available = false;
#endif

enum class ParseResult { run, help, version, bad_usage };

inline constexpr const char* run_usage =
    "usage: vantor-run [--size WxH] [--output FILE.png] [--alpha] [--library FILE] [--strict] "
    "[--trace] [--frames N] [--event EVENT]..."
#ifdef VANTOR_WITH_WINDOW
    " [--window]"
#endif
    " SCRIPT [ARG...]";

// What --help prints: the usage line, then every option on a line of its own, and the exit
// statuses.
extern const char* const run_help;

// Options come before SCRIPT ("-" for standard input); "--" ends them. With --frames or --window
// the output is a pattern for numbered files (see host/frame_output.h). An event for frame N > 1
// needs --frames of at least N, or --window. On bad usage *error holds one line saying what is
// wrong.
ParseResult parse_run_options(int argc, char** argv, RunOptions* options, std::string* error);

}  // namespace vantor::host
