/*
 * Fills an Options object from the command line, changing only the fields whose options appear, so
 * the defaults already in it stand for the rest. One pass goes over the arguments: options without
 * a value are matched first, then the next argument is taken as the value, and text, decimal and
 * whole-number options are tried in that order. The number helpers take a text only if it was
 * consumed to its end. Limits that depend on several options are checked after the pass. On
 * failure *error is set, and fields written before that keep their new values.
 */
#include "tests/fuzz/fuzz_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantor::fuzz {

namespace {

// Base 0 lets the prefix choose the base: "0x40" gives 64 and "010" gives 8. On failure *value is
// left as it was.
bool to_long(const char* text, long* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 0);
    // strtol reports overflow only through errno, which is why it is cleared first. end == text
    // catches a text without digits, and the last test rejects a tail as in "12k".
    if (errno != 0 || end == text || *end != '\0') return false;
    *value = parsed;
    return true;
}

// Takes exponents and hexadecimal floats besides plain decimals, so a size can be given as 1e6 or
// as 0x1p20 (1048576).
bool to_double(const char* text, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    *value = parsed;
    return true;
}

// Empty pieces are dropped and a leading "gl." is cut off: "gl.Begin,,End" gives Begin and End.
std::vector<std::string> split_names(const char* text) {
    std::vector<std::string> names;
    std::string name;
    // The loop has no end condition because the terminating zero must pass through the body, where
    // it stores the last name.
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (!name.empty()) names.push_back(name.rfind("gl.", 0) == 0 ? name.substr(3) : name);
            name.clear();
            if (*c == '\0') break;
        } else {
            name += *c;
        }
    }
    return names;
}

}  // namespace

bool parse_options(int argc, char** argv, Options* options, bool* help, std::string* error) {
    *help = false;
    // The value alone cannot tell an explicit --rounds 200 from the default of 200.
    bool rounds_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Help ends the parsing at once: later arguments are not looked at and the final checks do
        // not run.
        if (option == "--help" || option == "-h") {
            *help = true;
            return true;
        }
        if (option == "--no-size-cases") {
            options->size_cases = false;
            continue;
        }
        if (option == "--verbose") {
            options->verbose = true;
            continue;
        }
        if (option == "--no-context-close") {
            options->context_close = false;
            continue;
        }
        if (option == "--self-test") {
            options->self_test = true;
            continue;
        }
        if (option == "--differential") {
            options->differential = true;
            continue;
        }
        // The options still to be matched all take a value, so an unknown word in last place lands
        // here too, hence the two causes in the message.
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + option;
            return false;
        }
        // Taken whatever it looks like, so a value may start with a dash, as in --max-size -1.
        const char* value = argv[++i];
        long number = 0;
        bool ok = true;
        // The seed is an unsigned 64-bit number whose upper half to_long would refuse as overflow,
        // so it is parsed on its own.
        if (option == "--seed") {
            char* end = nullptr;
            options->seed = std::strtoull(value, &end, 0);
            ok = end != value && *end == '\0';
        } else if (option == "--library") {
            options->library = value;
        } else if (option == "--exclude") {
            // Names are appended, so a repeated option adds to the earlier list instead of
            // replacing it.
            for (auto& name : split_names(value)) options->exclude.push_back(name);
        } else if (option == "--only") {
            for (auto& name : split_names(value)) options->only.push_back(name);
        } else if (option == "--findings-file") {
            options->findings_file = value;
        } else if (option == "--fail-allocation") {
            ok = to_double(value, &options->fail_allocation);
        } else if (option == "--reentry-share") {
            ok = to_double(value, &options->reentry_share);
        } else if (option == "--sequences") {
            ok = to_double(value, &options->sequence_share);
        } else if (option == "--contexts") {
            ok = to_double(value, &options->context_share);
        } else if (option == "--joined-values") {
            ok = to_double(value, &options->joined_share);
        } else if (option == "--element-lists") {
            ok = to_double(value, &options->element_list_share);
        } else if (option == "--glu") {
            ok = to_double(value, &options->glu_share);
        } else if (option == "--reentry-actions") {
            for (auto& kind : split_names(value)) options->reentry_actions.push_back(kind);
        } else if (option == "--headless-module") {
            options->headless_module = value;
        } else if (option == "--max-size") {
            ok = to_double(value, &options->max_size);
        } else if (option == "--max-image-side") {
            // The value is converted before the name is compared. An unknown option followed by a
            // number is therefore reported as unknown, and one followed by other text as having a
            // bad value.
            ok = to_double(value, &options->max_image_side);
        } else if (to_long(value, &number)) {
            if (option == "--rounds") {
                options->rounds = number;
                rounds_given = true;
            } else if (option == "--calls") {
                options->calls = number;
            } else if (option == "--calls-per-round") {
                options->calls_per_round = number;
            } else if (option == "--allocation-limit-mb") {
                options->allocation_limit_mb = number;
            } else if (option == "--size-cases-every") {
                options->size_cases_every = number;
            } else if (option == "--fresh-library-every") {
                options->fresh_library_every = number;
            } else if (option == "--rss-every") {
                options->rss_every = number;
            } else if (option == "--max-rss-growth-mb") {
                options->max_rss_growth_mb = number;
            } else if (option == "--max-library-blocks") {
                options->max_library_blocks = number;
            } else if (option == "--leak-check-every") {
                options->leak_check_every = number;
            } else if (option == "--max-findings-per-function") {
                options->max_findings_per_function = number;
            } else if (option == "--call-timeout") {
                options->call_timeout = number;
            } else if (option == "--glu-instructions") {
                options->glu_instructions = number;
            } else if (option == "--glu-seconds") {
                options->glu_seconds = number;
            } else if (option == "--glu-memory-mb") {
                options->glu_memory_mb = number;
            } else if (option == "--glu-retained-mb") {
                options->glu_retained_mb = number;
            } else if (option == "--threads") {
                options->threads = number;
            } else if (option == "--trace-round") {
                options->trace_round = number;
            } else {
                *error = "unknown option: " + option;
                return false;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "bad value for " + option + ": " + value;
            return false;
        }
    }
    // --calls 5000 alone gives 5000 rounds; with --rounds 10 beside it, the 10 stays.
    if (options->calls > 0 && !rounds_given) {
        // A count of calls without a count of rounds: as many rounds as it takes.
        options->rounds = options->calls;
    }
    // Tested last because --calls may just have replaced the rounds. Zero rounds is valid: the
    // loop over rounds in main then does not run.
    if (options->rounds < 0 || options->calls_per_round < 1) {
        *error = "--rounds must be >= 0 and --calls-per-round >= 1";
        return false;
    }
    return true;
}

}  // namespace vantor::fuzz
