// What a finalizer does when it runs inside a gl call: gl calls that change the state the call
// may have sized an array from (pixel store, pixel and evaluator maps, texture images, client
// arrays, the attribute stacks, selection and feedback buffers, masks, primitives and lists), or
// only queries, or closing the GL context and opening a new one through vantor.headless.
#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/argument_generator.h"
#include "tests/fuzz/lua_value.h"
#include "tests/fuzz/random.h"

namespace vantor::fuzz {

struct ActionCall {
    std::string function;
    std::vector<Value> arguments;
};

struct ReEntryAction {
    std::string kind;               // one of action_kinds()
    std::vector<ActionCall> calls;  // each made through pcall
    bool replaces_context = false;  // closes the GL context and opens a new one
    bool read_only = false;         // queries only: the call's results must stay the same
    int at = 0;                     // the step point of the call it runs at (0: the first)
};

// The kinds, for --reentry-actions.
const std::vector<std::string>& action_kinds();

// The Lua statements that make the action's calls.
std::string action_source(const ReEntryAction& action);

class ActionGenerator {
  public:
    // kinds: those to choose from (empty: all); contexts: whether "context" may be chosen.
    ActionGenerator(Random& random, ArgumentGenerator& arguments, std::vector<std::string> kinds,
                    bool contexts);

    // An action for a call of `function` with `arguments`: mostly one aimed at what the function
    // reads, else any. `query` says whether the function only reads state; a query's finalizer
    // may call the function again, with generated arguments or with one of `reached` (argument
    // lists with which its calls reached a step point).
    ReEntryAction pick(const std::string& function, const std::vector<Value>& arguments, bool query,
                       const KnownObjects& known, const std::vector<std::vector<Value>>& reached);

  private:
    bool enabled(const std::string& kind) const;
    void make(const std::string& kind, const std::string& function,
              const std::vector<Value>& arguments, bool query, const KnownObjects& known,
              const std::vector<std::vector<Value>>& reached, ReEntryAction& action);

    Random& random_;
    ArgumentGenerator& arguments_;
    std::vector<std::string> kinds_;
};

// The values a finalizer's and a sequence's client arrays and colours are made of: exact in
// floats, none of them 0, so that GL reading past an array is seen in the current colour.
const std::vector<double>& marked_values();
Value marked_rows(Random& random, std::size_t rows, std::size_t row_length);

}  // namespace vantor::fuzz
