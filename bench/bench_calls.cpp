// Times Lua calls of gl functions against their floor: Lua calling a bare C function that makes
// the same GL call with constant arguments, measured in the same run. Also times constant
// lookups. Prints each binding call as a ratio to its floor.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
// Enable's floor that also reads its name, as any binding must: what that read alone costs.
int floor_enable_reading_name(lua_State* L) {
    std::size_t length;
    if (lua_tolstring(L, 1, &length) != nullptr) glEnable(GL_DEPTH_TEST);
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
    {"EnableReadingName", floor_enable_reading_name},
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
    {"TexImage", floor_tex_image},
    {"ReadPixels", floor_read_pixels},
    {"VertexPointer", floor_vertex_pointer},
    {"DrawArrays", floor_draw_arrays},
    {nullptr, nullptr},
};

struct CallCase {
    const char* name;
    const char* binding;     // a Lua statement calling gl.*
    const char* floor;       // the same statement calling floor.*
    int calls = 1000;        // statements per timed loop
    int elements = 0;        // table elements per statement, for the time per element
    const char* setup = "";  // run once before both loops
};

// The tables the statements pass are made once, outside the loops.
const CallCase call_cases[] = {
    {"Enable", "gl.Enable('DEPTH_TEST')", "floor.Enable('DEPTH_TEST')"},
    // Not a binding: Enable's floor plus the one lua_tolstring every constant-taking call makes.
    {"ReadNameOnly", "floor.EnableReadingName('DEPTH_TEST')", "floor.Enable('DEPTH_TEST')"},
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
    // Tables: a 64 x 64 RGBA image (a row table of 64 rows of 256 values), the same read back
    // into an empty table, 3000 vertex coordinates, and 1000 vertices drawn from them.
    {"TexImage", "gl.TexImage(0, 4, 'RGBA', image)", "floor.TexImage(0, 4, 'RGBA', image)", 20,
     16384},
    {"ReadPixels", "gl.ReadPixels(0, 0, 64, 64, 'RGBA', {})",
     "floor.ReadPixels(0, 0, 64, 64, 'RGBA', {})", 20, 16384},
    {"VertexPointer", "gl.VertexPointer(coordinates, 3)", "floor.VertexPointer(coordinates, 3)",
     100, 3000},
    {"DrawArrays", "gl.DrawArrays('POINTS', 0, 1000)", "floor.DrawArrays('POINTS', 0, 1000)", 100,
     1000,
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

// Runs the floor's loop and the binding's loop by turns, so that both see the same machine
// (frequency, caches, other load), each first in every other turn so that neither always
// follows the other, and reports the time per call of each.
void compare_calls(benchmark::State& state, const CallCase* c) {
    using clock = std::chrono::steady_clock;
    if (luaL_dostring(lua_state, c->setup) != 0) {
        state.SkipWithError(lua_tostring(lua_state, -1));
        lua_pop(lua_state, 1);
        return;
    }
    const int floor_loop = compile_loop(c->floor, c->calls);
    const int binding_loop = compile_loop(c->binding, c->calls);
    clock::duration floor_time{};
    clock::duration binding_time{};
    bool floor_first = true;
    for (auto _ : state) {
        const int first_loop = floor_first ? floor_loop : binding_loop;
        const int second_loop = floor_first ? binding_loop : floor_loop;
        const auto start = clock::now();
        if (!run_loop(state, first_loop)) break;
        const auto middle = clock::now();
        if (!run_loop(state, second_loop)) break;
        const auto end = clock::now();
        (floor_first ? floor_time : binding_time) += middle - start;
        (floor_first ? binding_time : floor_time) += end - middle;
        floor_first = !floor_first;
    }
    // Mesa buffers Clear and vertex data; keep its queues from growing between runs.
    glFinish();
    glDisableClientState(GL_VERTEX_ARRAY);
    luaL_unref(lua_state, LUA_REGISTRYINDEX, floor_loop);
    luaL_unref(lua_state, LUA_REGISTRYINDEX, binding_loop);
    const double calls = static_cast<double>(state.iterations()) * c->calls;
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
        // Table cases in nanoseconds per element.
        const double per = c.elements > 0 ? c.elements : 1;
        std::printf("  %-13s %8.1f ns / %8.1f ns = %.2f%s\n", c.name,
                    median(figures.binding_ns) / per, median(figures.floor_ns) / per,
                    median(ratios), c.elements > 0 ? "  (per element)" : "");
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
