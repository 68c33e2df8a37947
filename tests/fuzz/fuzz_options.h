// The command line of vantor_fuzz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::fuzz {

// Round numbers: warm-up is 0, the size cases are -1.
inline constexpr long no_trace = -1000;

struct Options {
    std::uint64_t seed = 1;
    long rounds = 200;
    long calls = 0;  // > 0: stop after the round in which this many calls were made
    long calls_per_round = 64;
    std::string library;               // vantor.so to load; empty: the one built with the driver
    std::vector<std::string> exclude;  // functions not called
    std::vector<std::string> only;     // if not empty, the only functions called
    double fail_allocation = 0.03;     // share of calls in which a Lua allocation fails
    double reentry_share = 0.05;       // share of calls armed with a finalizer (reentry.h)
    double sequence_share = 0.2;       // share of rounds made of stateful sequences
    double context_share = 0;          // share of those in several GL contexts (vantor.headless)
    double joined_share = 0;           // share of their moves with joined names of any value
    double element_list_share = 0;     // share of their moves that call a list of ArrayElements
    double glu_share = 0;              // share of rounds of vantor.glu calls
    long glu_instructions = 50000000;  // Lua instructions one glu call may run
    long glu_seconds = 10;             // seconds one glu call may run
    long glu_memory_mb = 256;          // Lua heap one glu call may add
    long glu_retained_mb = 128;        // Lua heap glu may keep over the run (its shape cache)
    long threads = 0;                  // > 0: that many threads, each its own state and context
    std::vector<std::string> reentry_actions;  // action kinds a finalizer may take (empty: all)
    bool context_close = true;                 // a finalizer may close the GL context
    std::string headless_module;               // vantor/headless.so (empty: the one built with it)
    double max_size = -1;                      // largest count a size argument offers (-1: auto)
    double max_image_side = -1;                // > 0: image width/height clamped to it (-1: auto)
    long allocation_limit_mb = 32;             // largest single allocation (plain build)
    bool size_cases = true;                    // run the targeted size cases
    long size_cases_every = 0;                 // and again every N rounds (0: once, at the start)
    long fresh_library_every = 250;            // a new instance of the library every N rounds
    long rss_every = 0;                  // print resident memory every N rounds (0: at the end)
    long max_rss_growth_mb = 0;          // fail if RSS grows more than this after warm-up
    long leak_check_every = 0;           // LeakSanitizer check every N rounds (ASan builds)
    long max_library_blocks = 0;         // fail if vantor.so holds more heap blocks after a round
    long max_findings_per_function = 3;  // then the function is excluded for the rest
    long call_timeout = 60;              // seconds one call may take before the run is aborted
    long trace_round = no_trace;         // print every call of this round before making it
    std::string findings_file;           // also append findings here
    bool verbose = false;
    bool self_test = false;  // fuzz only deliberately broken functions; succeed if all are caught
    // Each round again through the C functions' table and vantor.ffi's, compared (differential.h)
    bool differential = false;
};

inline constexpr const char* usage =
    "usage: vantor_fuzz [--seed N] [--rounds N] [--calls N] [--calls-per-round N]\n"
    "                   [--library FILE]\n"
    "                   [--exclude Name,Name] [--only Name,Name] [--fail-allocation P]\n"
    "                   [--reentry-share P] [--reentry-actions kind,kind] [--no-context-close]\n"
    "                   [--sequences P] [--contexts P] [--joined-values P] [--element-lists P]\n"
    "                   [--glu P] [--glu-instructions N] [--glu-seconds S] [--glu-memory-mb N]\n"
    "                   [--glu-retained-mb N] [--threads N] [--headless-module FILE]\n"
    "                   [--max-size N] [--max-image-side N] [--allocation-limit-mb N]\n"
    "                   [--no-size-cases] [--size-cases-every N] [--rss-every N]\n"
    "                   [--fresh-library-every N]\n"
    "                   [--max-rss-growth-mb N] [--max-library-blocks N] [--leak-check-every N]\n"
    "                   [--max-findings-per-function N] [--call-timeout S] [--trace-round N]\n"
    "                   [--findings-file FILE] [--verbose] [--self-test] [--differential]";

// Returns false and sets *error on bad usage; *help is set for --help.
bool parse_options(int argc, char** argv, Options* options, bool* help, std::string* error);

}  // namespace vantor::fuzz
