// Stateful sequences: moves of related calls made one after another with no reset between them,
// so that state one call leaves is what the next works from. Client arrays are set, enabled and
// disabled (also through Enable and through display lists, which the library does not see),
// read by ArrayElement between Begin and End and by the draws, pushed and popped with the
// client-attribute stack, and lists that change them are compiled and called.
#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/joined_values.h"
#include "tests/fuzz/lua_value.h"
#include "tests/fuzz/random.h"

namespace vantor::fuzz {

// Lua chunks of a round in several GL contexts, each context a slot of the global table
// vantor_fuzz_contexts.
enum class ContextScript { none, setup, open, make_current, close, registry };

// The first chunk of such a round: selection and feedback buffers of the round's own in the first
// context, the table of contexts, and the registry's "vantor.*" functions as they were
// (vantor_fuzz_registry), to be put back at the end.
inline constexpr const char* context_setup_source =
    "gl.SelectBuffer(16) gl.FeedbackBuffer(16, '3D')\n"
    "vantor_fuzz_contexts = {}\n"
    "vantor_fuzz_registry = {}\n"
    "for k, f in pairs(debug.getregistry()) do\n"
    "  if type(k) == 'string' and k:find('^vantor%.') and type(f) == 'function' then\n"
    "    vantor_fuzz_registry[k] = f\n"
    "  end\n"
    "end\n";

// The last: the registry's functions put back, every context closed.
inline constexpr const char* context_teardown_source =
    "for k, f in pairs(vantor_fuzz_registry or {}) do debug.getregistry()[k] = f end\n"
    "for _, c in pairs(vantor_fuzz_contexts or {}) do c:close() end\n"
    "vantor_fuzz_contexts, vantor_fuzz_registry = nil, nil\n";

struct SequenceStep {
    std::string function;  // empty: a random call of any function, as a plain round makes
    std::vector<Value> arguments;
    ContextScript script = ContextScript::none;  // else the step is the chunk `source`
    std::string source = {};
    int slot = 0;  // the context opened, made current or closed
};

class SequenceGenerator {
  public:
    explicit SequenceGenerator(Random& random) : random_(random) {}

    // Where the joined-name moves find the values GL takes, and their share of moves.
    void set_joined_values(const AcceptedValues* accepted, double share) {
        accepted_ = accepted;
        joined_share_ = share;
    }

    // The share of moves that compile a list of ArrayElement primitives and call it.
    void set_element_lists(double share) { element_list_share_ = share; }

    // Forgets the lists and arrays of the last sequence (GL was reset). With `contexts` the round
    // opens contexts through vantor.headless, switches between them and closes them.
    void begin(bool contexts = false);

    // The calls of the next move.
    std::vector<SequenceStep> next_move();

  private:
    void move(std::vector<SequenceStep>& steps, int depth);
    void pointer(std::vector<SequenceStep>& steps);
    void pointer(std::vector<SequenceStep>& steps, std::size_t kind_index, std::size_t least);
    void enable(std::vector<SequenceStep>& steps, bool in_list);
    void primitive(std::vector<SequenceStep>& steps, bool in_list);
    void draw(std::vector<SequenceStep>& steps);
    void compile_list(std::vector<SequenceStep>& steps);
    void element_list(std::vector<SequenceStep>& steps);
    void call_lists(std::vector<SequenceStep>& steps);
    void client_attributes(std::vector<SequenceStep>& steps, int depth);
    void server_attributes(std::vector<SequenceStep>& steps);
    void unseen_change(std::vector<SequenceStep>& steps);
    void growth_loop(std::vector<SequenceStep>& steps);
    void selection(std::vector<SequenceStep>& steps);
    void joined_values(std::vector<SequenceStep>& steps);
    void context_move(std::vector<SequenceStep>& steps);
    Value name_or_number(std::uint32_t value);
    Value element_index();
    Value marked_color();

    Random& random_;
    std::size_t elements_ = 1;  // rows of the last array set
    std::size_t kind_ = 0;      // its kind
    std::vector<double> lists_;
    const AcceptedValues* accepted_ = nullptr;
    double joined_share_ = 0;
    double element_list_share_ = 0;
    bool contexts_ = false;
    std::vector<int> open_slots_;
    int next_slot_ = 1;
};

}  // namespace vantor::fuzz
