// The test fixture: the built library loaded with dlopen, one headless GL context for the
// process, a fresh Lua state with the gl table for every test, and helpers to run Lua snippets
// and read results, pixels and traced GL calls back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <lua.hpp>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/library_loader.h"

namespace vantor::test {

using Where = std::source_location;

inline constexpr int context_width = 64;
inline constexpr int context_height = 64;

// Paths of the build, given by tests/CMakeLists.txt.
inline constexpr const char* library_path = VANTOR_LIBRARY_PATH;
// The runner the tests run: build/vantor-run, or the one VANTOR_TEST_RUNNER names (ctest's
// runner_luajit runs the runner tests with build/vantor-run-luajit).
inline const char* const runner_path = [] {
    const char* chosen = std::getenv("VANTOR_TEST_RUNNER");
    return chosen != nullptr && *chosen != '\0' ? chosen : VANTOR_RUN_PATH;
}();
inline constexpr const char* lua_module_dir = VANTOR_LUA_MODULE_DIR;  // gl.so, vantor/headless.so
inline constexpr const char* source_dir = VANTOR_SOURCE_DIR;

// The process-wide context_width x context_height context, created and made current on first
// use. Aborts the test program if no context can be made.
host::GlContext& gl_context();

// The built library, dlopened once (RTLD_NOW | RTLD_LOCAL) and never closed.
const host::LoadedLibrary& library();

// A private copy of the built library loaded from a fresh path, so it has its own
// module_opened flag: for tests of the once-only entry points. Fails the test (and returns
// entry points that are null) if it cannot be made.
host::LoadedLibrary fresh_library_copy(Where where = Where::current());

// Whether the tests run against vantor.ffi's table (VANTOR_TEST_GL=ffi, LuaJIT) instead of the C
// functions' gl table.
bool testing_ffi_table();

// Puts the GL state tests commonly change back to its initial values: ends an open Begin, list
// or render mode, empties the attribute and matrix stacks, and resets enables, client arrays,
// colours, matrices, viewport, pixel store, transfer and maps, lights, material, fog, texture
// environment and generation, clip planes, masks and the functions of depth, stencil, blending
// and alpha. Not reset: display lists, texture objects and images, evaluator maps, the select
// and feedback buffers. Leaves no GL error of its own.
void reset_gl_state();

// Reads glGetError until GL_NO_ERROR; returns the first error (GL_NO_ERROR if there was none).
GLenum drain_gl_errors();

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& colour);

// GL's pointer `name` (glGetPointerv), null where GL answers none.
void* gl_pointer(GLenum name);

// Bytes the process has taken from malloc and not given back, and whether that count sees
// allocations at all (not where valgrind or a sanitizer has its own malloc).
std::size_t heap_in_use();
bool heap_is_measured();

// The colour-buffer pixel at window position (x, y), origin at the lower left as in GL.
Rgba pixel(int x, int y);

// ---------------------------------------------------------------------------------------------
// Child processes

struct ProcessResult {
    int exit_code = -1;  // 128 + signal number if killed by a signal
    std::string out;
    std::string err;
};

// The exit code and both outputs, for a failure message.
std::string describe(const ProcessResult& result);

// Runs argv[0] (a path) with the given standard input; extra_environment entries
// ("NAME=value") are added to this process's environment.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "",
                          const std::vector<std::string>& extra_environment = {});

// Runs build/vantor-run with the arguments.
ProcessResult run_vantor(const std::vector<std::string>& arguments, const std::string& input = "");

// A new empty directory for this test's files, removed at program exit.
std::string scratch_directory();

// Writes text to a new file in scratch_directory() and returns its path.
std::string write_scratch_file(const std::string& name, const std::string& text);

// ---------------------------------------------------------------------------------------------
// Traced GL calls

bool apitrace_available();

// Runs the Lua script with vantor-run (16x16 context, no --output) under
// `apitrace trace --api egl` and returns the GL calls it made, in order, one line each as
// `apitrace dump --color=never` prints them without the call number, e.g.
//
//   glClear(mask = GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)
//   glEnable(cap = GL_DEPTH_TEST)
//   glBegin(mode = GL_TRIANGLES)
//   glColor4d(red = 1, green = 0, blue = 0, alpha = 1)
//   glVertex3dv(v = {1, 2, 3})
//   glEnd()
//   glLoadMatrixd(m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
//   glTranslated(x = 1, y = 2, z = 3)
//
// Parameters appear as "name = value"; enumerants by name, bit masks as names joined by " | ",
// arrays as {...}, a returned value after " = ". EGL calls, the glViewport/glScissor that
// apitrace itself adds ("// fake") and the clear of the runner's new context, its one GL call of
// its own without --output, are left out: every line comes from the script. Only lines matching
// the ECMAScript regex `pattern` (searched, not anchored) are returned. If apitrace is not
// installed the test is skipped (check IsSkipped()); a failing run fails the test. Either way the
// result is then empty.
std::vector<std::string> traced_calls(const std::string& lua, const std::string& pattern = "",
                                      Where where = Where::current());

}  // namespace vantor::test

// Every test gets a new Lua state with the standard libraries and the gl table (registered by
// the library's luaopen_opengl, the table popped again, so the stack is empty), and the GL state
// reset by reset_gl_state() with the GL errors drained. Snippets run as chunks named "snippet".
class GlTest : public ::testing::Test {
  protected:
    using Where = vantor::test::Where;

    void SetUp() override;
    void TearDown() override;

    // Runs a snippet; returns "" on success, else the error message without the position prefix
    // ("snippet:1: ") that Lua adds. The Lua stack is left as it was.
    std::string run(const std::string& lua);
    // As run, with the message exactly as Lua made it.
    std::string run_raw(const std::string& lua);
    // Runs a snippet and fails the test (not fatally) with the message if it raises an error.
    void ok(const std::string& lua, Where where = Where::current());
    // The error message (prefix stripped) of a snippet that must raise an error; fails the test
    // and returns "" if it does not.
    std::string error_of(const std::string& lua, Where where = Where::current());

    // Evaluate `return <expression>` and read the results. Each fails the test (and returns a
    // zero value) if the expression raises an error or gives the wrong kind of result.
    double number(const std::string& expression, Where where = Where::current());
    std::string str(const std::string& expression, Where where = Where::current());
    bool boolean(const std::string& expression, Where where = Where::current());
    // All results, each a number.
    std::vector<double> numbers(const std::string& expression, Where where = Where::current());
    // One table result; its elements 1 to #t, each a number.
    std::vector<double> array(const std::string& expression, Where where = Where::current());
    // All results as text, joined by ", ": nil, true, 0.5, 'TEXT', {1, 2, k=3}, function.
    // Numbers are formatted as Lua's tostring does (%.14g); an empty result list gives "".
    std::string show(const std::string& expression, Where where = Where::current());

    int top() const { return lua_gettop(L); }

    lua_State* L = nullptr;

  private:
    // Runs `return <expression>`; on success the results are on the stack above `base`.
    bool evaluate(const std::string& expression, int* base, Where where);
};

// GlTest with vantor.glu from the source tree loaded as the global glu (and the build's C
// modules on package.cpath).
class GluTest : public GlTest {
  protected:
    void SetUp() override;
};

using vantor::test::pixel;
using vantor::test::Rgba;
