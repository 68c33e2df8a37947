// Child processes and scratch files for tests that run programs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace vantor::test {

std::string describe(const ProcessResult& result) {
    return "exit " + std::to_string(result.exit_code) + "\nstdout:\n" + result.out + "\nstderr:\n" +
           result.err;
}

namespace {

// std::exit runs the atexit handlers, so a scratch directory that was already made is still
// removed.
[[noreturn]] void give_up(const std::string& line) {
    std::fprintf(stderr, "vantor_tests: %s\n", line.c_str());
    std::exit(1);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The flush comes before the test so that a failure to write buffered text, such as on a full
    // disk, is part of the result.
    return static_cast<bool>(out.flush());
}

// NAME=value entries of the environment, with `overrides` replacing entries of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // PATH=/bin gives PATH. Without an equals sign find returns npos, and the whole entry
        // counts as the name.
        const std::string name = text.substr(0, text.find('='));
        const bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](auto& o) {
            return o.substr(0, o.find('=')) == name;
        });
        // The inherited entry is dropped, not just followed by the new one, because a lookup in
        // the child may stop at the first match.
        if (!overridden) entries.push_back(text);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The pointers lead into the given strings, which must stay alive and unchanged while they are
// used. The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// The child's streams are files, not pipes, so a child that writes a lot cannot block on a full
// pipe while the parent waits for it. argv must hold at least the program.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& extra_environment) {
    ProcessResult result;
    const std::string in_path = write_scratch_file("stdin", input);
    const std::string out_path = write_scratch_file("stdout", "");
    const std::string err_path = write_scratch_file("stderr", "");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files already exist, so the opens need no O_CREAT and the mode of 0 has no effect.
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);

    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environment_with(extra_environment);
    auto argument_pointers = c_strings(arguments);
    auto environment_pointers = c_strings(environment);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument must be a path. It returns the error
    // number instead of setting errno.
    const int spawned = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr,
                                    argument_pointers.data(), environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + arguments[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // A signal to the parent can interrupt the wait, which is then started again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    // This follows the shell convention: a child killed by signal 11 gives 139.
    if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

ProcessResult run_vantor(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> argv{runner_path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, input);
}

// The directory is made on the first call, and later calls return the same path.
std::string scratch_directory() {
    static const std::string directory = [] {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X characters in
        // this string.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantor-tests-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) give_up("cannot make a scratch directory");
        // The exit handler captures nothing, so it needs a static to read. This one is built
        // before atexit is called and is therefore destroyed after the handler has run.
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ignored;
            // The overload with an error code is used because an exception leaving an exit handler
            // would terminate the program.
            std::filesystem::remove_all(made, ignored);
        });
        return pattern;
    }();
    return directory;
}

std::string write_scratch_file(const std::string& name, const std::string& text) {
    static int files = 0;
    // The running number keeps equal names apart: two files called stdin may become 1-stdin and
    // 4-stdin.
    const std::string path = scratch_directory() + "/" + std::to_string(++files) + "-" + name;
    if (!write_file(path, text)) give_up("cannot write " + path);
    return path;
}

}  // namespace vantor::test
