/*
 * Produces two texts of drawn shapes and compares them: one from a separate program run through
 * the shell, one from Lua code whose gl functions are swapped for recorders while it runs. The
 * recorders share one Recording on the C++ stack, reached through a light userdata upvalue, so the
 * swap must be undone before that object goes out of scope. Both texts must keep the same line
 * format, since the comparison walks them in step, line by line, and allows a tolerance only for
 * numbers.
 */
#include "tests/shape_recording.h"

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "tests/harness.h"

namespace vantor::test {

namespace {

// The name goes into the shell command unquoted, so it must be a plain word.
bool on_path(const char* program) {
    return run_process({"/bin/sh", "-c", std::string("command -v ") + program}).exit_code == 0;
}

// The text being recorded and the state it prints from, for the recording functions.
struct Recording {
    std::string text;
    float normal[3] = {0, 0, 1};
    float texture[2] = {0, 0};
    bool texture_given = false;
    bool normal_calls = false;
    std::string pending;  // the normal calls' lines since the last vertex
};

// Works only in closures made with the Recording's address as their first upvalue, as
// recorded_shapes makes them.
Recording* recording_of(lua_State* L) {
    return static_cast<Recording*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// As GL stores a double it is given.
float as_float(lua_State* L, int index) {
    const double value = luaL_checknumber(L, index);
    if (std::isnan(value)) return NAN;
    // Converting a double beyond float's range is undefined in C++, so such values become
    // infinities before the cast: 1e39 gives INFINITY.
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

int record_begin(lua_State* L) {
    Recording* r = recording_of(L);
    r->text += luaL_checkstring(L, 1);
    r->text += '\n';
    // Texture coordinates are printed only once the primitive has set some itself; the old values
    // stay stored but are not shown.
    r->texture_given = false;
    return 0;
}

int record_end(lua_State*) {
    return 0;
}

int record_normal(lua_State* L) {
    Recording* r = recording_of(L);
    for (int k = 0; k < 3; ++k) r->normal[k] = as_float(L, k + 1);
    if (r->normal_calls) {
        char line[128];
        std::snprintf(line, sizeof line, "normal %.9g %.9g %.9g\n", r->normal[0], r->normal[1],
                      r->normal[2]);
        // Held back until the next vertex prints it. A normal with no vertex after it stays
        // pending, even into the next shape call, as in the reference program.
        r->pending += line;
    }
    return 0;
}

int record_texture(lua_State* L) {
    Recording* r = recording_of(L);
    for (int k = 0; k < 2; ++k) r->texture[k] = as_float(L, k + 1);
    r->texture_given = true;
    return 0;
}

int record_vertex(lua_State* L) {
    Recording* r = recording_of(L);
    const float v[3] = {as_float(L, 1), as_float(L, 2), as_float(L, 3)};
    r->text += r->pending;
    r->pending.clear();
    char line[256];
    std::snprintf(line, sizeof line, "v %.9g %.9g %.9g n %.9g %.9g %.9g", v[0], v[1], v[2],
                  r->normal[0], r->normal[1], r->normal[2]);
    r->text += line;
    if (r->texture_given) {
        std::snprintf(line, sizeof line, " t %.9g %.9g", r->texture[0], r->texture[1]);
        r->text += line;
    }
    r->text += '\n';
    return 0;
}

// The Lua call for a shape call: glu.Name(arguments..., settings) where settings are given; the
// arguments are the numbers and the tables ("{0,0.5,0}") in their order.
std::string lua_call(const std::string& call) {
    std::istringstream in(call);
    std::string name, word;
    in >> name;
    std::vector<std::string> arguments, words;
    while (in >> word) {
        char* end = nullptr;
        // A word that strtod consumes whole, or that opens with a brace, is an argument and keeps
        // its original spelling; anything else, such as FILL, is a setting.
        std::strtod(word.c_str(), &end);
        (*end == '\0' || word.front() == '{' ? arguments : words).push_back(word);
    }
    std::string lua = "glu." + name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) lua += (i ? ", " : "") + arguments[i];
    // "Sphere 1 5 4 FILL SMOOTH OUTSIDE true" becomes glu.Sphere(1, 5, 4, {draw = 'FILL', normals
    // = 'SMOOTH', orientation = 'OUTSIDE', texture = true}).
    if (words.size() == 4) {
        lua += ", {draw = '" + words[0] + "', normals = '" + words[1] + "', orientation = '" +
               words[2] + "', texture = " + words[3] + "}";
    }
    return lua + ")";
}

// Wraps the text in single quotes for the shell, so that spaces and braces reach the program as
// one argument. A quote inside closes the string, adds an escaped quote and reopens it: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Every number of a line, and the line with each number replaced by '#'.
std::string shape_of(const std::string& line, std::vector<double>* values) {
    std::istringstream in(line);
    std::ostringstream shape;
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        const bool number = *end == '\0' && end != word.c_str();
        if (number) values->push_back(value);
        shape << (number ? std::string_view("#") : std::string_view(word)) << ' ';
    }
    return shape.str();
}

bool is_vertex_or_mode(const std::string& line) {
    static const char* const modes[] = {
        "POINTS",         "LINES",        "LINE_LOOP", "LINE_STRIP", "TRIANGLES",
        "TRIANGLE_STRIP", "TRIANGLE_FAN", "QUADS",     "QUAD_STRIP", "POLYGON"};
    if (line.rfind("v ", 0) == 0 || line.rfind("normal ", 0) == 0) return true;
    for (const char* mode : modes) {
        if (line == mode) return true;
    }
    return false;
}

// Maps floats to integers in numeric order, so that neighbouring floats differ by 1. Negative
// floats have the sign bit set and are mirrored below zero: -0.0 and 0.0 both give 0, the smallest
// negative denormal gives -1. The 64-bit result keeps the difference of two from overflowing.
std::int64_t ordered(float f) {
    std::int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : bits;
}

bool near_float(double a, double b, int ulps) {
    if (a == b) return true;
    // Nine significant digits identify a float exactly, so the cast recovers the value that was
    // printed. Equal NaN bits also pass here, though a == b is false for them.
    const std::int64_t distance = ordered(static_cast<float>(a)) - ordered(static_cast<float>(b));
    return std::llabs(distance) <= ulps;
}

}  // namespace

bool shape_reference_available(bool with_glut) {
#ifdef VANTOR_SHAPE_REFERENCE_PATH
    return !with_glut || on_path("xvfb-run");
#else
    (void)with_glut;
    return false;
#endif
}

std::string reference_shapes(const std::vector<std::string>& calls, bool with_glut,
                             bool normal_calls) {
#ifdef VANTOR_SHAPE_REFERENCE_PATH
    std::string command = VANTOR_SHAPE_REFERENCE_PATH;
    if (normal_calls) command += " --normal-calls";
    for (const std::string& call : calls) {
        command += ' ';
        command += quoted(call);
    }
    if (with_glut) {
        // The process id spreads the first display number tried over 200 to 5199, for example 2545
        // for process 12345; with -a xvfb-run moves on if that one is taken.
        command = "exec xvfb-run -a -n " + std::to_string(200 + getpid() % 5000) + " " + command;
    }
    // freeglut keeps its display to the end, which a sanitizer build would report as a leak.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    const ProcessResult result = run_process(
        {"/bin/sh", "-c", command}, "",
        {"ASAN_OPTIONS=" + std::string(asan_options ? asan_options : "") + ":detect_leaks=0"});
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    return result.exit_code == 0 ? result.out : "";
#else
    (void)calls, (void)with_glut, (void)normal_calls;
    ADD_FAILURE() << "the shape reference program was not built";
    return "";
#endif
}

std::string recorded_shapes(lua_State* L, const std::vector<std::string>& calls,
                            bool normal_calls) {
    Recording recording;
    recording.normal_calls = normal_calls;
    static const struct {
        const char* name;
        lua_CFunction function;
    } recorders[] = {{"Begin", record_begin},
                     {"End", record_end},
                     {"Normal", record_normal},
                     {"TexCoord", record_texture},
                     {"Vertex", record_vertex}};
    lua_getglobal(L, "gl");
    // An absolute index, because the saved originals pile up above the table.
    const int gl = lua_gettop(L);
    for (const auto& recorder : recorders) {
        lua_getfield(L, gl, recorder.name);  // the original, kept below the table's slot
        lua_pushlightuserdata(L, &recording);
        lua_pushcclosure(L, recorder.function, 1);
        lua_setfield(L, gl, recorder.name);
    }
    for (const std::string& call : calls) {
        recording.text += call + '\n';
        // The reference program resets the same state before each call, so a normal left by one
        // shape must not leak into the next here either.
        recording.normal[0] = 0, recording.normal[1] = 0, recording.normal[2] = 1;
        recording.texture[0] = 0, recording.texture[1] = 0;
        const std::string lua = lua_call(call);
        if (luaL_dostring(L, lua.c_str()) != 0) {
            ADD_FAILURE() << lua << ": " << lua_tostring(L, -1);
            // The message has to go before the loop ends: the restoring below expects the last
            // saved original on top of the stack.
            lua_pop(L, 1);
            break;
        }
    }
    // Each lua_setfield pops the top value, so the originals go back in the reverse of the order
    // they were saved.
    for (int i = static_cast<int>(std::size(recorders)) - 1; i >= 0; --i) {
        lua_setfield(L, gl, recorders[i].name);
    }
    lua_pop(L, 1);
    return recording.text;
}

std::string shape_difference(const std::string& expected, const std::string& actual, int ulps) {
    std::istringstream a(expected), b(actual);
    std::string line_a, line_b, call;
    for (int number = 1;; ++number) {
        const bool more_a = static_cast<bool>(std::getline(a, line_a));
        const bool more_b = static_cast<bool>(std::getline(b, line_b));
        if (!more_a && !more_b) return "";
        // Any line that is not a mode, vertex or normal line names a shape call; the latest one
        // from the expected text is kept for the message.
        if (more_a && !is_vertex_or_mode(line_a)) call = line_a;
        std::vector<double> values_a, values_b;
        // The shapes are compared first because that fills both value lists, which the size check
        // and the loop then read.
        bool same = more_a && more_b &&
                    shape_of(line_a, &values_a) == shape_of(line_b, &values_b) &&
                    values_a.size() == values_b.size();
        for (std::size_t k = 0; same && k < values_a.size(); ++k) {
            same = near_float(values_a[k], values_b[k], ulps);
        }
        if (!same) {
            return "in " + call + ", line " + std::to_string(number) + ":\n  expected " +
                   (more_a ? line_a : "(the end)") + "\n  drawn    " +
                   (more_b ? line_b : "(the end)");
        }
    }
}

}  // namespace vantor::test
