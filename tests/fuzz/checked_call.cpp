/*
 * Calls one gl function with prepared arguments and reports whether it kept the rules of Lua's C
 * API. CallChecker::call fills an ActiveCall and enters run_protected through lua_cpcall; that
 * pushes the arguments and runs trampoline under lua_pcall, and trampoline calls the target. The
 * ActiveCall carries settings inward and observations outward, and reaches trampoline through the
 * thread-local active_call because the stack there may hold the arguments alone. The LuaHeap
 * shared with lua_allocate lets trampoline arm an allocation failure just around the target.
 */
#include "tests/fuzz/checked_call.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/reentry.h"

namespace vantor::fuzz {

// Follows the contract of a Lua allocator: size 0 frees, other sizes go through realloc, and null
// for a growing block makes Lua raise its memory error. Growth can be refused before realloc in
// two ways, by the cap on total bytes or by the countdown.
void* lua_allocate(void* heap_pointer, void* block, std::size_t old_size, std::size_t new_size) {
    auto* heap = static_cast<LuaHeap*>(heap_pointer);
    const UntrackedScope untracked;
    if (new_size == 0) {
        std::free(block);
        heap->bytes -= old_size;
        return nullptr;
    }
    // Only growth may fail: Lua 5.1 relies on shrinking succeeding.
    if (new_size > old_size && heap->limit > 0 &&
        heap->bytes + (new_size - old_size) > heap->limit) {
        heap->over_limit = true;
        return nullptr;
    }
    // With fail_countdown 2, two growing allocations pass and the third is refused. The countdown
    // is then -1, which means off, so one arming refuses one allocation.
    if (new_size > old_size && heap->fail_countdown >= 0) {
        if (heap->fail_countdown == 0) {
            heap->fail_countdown = -1;
            heap->failed = true;
            return nullptr;
        }
        --heap->fail_countdown;
    }
    void* moved = std::realloc(block, new_size);
    if (moved != nullptr) {
        // When a block shrinks, the unsigned difference wraps, and adding it still subtracts: 100
        // bytes in use and a block going from 40 to 24 leave 84.
        heap->bytes += new_size - old_size;
        if (heap->bytes > heap->peak) heap->peak = heap->bytes;
    }
    return moved;
}

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::returned:
            return "returned";
        case Outcome::argument_error:
            return "argument error";
        case Outcome::string_argument_error:
            return "string argument error";
        case Outcome::memory_error:
            return "memory error";
        case Outcome::other_error:
            return "other error";
    }
    return "?";
}

namespace {

// What the trampoline and the protected runner share with the checker. Only plain data: Lua
// errors leave these frames by longjmp.
struct ActiveCall {
    lua_CFunction target = nullptr;
    const std::vector<Value>* arguments = nullptr;
    LuaHeap* heap = nullptr;
    // Growing allocations let through before one is refused; -1 refuses none.
    long fail_after = -1;
    ReEntry* reentry = nullptr;
    bool capture_results = false;
    // Registry slot of the table that holds the arguments as they were before the call.
    int originals_ref = LUA_NOREF;
    ResultInspector inspect = nullptr;
    void* inspect_context = nullptr;
    CallReport* report = nullptr;

    // Stays false when the target raises, since the error jumps over the rest of trampoline;
    // returned, top_after and changed_slot have meaning only when it is true.
    bool target_returned = false;
    int argument_count = 0;
    int returned = 0;
    int top_after = 0;
    int changed_slot = 0;  // first argument slot the function overwrote, 0 if none
    int status = 0;
};

thread_local ActiveCall* active_call = nullptr;

// NaN is unequal to itself, so raw equality alone would report an untouched NaN argument as
// overwritten.
bool same_value(lua_State* L, int a, int b) {
    if (lua_rawequal(L, a, b)) return true;
    return lua_type(L, a) == LUA_TNUMBER && lua_type(L, b) == LUA_TNUMBER &&
           std::isnan(lua_tonumber(L, a)) && std::isnan(lua_tonumber(L, b));
}

// Runs the function with the arguments as its own, exactly as Lua would, and records what it
// did to the stack.
int trampoline(lua_State* L) {
    ActiveCall& call = *active_call;
    call.argument_count = lua_gettop(L);
    if (call.reentry != nullptr) call.reentry->arm(L);
    begin_tracking();
    // Armed right before the target, so that pushing the arguments uses up none of the countdown,
    // and turned off right after it, so that the checks below cannot meet the injected failure.
    call.heap->failed = false;
    call.heap->fail_countdown = call.fail_after;
    const int returned = call.target(L);
    call.heap->fail_countdown = -1;
    if (call.reentry != nullptr) call.reentry->disarm(L);
    call.target_returned = true;
    call.returned = returned;
    call.top_after = lua_gettop(L);

    // The argument slots hold what they held, except that lua_tolstring may have turned a
    // number into its string.
    lua_checkstack(L, 4);
    // The originals come from the registry because an extra value on the stack would have been
    // visible to the target as an argument.
    lua_rawgeti(L, LUA_REGISTRYINDEX, call.originals_ref);
    const int originals = lua_gettop(L);
    for (int i = 1; i <= call.argument_count && i <= call.top_after; ++i) {
        lua_rawgeti(L, originals, i);
        if (!same_value(L, i, -1) &&
            !(lua_type(L, -1) == LUA_TNUMBER && lua_type(L, i) == LUA_TSTRING) &&
            call.changed_slot == 0) {
            call.changed_slot = i;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // A count that the stack cannot cover, such as 3 results with 2 values present, is replaced by
    // 0 before Lua acts on it; call.returned keeps the real count for the report.
    if (returned < 0 || returned > call.top_after) return 0;
    return returned;
}

// Checks that a result is a plain list of numbers. Just the first bad key or value is reported,
// but the walk goes on counting, and comparing the count with the length then finds holes: entries
// at 1 and 3 with length 3 give 2 entries. The index must be absolute, as lua_next works with keys
// and values pushed above the table.
void check_result_table(lua_State* L, int index, int position, CallReport& report) {
    const std::size_t length = lua_objlen(L, index);
    std::size_t entries = 0;
    bool reported = false;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        ++entries;
        if (!reported) {
            // The type is tested first because lua_tonumber would also accept the string key "1".
            const bool integer_key = lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 &&
                                     lua_tonumber(L, -2) <= static_cast<double>(length) &&
                                     std::floor(lua_tonumber(L, -2)) == lua_tonumber(L, -2);
            if (!integer_key) {
                report.problems.push_back("result " + std::to_string(position) +
                                          " is a table with a key outside 1..#t");
                reported = true;
            } else if (lua_type(L, -1) != LUA_TNUMBER) {
                report.problems.push_back("result " + std::to_string(position) +
                                          " is a table holding a " +
                                          lua_typename(L, lua_type(L, -1)));
                reported = true;
            }
        }
        lua_pop(L, 1);
    }
    if (!reported && entries != length) {
        report.problems.push_back("result " + std::to_string(position) + " is a table with " +
                                  std::to_string(entries) + " entries but length " +
                                  std::to_string(length));
    }
}

// Appends the value at `index` as Lua source, without allocating in Lua (numbers are not turned
// into strings by Lua): the driver compares these texts.
void describe_value(lua_State* L, int index, std::string& text, int depth = 0) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER: {
            const double number = lua_tonumber(L, index);
            char digits[40];
            if (std::isnan(number)) {
                text += "(0/0)";
            } else {
                // Seventeen significant digits keep different doubles apart in the text; 0.1
                // becomes 0.10000000000000001.
                std::snprintf(digits, sizeof digits, "%.17g", number);
                text += digits;
            }
            return;
        }
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* characters = lua_tolstring(L, index, &length);
            text += '\'';
            for (std::size_t i = 0; i < length; ++i) {
                const auto byte = static_cast<unsigned char>(characters[i]);
                if (byte >= 32 && byte < 127 && byte != '\'' && byte != '\\') {
                    text += characters[i];
                } else {
                    char escape[8];
                    // Three digits every time, so a digit that follows is not read as part of the
                    // escape: a newline and then 5 give \0105.
                    std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
                    text += escape;
                }
            }
            text += '\'';
            return;
        }
        case LUA_TBOOLEAN:
            text += lua_toboolean(L, index) ? "true" : "false";
            return;
        case LUA_TNIL:
            text += "nil";
            return;
        case LUA_TTABLE: {
            // Inner tables are not opened, which ends the recursion after one level even for a
            // table that contains itself.
            if (depth > 0) {
                text += "{...}";
                return;
            }
            text += '{';
            const std::size_t length = lua_objlen(L, index);
            for (std::size_t i = 1; i <= length; ++i) {
                if (i > 1) text += ", ";
                lua_rawgeti(L, index, static_cast<int>(i));
                describe_value(L, lua_gettop(L), text, depth + 1);
                lua_pop(L, 1);
            }
            text += '}';
            return;
        }
        default:
            text += lua_typename(L, lua_type(L, index));
            return;
    }
}

void describe_results(lua_State* L, int first, int last, std::string& text) {
    // Room for the table element that describe_value pushes while it writes it.
    lua_checkstack(L, 2);
    for (int i = first; i <= last; ++i) {
        if (i > first) text += ", ";
        describe_value(L, i, text);
    }
}

// Runs inside lua_cpcall, so an error raised while the arguments are built comes back to
// CallChecker::call as a status instead of reaching Lua's panic function. The originals stay at
// position 1, and lua_pcall replaces trampoline and its arguments with the results, from position
// 2 on.
int run_protected(lua_State* L) {
    ActiveCall& call = *static_cast<ActiveCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    const auto& arguments = *call.arguments;
    const int count = static_cast<int>(arguments.size());

    // Position 1: the originals, also kept in the registry for the trampoline.
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        push_value(L, arguments[static_cast<std::size_t>(i)]);
        lua_rawseti(L, 1, i + 1);
    }
    lua_pushvalue(L, 1);
    lua_rawseti(L, LUA_REGISTRYINDEX, call.originals_ref);

    lua_checkstack(L, count + 8);
    lua_pushcfunction(L, trampoline);
    // Counts up to the size of the vector rather than the table's length, so nil arguments, which
    // leave holes in the table, are still passed.
    for (int i = 1; i <= count; ++i) lua_rawgeti(L, 1, i);
    active_call = &call;
    call.status = lua_pcall(L, count, LUA_MULTRET, 0);
    active_call = nullptr;
    // An error in the target skips the cleanup in trampoline, so the countdown and the re-entry
    // are reset here as well.
    call.heap->fail_countdown = -1;
    CallReport& report = *call.report;
    report.leftover = end_tracking();
    // False when the target made too few growing allocations to reach the chosen one, for example
    // 3 with fail_after 5.
    report.injected_failure = call.heap->failed;
    if (call.reentry != nullptr) {
        call.reentry->disarm(L);
        report.reentered = call.reentry->fired();
    }

    const int top = lua_gettop(L);
    if (call.status == 0) {
        // Position 1 is the table of originals, so a top of 4 means 3 results.
        report.results = top - 1;
        if (top >= 2 && lua_type(L, 2) == LUA_TTABLE) {
            report.first_table_length = static_cast<long>(lua_objlen(L, 2));
        }
        for (int i = 2; i <= top; ++i) {
            const int type = lua_type(L, i);
            if (type == LUA_TTABLE) {
                check_result_table(L, i, i - 1, report);
            } else if (type != LUA_TNIL && type != LUA_TBOOLEAN && type != LUA_TNUMBER &&
                       type != LUA_TSTRING) {
                report.problems.push_back("result " + std::to_string(i - 1) + " is a " +
                                          lua_typename(L, type));
            }
        }
        if (call.capture_results) describe_results(L, 2, top, report.results_text);
        if (call.inspect != nullptr) call.inspect(L, 2, top - 1, call.inspect_context);
    } else if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        report.message.assign(text, length);
    } else {
        report.message =
            std::string("(error object of type ") + lua_typename(L, lua_type(L, -1)) + ")";
    }
    lua_settop(L, 0);
    return 0;
}

// Whether message is expected, with or without Lua's "chunk:line: " position in front.
bool is_message(const std::string& message, const std::string& expected) {
    if (message == expected) return true;
    if (message.size() <= expected.size() ||
        message.compare(message.size() - expected.size(), expected.size(), expected) != 0) {
        return false;
    }
    const std::string prefix = message.substr(0, message.size() - expected.size());
    if (prefix.size() < 4 || prefix.compare(prefix.size() - 2, 2, ": ") != 0) return false;
    // Steps back over the line number. For "x:7: " digits goes from 3 to 2 and prefix[1] is the
    // colon after the chunk name, so the prefix is accepted; ":7: " has no chunk name and fails
    // digits > 1.
    std::size_t digits = prefix.size() - 2;
    while (digits > 0 && prefix[digits - 1] >= '0' && prefix[digits - 1] <= '9') --digits;
    return digits < prefix.size() - 2 && digits > 1 && prefix[digits - 1] == ':';
}

}  // namespace

// The empty table only reserves a registry slot; run_protected puts a new table of originals there
// on each call.
CallChecker::CallChecker(lua_State* L, LuaHeap* heap) : L_(L), heap_(heap) {
    lua_newtable(L_);
    originals_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
}

// The name is given without "gl.", which the expected messages add. If run_protected itself fails,
// the whole stack is cleared, so a caller must not keep values on it.
CallReport CallChecker::call(const std::string& name, lua_CFunction function,
                             const std::vector<Value>& arguments, const CallSetup& setup) {
    CallReport report;
    ActiveCall call;
    call.target = function;
    call.arguments = &arguments;
    call.heap = heap_;
    call.fail_after = setup.fail_after;
    call.reentry = setup.reentry;
    call.capture_results = setup.capture_results;
    call.originals_ref = originals_ref_;
    call.inspect = setup.inspect;
    call.inspect_context = setup.inspect_context;
    call.report = &report;

    const int status = lua_cpcall(L_, run_protected, &call);
    // An error in the target ends up in call.status; a status here comes from run_protected's own
    // steps, so the observations in call may be incomplete and are not judged.
    if (status != 0) {
        heap_->fail_countdown = -1;
        if (setup.reentry != nullptr) setup.reentry->disarm(L_);
        end_tracking();
        report.outcome = Outcome::other_error;
        report.problems.push_back("the driver could not make the arguments (Lua status " +
                                  std::to_string(status) + ")");
        lua_settop(L_, 0);
        return report;
    }

    // With 2 arguments and 1 result the stack must hold 3 values: 4 means a stray value was left,
    // and 2 that an argument is being returned in place of a pushed result.
    if (call.target_returned) {
        if (call.returned < 0) {
            report.problems.push_back("returned a negative count " + std::to_string(call.returned));
        } else if (call.top_after != call.argument_count + call.returned) {
            report.problems.push_back("stack unbalanced: " + std::to_string(call.argument_count) +
                                      " arguments, " + std::to_string(call.top_after) +
                                      " values on the stack after the call, " +
                                      std::to_string(call.returned) + " returned");
        }
        if (call.changed_slot != 0) {
            report.problems.push_back("argument slot " + std::to_string(call.changed_slot) +
                                      " was overwritten");
        }
        // Lua promises a C function LUA_MINSTACK free slots, and more pushes than that need
        // lua_checkstack. This is recorded as a flag, not as a problem.
        report.pushed_past_minstack = call.returned > LUA_MINSTACK;
    }

    const std::string argument_message = "incorrect argument to function 'gl." + name + "'";
    const std::string string_message = "incorrect string argument to function 'gl." + name + "'";
    // A raised error adds a problem unless it is one of the two argument messages or, for
    // LUA_ERRMEM, exactly Lua's own text, which carries no position.
    switch (call.status) {
        case 0:
            report.outcome = Outcome::returned;
            break;
        case LUA_ERRMEM:
            report.outcome = Outcome::memory_error;
            if (report.message != "not enough memory") {
                report.problems.push_back("memory error with the message \"" + report.message +
                                          "\"");
            }
            break;
        case LUA_ERRRUN:
            if (is_message(report.message, argument_message)) {
                report.outcome = Outcome::argument_error;
            } else if (is_message(report.message, string_message)) {
                report.outcome = Outcome::string_argument_error;
            } else {
                report.outcome = Outcome::other_error;
                report.problems.push_back("raised \"" + report.message + "\"");
            }
            break;
        default:
            report.outcome = Outcome::other_error;
            report.problems.push_back("lua_pcall status " + std::to_string(call.status) + ": \"" +
                                      report.message + "\"");
            break;
    }
    return report;
}

}  // namespace vantor::fuzz
