// Times Lua calls of gl functions against their floor: Lua calling a bare C function that makes
// the same GL call with constant arguments, measured in the same run. Also times constant
// lookups. Prints each binding call as a ratio to its floor.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    {"PushMatrix", floor_push_matrix},
    {"PopMatrix", floor_pop_matrix},
    {nullptr, nullptr},
};

struct CallCase {
    const char* name;
    const char* binding;  // a Lua statement calling gl.*
    const char* floor;    // the same statement calling floor.*
};

// The tables the statements pass are made once, outside the loops.
const CallCase call_cases[] = {
    {"Enable", "gl.Enable('DEPTH_TEST')", "floor.Enable('DEPTH_TEST')"},
    {"IsEnabled", "gl.IsEnabled('DEPTH_TEST')", "floor.IsEnabled('DEPTH_TEST')"},
    {"MatrixMode", "gl.MatrixMode('MODELVIEW')", "floor.MatrixMode('MODELVIEW')"},
    {"BindTexture", "gl.BindTexture('TEXTURE_2D', 1)", "floor.BindTexture('TEXTURE_2D', 1)"},
    {"Light", "gl.Light('LIGHT0', 'POSITION', p)", "floor.Light('LIGHT0', 'POSITION', p)"},
    {"Get", "gl.Get('VIEWPORT')", "floor.Get('VIEWPORT')"},
    {"GetConst", "gl.GetConst('MATRIX_MODE')", "floor.GetConst('MATRIX_MODE')"},
    {"BeginEnd", "gl.Begin('POINTS') gl.End()", "floor.Begin('POINTS') floor.End()"},
    {"Clear", "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')",
     "floor.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')"},
    {"Color", "gl.Color(1, 0, 0, 1)", "floor.Color(1, 0, 0, 1)"},
    {"Normal", "gl.Normal(0, 0, 1)", "floor.Normal(0, 0, 1)"},
    {"Vertex", "gl.Vertex(1, 2, 3)", "floor.Vertex(1, 2, 3)"},
    {"VertexTable", "gl.Vertex(v)", "floor.VertexTable(v)"},
    {"TexCoord", "gl.TexCoord(0.5, 0.25)", "floor.TexCoord(0.5, 0.25)"},
    {"Translate", "gl.Translate(1, 2, 3)", "floor.Translate(1, 2, 3)"},
    {"LoadMatrix", "gl.LoadMatrix(m)", "floor.LoadMatrix(m)"},
    {"PushPopMatrix", "gl.PushMatrix() gl.PopMatrix()", "floor.PushMatrix() floor.PopMatrix()"},
};

constexpr int calls_per_iteration = 1000;

// A Lua function running the statement calls_per_iteration times.
int compile_loop(const char* statement) {
    std::string code =
        "local m = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}\n"
        "local v, p = {1, 2, 3}, {1, 2, 3, 0}\n"
        "local gl, floor = gl, floor\n"
        "return function()\n";
    code +=
        "  for i = 1, " + std::to_string(calls_per_iteration) + " do " + statement + " end\nend";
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
};
std::map<std::string, CallFigures> call_figures;

bool run_loop(benchmark::State& state, int loop) {
    lua_rawgeti(lua_state, LUA_REGISTRYINDEX, loop);
    if (lua_pcall(lua_state, 0, 0, 0) == 0) return true;
    state.SkipWithError(lua_tostring(lua_state, -1));
    lua_pop(lua_state, 1);
    return false;
}

// Runs the floor's loop and the binding's loop by turns, so that both see the same machine
// (frequency, caches, other load), and reports the time per call of each.
void compare_calls(benchmark::State& state, const CallCase* c) {
    using clock = std::chrono::steady_clock;
    const int floor_loop = compile_loop(c->floor);
    const int binding_loop = compile_loop(c->binding);
    clock::duration floor_time{};
    clock::duration binding_time{};
    for (auto _ : state) {
        const auto start = clock::now();
        if (!run_loop(state, floor_loop)) break;
        const auto middle = clock::now();
        if (!run_loop(state, binding_loop)) break;
        const auto end = clock::now();
        floor_time += middle - start;
        binding_time += end - middle;
    }
    // Mesa buffers Clear and vertex data; keep its queues from growing between runs.
    glFinish();
    luaL_unref(lua_state, LUA_REGISTRYINDEX, floor_loop);
    luaL_unref(lua_state, LUA_REGISTRYINDEX, binding_loop);
    const double calls = static_cast<double>(state.iterations()) * calls_per_iteration;
    if (calls == 0) return;
    const double floor_ns = std::chrono::duration<double, std::nano>(floor_time).count() / calls;
    const double binding_ns =
        std::chrono::duration<double, std::nano>(binding_time).count() / calls;
    state.counters["floor_ns"] = floor_ns;
    state.counters["gl_ns"] = binding_ns;
    state.counters["ratio"] = binding_ns / floor_ns;
    call_figures[c->name].floor_ns.push_back(floor_ns);
    call_figures[c->name].binding_ns.push_back(binding_ns);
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

}  // namespace

int main(int argc, char** argv) {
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
    Lua lua;
    lua.state = lua_state;
    library->vantor_init(&lua);
    luaL_register(lua_state, "floor", floor_functions);
    lua_pop(lua_state, 1);

    constexpr int repetitions = 5;
    for (const CallCase& c : call_cases) {
        benchmark::RegisterBenchmark((std::string("calls/") + c.name).c_str(), compare_calls, &c)
            ->Repetitions(repetitions);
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
        benchmark::RegisterBenchmark(l.name, parse_lookup, l.text)->Repetitions(repetitions);
    }
    benchmark::RegisterBenchmark("name/first", name_lookup, 0x1u)->Repetitions(repetitions);
    benchmark::RegisterBenchmark("name/last", name_lookup, 0xFFFFFFFFu)->Repetitions(repetitions);
    benchmark::RegisterBenchmark("name/none", name_lookup, 0x12345u)->Repetitions(repetitions);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

#ifdef LUAJIT_VERSION
    constexpr double target = 1.3;
#else
    constexpr double target = 1.2;
#endif
    std::printf("\nbinding call / floor call, medians of %d runs (target: at most %.1f)\n",
                repetitions, target);
    for (const CallCase& c : call_cases) {
        const CallFigures& figures = call_figures[c.name];
        if (figures.floor_ns.empty()) continue;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < figures.floor_ns.size(); ++i) {
            ratios.push_back(figures.binding_ns[i] / figures.floor_ns[i]);
        }
        std::printf("  %-12s %7.1f ns / %7.1f ns = %.2f\n", c.name, median(figures.binding_ns),
                    median(figures.floor_ns), median(ratios));
    }
    std::printf("constant lookups (target: below 30 ns)\n");
    for (const auto& [name, ns] : reporter.nanoseconds_per_call) {
        if (name.rfind("parse/", 0) == 0 || name.rfind("name/", 0) == 0) {
            std::printf("  %-14s %6.1f ns\n", name.c_str(), ns);
        }
    }
    lua_close(lua_state);
    return 0;
}
