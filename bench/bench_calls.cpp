// Times Lua calls of gl functions against their floor: Lua calling a bare C function that makes
// the same GL call with constant arguments, measured in the same run. Also times constant
// lookups. Prints each binding call as a ratio to its floor.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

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

// Floors: the GL call each binding makes, with its arguments fixed in C.
int floor_enable(lua_State*) {
    glEnable(GL_DEPTH_TEST);
    return 0;
}
int floor_clear(lua_State*) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return 0;
}
int floor_vertex(lua_State*) {
    static const double v[3] = {1, 2, 3};
    glVertex3dv(v);
    return 0;
}
int floor_color(lua_State*) {
    glColor4d(1, 0, 0, 1);
    return 0;
}
int floor_load_matrix(lua_State*) {
    static const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glLoadMatrixd(m);
    return 0;
}
int floor_translate(lua_State*) {
    glTranslated(1, 2, 3);
    return 0;
}

const luaL_Reg floor_functions[] = {
    {"Enable", floor_enable},
    {"Clear", floor_clear},
    {"Vertex", floor_vertex},
    {"Color", floor_color},
    {"LoadMatrix", floor_load_matrix},
    {"Translate", floor_translate},
    {nullptr, nullptr},
};

struct CallCase {
    const char* name;
    const char* binding;  // a Lua statement calling gl.*
    const char* floor;    // the same statement calling floor.*
};

const CallCase call_cases[] = {
    {"Enable", "gl.Enable('DEPTH_TEST')", "floor.Enable('DEPTH_TEST')"},
    {"Clear", "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')",
     "floor.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')"},
    {"Vertex", "gl.Vertex(1, 2, 3)", "floor.Vertex(1, 2, 3)"},
    {"VertexTable", "gl.Vertex({1, 2, 3})", "floor.Vertex({1, 2, 3})"},
    {"Color", "gl.Color(1, 0, 0, 1)", "floor.Color(1, 0, 0, 1)"},
    {"LoadMatrix", "gl.LoadMatrix(m)", "floor.LoadMatrix(m)"},
    {"Translate", "gl.Translate(1, 2, 3)", "floor.Translate(1, 2, 3)"},
};

constexpr int calls_per_iteration = 1000;

// A Lua function running the statement calls_per_iteration times.
int compile_loop(const char* statement) {
    std::string code = "local m = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}\nreturn function()\n";
    code +=
        "  for i = 1, " + std::to_string(calls_per_iteration) + " do " + statement + " end\nend";
    if (luaL_loadstring(lua_state, code.c_str()) != 0 || lua_pcall(lua_state, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(lua_state, -1));
        std::exit(2);
    }
    return luaL_ref(lua_state, LUA_REGISTRYINDEX);
}

void run_loop(benchmark::State& state, const char* statement) {
    const int loop = compile_loop(statement);
    for (auto _ : state) {
        lua_rawgeti(lua_state, LUA_REGISTRYINDEX, loop);
        if (lua_pcall(lua_state, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(lua_state, -1));
            lua_pop(lua_state, 1);
            break;
        }
    }
    // Mesa buffers Clear and vertex data; keep its queues from growing between runs.
    glFinish();
    luaL_unref(lua_state, LUA_REGISTRYINDEX, loop);
    state.SetItemsProcessed(state.iterations() * calls_per_iteration);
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

// Keeps each run's time per item (per call for the loops) to print the ratios at the end.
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
            nanoseconds_per_call[run.benchmark_name()] = ns;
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

    for (const CallCase& c : call_cases) {
        benchmark::RegisterBenchmark((std::string("floor/") + c.name).c_str(), run_loop, c.floor);
        benchmark::RegisterBenchmark((std::string("gl/") + c.name).c_str(), run_loop, c.binding);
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
    for (const auto& l : lookups) benchmark::RegisterBenchmark(l.name, parse_lookup, l.text);
    benchmark::RegisterBenchmark("name/first", name_lookup, 0x1u);
    benchmark::RegisterBenchmark("name/last", name_lookup, 0xFFFFFFFFu);
    benchmark::RegisterBenchmark("name/none", name_lookup, 0x12345u);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nbinding call / floor call (target: at most 1.5)\n");
    for (const CallCase& c : call_cases) {
        const auto binding = reporter.nanoseconds_per_call.find(std::string("gl/") + c.name);
        const auto floor = reporter.nanoseconds_per_call.find(std::string("floor/") + c.name);
        if (binding == reporter.nanoseconds_per_call.end() ||
            floor == reporter.nanoseconds_per_call.end()) {
            continue;
        }
        std::printf("  %-12s %7.1f ns / %7.1f ns = %.2f\n", c.name, binding->second, floor->second,
                    binding->second / floor->second);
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
