// The command line of vantor-run.
#pragma once

#include <string>

namespace vantor::host {

struct RunOptions {
    int width = 640;
    int height = 480;
    std::string output;    // PNG to write after the script; empty for none
    std::string library;   // library to load; empty for vantor.so beside the runner
    int script_index = 0;  // index in argv of SCRIPT; the script's arguments follow it
};

enum class ParseResult { run, help, bad_usage };

inline constexpr const char* run_usage =
    "usage: vantor-run [--size WxH] [--output FILE.png] [--library FILE] SCRIPT [ARG...]";

// Options come before SCRIPT ("-" for standard input); "--" ends them. On bad usage *error holds
// one line saying what is wrong.
ParseResult parse_run_options(int argc, char** argv, RunOptions* options, std::string* error);

}  // namespace vantor::host
