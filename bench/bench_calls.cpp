// Times Lua calls of gl functions against their floor: Lua calling a bare C function that makes
// the same GL call with constant arguments, measured in the same run. Also times constant
// lookups. Prints each binding call as a ratio to its floor.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "constants/constants.h"
#include "host/gl_context.h"
#include "host/library_loader.h"
#include "module/host_lua.h"

namespace {

lua_State* lua_state = nullptr;

// Floors: bare C functions making the GL call each binding makes, with the constants fixed in C
// and reading only what they must from the same Lua arguments: numbers with lua_tonumber, table
// elements with lua_rawgeti, lua_tonumber and a pop each.
void read_numbers(lua_State* L, int first, double* values, int count) {
    for (int i = 0; i < count; ++i) values[i] = lua_tonumber(L, first + i);
}
template <typename T>
void read_elements(lua_State* L, int index, T* values, int count) {
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, index, i + 1);
        values[i] = static_cast<T>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

int floor_enable(lua_State*) {
    glEnable(GL_DEPTH_TEST);
    return 0;
}
// Enable's floor with the cheapest call of the Lua API (a C function asking how many arguments
// it has): what any call into the interpreter costs a C function.
int floor_enable_asking_top(lua_State* L) {
    if (lua_gettop(L) > 0) glEnable(GL_DEPTH_TEST);
    return 0;
}
int floor_is_enabled(lua_State* L) {
    lua_pushboolean(L, glIsEnabled(GL_DEPTH_TEST));
    return 1;
}
int floor_clear(lua_State*) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return 0;
}
int floor_matrix_mode(lua_State*) {
    glMatrixMode(GL_MODELVIEW);
    return 0;
}
int floor_bind_texture(lua_State* L) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lua_tonumber(L, 2)));
    return 0;
}
int floor_begin(lua_State*) {
    glBegin(GL_POINTS);
    return 0;
}
int floor_end(lua_State*) {
    glEnd();
    return 0;
}
int floor_vertex(lua_State* L) {
    double v[3];
    read_numbers(L, 1, v, 3);
    glVertex3dv(v);
    return 0;
}
int floor_vertex_table(lua_State* L) {
    double v[3];
    read_elements(L, 1, v, 3);
    glVertex3dv(v);
    return 0;
}
int floor_color(lua_State* L) {
    double c[4];
    read_numbers(L, 1, c, 4);
    glColor4d(c[0], c[1], c[2], c[3]);
    return 0;
}
int floor_tex_coord(lua_State* L) {
    double t[2];
    read_numbers(L, 1, t, 2);
    glTexCoord2dv(t);
    return 0;
}
int floor_normal(lua_State* L) {
    double n[3];
    read_numbers(L, 1, n, 3);
    glNormal3d(n[0], n[1], n[2]);
    return 0;
}
int floor_translate(lua_State* L) {
    double t[3];
    read_numbers(L, 1, t, 3);
    glTranslated(t[0], t[1], t[2]);
    return 0;
}
int floor_load_matrix(lua_State* L) {
    double m[16];
    read_elements(L, 1, m, 16);
    glLoadMatrixd(m);
    return 0;
}
int floor_light(lua_State* L) {
    float p[4];
    read_elements(L, 3, p, 4);
    glLightfv(GL_LIGHT0, GL_POSITION, p);
    return 0;
}
// A floor that also reads what any binding must read to know its call: the names in arguments
// 1..Names (one lua_tolstring each).
template <lua_CFunction Floor, int Names>
int reading_names(lua_State* L) {
    std::size_t length;
    for (int i = 1; i <= Names; ++i) {
        if (lua_tolstring(L, i, &length) == nullptr) return 0;
    }
    return Floor(L);
}
// Light's floor with the table's type and length checked, which decide between its forms and
// whether it holds the values GL reads (reading_names adds both names).
int floor_light_reading_arguments(lua_State* L) {
    if (lua_type(L, 3) != LUA_TTABLE || lua_objlen(L, 3) < 4) return 0;
    return floor_light(L);
}
int floor_get(lua_State* L) {
    double v[4];
    glGetDoublev(GL_VIEWPORT, v);
    for (double value : v) lua_pushnumber(L, value);
    return 4;
}
int floor_get_const(lua_State* L) {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    lua_pushlstring(L, "MODELVIEW", 9);
    return 1;
}
int floor_get_error(lua_State* L) {
    glGetError();
    lua_pushlstring(L, "NO_ERROR", 8);
    return 1;
}
// The table floors: each builds the array GL is handed or fills the table from what GL wrote,
// with an array of its own per call, as the bindings do.
int floor_tex_image(lua_State* L) {
    const int rows = static_cast<int>(lua_objlen(L, 4));
    lua_rawgeti(L, 4, 1);
    const int row_length = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
    auto* pixels = static_cast<float*>(std::malloc(sizeof(float) * rows * row_length));
    for (int r = 0; r < rows; ++r) {
        lua_rawgeti(L, 4, r + 1);
        read_elements(L, lua_gettop(L), pixels + r * row_length, row_length);
        lua_pop(L, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, 4, row_length / 4, rows, 0, GL_RGBA, GL_FLOAT, pixels);
    std::free(pixels);
    return 0;
}
int floor_read_pixels(lua_State* L) {
    const int width = static_cast<int>(lua_tonumber(L, 3));
    const int height = static_cast<int>(lua_tonumber(L, 4));
    const int count = width * height * 4;
    auto* pixels = static_cast<float*>(std::malloc(sizeof(float) * count));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, pixels[i]);
        lua_rawseti(L, 6, i + 1);
    }
    std::free(pixels);
    return 0;
}
double* floor_vertices = nullptr;
int floor_vertex_pointer(lua_State* L) {
    const int count = static_cast<int>(lua_objlen(L, 1));
    auto* vertices = static_cast<double*>(std::malloc(sizeof(double) * count));
    read_elements(L, 1, vertices, count);
    glVertexPointer(static_cast<GLint>(lua_tonumber(L, 2)), GL_DOUBLE, 0, vertices);
    std::free(floor_vertices);
    floor_vertices = vertices;
    return 0;
}
int floor_draw_arrays(lua_State* L) {
    glDrawArrays(GL_POINTS, static_cast<GLint>(lua_tonumber(L, 2)),
                 static_cast<GLsizei>(lua_tonumber(L, 3)));
    return 0;
}

int floor_array_element(lua_State* L) {
    glArrayElement(static_cast<GLint>(lua_tonumber(L, 1)));
    return 0;
}

int floor_push_matrix(lua_State*) {
    glPushMatrix();
    return 0;
}
int floor_pop_matrix(lua_State*) {
    glPopMatrix();
    return 0;
}

const luaL_Reg floor_functions[] = {
    {"Enable", floor_enable},
    {"EnableAskingTop", floor_enable_asking_top},
    {"EnableReading", reading_names<floor_enable, 1>},
    {"IsEnabledReading", reading_names<floor_is_enabled, 1>},
    {"MatrixModeReading", reading_names<floor_matrix_mode, 1>},
    {"BindTextureReading", reading_names<floor_bind_texture, 1>},
    {"LightReading", reading_names<floor_light_reading_arguments, 2>},
    {"GetReading", reading_names<floor_get, 1>},
    {"GetConstReading", reading_names<floor_get_const, 1>},
    {"BeginReading", reading_names<floor_begin, 1>},
    {"ClearReading", reading_names<floor_clear, 1>},
    {"IsEnabled", floor_is_enabled},
    {"Clear", floor_clear},
    {"MatrixMode", floor_matrix_mode},
    {"BindTexture", floor_bind_texture},
    {"Begin", floor_begin},
    {"End", floor_end},
    {"Vertex", floor_vertex},
    {"VertexTable", floor_vertex_table},
    {"Color", floor_color},
    {"Normal", floor_normal},
    {"TexCoord", floor_tex_coord},
    {"Translate", floor_translate},
    {"LoadMatrix", floor_load_matrix},
    {"Light", floor_light},
    {"Get", floor_get},
    {"GetConst", floor_get_const},
    {"GetError", floor_get_error},
    {"PushMatrix", floor_push_matrix},
    {"PopMatrix", floor_pop_matrix},
    {"TexImage", floor_tex_image},
    {"ReadPixels", floor_read_pixels},
    {"VertexPointer", floor_vertex_pointer},
    {"DrawArrays", floor_draw_arrays},
    {"ArrayElement", floor_array_element},
    {nullptr, nullptr},
};

struct CallCase {
    const char* name;
    const char* binding;  // a Lua statement calling gl.*
    const char* floor;    // the same statement calling floor.*
    // For calls that take constant names: the floor with what any binding must also read to
    // know its call (each name's string, and a table's type and length where its length is
    // checked); the binding's own work is what it costs beyond this.
    const char* reading_floor = nullptr;
    int calls = 1000;        // statements per timed loop
    int elements = 0;        // table elements per statement, for the time per element
    const char* setup = "";  // run once before both loops
};

// The tables the statements pass are made once, outside the loops.
const CallCase call_cases[] = {
    {"Enable", "gl.Enable('DEPTH_TEST')", "floor.Enable('DEPTH_TEST')",
     "floor.EnableReading('DEPTH_TEST')"},
    // Not a binding: Enable's floor plus one lua_gettop, the cheapest call into the interpreter.
    {"OneApiCall", "floor.EnableAskingTop('DEPTH_TEST')", "floor.Enable('DEPTH_TEST')"},
    {"IsEnabled", "gl.IsEnabled('DEPTH_TEST')", "floor.IsEnabled('DEPTH_TEST')",
     "floor.IsEnabledReading('DEPTH_TEST')"},
    {"MatrixMode", "gl.MatrixMode('MODELVIEW')", "floor.MatrixMode('MODELVIEW')",
     "floor.MatrixModeReading('MODELVIEW')"},
    {"BindTexture", "gl.BindTexture('TEXTURE_2D', 1)", "floor.BindTexture('TEXTURE_2D', 1)",
     "floor.BindTextureReading('TEXTURE_2D', 1)"},
    {"Light", "gl.Light('LIGHT0', 'POSITION', p)", "floor.Light('LIGHT0', 'POSITION', p)",
     "floor.LightReading('LIGHT0', 'POSITION', p)"},
    {"Get", "gl.Get('VIEWPORT')", "floor.Get('VIEWPORT')", "floor.GetReading('VIEWPORT')"},
    {"GetConst", "gl.GetConst('MATRIX_MODE')", "floor.GetConst('MATRIX_MODE')",
     "floor.GetConstReading('MATRIX_MODE')"},
    {"GetError", "gl.GetError()", "floor.GetError()"},
    {"BeginEnd", "gl.Begin('POINTS') gl.End()", "floor.Begin('POINTS') floor.End()",
     "floor.BeginReading('POINTS') floor.End()"},
    {"Clear", "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')",
     "floor.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')",
     "floor.ClearReading('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')"},
    {"Color", "gl.Color(1, 0, 0, 1)", "floor.Color(1, 0, 0, 1)"},
    {"Normal", "gl.Normal(0, 0, 1)", "floor.Normal(0, 0, 1)"},
    {"Vertex", "gl.Vertex(1, 2, 3)", "floor.Vertex(1, 2, 3)"},
    {"VertexTable", "gl.Vertex(v)", "floor.VertexTable(v)"},
    {"TexCoord", "gl.TexCoord(0.5, 0.25)", "floor.TexCoord(0.5, 0.25)"},
    {"Translate", "gl.Translate(1, 2, 3)", "floor.Translate(1, 2, 3)"},
    {"LoadMatrix", "gl.LoadMatrix(m)", "floor.LoadMatrix(m)"},
    {"PushPopMatrix", "gl.PushMatrix() gl.PopMatrix()", "floor.PushMatrix() floor.PopMatrix()"},
    // Tables: a 64 x 64 RGBA image (a row table of 64 rows of 256 values), the same read back
    // into an empty table, 3000 vertex coordinates, and 1000 vertices drawn from them.
    {"TexImage", "gl.TexImage(0, 4, 'RGBA', image)", "floor.TexImage(0, 4, 'RGBA', image)", nullptr,
     20, 16384},
    {"ReadPixels", "gl.ReadPixels(0, 0, 64, 64, 'RGBA', {})",
     "floor.ReadPixels(0, 0, 64, 64, 'RGBA', {})", nullptr, 20, 16384},
    {"VertexPointer", "gl.VertexPointer(coordinates, 3)", "floor.VertexPointer(coordinates, 3)",
     nullptr, 100, 3000},
    {"DrawArrays", "gl.DrawArrays('POINTS', 0, 1000)", "floor.DrawArrays('POINTS', 0, 1000)",
     nullptr, 100, 1000,
     "local c = {} for i = 1, 3000 do c[i] = i / 3000 end gl.VertexPointer(c, 3)"
     " gl.EnableClientState('VERTEX_ARRAY')"},
    // Eight elements of that array in one primitive, Begin and End included.
    {"ArrayElement", "gl.Begin('POINTS') for j = 0, 7 do gl.ArrayElement(j) end gl.End()",
     "floor.Begin('POINTS') for j = 0, 7 do floor.ArrayElement(j) end floor.End()", nullptr, 1000,
     0,
     "local c = {} for i = 1, 3000 do c[i] = i / 3000 end gl.VertexPointer(c, 3)"
     " gl.EnableClientState('VERTEX_ARRAY')"},
};

// A Lua function running the statement `calls` times.
int compile_loop(const char* statement, int calls) {
    std::string code =
        "local m = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}\n"
        "local v, p = {1, 2, 3}, {1, 2, 3, 0}\n"
        "local image, coordinates = {}, {}\n"
        "for r = 1, 64 do local row = {} for c = 1, 256 do row[c] = c / 256 end image[r] = row "
        "end\n"
        "for i = 1, 3000 do coordinates[i] = i / 3000 end\n"
        "local gl, floor = gl, floor\n"
        "return function()\n";
    code += "  for i = 1, " + std::to_string(calls) + " do " + statement + " end\nend";
    if (luaL_loadstring(lua_state, code.c_str()) != 0 || lua_pcall(lua_state, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(lua_state, -1));
        std::exit(2);
    }
    return luaL_ref(lua_state, LUA_REGISTRYINDEX);
}

// The figures of one call case, one entry per repetition.
struct CallFigures {
    std::vector<double> floor_ns;
    std::vector<double> binding_ns;
    std::vector<double> reading_ns;  // empty where the case has no reading floor
};
std::map<std::string, CallFigures> call_figures;

// Runs a loop and waits for GL to finish what it queued (llvmpipe draws on threads of its own),
// so that each loop's time holds its own drawing.
bool run_loop(benchmark::State& state, int loop) {
    lua_rawgeti(lua_state, LUA_REGISTRYINDEX, loop);
    if (lua_pcall(lua_state, 0, 0, 0) == 0) {
        glFinish();
        return true;
    }
    state.SkipWithError(lua_tostring(lua_state, -1));
    lua_pop(lua_state, 1);
    return false;
}

// Runs the floor's loop, the binding's loop (and the reading floor's) by turns, so that all see
// the same machine (frequency, caches, other load), the first of them rotating from turn to
// turn so that none always follows another, and reports the time per call of each.
void compare_calls(benchmark::State& state, const CallCase* c) {
    using clock = std::chrono::steady_clock;
    if (luaL_dostring(lua_state, c->setup) != 0) {
        state.SkipWithError(lua_tostring(lua_state, -1));
        lua_pop(lua_state, 1);
        return;
    }
    const int loops = c->reading_floor != nullptr ? 3 : 2;
    int loop[3] = {compile_loop(c->floor, c->calls), compile_loop(c->binding, c->calls), 0};
    if (loops == 3) loop[2] = compile_loop(c->reading_floor, c->calls);
    clock::duration time[3] = {};
    int first = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int k = 0; k < loops && !failed; ++k) {
            const int which = (first + k) % loops;
            const auto start = clock::now();
            failed = !run_loop(state, loop[which]);
            time[which] += clock::now() - start;
        }
        if (failed) break;
        first = (first + 1) % loops;
    }
    // Mesa buffers Clear and vertex data; keep its queues from growing between runs.
    glFinish();
    glDisableClientState(GL_VERTEX_ARRAY);
    for (int k = 0; k < loops; ++k) luaL_unref(lua_state, LUA_REGISTRYINDEX, loop[k]);
    const double calls = static_cast<double>(state.iterations()) * c->calls;
    if (failed || calls == 0) return;
    const auto per_call = [calls](clock::duration t) {
        return std::chrono::duration<double, std::nano>(t).count() / calls;
    };
    CallFigures& figures = call_figures[c->name];
    figures.floor_ns.push_back(per_call(time[0]));
    figures.binding_ns.push_back(per_call(time[1]));
    state.counters["floor_ns"] = per_call(time[0]);
    state.counters["gl_ns"] = per_call(time[1]);
    state.counters["ratio"] = per_call(time[1]) / per_call(time[0]);
    if (loops == 3) {
        figures.reading_ns.push_back(per_call(time[2]));
        state.counters["reading_floor_ns"] = per_call(time[2]);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void parse_lookup(benchmark::State& state, const char* text) {
    const std::size_t length = std::strlen(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantor::parse_constant_text(text, length));
    }
}

void name_lookup(benchmark::State& state, std::uint32_t value) {
    for (auto _ : state) benchmark::DoNotOptimize(vantor::constant_name(value));
}

// Keeps each benchmark's best time per item (per call for the loops) over its repetitions, to
// print the ratios at the end: the minimum is the figure least disturbed by the machine.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> nanoseconds_per_call;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto items = run.counters.find("items_per_second");
            double ns = run.GetAdjustedRealTime();
            if (items != run.counters.end() && items->second.value > 0) {
                ns = 1e9 / items->second.value;
            }
            const std::string name = run.run_name.function_name;
            const auto known = nanoseconds_per_call.find(name);
            if (known == nanoseconds_per_call.end() || ns < known->second) {
                nanoseconds_per_call[name] = ns;
            }
        }
    }
};

// The figures of a whole run: per call case and per lookup, one entry per process.
struct RunFigures {
    struct Call {
        std::vector<double> binding_ns, floor_ns, ratio;
        std::vector<double> reading_ratio;  // binding / reading floor, where there is one
    };
    std::map<std::string, Call> calls;
    std::map<std::string, std::vector<double>> lookups;
};

// The median over the runs of one time against another, run by run.
double median_ratio(const std::vector<double>& times, const std::vector<double>& bases) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < times.size() && i < bases.size(); ++i) {
        ratios.push_back(times[i] / bases[i]);
    }
    return median(ratios);
}

// Each process's figures: a call case's medians over its repetitions, a lookup's best time.
void add_process_figures(RunFigures& run, const RatioReporter& reporter) {
    for (const CallCase& c : call_cases) {
        const CallFigures& figures = call_figures[c.name];
        if (figures.floor_ns.empty()) continue;
        RunFigures::Call& call = run.calls[c.name];
        call.binding_ns.push_back(median(figures.binding_ns));
        call.floor_ns.push_back(median(figures.floor_ns));
        call.ratio.push_back(median_ratio(figures.binding_ns, figures.floor_ns));
        if (!figures.reading_ns.empty()) {
            call.reading_ratio.push_back(median_ratio(figures.binding_ns, figures.reading_ns));
        }
    }
    for (const auto& [name, ns] : reporter.nanoseconds_per_call) {
        if (name.rfind("parse/", 0) == 0 || name.rfind("name/", 0) == 0) {
            run.lookups[name].push_back(ns);
        }
    }
    vantor::bench::keep_workload_figures();
}

// A child process hands its figures to the parent as lines of text.
bool write_figures(const RunFigures& run, const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    for (const auto& [name, call] : run.calls) {
        std::fprintf(file, "call %s %.17g %.17g %.17g %.17g\n", name.c_str(), call.binding_ns[0],
                     call.floor_ns[0], call.ratio[0],
                     call.reading_ratio.empty() ? 0.0 : call.reading_ratio[0]);
    }
    for (const auto& [name, ns] : run.lookups) {
        std::fprintf(file, "lookup %s %.17g\n", name.c_str(), ns[0]);
    }
    vantor::bench::write_workload_figures(file);
    return std::fclose(file) == 0;
}

bool read_figures(RunFigures& run, const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char kind[16], name[64];
    double a, b, c, d;
    int lines = 0;
    while (std::fscanf(file, "%15s %63s", kind, name) == 2) {
        if (std::strcmp(kind, "call") == 0 &&
            std::fscanf(file, "%lf %lf %lf %lf", &a, &b, &c, &d) == 4) {
            RunFigures::Call& call = run.calls[name];
            call.binding_ns.push_back(a);
            call.floor_ns.push_back(b);
            call.ratio.push_back(c);
            if (d > 0) call.reading_ratio.push_back(d);  // 0: no reading floor
        } else if (std::strcmp(kind, "lookup") == 0 && std::fscanf(file, "%lf", &a) == 1) {
            run.lookups[name].push_back(a);
        } else if (std::strcmp(kind, "workload") != 0 ||
                   !vantor::bench::read_workload_figures(file, name)) {
            break;
        }
        ++lines;
    }
    std::fclose(file);
    return lines > 0;
}

// Runs this program once more as a child that writes its figures to `path`; its output goes to
// `log`, shown only when the child fails. True when it succeeded.
bool run_child(const std::vector<std::string>& arguments, const std::string& path,
               const std::string& log) {
    std::vector<std::string> child = {"vantor_bench", "--figures-to=" + path};
    child.insert(child.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : child) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (FILE* file = std::fopen(log.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr) std::fputs(line, stderr);
        std::fclose(file);
    }
    return false;
}

// The median of `values`, then the lowest and highest of them where there are several.
void print_ratio(const std::vector<double>& values) {
    std::printf("%.2f", median(values));
    if (values.size() > 1) {
        std::printf(" [%.2f to %.2f]", *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
    }
}

void print_figures(const RunFigures& run, int processes) {
#ifdef LUAJIT_VERSION
    constexpr double target = 1.3;
#else
    constexpr double target = 1.2;
#endif
    if (processes > 1) {
        std::printf(
            "\nmedians over %d processes, each the median of its runs; in brackets the "
            "lowest and highest process\n",
            processes);
    }
    if (!run.calls.empty()) {
        std::printf(
            "\nbinding call / floor call, and for calls taking names binding call / reading "
            "floor (the floor with what any binding must read); target: at most %.1f of the "
            "reading floor where there is one, else of the floor\n",
            target);
    }
    for (const CallCase& c : call_cases) {
        const auto found = run.calls.find(c.name);
        if (found == run.calls.end()) continue;
        const RunFigures::Call& call = found->second;
        // Table cases in nanoseconds per element.
        const double per = c.elements > 0 ? c.elements : 1;
        std::printf("  %-13s %8.1f ns / %8.1f ns = ", c.name, median(call.binding_ns) / per,
                    median(call.floor_ns) / per);
        print_ratio(call.ratio);
        if (!call.reading_ratio.empty()) {
            std::printf("   / reading floor = ");
            print_ratio(call.reading_ratio);
        }
        std::printf("%s\n", c.elements > 0 ? "  (per element)" : "");
    }
    if (!run.lookups.empty()) std::printf("constant lookups (target: below 30 ns)\n");
    for (const auto& [name, ns] : run.lookups) {
        std::printf("  %-14s %6.1f ns\n", name.c_str(), median(ns));
    }
    vantor::bench::print_workload_figures();
}

// The options of this program, taken out of argv before the benchmark library reads the rest.
struct Options {
    int processes = 5;
    bool jit_off = false;    // LuaJIT's compiler off (jit.off()) before anything runs
    std::string figures_to;  // set in a child
    std::vector<std::string> passed_on;
};

bool parse_options(int& argc, char** argv, Options& options) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--processes=", 0) == 0) {
            char* end = nullptr;
            const long n = std::strtol(argument.c_str() + 12, &end, 10);
            if (*end != '\0' || n < 1 || n > 100) return false;
            options.processes = static_cast<int>(n);
        } else if (argument.rfind("--figures-to=", 0) == 0) {
            options.figures_to = argument.substr(13);
        } else if (argument == "--jit-off") {
            options.jit_off = true;
            options.passed_on.push_back(argument);
        } else {
            options.passed_on.push_back(argument);
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

// Runs every benchmark in this process and adds its figures to `run`.
int run_here(int argc, char** argv, RunFigures& run, bool jit_off) {
    std::string error;
    auto context = vantor::host::GlContext::create(64, 64, &error);
    if (!context) {
        std::fprintf(stderr, "vantor_bench: no GL context: %s\n", error.c_str());
        return 2;
    }
    auto library = vantor::host::load_library(VANTOR_LIBRARY_PATH, &error);
    if (!library) {
        std::fprintf(stderr, "vantor_bench: %s\n", error.c_str());
        return 2;
    }
    lua_state = luaL_newstate();
    luaL_openlibs(lua_state);
    if (jit_off && luaL_dostring(lua_state, "if jit then jit.off() end") != 0) {
        std::fprintf(stderr, "vantor_bench: %s\n", lua_tostring(lua_state, -1));
        return 2;
    }
    Lua lua;
    lua.state = lua_state;
    library->vantor_init(&lua);
    luaL_register(lua_state, "floor", floor_functions);
    lua_pop(lua_state, 1);
    vantor::bench::register_workloads(lua_state);

    constexpr int repetitions = 3;
    constexpr double seconds_per_run = 0.2;
    for (const CallCase& c : call_cases) {
        benchmark::RegisterBenchmark((std::string("calls/") + c.name).c_str(), compare_calls, &c)
            ->Repetitions(repetitions)
            ->MinTime(seconds_per_run);
    }
    const struct {
        const char* name;
        const char* text;
    } lookups[] = {
        {"parse/first", "VERSION_1_1"},
        {"parse/middle", "TEXTURE_1D"},
        {"parse/last", "CLIENT_ALL_ATTRIB_BITS"},
        {"parse/pair", "COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT"},
    };
    for (const auto& l : lookups) {
        benchmark::RegisterBenchmark(l.name, parse_lookup, l.text)
            ->Repetitions(repetitions)
            ->MinTime(seconds_per_run);
    }
    const struct {
        const char* name;
        std::uint32_t value;
    } names[] = {{"name/first", 0x1u}, {"name/last", 0xFFFFFFFFu}, {"name/none", 0x12345u}};
    for (const auto& n : names) {
        benchmark::RegisterBenchmark(n.name, name_lookup, n.value)
            ->Repetitions(repetitions)
            ->MinTime(seconds_per_run);
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    add_process_figures(run, reporter);
    lua_close(lua_state);
    vantor::bench::close_workloads();
    return 0;
}

}  // namespace

// Code placement moves these figures from one process to the next (by up to a fifth on some
// machines, and LuaJIT places its traces anew in each), so by default the benchmarks run in
// several processes and each figure is the median over them.
int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "vantor_bench: --processes takes a count from 1 to 100\n");
        return 2;
    }
    RunFigures run;
    if (!options.figures_to.empty()) {
        const int status = run_here(argc, argv, run, options.jit_off);
        if (status != 0) return status;
        return write_figures(run, options.figures_to.c_str()) ? 0 : 2;
    }
    if (options.processes == 1) {
        const int status = run_here(argc, argv, run, options.jit_off);
        if (status != 0) return status;
        print_figures(run, 1);
        return 0;
    }
    char directory[] = "/tmp/vantor_bench.XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::perror("vantor_bench: mkdtemp");
        return 2;
    }
    int failures = 0;
    for (int i = 0; i < options.processes; ++i) {
        const std::string path = std::string(directory) + "/" + std::to_string(i);
        const std::string log = path + ".log";
        std::fprintf(stderr, "vantor_bench: process %d of %d\n", i + 1, options.processes);
        if (!run_child(options.passed_on, path, log) || !read_figures(run, path.c_str())) {
            ++failures;
        }
        std::remove(path.c_str());
        std::remove(log.c_str());
    }
    rmdir(directory);
    if (failures == options.processes) {
        std::fprintf(stderr, "vantor_bench: no process gave its figures\n");
        return 2;
    }
    print_figures(run, options.processes - failures);
    return failures == 0 ? 0 : 1;
}
