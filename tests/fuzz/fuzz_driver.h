// The fuzz driver: finds the registered gl functions, makes rounds of checked calls with
// generated arguments, keeps GL usable between rounds, and reports every invariant failure with
// a Lua reproducer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <lua.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/argument_generator.h"
#include "tests/fuzz/checked_call.h"
#include "tests/fuzz/differential.h"
#include "tests/fuzz/fuzz_options.h"
#include "tests/fuzz/gl_state.h"
#include "tests/fuzz/glu_calls.h"
#include "tests/fuzz/joined_values.h"
#include "tests/fuzz/random.h"
#include "tests/fuzz/reentry.h"
#include "tests/fuzz/reentry_actions.h"
#include "tests/fuzz/sequences.h"

namespace vantor::host {
class GlContext;
}

namespace vantor::fuzz {

struct FunctionStats {
    long calls = 0;
    long returned = 0;
    long argument_errors = 0;
    long string_errors = 0;
    long memory_errors = 0;
    long injected = 0;
    long gl_clean = 0;  // returned and GL reported no error
    long findings = 0;
    long error_path_leaks = 0;
    long return_leaks = 0;
    long skipped = 0;    // not made: the state would reach a known fault of Mesa itself
    long armed = 0;      // armed with a finalizer
    long reentered = 0;  // a finalizer ran inside the call
};

struct FunctionState {
    std::string name;
    lua_CFunction function = nullptr;
    const std::vector<Signature>* signatures = nullptr;
    std::vector<std::vector<Value>> corpus;          // argument lists that got through
    std::vector<std::vector<Value>> reentry_corpus;  // those with which a finalizer ran inside
    FunctionStats stats;
    bool excluded = false;
    bool warned_minstack = false;
};

class Driver {
  public:
    Driver(const Options& options, lua_State* L, LuaHeap* heap, GlState* gl);

    // Reads the gl table the library registered; false if there is none.
    bool discover_functions(std::string* error);

    // The driver's own context, made current again after a round of several contexts if closing
    // them did not; and the values GL takes for the enable calls and PixelStore.
    void set_home_context(vantor::host::GlContext* context) { home_context_ = context; }
    void set_accepted_values(const AcceptedValues* accepted);
    // --differential: each round is run again through both tables and compared.
    void set_differential(Differential* differential) { differential_ = differential; }

    // After another instance of the library registered its functions in the same table: calls
    // go to those from here on.
    bool rebind_functions(std::string* error);

    // Calls each function once without arguments and once with a constant name, so that
    // one-time initialisation inside the library is not taken for a leak later.
    void warm_up();

    // Prints the summary; returns the exit status (0: every invariant held).
    int finish();

    // For the size cases: the function registered under name (null if none or excluded), a
    // checked call of it, and the reporting of a failure.
    FunctionState* find(std::string_view name);
    // Findings reported for the function so far (0 if there is none by that name).
    long findings_of(std::string_view name) const;
    // With an action, the call is armed for it (see reentry.h); capture fills results_text.
    CallReport call(FunctionState& function, const std::vector<Value>& arguments,
                    long fail_after = -1, const ReEntryAction* action = nullptr,
                    bool capture = false);
    void finding(FunctionState& function, const std::string& problem);
    void begin_round(long round, const char* label = nullptr);
    void reset_gl();
    // Report a block left after an error at its first occurrence (size cases).
    void set_strict_leaks(bool strict) { strict_leaks_ = strict; }
    void run_rounds(long first, long last);
    // Whether --calls calls have been made.
    bool finished() const { return options_.calls > 0 && total_calls_ >= options_.calls; }
    GlState& gl() { return *gl_; }
    ArgumentGenerator& generator() { return generator_; }
    const Options& options() const { return options_; }

    // Writes what is known about the call in progress to stderr: for signal handlers, so it
    // takes no lock and may fail quietly.
    void describe_current_call_for_crash() const;

    // The package.cpath entry that finds vantor.headless.
    std::string headless_cpath() const;
    // Puts it into package.cpath, and where vantor.glu is into package.path.
    void set_module_paths();

    // Functions that only read state: a finalizer that only queries cannot change what they
    // return.
    static bool is_state_query(const std::string& name);
    // Functions that may keep blocks they allocated after returning (arrays GL reads later).
    static bool may_keep_blocks(const std::string& name);

  private:
    struct LoggedCall {
        const FunctionState* function = nullptr;  // null: the Lua chunk `script`
        std::string script;
        std::vector<Value> arguments;
        std::string action;  // Lua statements run from a finalizer inside the call
        int action_at = 0;
        bool reentered = false;
        bool replaces_context = false;
    };

    std::vector<Value> generate_arguments(FunctionState& function);
    void tame_arguments(const FunctionState& function, std::vector<Value>& arguments) const;
    // Whether the call would reach one of the faults of Mesa 22.3 listed in
    // tests/fuzz/mesa_faults.md (the library hands the call on correctly).
    void return_to_home_context();
    bool reaches_known_gl_fault(const std::string& name, const std::vector<Value>& arguments) const;
    static bool draws_primitives(const std::string& name);
    // Whether a primitive of the mode drawn into a list being compiled may reach fault 13.
    static bool list_mode_reaches_fault(const Value& mode, bool after_primitive);
    // Whether the call armed with the action would: the action's own calls, and the call in the
    // state the action leaves.
    bool action_reaches_known_gl_fault(const std::string& name, const std::vector<Value>& arguments,
                                       const ReEntryAction& action);
    // One call of a round: with an injected allocation failure or armed with a finalizer now
    // and then, its results compared with a plain call where the finalizer only queried.
    void fuzz_call(FunctionState& function, std::vector<Value> arguments);
    void note_action_effects(const ReEntryAction& action);
    void run_sequence_round();
    // Runs the round's calls through both tables of the differential mode; a difference is a
    // finding.
    void compare_round();
    // A chunk of a round in several contexts (opening, switching, closing, the registry), run
    // outside the checked calls and written into the reproducer.
    void run_script(const std::string& source);
    void end_context_round();
    // GL's array, selection and feedback pointers of the current context must not point into a
    // block that was freed.
    void check_gl_pointers();
    void run_glu_round();
    void check_glu_retained();
    // A finding of no gl function (a glu call, a script); reported up to max_findings_per_function
    // times for each `subject`.
    void report(const std::string& subject, const std::string& problem);
    long reports_of(const std::string& subject) const;
    void check_current_colour(FunctionState& function);
    void check_context();
    void learn(FunctionState& function, const std::vector<Value>& arguments, bool gl_clean);
    void note_objects(const FunctionState& function, const std::vector<Value>& arguments);
    bool calls_closed_list(const std::vector<Value>& arguments) const;
    void forget_lists();
    std::string round_header() const;
    std::string cpath_source() const;
    std::string glu_path_source() const;
    static std::string call_source(const LoggedCall& call, bool with_action, bool printed);
    std::string reproducer(bool dying = false) const;
    void rebuild_active();
    void print_memory(long round) const;
    static std::string library_heap_text();
    void check_library_blocks(long round);
    // The round after which resident memory is taken as the baseline of its growth.
    long baseline_round() const;
    void leak_check(long round);

    Options options_;
    lua_State* L_;
    LuaHeap* heap_;
    GlState* gl_;
    Random random_;
    ArgumentGenerator generator_;
    CallChecker checker_;
    ReEntry reentry_;
    ActionGenerator actions_;
    SequenceGenerator sequences_;
    GluCallGenerator glu_;
    std::vector<FunctionState> functions_;
    std::vector<FunctionState*> active_;
    std::vector<LoggedCall> round_log_;
    long round_ = 0;
    std::string round_label_;
    bool in_primitive_ = false;  // a Begin may be open: GL may not be asked for its errors
    bool compiling_ = false;     // a display list may be open
    long list_primitives_ = 0;   // primitives drawn into it so far
    // Lists that leave no primitive open (CallList of one is followed by queries), the list
    // being compiled if it may become one, and whether the primitive being compiled holds
    // nothing but ArrayElement calls so far.
    std::set<std::uint32_t> closed_lists_;
    std::uint32_t compiled_list_ = 0;
    bool element_primitive_ = false;
    bool warming_up_ = false;
    bool strict_leaks_ = false;
    bool colour_checked_ = false;    // a sequence round whose colours all come from marked_values
    const void* context_ = nullptr;  // the current EGL context, to see a script replace it
    long armed_calls_ = 0;
    long compared_calls_ = 0;
    long sequence_rounds_ = 0;
    long context_replacements_ = 0;
    unsigned valgrind_errors_ = 0;
    long total_calls_ = 0;
    long total_findings_ = 0;
    long gl_reset_warnings_ = 0;
    std::size_t rss_baseline_ = 0;
    std::size_t last_rss_ = 0;
    bool library_blocks_reported_ = false;
    std::FILE* findings_file_ = nullptr;
    vantor::host::GlContext* home_context_ = nullptr;
    const AcceptedValues* accepted_ = nullptr;
    Differential* differential_ = nullptr;
    long differential_findings_ = 0;
    long context_rounds_ = 0;
    long glu_rounds_ = 0;
    long glu_calls_ = 0;
    bool glu_loaded_ = false;
    std::size_t glu_baseline_ = 0;  // Lua heap after a full collection before glu was loaded
    std::vector<std::pair<std::string, long>> reports_;  // subject, findings
};

}  // namespace vantor::fuzz
