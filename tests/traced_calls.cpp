// GL calls of a script, recorded by apitrace.
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

#include "tests/harness.h"

namespace vantor::test {
namespace {

std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::string candidate = directory + "/" + name;
        if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A dump line is "<call number> <call>". apitrace adds glViewport and glScissor calls marked
// "// fake" when a context is first made current; those are not the script's.
std::optional<std::string> gl_call_of(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits >= line.size() || line[digits] != ' ') return std::nullopt;
    const std::string call = line.substr(digits + 1);
    if (call.rfind("gl", 0) != 0) return std::nullopt;
    constexpr std::string_view fake = " // fake";
    if (call.ends_with(fake)) return std::nullopt;
    return call;
}

}  // namespace

bool apitrace_available() {
    return find_program("apitrace").has_value();
}

std::vector<std::string> traced_calls(const std::string& lua, const std::string& pattern,
                                      Where where) {
    const auto apitrace = find_program("apitrace");
    if (!apitrace) {
        [] { GTEST_SKIP() << "apitrace is not installed (Debian package apitrace)"; }();
        return {};
    }
    const std::string script = write_scratch_file("traced.lua", lua);
    const std::string trace = script + ".trace";
    // egltrace.so is preloaded into the runner; a sanitizer build must not insist on coming
    // first, and leaks are not this run's question.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    const std::string traced_asan_options = std::string("ASAN_OPTIONS=") +
                                            (asan_options ? asan_options : "") +
                                            ":verify_asan_link_order=0:detect_leaks=0";
    const ProcessResult traced = run_process(
        {*apitrace, "trace", "--api", "egl", "-o", trace, runner_path, "--size", "16x16", script},
        "", {traced_asan_options});
    if (traced.exit_code != 0) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "traced run failed with status " << traced.exit_code << ":\n"
            << traced.err;
        return {};
    }
    const ProcessResult dumped = run_process({*apitrace, "dump", "--color=never", trace});
    if (dumped.exit_code != 0) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "apitrace dump failed with status " << dumped.exit_code << ":\n"
            << dumped.err;
        return {};
    }
    // The runner's one GL call of its own, the clear of its new context, is the first.
    constexpr std::string_view context_clear =
        "glClear(mask = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT)";
    const std::regex wanted(pattern);
    std::vector<std::string> calls;
    std::stringstream lines(dumped.out);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        const auto call = gl_call_of(line);
        if (!call) continue;
        const bool runners = first && *call == context_clear;
        first = false;
        if (!runners && std::regex_search(*call, wanted)) calls.push_back(*call);
    }
    return calls;
}

}  // namespace vantor::test
