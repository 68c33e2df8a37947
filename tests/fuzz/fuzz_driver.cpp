/*
 * Calls the C functions of the Lua table gl with generated arguments, round after round, and
 * reports each problem together with a Lua script that repeats the round. discover_functions has
 * to come first, since it fills the table of functions that the rounds draw from. A round passes
 * generated arguments through fuzz_call, which cuts down or skips dangerous ones, to call, which
 * logs the call, makes it through the checker and judges the outcome. Chunks and vantor.glu calls
 * go through run_bounded instead, but share the log. The driver keeps its own cautious record of
 * open primitives, open lists and the current context, which reset_gl clears between rounds.
 * finish prints the totals and gives the exit status.
 */
#include "tests/fuzz/fuzz_driver.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/gl_context.h"
#include "tests/fuzz/bounded_call.h"
#include "tests/fuzz/glu_checks.h"
#include "tests/fuzz/heap_watch.h"

// The weak declaration leaves the address null where LeakSanitizer is not linked in, which
// leak_check tests before it calls.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace vantor::fuzz {

namespace {

// lua_tonumber of the value, as the library sees it.
// Whether the value passes lua_isnumber, and what lua_tonumber gives for it (0 if it does not).
bool is_numeric(const Value& value) {
    if (value.kind == Value::Kind::number) return true;
    if (value.kind != Value::Kind::string) return false;
    const char* text = value.text.c_str();
    char* end = nullptr;
    std::strtod(text, &end);
    // strtod consumed nothing, as with "abc" or an empty string, so the text holds no number.
    if (end == text) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    // Only blanks may follow the number. The length test refuses text with an embedded zero byte,
    // where c_str() seems to end early although the Lua string goes on.
    return *end == '\0' && std::strlen(text) == value.text.size();
}

// Gives 0 for a value that is not numeric, so a caller that has to tell a real 0 from a wrong type
// asks is_numeric first.
double numeric_value(const Value& value) {
    if (!is_numeric(value)) return 0;
    return value.kind == Value::Kind::number ? value.number
                                             : std::strtod(value.text.c_str(), nullptr);
}

// Saturates instead of casting blindly, because casting a double out of range is undefined in C++.
// 5e9 becomes 4294967295, 3.9 becomes 3, and -1 becomes 0. NaN fails both comparisons and becomes
// 0 too.
std::uint32_t as_uint(double value) {
    if (value >= 4294967295.0) return 4294967295u;
    if (value > 0) return static_cast<std::uint32_t>(value);
    return 0;
}

// The bounds are open and one beyond the range because the cast truncates: -2147483648.5 still
// fits, as -2147483648. Whatever falls outside becomes INT32_MIN, large positive values and NaN
// included.
std::int32_t as_int(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
    return INT32_MIN;
}

// Clamps a numeric argument to [-limit, limit], keeping it a number.
void clamp_argument(std::vector<Value>& arguments, std::size_t index, double limit) {
    // A missing or non-numeric argument stays as generated, so wrong types still reach the
    // library's own argument checks.
    if (index >= arguments.size() || !is_numeric(arguments[index])) return;
    const double value = numeric_value(arguments[index]);
    // NaN has no side to clamp to and passes through. Where it matters the caller replaces it
    // first, as tame_arguments does for EvalMesh.
    if (std::isnan(value) || std::fabs(value) <= limit) return;
    // A numeric string over the limit turns into a number here: "1e9" with a limit of 512 becomes
    // the number 512.
    arguments[index] = Value::of_number(value > 0 ? limit : -limit);
}

// Travels through the checker as a void pointer to inspect_results. It borrows from the frame and
// parameters of Driver::call, so it must not be kept beyond that call.
struct InspectContext {
    Driver* driver;
    const FunctionState* function;
    const std::vector<Value>* arguments;
};

// Records the GL objects a call made from its results.
void inspect_results(lua_State* L, int first, int count, void* context_pointer) {
    auto& context = *static_cast<InspectContext*>(context_pointer);
    const std::string& name = context.function->name;
    if (name == "GenTextures" && count >= 1 && lua_type(L, first) == LUA_TTABLE) {
        const std::size_t length = lua_objlen(L, first);
        for (std::size_t i = 1; i <= length; ++i) {
            // The raw read runs no metamethod, and popping each element keeps the stack level
            // while the checker's results still lie on it.
            lua_rawgeti(L, first, static_cast<int>(i));
            context.driver->gl().note_texture(as_uint(lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
    } else if (name == "GenLists" && count >= 1 && lua_type(L, first) == LUA_TNUMBER &&
               !context.arguments->empty()) {
        // The result gives the first name and the call's own first argument the count: GenLists(3)
        // returning 5 is noted as start 5, count 3.
        context.driver->gl().note_list_range(as_uint(lua_tonumber(L, first)),
                                             as_int(numeric_value((*context.arguments)[0])));
    }
}

}  // namespace

Driver::Driver(const Options& options, lua_State* L, LuaHeap* heap, GlState* gl)
    : options_(options),
      L_(L),
      heap_(heap),
      gl_(gl),
      random_(options.seed),
      generator_(random_, options.max_size),
      checker_(L, heap),
      reentry_(L, heap),
      actions_(random_, generator_, options.reentry_actions, options.context_close),
      sequences_(random_),
      glu_(random_) {
    // Append mode keeps what earlier runs wrote. If the file cannot be opened the pointer stays
    // null, which each writer tests, and findings go to stderr alone.
    if (!options_.findings_file.empty()) {
        findings_file_ = std::fopen(options_.findings_file.c_str(), "a");
    }
    // The count at the start is the baseline: whenever the count later differs from the stored
    // one, the errors are charged to what ran last, and the stored count moves on.
    valgrind_errors_ = valgrind_error_count();
    // check_context compares against this pointer after each call to notice that a finalizer has
    // exchanged the context.
    context_ = eglGetCurrentContext();
    sequences_.set_element_lists(options_.element_list_share);
}

// Gathers the C functions of the table gl, sorts them and applies the only and exclude lists.
// Returns false with a text in error if there is no such table or nothing is left to call. Meant
// to run once, because it appends to functions_.
bool Driver::discover_functions(std::string* error) {
    lua_getglobal(L_, "gl");
    if (lua_type(L_, -1) != LUA_TTABLE) {
        lua_pop(L_, 1);
        *error = "the library registered no table gl";
        return false;
    }
    lua_pushnil(L_);
    while (lua_next(L_, -2) != 0) {
        // The key's type is tested before lua_tostring touches it: converting a numeric key in
        // place would confuse the next lua_next.
        if (lua_type(L_, -2) == LUA_TSTRING && lua_tocfunction(L_, -1) != nullptr) {
            FunctionState function;
            function.name = lua_tostring(L_, -2);
            function.function = lua_tocfunction(L_, -1);
            function.signatures = signatures_of(function.name);
            functions_.push_back(std::move(function));
        }
        lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    // lua_next promises no order, and functions are drawn by index, so without sorting the same
    // seed could call different functions.
    std::sort(functions_.begin(), functions_.end(),
              [](const FunctionState& a, const FunctionState& b) { return a.name < b.name; });
    for (auto& function : functions_) {
        const bool listed = std::find(options_.only.begin(), options_.only.end(), function.name) !=
                            options_.only.end();
        const bool excluded = std::find(options_.exclude.begin(), options_.exclude.end(),
                                        function.name) != options_.exclude.end();
        // Exclusion wins over the only list: a name in both is left out. An empty only list admits
        // each name that is not excluded.
        function.excluded = excluded || (!options_.only.empty() && !listed);
    }
    // Pointers into functions_ may be taken only now, since the push_back and the sort above move
    // its elements.
    rebuild_active();
    if (active_.empty()) {
        *error = "no function left to call";
        return false;
    }
    return true;
}

// Looks each known name up again in the current table gl, keeping statistics, corpora and
// exclusions. A name that no longer leads to a C function keeps its earlier pointer, and functions
// new to the table are not added.
bool Driver::rebind_functions(std::string* error) {
    lua_getglobal(L_, "gl");
    if (lua_type(L_, -1) != LUA_TTABLE) {
        lua_pop(L_, 1);
        *error = "the library registered no table gl";
        return false;
    }
    for (auto& function : functions_) {
        lua_getfield(L_, -1, function.name.c_str());
        if (lua_tocfunction(L_, -1) != nullptr) function.function = lua_tocfunction(L_, -1);
        lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    return true;
}

// Only the pointer is stored, and it is handed to the sequences and the GL state as well, so the
// values have to outlive their use there.
void Driver::set_accepted_values(const AcceptedValues* accepted) {
    accepted_ = accepted;
    sequences_.set_joined_values(accepted, options_.joined_share);
    gl_->set_accepted_values(accepted);
}

// active_ holds pointers into functions_, which therefore must not grow or be reordered after
// this. Runs again each time a function is excluded.
void Driver::rebuild_active() {
    active_.clear();
    for (auto& function : functions_) {
        if (!function.excluded) active_.push_back(&function);
    }
}

// An excluded function gives null just like an unknown name, so a sequence step that asks for it
// is dropped.
FunctionState* Driver::find(std::string_view name) {
    for (auto& function : functions_) {
        if (function.name == name) return function.excluded ? nullptr : &function;
    }
    return nullptr;
}

// Counts what finding charged to a function of gl. What report recorded under a subject is asked
// through reports_of.
long Driver::findings_of(std::string_view name) const {
    for (const auto& function : functions_) {
        if (function.name == name) return function.stats.findings;
    }
    return 0;
}

// Emptying the log makes a reproducer hold one round only. Since the reproducer starts with a GL
// reset, GL has to be reset between rounds as well, or the script would start from another state
// than the round did. A null label makes the headers show the round's number.
void Driver::begin_round(long round, const char* label) {
    round_ = round;
    round_label_ = label != nullptr ? label : "";
    round_log_.clear();
}

// Resets GL and the driver's record of it together. If one were reset without the other, calls
// would be skipped needlessly or GL asked for errors inside a primitive.
void Driver::reset_gl() {
    const std::string problems = gl_->reset();
    in_primitive_ = false;
    compiling_ = false;
    forget_lists();
    // The counter goes up only when there is a problem to show, and it is shared with run_script:
    // the two print at most ten notes between them.
    if (!problems.empty() && gl_reset_warnings_++ < 10) {
        std::fprintf(stderr, "vantor_fuzz: after round %ld GL was not fully reset:%s\n", round_,
                     problems.c_str());
    }
}

namespace {

// Lines made of `count` units starting at `first`, with runs of a repeated block of up to six
// units written as one loop.
std::string with_loops(const std::vector<std::string>& units, std::size_t first,
                       std::size_t count) {
    std::string text;
    std::size_t i = first;
    const std::size_t end = first + count;
    while (i < end) {
        std::size_t best_period = 0;
        std::size_t best_repeats = 1;
        // At each position the block that covers most units wins. With units A B A B A B C, period
        // 1 finds no repeat and period 2 finds three, so A B is written as a loop of 3 and C
        // follows on its own.
        for (std::size_t period = 1; period <= 6 && i + 2 * period <= end; ++period) {
            std::size_t repeats = 1;
            // Each further block is compared with the first one, and the bound keeps the
            // comparison within the units asked for.
            while (i + (repeats + 1) * period <= end &&
                   std::equal(units.begin() + static_cast<long>(i),
                              units.begin() + static_cast<long>(i + period),
                              units.begin() + static_cast<long>(i + repeats * period))) {
                ++repeats;
            }
            // Fewer than three repeats are not worth a loop. best_period starts at 0, so the first
            // candidate is accepted, and the strict comparison keeps the shorter period on a tie:
            // six equal units become one unit 6 times, not two units 3 times.
            if (repeats >= 3 && repeats * period > best_repeats * best_period) {
                best_period = period;
                best_repeats = repeats;
            }
        }
        if (best_period == 0) {
            text += units[i++];
            continue;
        }
        text += "for _ = 1, " + std::to_string(best_repeats) + " do\n";
        for (std::size_t j = i; j < i + best_period; ++j) text += "  " + units[j];
        text += "end\n";
        i += best_period * best_repeats;
    }
    return text;
}

}  // namespace

// The seed and round stand in a Lua comment, followed by the source that resets GL, so the script
// begins where a round begins.
std::string Driver::round_header() const {
    return "-- vantor_fuzz --seed " + std::to_string(options_.seed) + ", " +
           (round_label_.empty() ? "round " + std::to_string(round_) : round_label_) +
           "; run with build/vantor-run FILE\n" + GlState::reset_source();
}

// The directory goes in front of package.cpath, so the module under test is found before an
// installed one of the same name.
std::string Driver::cpath_source() const {
    return "package.cpath = " + lua_source(Value::of_string(headless_cpath())) +
           " .. ';' .. package.cpath\n";
}

std::string Driver::glu_path_source() const {
    return "package.path = " +
           lua_source(Value::of_string(std::string(VANTOR_FUZZ_LUA_DIR) + "/?.lua")) +
           " .. ';' .. package.path\n";
}

// Turns one log entry into Lua text. A chunk is given as it stands and an armed call goes through
// reentry_call_source. A plain call is wrapped in pcall, so that an error it raises does not end
// the script before the calls after it.
std::string Driver::call_source(const LoggedCall& call, bool with_action, bool printed) {
    if (call.function == nullptr) return call.script;
    if (with_action && !call.action.empty()) {
        return reentry_call_source(call.function->name, lua_source(Value::of_table(call.arguments)),
                                   call.arguments.size(), call.action, call.action_at);
    }
    std::string source = lua_call_source(call.function->name, call.arguments);
    // gl.Name(a, b) becomes pcall(gl.Name, a, b).
    const std::size_t open = source.find('(');
    // The first parenthesis is the call's own, as the name before it has none. For "gl.Name(a, b)"
    // it is at 7 and the size is 13, so 13 - 7 - 2 = 4 characters, "a, b", are taken. With no
    // arguments the text is empty and the comma is left out.
    const std::string arguments = source.substr(open + 1, source.size() - open - 2);
    std::string protected_call =
        "pcall(gl." + call.function->name + (arguments.empty() ? "" : ", " + arguments) + ")";
    if (printed) protected_call = "print(" + protected_call + ")";
    return protected_call + "\n";
}

// Writes the round so far as a script. Each entry becomes one unit, repeated runs of units become
// loops, and the last entry is written with its result printed. dying is set when the process ends
// inside the last call.
std::string Driver::reproducer(bool dying) const {
    std::string text = round_header();
    // A call in progress when the process dies is written with its finalizer.
    const auto with_action = [&](std::size_t i) {
        // An armed call whose finalizer did not run inside it is written as a plain call, since
        // the finalizer had no part in what happened.
        return !round_log_[i].action.empty() &&
               (round_log_[i].reentered || (dying && i + 1 == round_log_.size()));
    };
    bool reentry = false;
    bool contexts = false;
    for (std::size_t i = 0; i < round_log_.size(); ++i) {
        if (with_action(i)) {
            reentry = true;
            contexts = contexts || round_log_[i].replaces_context;
        }
    }
    const bool scripts =
        std::any_of(round_log_.begin(), round_log_.end(),
                    [](const LoggedCall& call) { return call.function == nullptr; });
    // The helpers are written only where a unit needs them: the module paths for chunks and for
    // finalizers that replace the context, the re-entry function for any call written with its
    // finalizer.
    if (contexts || scripts) text += cpath_source();
    if (scripts) text += glu_path_source();
    if (reentry) text += reenter_function_source;
    std::vector<std::string> units;
    for (std::size_t i = 0; i < round_log_.size(); ++i) {
        units.push_back(call_source(round_log_[i], with_action(i), i + 1 == round_log_.size()));
    }
    // The last call stays on its own line.
    if (!units.empty()) text += with_loops(units, 0, units.size() - 1) + units.back();
    return text;
}

void Driver::set_module_paths() {
    const std::string source = cpath_source() + glu_path_source();
    luaL_dostring(L_, source.c_str());
    // Drops an error message the chunk may have left, but also everything else on the stack, so
    // nothing of use may lie there when this is called.
    lua_settop(L_, 0);
}

std::string Driver::headless_cpath() const {
    // .../lua/vantor/headless.so is found by require 'vantor.headless' through .../lua/?.so.
    const std::string& path = options_.headless_module;
    // The last match is cut, so a directory of the same name further up does no harm:
    // "/src/vantor/lua/vantor/headless.so" gives "/src/vantor/lua/?.so". Without a match the
    // pattern looks in the working directory.
    const std::size_t cut = path.rfind("/vantor/");
    return cut == std::string::npos ? "?.so" : path.substr(0, cut) + "/?.so";
}

// Relies on each entry being logged before it is run, which makes the last one the call in
// progress. It is written with its finalizer even though reentered was not set yet.
void Driver::describe_current_call_for_crash() const {
    if (round_log_.empty()) return;
    const FunctionState* function = round_log_.back().function;
    const std::string text =
        "vantor_fuzz: died during " +
        (function != nullptr ? "gl." + function->name : std::string("the last chunk")) + " (" +
        (round_label_.empty() ? "round " + std::to_string(round_) : round_label_) + ", call " +
        std::to_string(round_log_.size()) + "); the calls of the round so far:\n" +
        reproducer(true);
    // write sends the text straight to the descriptor, past stdio, and its result is dropped
    // because nothing more could be done about a failure.
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

long Driver::reports_of(const std::string& subject) const {
    for (const auto& [name, count] : reports_) {
        if (name == subject) return count;
    }
    return 0;
}

// Records a problem under a subject that is no function of gl, such as "glu." with a name, or a
// chunk. Each subject has its own count, and nothing is excluded here: further reports are
// dropped.
void Driver::report(const std::string& subject, const std::string& problem) {
    auto found = std::find_if(reports_.begin(), reports_.end(),
                              [&](const auto& entry) { return entry.first == subject; });
    if (found == reports_.end()) found = reports_.insert(reports_.end(), {subject, 0});
    // Returns before anything is counted, so dropped reports do not show in the total or use up a
    // finding number.
    if (found->second >= options_.max_findings_per_function) return;
    ++found->second;
    ++total_findings_;
    const std::string text = "FINDING " + std::to_string(total_findings_) + ": " + subject + ": " +
                             problem + "\n" + reproducer() + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (findings_file_ != nullptr) {
        std::fputs(text.c_str(), findings_file_);
        std::fflush(findings_file_);
    }
}

// Charges a problem to a function of gl and prints it with the round's reproducer. A function that
// reaches the limit is taken out of active_. The reference stays valid, since functions_ itself
// does not change.
void Driver::finding(FunctionState& function, const std::string& problem) {
    ++total_findings_;
    auto& stats = function.stats;
    ++stats.findings;
    const std::string text = "FINDING " + std::to_string(total_findings_) + ": gl." +
                             function.name + ": " + problem + "\n" + reproducer() + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (findings_file_ != nullptr) {
        std::fputs(text.c_str(), findings_file_);
        std::fflush(findings_file_);
    }
    if (stats.findings >= options_.max_findings_per_function && !function.excluded) {
        function.excluded = true;
        rebuild_active();
        std::fprintf(stderr,
                     "vantor_fuzz: gl.%s excluded for the rest of the run after %ld "
                     "findings\n",
                     function.name.c_str(), stats.findings);
    }
}

// Makes one call and judges it. The order matters: the log entry comes first, then the call, then
// the effects of a finalizer and the context check, then the findings, and last the record of
// primitives and lists, which decides whether GL may be asked for errors. Each call of a table
// function in fuzz_call and warm_up comes through here.
CallReport Driver::call(FunctionState& function, const std::vector<Value>& arguments,
                        long fail_after, const ReEntryAction* action, bool capture) {
    LoggedCall logged;
    logged.function = &function;
    logged.arguments = arguments;
    ReEntry* reentry = nullptr;
    if (action != nullptr) {
        logged.action = action_source(*action);
        logged.action_at = action->at;
        logged.replaces_context = action->replaces_context;
        std::string error;
        // If the action does not compile, reentry stays null and the call is still made, without a
        // finalizer.
        if (reentry_.prepare(logged.action, action->at, &error)) {
            reentry = &reentry_;
        } else {
            std::fprintf(stderr, "vantor_fuzz: a finalizer's action does not compile: %s\n%s",
                         error.c_str(), logged.action.c_str());
        }
    }
    // Has to happen before the call: if the process dies inside it, the crash report takes the
    // last entry for the call in progress.
    round_log_.push_back(std::move(logged));
    if (options_.trace_round == round_) {
        std::fprintf(
            stderr, "trace: %s%s\n", lua_call_source(function.name, arguments).c_str(),
            action != nullptr ? (" with a finalizer of kind " + action->kind).c_str() : "");
        std::fflush(stderr);
    }
    InspectContext context{this, &function, &arguments};
    // The alarm covers just the checked call and is cancelled right after it, so the checks that
    // follow do not run on the call's time.
    if (options_.call_timeout > 0) alarm(static_cast<unsigned>(options_.call_timeout));
    const CallSetup setup{fail_after, reentry, capture, inspect_results, &context};
    CallReport report = checker_.call(function.name, function.function, arguments, setup);
    if (options_.call_timeout > 0) alarm(0);
    ++total_calls_;
    if (options_.trace_round == round_) {
        std::fprintf(stderr, "trace:   %s%s%s\n", outcome_name(report.outcome),
                     report.message.empty() ? "" : (": " + report.message).c_str(),
                     report.reentered ? ", the finalizer ran inside" : "");
    }
    if (action != nullptr) {
        ++armed_calls_;
        ++function.stats.armed;
        if (report.reentered) {
            // From here on reproducers write this call with its finalizer, which is why the flag
            // is set before any finding of the call is recorded.
            round_log_.back().reentered = true;
            ++function.stats.reentered;
            note_action_effects(*action);
            // Up to 16 argument lists that let a finalizer run inside the function are kept for
            // later armed calls. Once full, about one in five new lists replaces a random entry,
            // so the set keeps changing.
            constexpr std::size_t corpus_size = 16;
            if (function.reentry_corpus.size() < corpus_size) {
                function.reentry_corpus.push_back(arguments);
            } else if (random_.chance(0.2)) {
                function.reentry_corpus[random_.below(corpus_size)] = arguments;
            }
        }
    }
    // Comes before the GL queries below, because a finalizer may have closed the context they
    // need.
    check_context();
    if (options_.verbose) {
        const std::size_t rss = resident_bytes();
        // Growth of more than 50 MB, 52428800 bytes, over the last measurement gets a line, so
        // steady small growth stays silent here and is left to finish.
        if (rss > last_rss_ + (std::size_t{50} << 20)) {
            std::fprintf(stderr, "vantor_fuzz: RSS %.0f MB after %s\n",
                         static_cast<double>(rss) / (1 << 20),
                         lua_call_source(function.name, arguments).substr(0, 300).c_str());
        }
        last_rss_ = rss;
    }

    FunctionStats& stats = function.stats;
    ++stats.calls;
    if (report.injected_failure) ++stats.injected;
    switch (report.outcome) {
        case Outcome::returned:
            ++stats.returned;
            break;
        case Outcome::argument_error:
            ++stats.argument_errors;
            break;
        case Outcome::string_argument_error:
            ++stats.string_errors;
            break;
        case Outcome::memory_error:
            ++stats.memory_errors;
            break;
        // Has no counter of its own, so such a call shows only in the number of calls.
        case Outcome::other_error:
            break;
    }

    for (const auto& problem : report.problems) finding(function, problem);
    if (report.pushed_past_minstack && !function.warned_minstack) {
        function.warned_minstack = true;
        std::fprintf(stderr,
                     "vantor_fuzz: note: gl.%s returned %d values, more than the %d stack slots "
                     "Lua guarantees; it must call lua_checkstack\n",
                     function.name.c_str(), report.results, LUA_MINSTACK);
    }
    // Without callers (sanitizer hooks), blocks after a Lua allocation failed may be GL's: a
    // function may call GL before it stores its results (and then raise either message).
    // LeakSanitizer sees real leaks there at exit.
    const bool leftover_counts = report.leftover.callers_known ||
                                 (report.outcome != Outcome::memory_error &&
                                  report.outcome != Outcome::returned && !report.injected_failure);
    if (report.outcome != Outcome::returned && report.leftover.count > 0 && leftover_counts &&
        !warming_up_) {
        // The first time may be one-time initialisation inside the library.
        if (++stats.error_path_leaks >= 2 || strict_leaks_) {
            finding(function, std::to_string(report.leftover.count) + " block(s), " +
                                  std::to_string(report.leftover.bytes) +
                                  " bytes allocated during the call are still allocated after " +
                                  "it raised \"" + report.message + "\"");
        }
    }
    // A function that returned keeps nothing it allocated, unless GL reads it later. Only blocks
    // known to come from vantor.so count (GL keeps caches of its own); the self test's functions
    // call no GL.
    const bool own_blocks = report.leftover.callers_known || options_.self_test;
    if (report.outcome == Outcome::returned && report.leftover.count > 0 && own_blocks &&
        !may_keep_blocks(function.name) && !warming_up_) {
        // The same allowance as on the error path, but with its own count, so one forgiven
        // leftover of each kind does not add up to a finding.
        if (++stats.return_leaks >= 2 || strict_leaks_) {
            finding(function, std::to_string(report.leftover.count) + " block(s), " +
                                  std::to_string(report.leftover.bytes) +
                                  " bytes allocated by vantor.so during the call are still " +
                                  "allocated after it returned");
        }
    }
    if (const unsigned errors = valgrind_error_count(); errors != valgrind_errors_) {
        // Storing the new count keeps these errors from being charged again to the next call or to
        // the checks after it.
        valgrind_errors_ = errors;
        finding(function, "valgrind reported an error during this call (see above)");
    }

    // GL may be asked for its errors only outside Begin/End.
    bool gl_clean = false;
    const std::string& name = function.name;
    // Worked out before the flags change below. Such a Begin starts a primitive that may go on to
    // hold ArrayElement calls only, the one case where reaches_known_gl_fault lets them into a
    // list.
    const bool opens_element_primitive =
        name == "Begin" && compiling_ && !in_primitive_ && action == nullptr;
    // Any other call, and any armed one, may put something else into the primitive, so the
    // exemption ends even when that call raised an error.
    if (name != "ArrayElement" || action != nullptr) element_primitive_ = false;
    // The record below follows calls that returned. A call that raised an error is taken to have
    // opened and closed nothing.
    if (report.outcome == Outcome::returned) {
        note_objects(function, arguments);
        if (name == "Begin") {
            in_primitive_ = true;
            element_primitive_ = opens_element_primitive;
        }
        if (name == "End") in_primitive_ = false;
        // A called list may hold a Begin that is not visible from outside, so a primitive is
        // assumed to be open. The exception is CallList with a list that closed_lists_ vouches
        // for. The assumption holds until End, or until the state is reset.
        if (name == "CallLists" || (name == "CallList" && !calls_closed_list(arguments))) {
            in_primitive_ = true;
        }
        // Tells later checks whether a primitive would be the first of its list, which decides
        // about QUADS and QUAD_STRIP.
        if (compiling_ && draws_primitives(name)) ++list_primitives_;
        // A list opened while one is compiled is refused: the open one goes on.
        if (name == "NewList") {
            if (!compiling_) {
                list_primitives_ = 0;
                compiled_list_ = 0;
                // GL_LIST_INDEX may be queried only outside Begin and End. Otherwise
                // compiled_list_ stays 0, and EndList will not add the list to the closed ones.
                if (!in_primitive_ && action == nullptr) {
                    GLint index = 0;
                    glGetIntegerv(GL_LIST_INDEX, &index);
                    compiled_list_ = static_cast<std::uint32_t>(index);
                    // The name is being defined anew, so what was known about its earlier contents
                    // no longer holds until EndList.
                    closed_lists_.erase(compiled_list_);
                }
            }
            compiling_ = true;
        }
        if (name == "EndList") {
            // Only a list that began and ended outside a primitive, with both calls unarmed, is
            // taken to leave no primitive open when it is called.
            if (compiled_list_ != 0 && !in_primitive_ && action == nullptr) {
                closed_lists_.insert(compiled_list_);
            }
            compiled_list_ = 0;
            compiling_ = false;
        }
        if (name == "ReadBuffer") gl_->restore_read_buffer_if_none();
    }
    // Inside a primitive the errors are left for later and the call does not count as clean, so
    // learn takes its arguments less often.
    if (!in_primitive_) gl_clean = GlState::drain_errors() == GL_NO_ERROR;
    if (report.outcome == Outcome::returned && gl_clean) ++stats.gl_clean;
    report.gl_clean = gl_clean;
    return report;
}

// True only for a plain whole number from 1 to 4294967295 that names a closed list. A numeric
// string, a fraction such as 2.5 or NaN gives false, which errs on the side of assuming an open
// primitive. The range is tested in negated form so that NaN fails it before the cast.
bool Driver::calls_closed_list(const std::vector<Value>& arguments) const {
    if (arguments.empty() || arguments[0].kind != Value::Kind::number) return false;
    const double id = arguments[0].number;
    if (!(id >= 1 && id <= 4294967295.0) || id != std::floor(id)) return false;
    return closed_lists_.contains(static_cast<std::uint32_t>(id));
}

// Leaves in_primitive_ and compiling_ alone; a caller that starts afresh clears those itself.
void Driver::forget_lists() {
    closed_lists_.clear();
    compiled_list_ = 0;
    element_primitive_ = false;
}

// BindTexture and NewList create an object under whatever name they are given, so the name is
// noted from the arguments. Names that GL hands out itself are noted from the results in
// inspect_results.
void Driver::note_objects(const FunctionState& function, const std::vector<Value>& arguments) {
    if (function.name == "BindTexture" && arguments.size() >= 2) {
        gl_->note_texture(as_uint(numeric_value(arguments[1])));
    } else if (function.name == "NewList" && !arguments.empty()) {
        gl_->note_list_range(as_uint(numeric_value(arguments[0])), 1);
    }
}

// One roll chooses the source. With signatures and a corpus at hand, 45 % come from a signature,
// 30 % from changing a known list and 25 % are random. Without signatures the corpus serves rolls
// up to 0.75, and with neither all arguments are random.
std::vector<Value> Driver::generate_arguments(FunctionState& function) {
    const double roll = random_.unit();
    const KnownObjects& known = gl_->known();
    if (function.signatures != nullptr && roll < 0.45) {
        return generator_.from_signature(random_.pick(*function.signatures), known);
    }
    if (!function.corpus.empty() && roll < 0.75) {
        return generator_.mutate(random_.pick(function.corpus), function.signatures, known);
    }
    return generator_.random_arguments();
}

// Arguments that would make GL itself work for minutes (the library hands them on as it
// should) are cut down: evaluation ranges, list ranges and vertex counts. A texture bound under
// a name near 2^32 makes every later glGenTextures(0) of Mesa 22.3 search all 2^32 names.
void Driver::tame_arguments(const FunctionState& function, std::vector<Value>& arguments) const {
    const std::string& name = function.name;
    if (name == "BindTexture") {
        clamp_argument(arguments, 1, 2147483647.0);
    } else if (name == "GenTextures") {
        // Mesa makes a whole texture object per name; the size cases try the large counts.
        clamp_argument(arguments, 0, 65536);
    } else if (name == "EvalMesh") {
        // NaN reaches GL as the most negative integer, which makes as long a mesh.
        for (std::size_t i = 1; i < 5; ++i) {
            if (i < arguments.size() && is_numeric(arguments[i]) &&
                std::isnan(numeric_value(arguments[i]))) {
                arguments[i] = Value::of_number(0);
            }
            clamp_argument(arguments, i, 512);
        }
    } else if (name == "GenLists") {
        clamp_argument(arguments, 0, 65536);
    } else if (name == "DeleteLists") {
        clamp_argument(arguments, 1, 65536);
    } else if (name == "DrawArrays") {
        // The vertex count is held to 1048576; the mode and the first index stay as generated.
        clamp_argument(arguments, 2, 1 << 20);
    } else if (name == "ReadPixels") {
        // Mesa 22.3's glReadPixels reads out of bounds when x + width passes INT_MAX.
        clamp_argument(arguments, 0, 0x1p30);
    } else if (name == "CopyPixels") {
        // And its glCopyPixels for widths from 2^30 (width x 4 bytes passes INT_MAX).
        clamp_argument(arguments, 2, 0x1p24);
        clamp_argument(arguments, 3, 0x1p24);
    }
    // Applied after the limits above, so the smaller one wins: a CopyPixels width of 1e9 is first
    // cut to 16777216 and then to max_image_side.
    if (options_.max_image_side > 0) {
        if (name == "DrawPixels") {
            clamp_argument(arguments, 0, options_.max_image_side);
            clamp_argument(arguments, 1, options_.max_image_side);
        } else if (name == "ReadPixels" || name == "CopyPixels") {
            clamp_argument(arguments, 2, options_.max_image_side);
            clamp_argument(arguments, 3, options_.max_image_side);
        }
    }
}

// Tells whether a call must be left out because GL itself would fail on it. The answer rests on
// compiling_, in_primitive_, element_primitive_ and list_primitives_, so it holds only for the
// state at the moment of asking, and arguments that pass once may be refused later in the same
// round.
bool Driver::reaches_known_gl_fault(const std::string& name,
                                    const std::vector<Value>& arguments) const {
    // While a list is compiled: calling lists could nest them without end, and a list could
    // set the read buffer to NONE or a pixel transfer before a copy it holds (faults 1, 5).
    if (compiling_ && (name == "CallList" || name == "CallLists" || name == "ReadBuffer" ||
                       name == "CopyTexImage" || name == "CopyTexSubImage" ||
                       name == "CopyPixels" || name == "PixelTransfer")) {
        return true;
    }
    // Mesa's copies overrun its own buffers under any pixel transfer (fault 5).
    if ((name == "CopyTexImage" || name == "CopyTexSubImage" || name == "CopyPixels") &&
        GlState::pixel_transfer_active()) {
        return true;
    }
    // Mesa's list compiler overruns when an attribute first appears after a vertex (fault 6).
    static const char* const attributes[] = {
        "Color",     "Normal",    "TexCoord",     "EdgeFlag",   "Index",        "Material",
        "EvalCoord", "EvalPoint", "ArrayElement", "DrawArrays", "DrawElements", "EvalMesh"};
    // Not at ArrayElement in a primitive of nothing else: every element has the same attributes.
    if (compiling_ && in_primitive_ && !(name == "ArrayElement" && element_primitive_)) {
        for (const char* attribute : attributes) {
            if (name == attribute) return true;
        }
    }
    // And at a primitive of one vertex: of QUADS or QUAD_STRIP after another primitive of the
    // list, of the adjacency modes (which joined names make) even alone (fault 13).
    if (compiling_ && (name == "Begin" || name == "DrawArrays" || name == "DrawElements") &&
        (arguments.empty() || list_mode_reaches_fault(arguments[0], list_primitives_ > 0))) {
        return true;
    }
    // And at an EndList that ends a dangling primitive of one vertex (fault 17).
    if (compiling_ && in_primitive_ && name == "EndList") return true;
    // The unpack faults (7, 10, 11, 12, 14) are guarded by the library and fuzzed.
    return false;
}

// The calls that put at least one primitive into a list being compiled. call and both functions
// that follow an action's calls have to use the same set, or their counts would drift apart.
bool Driver::draws_primitives(const std::string& name) {
    return name == "Begin" || name == "DrawArrays" || name == "DrawElements" || name == "Rect" ||
           name == "EvalMesh";
}

// Judges the mode of a primitive inside a list. "TRIANGLES" has index 4 and passes, "QUADS" has
// index 7 and is refused after another primitive, and 10 or 2.5 is refused even as the first one.
bool Driver::list_mode_reaches_fault(const Value& mode, bool after_primitive) {
    static const char* const names[] = {
        "POINTS",         "LINES",        "LINE_LOOP", "LINE_STRIP", "TRIANGLES",
        "TRIANGLE_STRIP", "TRIANGLE_FAN", "QUADS",     "QUAD_STRIP", "POLYGON"};
    // GL_POINTS to GL_POLYGON are 0 to 9, GL_QUADS and GL_QUAD_STRIP 7 and 8.
    double value = -1;
    if (mode.kind == Value::Kind::number) {
        value = mode.number;
    } else if (mode.kind == Value::Kind::string) {
        // A name that is not listed, a numeric string such as "7" included, leaves value at -1,
        // which the last test treats as a mode to avoid.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (mode.text == names[i]) value = static_cast<double>(i);
        }
    } else {
        return false;  // no constant: the call raises its argument error
    }
    if (value == 7 || value == 8) return after_primitive;
    // Anything else but the other modes of GL 1.1 may be a mode of later GL.
    return !(value >= 0 && value <= 9 && value == std::floor(value));
}

// Plays the action's calls on the driver's own record, without calling anything, to see whether
// one of them or the outer call would reach a fault. Everything changed for this is put back at
// the end.
bool Driver::action_reaches_known_gl_fault(const std::string& name,
                                           const std::vector<Value>& arguments,
                                           const ReEntryAction& action) {
    const bool was_compiling = compiling_;
    const bool was_in_primitive = in_primitive_;
    const bool was_element_primitive = element_primitive_;
    bool reaches = false;
    const long list_primitives = list_primitives_;
    for (const auto& call : action.calls) {
        reaches = reaches || reaches_known_gl_fault(call.function, call.arguments);
        if (call.function != "ArrayElement") element_primitive_ = false;
        if (compiling_ && draws_primitives(call.function)) ++list_primitives_;
        // End and EndList are not played, so what an action opens counts as open until its end.
        // That refuses some harmless actions rather than let a harmful one through.
        if (call.function == "NewList") {
            if (!compiling_) list_primitives_ = 0;
            compiling_ = true;
        }
        if (call.function == "Begin" || call.function == "CallList") in_primitive_ = true;
    }
    // The outer call is judged last, with the action's effects in place, because the finalizer
    // runs while that call is under way.
    reaches = reaches || reaches_known_gl_fault(name, arguments);
    // The four members the loop may change go back to their values, since none of these calls has
    // been made yet.
    compiling_ = was_compiling;
    in_primitive_ = was_in_primitive;
    element_primitive_ = was_element_primitive;
    list_primitives_ = list_primitives;
    return reaches;
}

// Names the calls whose results may be compared between two runs. GetError is left out although it
// begins with Get, because reading the error also clears it.
bool Driver::is_state_query(const std::string& name) {
    if (name == "GetError") return false;
    return name.starts_with("Get") || name.starts_with("SelfTestGet") || name == "IsEnabled" ||
           name == "IsList" || name == "IsTexture";
}

// After these calls GL goes on reading or writing the memory it was given, so the blocks behind it
// must outlive the call and are not counted as leaks.
bool Driver::may_keep_blocks(const std::string& name) {
    static const char* const keepers[] = {"VertexPointer", "NormalPointer",   "ColorPointer",
                                          "IndexPointer",  "TexCoordPointer", "EdgeFlagPointer",
                                          "SelectBuffer",  "FeedbackBuffer"};
    return std::any_of(std::begin(keepers), std::end(keepers),
                       [&](const char* keeper) { return name == keeper; });
}

// Runs once the finalizer is known to have run inside the call. It is as cautious as
// action_reaches_known_gl_fault: an End or EndList within the action does not clear the open
// state.
void Driver::note_action_effects(const ReEntryAction& action) {
    // What the action's calls may have left open, as a call of its own would.
    for (const auto& call : action.calls) {
        if (call.function == "Begin" || call.function == "CallList") in_primitive_ = true;
        if (compiling_ && draws_primitives(call.function)) ++list_primitives_;
        // Either call may change which list is open without the driver having read its index, so
        // no list is trusted as closed any more.
        if (call.function == "NewList" || call.function == "EndList") forget_lists();
        if (call.function == "NewList") {
            if (!compiling_) list_primitives_ = 0;
            compiling_ = true;
            if (!call.arguments.empty()) {
                gl_->note_list_range(as_uint(numeric_value(call.arguments[0])), 1);
            }
        }
    }
}

void Driver::check_context() {
    const void* current = eglGetCurrentContext();
    if (current == context_) return;
    // A finalizer closed the context and opened another (or failed to): GL starts afresh.
    ++context_replacements_;
    if (current == EGL_NO_CONTEXT) {
        // The global variable holds on to the new context, so that Lua's collector does not take
        // it while the driver uses it.
        luaL_dostring(L_, "vantor_fuzz_context = require('vantor.headless').open(64, 64)");
        lua_settop(L_, 0);
        current = eglGetCurrentContext();
        if (current == EGL_NO_CONTEXT) {
            std::fprintf(stderr, "vantor_fuzz: no GL context after a finalizer closed it\n");
            // No GL call can work from here on. Status 2 tells this apart from the 1 that finish
            // returns for findings.
            std::exit(2);
        }
    }
    // The new pointer is stored first of all, so that the next call does not count the same
    // replacement again. The open primitive and the lists belonged to the old context and are
    // dropped with it.
    context_ = current;
    gl_->context_replaced();
    in_primitive_ = false;
    compiling_ = false;
    forget_lists();
}

// Keeps arguments for generate_arguments to vary. Those that left GL without an error are always
// taken up, others with 30 %. Once 32 are held, a list taken up replaces a random one with 30 %,
// so an unclean list then gets in with 0.3 x 0.3 = 9 %.
void Driver::learn(FunctionState& function, const std::vector<Value>& arguments, bool gl_clean) {
    if (!gl_clean && !random_.chance(0.3)) return;
    constexpr std::size_t corpus_size = 32;
    if (function.corpus.size() < corpus_size) {
        function.corpus.push_back(arguments);
    } else if (random_.chance(0.3)) {
        function.corpus[random_.below(corpus_size)] = arguments;
    }
}

// Makes early calls to each function, without arguments and with one name, so that memory the
// library sets up once is not taken for a leak later. Leftover blocks are ignored meanwhile, but
// other problems still count as findings. The reset at the end gives the first round its starting
// state.
void Driver::warm_up() {
    warming_up_ = true;
    begin_round(0, "warm-up");
    for (auto* function : active_) {
        call(*function, {});
        if (function->excluded) continue;
        call(*function, {Value::of_string("DEPTH_TEST")});
    }
    reset_gl();
    warming_up_ = false;
}

// Empty where the library's blocks cannot be told from others; otherwise it starts with a comma,
// ready to be appended to a status line.
std::string Driver::library_heap_text() {
    const HeldBlocks held = library_held_blocks();
    if (!held.known) return "";
    char text[96];
    std::snprintf(text, sizeof text, ", vantor.so holds %zu blocks, %.1f KB%s", held.count,
                  static_cast<double>(held.bytes) / 1024, held.overflowed ? " (or more)" : "");
    return text;
}

void Driver::print_memory(long round) const {
    std::fprintf(stderr, "vantor_fuzz: round %ld: %ld calls, RSS %.1f MB, Lua heap %.2f MB%s\n",
                 round, total_calls_, static_cast<double>(resident_bytes()) / (1 << 20),
                 static_cast<double>(heap_->bytes) / (1 << 20), library_heap_text().c_str());
}

void Driver::check_library_blocks(long round) {
    if (options_.max_library_blocks <= 0) return;
    // While client state is pushed the library keeps every array a pushed state may restore,
    // until one of its calls finds the stack empty; the reset empties it behind the library's
    // back, so such a call is made before the blocks are counted.
    lua_getglobal(L_, "gl");
    if (lua_type(L_, -1) == LUA_TTABLE) {
        lua_getfield(L_, -1, "GetPointer");
        lua_pushstring(L_, "VERTEX_ARRAY_POINTER");
        // Index 0 goes with the name as GetPointer's second argument. If the call fails, or gl has
        // no GetPointer, pcall leaves one message, which is popped to keep the stack level.
        lua_pushnumber(L_, 0);
        if (lua_pcall(L_, 2, 0, 0) != 0) lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    // Takes away an error this extra call may have caused, which would otherwise be charged to the
    // first call of the next round.
    gl_->drain_errors();
    const HeldBlocks held = library_held_blocks();
    // An overflowed count is only a lower bound, so it is reported even when the number itself is
    // within the limit.
    if (!held.known ||
        (static_cast<long>(held.count) <= options_.max_library_blocks && !held.overflowed)) {
        return;
    }
    // Reported once per run, because blocks that stay held would set it off again after each later
    // round. The round shown is the one in which the limit was first seen passed, not necessarily
    // the one that began the growth.
    if (library_blocks_reported_) return;
    library_blocks_reported_ = true;
    ++total_findings_;
    const std::string text =
        "FINDING " + std::to_string(total_findings_) + ": after round " + std::to_string(round) +
        " vantor.so holds " + std::to_string(held.count) + " heap blocks (" +
        std::to_string(held.bytes) + " bytes), more than the " +
        std::to_string(options_.max_library_blocks) +
        " its module-owned arrays need: a leak that stays reachable; the round was\n" +
        reproducer() + "\n";
    std::fputs(text.c_str(), stderr);
    if (findings_file_ != nullptr) std::fputs(text.c_str(), findings_file_);
}

void Driver::leak_check(long round) {
    if (__lsan_do_recoverable_leak_check == nullptr) return;
    // The recoverable check returns nonzero when it finds leaks and lets the process go on. They
    // cannot be tied to one function, so they go straight into the total.
    if (__lsan_do_recoverable_leak_check() != 0) {
        ++total_findings_;
        std::fprintf(stderr,
                     "FINDING %ld: LeakSanitizer found leaks by round %ld (see its report "
                     "above for the allocating function)\n",
                     total_findings_, round);
    }
}

// Decides how one set of arguments is used: skipped, called with a failing allocation, called with
// a finalizer armed, or called plainly. A failing allocation and a finalizer are not combined,
// since arming needs fail_after to be negative.
void Driver::fuzz_call(FunctionState& function, std::vector<Value> arguments) {
    tame_arguments(function, arguments);
    if (reaches_known_gl_fault(function.name, arguments)) {
        ++function.stats.skipped;
        return;
    }
    // Most functions make no more than two Lua allocations: fail an early one.
    long fail_after = -1;
    if (random_.chance(options_.fail_allocation)) {
        // Counts from 0: four times in five the first or second allocation is chosen, otherwise
        // one of the first eight.
        fail_after = random_.chance(0.8) ? static_cast<long>(random_.below(2))
                                         : static_cast<long>(random_.below(8));
    }
    // A function that never reaches a step point is armed less often.
    const FunctionStats& stats = function.stats;
    // After 16 armed calls without one success the share falls to an eighth, for instance from 0.4
    // to 0.05. It is not set to zero, and a single success brings back the full share.
    const double share = stats.armed >= 16 && stats.reentered == 0 ? options_.reentry_share / 8
                                                                   : options_.reentry_share;
    if (fail_after < 0 && random_.chance(share)) {
        if (!function.reentry_corpus.empty() && random_.chance(0.5)) {
            // Half the time arguments that already let a finalizer run inside this function are
            // used again.
            arguments = random_.pick(function.reentry_corpus);
        }
        const bool query = is_state_query(function.name);
        const ReEntryAction action =
            actions_.pick(function.name, arguments, query, gl_->known(), function.reentry_corpus);
        if (!action_reaches_known_gl_fault(function.name, arguments, action)) {
            // A call that only reads state, with a finalizer that only reads state, returns what
            // it returns without one.
            const bool compare = action.read_only && query && !in_primitive_ && !compiling_;
            const CallReport report = call(function, arguments, -1, &action, compare);
            if (compare && report.reentered && report.outcome == Outcome::returned &&
                report.problems.empty()) {
                // Neither call may have changed any state, so the plain call made straight after
                // must give the same text. The comparison is skipped if the finalizer did not run
                // inside or the armed call already had a problem.
                ++compared_calls_;
                const CallReport plain = call(function, arguments, -1, nullptr, true);
                if (plain.outcome != Outcome::returned ||
                    plain.results_text != report.results_text) {
                    const auto shown = [](const CallReport& r) {
                        const std::string text = r.outcome == Outcome::returned
                                                     ? r.results_text
                                                     : "an error: " + r.message;
                        return text.size() > 200 ? text.substr(0, 200) + "..." : text;
                    };
                    finding(function, "returned " + shown(report) +
                                          " with a finalizer that only made queries inside the " +
                                          "call, " + shown(plain) + " without one");
                }
            }
            // Armed calls end here and do not feed the ordinary corpus.
            return;
        }
    }
    const CallReport report = call(function, arguments, fail_after);
    if (report.outcome == Outcome::returned && !report.injected_failure &&
        report.problems.empty()) {
        learn(function, arguments, report.gl_clean);
    }
}

void Driver::check_current_colour(FunctionState& function) {
    // Every colour of the round is one of marked_values; GL reading a colour array past its
    // end finds others (0 among them). Between Begin and End GL answers nothing and 1 stays.
    GLdouble colour[4] = {1, 1, 1, 1};
    // Where GL does not answer, the 1s stay in place, so 1 has to be among marked_values or an
    // unanswered query would look like a finding.
    glGetDoublev(GL_CURRENT_COLOR, colour);
    GlState::drain_errors();
    const auto& marked = marked_values();
    for (const GLdouble component : colour) {
        if (std::find(marked.begin(), marked.end(), component) != marked.end()) continue;
        char text[160];
        std::snprintf(text, sizeof text,
                      "CURRENT_COLOR is {%.17g, %.17g, %.17g, %.17g} after the call, ", colour[0],
                      colour[1], colour[2], colour[3]);
        finding(function, std::string(text) +
                              "a value no call of the round gave: GL read a colour from past "
                              "the end of an array");
        // The wrong colour stays current, so each later call would be blamed for it too. The check
        // is off until the next sequence round begins.
        colour_checked_ = false;
        return;
    }
}

// Plays the moves that sequences_ gives out, each a run of steps that belong together. The limit
// is tested between moves only, so the last move may take the round past calls_per_round.
void Driver::run_sequence_round() {
    ++sequence_rounds_;
    const bool contexts = options_.context_share > 0 && random_.chance(options_.context_share);
    if (contexts) ++context_rounds_;
    sequences_.begin(contexts);
    colour_checked_ = true;
    long made = 0;
    while (made < options_.calls_per_round && !active_.empty()) {
        for (auto& step : sequences_.next_move()) {
            // Counted before anything can drop the step, so the round still ends when its steps
            // are left out.
            ++made;
            if (step.script != ContextScript::none) {
                // No switch while a primitive or a list may be open: the driver keeps one record
                // of those for all contexts.
                if (step.script == ContextScript::setup || (!in_primitive_ && !compiling_)) {
                    run_script(step.source);
                }
                continue;
            }
            FunctionState* function = nullptr;
            std::vector<Value> arguments;
            // A step without a function stands for a random call. Its values are not limited to
            // marked_values, so the colour can no longer be judged in this round.
            if (step.function.empty()) {
                function = active_[random_.below(active_.size())];
                arguments = generate_arguments(*function);
                colour_checked_ = false;
            } else {
                function = find(step.function);
                // The function is unknown or has been excluded. This step is dropped and the rest
                // of the move goes on.
                if (function == nullptr) continue;
                arguments = std::move(step.arguments);
            }
            fuzz_call(*function, std::move(arguments));
            if (colour_checked_ && !in_primitive_) check_current_colour(*function);
            // call has already taken up the errors of the call itself, so a difference here comes
            // from the colour query after it.
            if (const unsigned errors = valgrind_error_count(); errors != valgrind_errors_) {
                valgrind_errors_ = errors;
                finding(*function,
                        "valgrind reported an error reading GL's state after the call "
                        "(see above)");
            }
            check_gl_pointers();
        }
    }
    if (contexts) end_context_round();
    colour_checked_ = false;
}

// Runs a Lua chunk within the default limits, logged beforehand like a call. Afterwards it sees to
// it that the driver's record follows whatever context the chunk left current. An error the chunk
// raises is printed as a note, not counted as a finding.
void Driver::run_script(const std::string& source) {
    LoggedCall logged;
    logged.script = source;
    round_log_.push_back(std::move(logged));
    if (options_.trace_round == round_) {
        std::fprintf(stderr, "trace: %s", source.c_str());
        std::fflush(stderr);
    }
    const BoundedResult result = run_bounded(L_, heap_, source, "=chunk", Limits{});
    if (result.outcome != BoundedOutcome::returned && gl_reset_warnings_++ < 10) {
        std::fprintf(stderr, "vantor_fuzz: round %ld: a chunk raised %s:\n%s", round_,
                     result.message.c_str(), source.c_str());
    }
    // A chunk may leave no context current, and the GL queries below need one.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT && home_context_ != nullptr) {
        std::string error;
        home_context_->make_current(&error);
    }
    // Another context has lists of its own.
    if (eglGetCurrentContext() != context_) forget_lists();
    // Without this the next check_context would take the chunk's switch for a finalizer's
    // replacement and clear the record.
    context_ = eglGetCurrentContext();
    if (!in_primitive_) GlState::drain_errors();
    if (const unsigned errors = valgrind_error_count(); errors != valgrind_errors_) {
        valgrind_errors_ = errors;
        report("a chunk", "valgrind reported an error during it (see above)");
    }
    check_gl_pointers();
}

// Makes the driver's own context current again where another one is; exits where it cannot.
void Driver::return_to_home_context() {
    if (home_context_ != nullptr && !home_context_->is_current()) {
        std::string error;
        if (!home_context_->make_current(&error)) {
            std::fprintf(stderr, "vantor_fuzz: cannot make the driver's context current: %s\n",
                         error.c_str());
            std::exit(2);
        }
    }
    // Follows the switch for the same reason as in run_script. With no home context set, the
    // current one is simply taken as the driver's.
    context_ = eglGetCurrentContext();
}

void Driver::end_context_round() {
    // Going through run_script puts the teardown into the log, so reproducers written after it
    // contain it as well.
    run_script(context_teardown_source);
    return_to_home_context();
}

// Asks GL for the addresses it will use later and looks each up among the freed blocks. This finds
// a dangling array or buffer before GL touches it. Inside a primitive GL may not be queried, so
// the check waits.
void Driver::check_gl_pointers() {
    if (in_primitive_) return;
    static const std::pair<GLenum, const char*> pointers[] = {
        {GL_VERTEX_ARRAY_POINTER, "VERTEX_ARRAY_POINTER"},
        {GL_NORMAL_ARRAY_POINTER, "NORMAL_ARRAY_POINTER"},
        {GL_COLOR_ARRAY_POINTER, "COLOR_ARRAY_POINTER"},
        {GL_INDEX_ARRAY_POINTER, "INDEX_ARRAY_POINTER"},
        {GL_TEXTURE_COORD_ARRAY_POINTER, "TEXTURE_COORD_ARRAY_POINTER"},
        {GL_EDGE_FLAG_ARRAY_POINTER, "EDGE_FLAG_ARRAY_POINTER"},
        {GL_SELECTION_BUFFER_POINTER, "SELECTION_BUFFER_POINTER"},
        {GL_FEEDBACK_BUFFER_POINTER, "FEEDBACK_BUFFER_POINTER"},
    };
    for (const auto& [name, text] : pointers) {
        void* pointer = nullptr;
        glGetPointerv(name, &pointer);
        if (pointer == nullptr || !in_freed_block(pointer)) continue;
        report(std::string("GL's ") + text,
               std::string("GL's ") + text +
                   " points into a block that was freed: GL reads or writes freed memory at its "
                   "next use of it (the round so far, with the context current at its end)");
        // One report per check is enough, since the reproducer would be the same for the others.
        return;
    }
}

// Loads vantor.glu and makes generated calls to it, each under limits on instructions, time and
// Lua heap. Each call must end within them, raise only its expected errors and leave the GL state
// as it was. What fails goes to report under "glu." and the function's name.
void Driver::run_glu_round() {
    ++glu_rounds_;
    if (!glu_loaded_) {
        // Garbage is collected before the heap is measured, and this happens once, before the
        // first load, so that check_glu_retained sees just what came afterwards.
        lua_gc(L_, LUA_GCCOLLECT, 0);
        glu_baseline_ = heap_->bytes;
        glu_loaded_ = true;
    }
    LoggedCall load;
    load.script = GluCallGenerator::load_source();
    round_log_.push_back(load);
    const BoundedResult loaded = run_bounded(L_, heap_, load.script, "=glu", Limits{});
    if (loaded.outcome != BoundedOutcome::returned) {
        std::fprintf(stderr, "vantor_fuzz: vantor.glu does not load: %s\n", loaded.message.c_str());
        // Turns glu rounds off for the rest of the run; run_rounds reads the share before each
        // round.
        options_.glu_share = 0;
        return;
    }
    // Functions that have used up their reports are named to the generator without the prefix:
    // "glu.Name" becomes "Name".
    std::vector<std::string> skipped;
    for (const auto& [subject, count] : reports_) {
        if (subject.starts_with("glu.") && count >= options_.max_findings_per_function) {
            skipped.push_back(subject.substr(4));
        }
    }
    // The memory limit is given in MB and shifted to bytes: 64 becomes 67108864.
    const Limits limits{options_.glu_instructions, static_cast<double>(options_.glu_seconds),
                        static_cast<std::size_t>(options_.glu_memory_mb) << 20};
    const std::string memory = std::to_string(options_.glu_memory_mb) + " MB";
    // An eighth of the usual number of calls is made, but at least one: 200 calls per round give
    // 25 here. A move is finished once begun, so the number may be passed.
    for (long made = 0; made < std::max(1L, options_.calls_per_round / 8);) {
        const std::vector<GluStep> steps = glu_.next_move(skipped);
        // An empty move counts as well, or a generator with nothing left to offer would keep this
        // loop going without end.
        if (steps.empty()) ++made;
        for (const auto& step : steps) {
            ++made;
            ++glu_calls_;
            const std::string subject = "glu." + step.function;
            // The prelude runs as its own chunk before the state is read, so neither its cost nor
            // its changes are charged to the call.
            if (!step.prelude.empty()) {
                LoggedCall prelude;
                prelude.script = step.prelude;
                round_log_.push_back(prelude);
                run_bounded(L_, heap_, step.prelude, "=prelude", Limits{});
                GlState::drain_errors();
            }
            LoggedCall logged;
            logged.script = step.source;
            round_log_.push_back(std::move(logged));
            // Read as late as possible, so that a difference found afterwards comes from the call
            // or from the End that closes it.
            const GluState before = GluState::read();
            const BoundedResult result = run_bounded(L_, heap_, step.source, "=glu call", limits);
            if (result.outcome != BoundedOutcome::returned) {
                // A call stopped inside Begin and End: closed through the library.
                LoggedCall end;
                end.script = "pcall(gl.End)\n";
                round_log_.push_back(end);
                run_bounded(L_, heap_, end.script, "=end", Limits{});
            }
            GlState::drain_errors();
            char spent[96];
            std::snprintf(spent, sizeof spent, " (%.1f s, %ld Lua instructions, %.0f MB more heap)",
                          result.seconds, result.instructions,
                          static_cast<double>(result.heap_growth) / (1 << 20));
            switch (result.outcome) {
                case BoundedOutcome::returned:
                    break;
                case BoundedOutcome::instruction_limit:
                    report(subject, "did not end within " +
                                        std::to_string(options_.glu_instructions) +
                                        " Lua instructions" + spent);
                    break;
                case BoundedOutcome::time_limit:
                    report(subject, "did not end within " + std::to_string(options_.glu_seconds) +
                                        " seconds" + spent);
                    break;
                case BoundedOutcome::heap_limit:
                    report(subject, "needed more than " + memory + " of Lua heap" + spent);
                    break;
                case BoundedOutcome::raised:
                    // Tested before the expected errors, so running out of memory is reported even
                    // for a step that may raise any error.
                    if (result.message.find("not enough memory") != std::string::npos) {
                        report(subject, "ran out of memory (\"" + result.message + "\")" + spent);
                    } else if (!step.any_error && !is_glu_error(result.message, step.function)) {
                        report(subject, "raised \"" + result.message +
                                            "\", not its argument error \"incorrect argument to "
                                            "function '" +
                                            subject + "'\"");
                    }
                    break;
            }
            // Compared after errors too: a call that fails has to put back what it changed. This
            // is independent of the switch above, so one call can give two reports.
            const std::string changed = before.changes_to(GluState::read());
            if (!changed.empty()) {
                report(subject, std::string(result.outcome == BoundedOutcome::raised
                                                ? "raised \"" + result.message + "\" and left "
                                                : "left ") +
                                    changed);
            }
            if (const unsigned errors = valgrind_error_count(); errors != valgrind_errors_) {
                valgrind_errors_ = errors;
                report(subject, "valgrind reported an error during the call (see above)");
            }
            check_glu_retained();
        }
    }
}

// Limits what the module keeps between calls, as opposed to the memory one call needs while it
// runs. The cheap comparison comes first and includes garbage; only if it is exceeded is a full
// collection paid for, and the second comparison then judges what really stays.
void Driver::check_glu_retained() {
    if (options_.glu_retained_mb <= 0) return;
    const std::size_t limit = static_cast<std::size_t>(options_.glu_retained_mb) << 20;
    if (heap_->bytes < glu_baseline_ + limit) return;
    lua_gc(L_, LUA_GCCOLLECT, 0);
    if (heap_->bytes < glu_baseline_ + limit) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "vantor.glu holds %.0f MB of Lua heap after a full collection, more than the %ld "
                  "MB allowed (--glu-retained-mb): what it keeps of the shapes drawn grows with "
                  "their size",
                  static_cast<double>(heap_->bytes - glu_baseline_) / (1 << 20),
                  options_.glu_retained_mb);
    report("vantor.glu", text);
    // A new instance of the module, without what this one kept.
    LoggedCall reload;
    // require would return the cached module, so the entry in package.loaded has to go. The global
    // is cleared before collecting as well, or the old instance would stay reachable.
    reload.script =
        "package.loaded['vantor.glu'] = nil vantor_fuzz_glu = nil\n"
        "collectgarbage()\n" +
        std::string(GluCallGenerator::load_source());
    // Logged like a call, so a reproducer reloads the module at the same point of the round.
    round_log_.push_back(reload);
    run_bounded(L_, heap_, reload.script, "=glu", Limits{});
}

// Runs the rounds from first to last, both included, unless finished() ends the run sooner. Each
// is a glu round, a sequence round or a row of unrelated random calls, followed by the comparison,
// the reset and the periodic checks.
void Driver::run_rounds(long first, long last) {
    const long baseline_round = this->baseline_round();
    for (long round = first; round <= last && !finished(); ++round) {
        begin_round(round);
        // A random number is drawn only where the share is above zero, so a kind of round that is
        // switched off takes nothing from the random sequence.
        if (options_.glu_share > 0 && random_.chance(options_.glu_share)) {
            run_glu_round();
        } else if (options_.sequence_share > 0 && random_.chance(options_.sequence_share)) {
            run_sequence_round();
        } else {
            for (long i = 0; i < options_.calls_per_round && !active_.empty(); ++i) {
                FunctionState* function = active_[random_.below(active_.size())];
                fuzz_call(*function, generate_arguments(*function));
            }
        }
        // The comparison works on this round's log and may change the context, so the reset that
        // prepares the next round comes after it.
        if (differential_ != nullptr) compare_round();
        reset_gl();
        // Collects a little after each round, which keeps garbage from piling up without the cost
        // of a full collection.
        lua_gc(L_, LUA_GCSTEP, 200);
        if (options_.rss_every > 0 && round % options_.rss_every == 0) print_memory(round);
        check_library_blocks(round);
        if (options_.leak_check_every > 0 && round % options_.leak_check_every == 0) {
            leak_check(round);
        }
        if (round == baseline_round) {
            // A full collection comes before the measurement here as in finish, so that the two
            // figures can be compared.
            lua_gc(L_, LUA_GCCOLLECT, 0);
            rss_baseline_ = resident_bytes();
        }
    }
}

// Hands the round's calls to differential_ and reports if the two implementations gave different
// results. A round with an armed call or a chunk is not compared at all, because only plain calls
// can be passed on.
void Driver::compare_round() {
    std::vector<DifferentialCall> calls;
    for (const auto& logged : round_log_) {
        // Armed calls and chunks are not made in this mode.
        if (logged.function == nullptr || !logged.action.empty()) return;
        calls.push_back({logged.function->name, logged.arguments});
    }
    const std::string header = "-- vantor_fuzz --differential --seed " +
                               std::to_string(options_.seed) + ", round " + std::to_string(round_) +
                               "; run with build-luajit/vantor-run FILE\n" + cpath_source() +
                               glu_path_source();
    const std::string difference = differential_->compare(calls, GlState::reset_source(), header);
    // Stands before the early return, since the comparison may leave another context current
    // whether or not it found a difference.
    return_to_home_context();
    if (difference.empty()) return;
    ++differential_findings_;
    // Further differences still show in the closing statistics but are not printed: a limit of 5
    // per function allows 50 here.
    if (differential_findings_ > options_.max_findings_per_function * 10) return;
    ++total_findings_;
    const std::string text = "FINDING " + std::to_string(total_findings_) +
                             ": the C functions and vantor.ffi differ: " + difference + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (findings_file_ != nullptr) {
        std::fputs(text.c_str(), findings_file_);
        std::fflush(findings_file_);
    }
}

// Memory is first measured after a tenth of the run, when caches have had time to fill. 100000
// calls at 100 per round make 1000 rounds and give round 100; with fewer than 20 rounds it is
// round 1. calls_per_round must not be 0 where calls is set.
long Driver::baseline_round() const {
    const long rounds =
        options_.calls > 0 ? options_.calls / options_.calls_per_round : options_.rounds;
    return std::max(1L, rounds / 10);
}

// Prints the table of functions and the totals, and returns 0 without findings or 1 with any. It
// closes the findings file without clearing the pointer, so it has to be the last thing the driver
// is asked to do.
int Driver::finish() {
    lua_gc(L_, LUA_GCCOLLECT, 0);
    const std::size_t rss_end = resident_bytes();
    std::fprintf(stderr, "\n%-22s %8s %8s %8s %8s %6s %6s %6s %8s %6s %5s\n", "function", "calls",
                 "returned", "arg-err", "str-err", "mem", "inject", "reent", "gl-clean", "skip",
                 "FIND");
    long never_returned = 0;
    std::string never;
    for (const auto& function : functions_) {
        const auto& s = function.stats;
        std::fprintf(stderr, "%-22s %8ld %8ld %8ld %8ld %6ld %6ld %6ld %8ld %6ld %5ld%s\n",
                     function.name.c_str(), s.calls, s.returned, s.argument_errors, s.string_errors,
                     s.memory_errors, s.injected, s.reentered, s.gl_clean, s.skipped, s.findings,
                     function.excluded ? "  (excluded)" : "");
        // A function without a single normal return has been tested on its error paths only.
        // Excluded ones are left out of this list, since they may have been stopped early.
        if (!function.excluded && s.returned == 0) {
            ++never_returned;
            never += " " + function.name;
        }
    }
    std::fprintf(stderr,
                 "\nvantor_fuzz: seed %llu, %zu functions registered, %ld calls, %ld findings\n",
                 static_cast<unsigned long long>(options_.seed), functions_.size(), total_calls_,
                 total_findings_);
    if (never_returned > 0) {
        std::fprintf(stderr, "vantor_fuzz: never returned normally:%s\n", never.c_str());
    }
    std::fprintf(stderr,
                 "vantor_fuzz: %ld calls armed with a finalizer, %ld ran it inside the call "
                 "(%ld finalizers ran outside one), %ld results compared; %ld sequence rounds; "
                 "%ld GL contexts replaced; %ld rounds in several contexts; %ld glu calls in %ld "
                 "rounds\n",
                 armed_calls_, reentry_.fired_inside(), reentry_.fired_outside(), compared_calls_,
                 sequence_rounds_, context_replacements_, context_rounds_, glu_calls_, glu_rounds_);
    if (differential_ != nullptr) {
        std::fprintf(stderr,
                     "vantor_fuzz: differential: %ld calls compared in %ld rounds (%ld GL calls "
                     "of the C functions), %ld rounds differed\n",
                     differential_->compared_calls(), differential_->rounds(),
                     differential_->gl_calls(), differential_findings_);
    }
    std::fprintf(stderr, "vantor_fuzz: heap: %s%s; RSS %.1f MB at the end", heap_mode_name(),
                 library_heap_text().c_str(), static_cast<double>(rss_end) / (1 << 20));
    // The baseline is missing if the run ended before its baseline round, and then there is no
    // growth to judge.
    if (rss_baseline_ > 0) {
        // Subtracted as doubles because memory may also have shrunk, and the unsigned difference
        // would wrap round to a huge number.
        const double growth =
            (static_cast<double>(rss_end) - static_cast<double>(rss_baseline_)) / (1 << 20);
        std::fprintf(stderr, ", %+.1f MB since round %ld", growth, baseline_round());
        if (options_.max_rss_growth_mb > 0 &&
            growth > static_cast<double>(options_.max_rss_growth_mb)) {
            std::fprintf(stderr, " -- more than the %ld MB allowed", options_.max_rss_growth_mb);
            // Comes after the line with the number of findings, so it changes the exit status but
            // not the total printed above.
            ++total_findings_;
        }
    }
    std::fprintf(stderr, "\n");
    if (findings_file_ != nullptr) std::fclose(findings_file_);
    return total_findings_ == 0 ? 0 : 1;
}

}  // namespace vantor::fuzz
