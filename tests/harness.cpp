#include "tests/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

#include "host/framebuffer.h"
#include "module/host_lua.h"

extern char** environ;

namespace vantor::test {

namespace {

[[noreturn]] void give_up(const std::string& line) {
    std::fprintf(stderr, "vantor_tests: %s\n", line.c_str());
    std::exit(1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

// NAME=value entries of the environment, with `overrides` replacing entries of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](auto& o) {
            return o.substr(0, o.find('=')) == name;
        });
        if (!overridden) entries.push_back(text);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

host::GlContext& gl_context() {
    static const std::unique_ptr<host::GlContext> context = [] {
        std::string error;
        auto made = host::GlContext::create(context_width, context_height, &error);
        if (!made) give_up("no GL context: " + error);
        return made;
    }();
    return *context;
}

const host::LoadedLibrary& library() {
    static const host::LoadedLibrary loaded = [] {
        std::string error;
        auto made = host::load_library(library_path, &error);
        if (!made) give_up(error);
        return *made;
    }();
    return loaded;
}

host::LoadedLibrary fresh_library_copy(Where where) {
    static int copies = 0;
    const std::string path =
        scratch_directory() + "/vantor-copy-" + std::to_string(++copies) + ".so";
    std::error_code failure;
    std::filesystem::copy_file(library_path, path, failure);
    if (failure) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "cannot copy " << library_path << " to " << path << ": " << failure.message();
        return {};
    }
    std::string error;
    auto loaded = host::load_library(path, &error);
    if (!loaded) {
        ADD_FAILURE_AT(where.file_name(), where.line()) << error;
        return {};
    }
    return *loaded;
}

GLenum drain_gl_errors() {
    const GLenum first = glGetError();
    // A context that is lost reports an error forever; stop after a few rounds.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

std::ostream& operator<<(std::ostream& out, const Rgba& colour) {
    return out << "rgba(" << int{colour.r} << ", " << int{colour.g} << ", " << int{colour.b} << ", "
               << int{colour.a} << ")";
}

Rgba pixel(int x, int y) {
    const auto rgba = host::read_rgba(x, y, 1, 1);
    return Rgba{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// ---------------------------------------------------------------------------------------------
// Child processes

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& extra_environment) {
    ProcessResult result;
    const std::string in_path = write_scratch_file("stdin", input);
    const std::string out_path = write_scratch_file("stdout", "");
    const std::string err_path = write_scratch_file("stderr", "");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);

    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environment_with(extra_environment);
    auto argument_pointers = c_strings(arguments);
    auto environment_pointers = c_strings(environment);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr,
                                    argument_pointers.data(), environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + arguments[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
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

std::string scratch_directory() {
    static const std::string directory = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantor-tests-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) give_up("cannot make a scratch directory");
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern;
    }();
    return directory;
}

std::string write_scratch_file(const std::string& name, const std::string& text) {
    static int files = 0;
    const std::string path = scratch_directory() + "/" + std::to_string(++files) + "-" + name;
    if (!write_file(path, text)) give_up("cannot write " + path);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Traced GL calls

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

}  // namespace

bool apitrace_available() {
    return find_program("apitrace").has_value();
}

namespace {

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
    const std::regex wanted(pattern);
    std::vector<std::string> calls;
    std::stringstream lines(dumped.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto call = gl_call_of(line);
        if (call && std::regex_search(*call, wanted)) calls.push_back(*call);
    }
    return calls;
}

}  // namespace vantor::test

// -------------------------------------------------------------------------------------------------
// GlTest

namespace {

constexpr char snippet_name[] = "=snippet";

std::string error_text(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

std::string without_position(const std::string& message) {
    static const std::regex position("^snippet:[0-9]+: ");
    return std::regex_replace(message, position, "", std::regex_constants::format_first_only);
}

void show_value(lua_State* L, int index, int depth, std::string* out) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            *out += "nil";
            return;
        case LUA_TBOOLEAN:
            *out += lua_toboolean(L, index) ? "true" : "false";
            return;
        case LUA_TNUMBER: {
            char text[64];
            std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
            *out += text;
            return;
        }
        case LUA_TSTRING:
            *out += "'" + std::string(lua_tostring(L, index)) + "'";
            return;
        case LUA_TTABLE:
            break;
        default:
            *out += luaL_typename(L, index);
            return;
    }
    if (depth > 4) {
        *out += "{...}";
        return;
    }
    const int table = index > 0 ? index : lua_gettop(L) + index + 1;
    const int length = static_cast<int>(lua_objlen(L, table));
    std::vector<std::string> items;
    for (int i = 1; i <= length; ++i) {
        lua_rawgeti(L, table, i);
        std::string item;
        show_value(L, -1, depth + 1, &item);
        items.push_back(item);
        lua_pop(L, 1);
    }
    std::vector<std::string> keyed;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        const bool in_array = lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 &&
                              lua_tonumber(L, -2) <= length &&
                              lua_tonumber(L, -2) == static_cast<int>(lua_tonumber(L, -2));
        if (!in_array) {
            std::string item;
            if (lua_type(L, -2) == LUA_TSTRING) {
                item = lua_tostring(L, -2);
            } else {
                item = "[";
                show_value(L, -2, depth + 1, &item);
                item += "]";
            }
            item += "=";
            show_value(L, -1, depth + 1, &item);
            keyed.push_back(item);
        }
        lua_pop(L, 1);
    }
    std::sort(keyed.begin(), keyed.end());
    items.insert(items.end(), keyed.begin(), keyed.end());
    *out += "{";
    for (std::size_t i = 0; i < items.size(); ++i) *out += (i ? ", " : "") + items[i];
    *out += "}";
}

// The values on the stack above base, as show() formats them.
std::string results_text(lua_State* L, int base) {
    std::string text;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (i > base + 1) text += ", ";
        show_value(L, i, 0, &text);
    }
    return text;
}

}  // namespace

void GlTest::SetUp() {
    vantor::test::gl_context();
    const auto& library = vantor::test::library();
    vantor::test::reset_gl_state();
    vantor::test::drain_gl_errors();
    L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    Lua host;
    host.state = L;
    library.luaopen_opengl(&host);
    lua_settop(L, 0);
}

void GlTest::TearDown() {
    if (L != nullptr) lua_close(L);
    L = nullptr;
    vantor::test::drain_gl_errors();
}

std::string GlTest::run_raw(const std::string& lua) {
    const int base = lua_gettop(L);
    std::string message;
    if (luaL_loadbuffer(L, lua.data(), lua.size(), snippet_name) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        message = error_text(L);
    }
    lua_settop(L, base);
    return message;
}

std::string GlTest::run(const std::string& lua) {
    return without_position(run_raw(lua));
}

void GlTest::ok(const std::string& lua, Where where) {
    const std::string message = run_raw(lua);
    if (!message.empty()) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "snippet raised an error:\n  " << lua << "\nmessage: " << message;
    }
}

std::string GlTest::error_of(const std::string& lua, Where where) {
    const std::string message = run_raw(lua);
    if (message.empty()) {
        ADD_FAILURE_AT(where.file_name(), where.line()) << "snippet raised no error:\n  " << lua;
    }
    return without_position(message);
}

bool GlTest::evaluate(const std::string& expression, int* base, Where where) {
    *base = lua_gettop(L);
    const std::string chunk = "return " + expression;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), snippet_name) != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "expression raised an error:\n  " << expression << "\nmessage: " << error_text(L);
        lua_settop(L, *base);
        return false;
    }
    return true;
}

double GlTest::number(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return 0;
    double value = 0;
    if (lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TNUMBER) {
        value = lua_tonumber(L, -1);
    } else {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not one number";
    }
    lua_settop(L, base);
    return value;
}

std::string GlTest::str(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return "";
    std::string value;
    if (lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TSTRING) {
        value = lua_tostring(L, -1);
    } else {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not one string";
    }
    lua_settop(L, base);
    return value;
}

bool GlTest::boolean(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return false;
    bool value = false;
    if (lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TBOOLEAN) {
        value = lua_toboolean(L, -1) != 0;
    } else {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not one boolean";
    }
    lua_settop(L, base);
    return value;
}

std::vector<double> GlTest::numbers(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return {};
    std::vector<double> values;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) != LUA_TNUMBER) {
            ADD_FAILURE_AT(where.file_name(), where.line())
                << expression << " gave " << results_text(L, base) << ", not only numbers";
            values.clear();
            break;
        }
        values.push_back(lua_tonumber(L, i));
    }
    lua_settop(L, base);
    return values;
}

std::vector<double> GlTest::array(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return {};
    std::vector<double> values;
    bool numbers_only = lua_gettop(L) == base + 1 && lua_type(L, -1) == LUA_TTABLE;
    if (numbers_only) {
        const int length = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= length && numbers_only; ++i) {
            lua_rawgeti(L, -1, i);
            numbers_only = lua_type(L, -1) == LUA_TNUMBER;
            values.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    if (!numbers_only) {
        values.clear();
        ADD_FAILURE_AT(where.file_name(), where.line())
            << expression << " gave " << results_text(L, base) << ", not a table of numbers";
    }
    lua_settop(L, base);
    return values;
}

std::string GlTest::show(const std::string& expression, Where where) {
    int base = 0;
    if (!evaluate(expression, &base, where)) return "";
    const std::string text = results_text(L, base);
    lua_settop(L, base);
    return text;
}
