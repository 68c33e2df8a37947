// The differential mode (--differential, LuaJIT builds): the calls of each round run once through
// the C functions' gl table and once through vantor.ffi's, each in a new vantor.headless context
// brought to the state the driver's reset leaves, and the two runs must agree call by call on the
// results, the error raised, the GL errors after the call and the GL calls made (gl_recorder.h),
// and after the round on a digest of GL state (tests/lua/ffi_cases.lua's cases.state).
#pragma once

#include <lua.hpp>
#include <string>
#include <vector>

#include "tests/fuzz/lua_value.h"

namespace vantor::fuzz {

struct DifferentialCall {
    std::string function;
    std::vector<Value> arguments;
};

class Differential {
  public:
    explicit Differential(lua_State* L) : L_(L) {}

    // Loads vantor.ffi, vantor.headless and the state digest; false and *error if it cannot.
    bool load(const std::string& cases_path, std::string* error);

    // Runs the calls through both tables; "" if the runs agree, else what differs followed by a
    // Lua reproducer (`header` first) for vantor-run.
    std::string compare(const std::vector<DifferentialCall>& calls, const std::string& prelude,
                        const std::string& header);

    // --self-test: vantor.ffi's table gets a fault of each kind compared (a result, a message, a
    // GL error, a GL call, the values of a client array), and each must be reported at a call of
    // a function in `shows_at`. The run calls the functions of the faults and those that draw
    // from the arrays.
    struct SelfTestFault {
        std::string function;
        std::vector<std::string> shows_at;
    };
    static const std::vector<SelfTestFault>& self_test_faults();
    static std::vector<std::string> self_test_functions();
    bool break_for_self_test(std::string* error);
    // The functions of calls found to differ so far.
    const std::vector<std::string>& differing() const { return differing_; }

    long compared_calls() const { return compared_calls_; }
    long gl_calls() const { return gl_calls_; }
    long rounds() const { return rounds_; }

  private:
    struct Outcome {
        std::string result;           // "returned ..." or "raised ..."
        std::string errors;           // GL's error flags after the call
        std::vector<std::string> gl;  // the GL calls it made
    };
    struct Run {
        std::string setup_error;  // the context could not be opened, the prelude raised
        std::vector<std::string> prelude_gl;
        std::vector<Outcome> calls;
        std::string state;
        std::string frame_buffers;  // a hash of their contents
    };

    Run run(const char* side, const std::vector<DifferentialCall>& calls,
            const std::string& prelude);
    std::string reproducer(const std::vector<DifferentialCall>& calls, std::size_t last,
                           const std::string& prelude, const std::string& header, bool with_state,
                           bool with_errors) const;

    lua_State* L_;
    std::string cases_path_;
    int helper_ = LUA_NOREF;  // {C = gl, ffi = vantor.ffi, call, open, state}
    std::vector<std::string> differing_;
    long compared_calls_ = 0;
    long gl_calls_ = 0;
    long rounds_ = 0;
};

}  // namespace vantor::fuzz
