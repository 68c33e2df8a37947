/*
 * Turns the command line into a RunOptions, or into one line of error text. A single pass over
 * argv handles flags, then options that take a value, and stops at the first argument that is no
 * option, which becomes the script. The checks of the output pattern and of the events' frames
 * depend on several options, so they wait until the pass is over and options may come in any
 * order. Values go straight into the caller's struct, so after bad usage it may be partly filled.
 */
#include "host/run_options.h"

#include <cstring>

#include "host/frame_output.h"

namespace vantor::host {

// main prints this as the argument of a %s format, so %d and %04d in it come out as written, and
// adds the final newline itself.
const char* const run_help =
    "usage: vantor-run [OPTION...] SCRIPT [ARG...]\n"
    "Runs the Lua script SCRIPT (- reads standard input) with the gl table in a headless GL\n"
    "context; the script gets ARG... as arg[1], ... and as its arguments (...). If it defines a\n"
    "global function frame(i, t), it is called after the main chunk: once, as frame(1, 0), or\n"
    "per frame with --frames or --window. Its global functions key(key, x, y),\n"
    "key_up(key, x, y), mouse(button, state, x, y), motion(x, y), passive_motion(x, y) and\n"
    "reshape(width, height) are called as GLUT calls its callbacks, for the window's events and\n"
    "for --event's (x, y from the top left; reshape once before the first frame); in them\n"
    "modifiers() gives {shift =, ctrl =, alt =}. With --frames or --window, standard error shows\n"
    "the progress when it is a terminal.\n"
    "\n"
    "  --size WxH        size of the context in pixels (default 640x480)\n"
    "  --output FILE     write the colour buffer as a PNG at the end; with --frames or --window\n"
    "                    one file per frame, named by the one %d in FILE (%04d, ...) or with\n"
    "                    _0001, _0002, ... before its extension\n"
    "  --alpha           keep GL's alpha in the PNG (default: opaque, as a window shows it)\n"
    "  --library FILE    the library to load (default: vantor.so beside vantor-run, or where\n"
    "                    it was installed)\n"
    "  --strict          turn the GL error a gl call leaves into a Lua error at the script's line\n"
    "  --trace           print every gl call with its arguments and results on standard error\n"
    "  --frames N        call frame(i, t) for i = 1 .. N, with t = (i - 1) / 60\n"
    "  --event EVENT     call the script's callback for an input event before the first frame\n"
    "                    (N@EVENT: before frame N), in the order given; EVENT is key:K or\n"
    "                    key_up:K (K one character, taken as it is, so key:: is a colon, or\n"
    "                    LEFT, RIGHT, UP, DOWN, F1 .. F12, ESCAPE, RETURN, TAB, BACKSPACE,\n"
    "                    DELETE, HOME, END, PAGE_UP, PAGE_DOWN, INSERT), mouse:BUTTON:STATE:X:Y\n"
    "                    (LEFT, MIDDLE, RIGHT, WHEEL_UP, WHEEL_DOWN; DOWN, UP), motion:X:Y,\n"
    "                    passive_motion:X:Y, reshape:W:H, or modifiers:shift+ctrl+alt (any of\n"
    "                    them; none) held for the events after it; X, Y from the top left\n"
#ifdef VANTOR_WITH_WINDOW
    "  --window          draw in a window and call frame(i, t) until it is closed (or N times\n"
    "                    with --frames N), t in seconds since the first frame; Escape closes\n"
    "                    it unless the script defines key\n"
#endif
    "  --help, -h        print this help and exit\n"
    "  --version         print the version and exit\n"
    "  --                end of the options\n"
    "\n"
    "Exit status: 0 success; 1 the script raised an error; 2 bad usage, an --output that cannot\n"
    "be written, a library that cannot be loaded, or no GL context or window; 3 a PNG could not\n"
    "be written after the script ran.";

namespace {

constexpr int max_side = 16384;
// Has seven digits, the most parse_count reads; a limit above 9999999 would need its length check
// raised too.
constexpr int max_frames = 1000000;

// A positive decimal number of at most `highest`, digits only.
bool parse_count(const std::string& text, int highest, int* count) {
    // At most seven digits keep value within int, so the loop cannot overflow. Leading zeros
    // count: 0000640 passes, 00000640 does not.
    if (text.empty() || text.size() > 7) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > highest) return false;
    *count = value;
    return true;
}

bool parse_side(const std::string& text, int* side) {
    return parse_count(text, max_side, side);
}

bool parse_size(const std::string& text, int* width, int* height) {
    // Splits at the first x: 640x480x2 leaves 480x2 for the height, which fails on its x, and x480
    // fails on an empty width. A good width is stored even if the height is then refused.
    const std::size_t x = text.find('x');
    return x != std::string::npos && parse_side(text.substr(0, x), width) &&
           parse_side(text.substr(x + 1), height);
}

}  // namespace

ParseResult parse_run_options(int argc, char** argv, RunOptions* options, std::string* error) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            // Steps past the -- itself, so that i is the script's index even if its name starts
            // with a dash.
            ++i;
            break;
        }
        // A lone dash is the script on standard input, and an empty argument also counts as the
        // script.
        if (option == "-" || option.empty() || option[0] != '-') break;
        // Help and version return at once, so nothing after them is checked, but an error before
        // them has already been returned.
        if (option == "-h" || option == "--help") return ParseResult::help;
        if (option == "--version") return ParseResult::version;
        // Flags take no value: the conditional below picks the field to set, and continue skips
        // the value handling.
        if (option == "--strict" || option == "--trace" || option == "--alpha" ||
            option == "--window") {
            if (option == "--window" && !window_available) {
                *error = "option --window needs a vantor-run built with SDL2";
                return ParseResult::bad_usage;
            }
            (option == "--strict"  ? options->strict
             : option == "--trace" ? options->trace
             : option == "--alpha" ? options->alpha
                                   : options->window) = true;
            continue;
        }
        // Tested before the value is looked for, so that an unknown last option is reported as
        // unknown, not as lacking a value.
        if (option != "--size" && option != "--output" && option != "--library" &&
            option != "--frames" && option != "--event") {
            *error = "unknown option '" + option + "'";
            return ParseResult::bad_usage;
        }
        if (i + 1 >= argc) {
            *error = "option " + option + " needs a value";
            return ParseResult::bad_usage;
        }
        // Takes the next argument whatever it looks like: --output --strict names a file --strict.
        // A repeated option overwrites its earlier value, while --event adds to the list.
        const std::string value = argv[++i];
        if (option == "--size") {
            if (!parse_size(value, &options->width, &options->height)) {
                *error = "bad size '" + value + "' (expected WxH, each from 1 to " +
                         std::to_string(max_side) + ", e.g. 640x480)";
                return ParseResult::bad_usage;
            }
        } else if (option == "--frames") {
            if (!parse_count(value, max_frames, &options->frames)) {
                *error = "bad frame count '" + value + "' (expected 1 to " +
                         std::to_string(max_frames) + ")";
                return ParseResult::bad_usage;
            }
        } else if (option == "--event") {
            InputEvent event;
            if (!parse_event(value, &event, error)) return ParseResult::bad_usage;
            options->events.push_back(event);
        } else if (value.empty()) {
            *error = "option " + option + " needs a non-empty value";
            // Only --output and --library get here; an empty size or count has failed in its own
            // parser.
            return ParseResult::bad_usage;
        } else if (option == "--output") {
            options->output = value;
        } else {
            options->library = value;
        }
    }
    if (i >= argc) {
        *error = "no script given";
        return ParseResult::bad_usage;
    }
    if ((options->frames > 0 || options->window) && !check_frame_pattern(options->output, error)) {
        return ParseResult::bad_usage;
    }
    for (const InputEvent& event : options->events) {
        // frames is 0 without --frames, so 2@key:a is then refused, as is 5@key:a with --frames 3.
        // Frame 1 is always accepted, and a window lifts the limit.
        if (event.frame > 1 && !options->window && event.frame > options->frames) {
            *error = "bad event '" + event.text + "' (frame " + std::to_string(event.frame) +
                     " of " + std::to_string(options->frames > 0 ? options->frames : 1) +
                     "; N@ needs --frames of at least N, or --window)";
            return ParseResult::bad_usage;
        }
    }
    options->script_index = i;
    return ParseResult::run;
}

}  // namespace vantor::host
