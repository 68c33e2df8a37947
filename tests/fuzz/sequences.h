// Stateful sequences: moves of related calls made one after another with no reset between them,
// so that state one call leaves is what the next works from. Client arrays are set, enabled and
// disabled (also through Enable and through display lists, which the library does not see),
// read by ArrayElement between Begin and End and by the draws, pushed and popped with the
// client-attribute stack, and lists that change them are compiled and called.
#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/lua_value.h"
#include "tests/fuzz/random.h"

namespace vantor::fuzz {

struct SequenceStep {
    std::string function;  // empty: a random call of any function, as a plain round makes
    std::vector<Value> arguments;
};

class SequenceGenerator {
  public:
    explicit SequenceGenerator(Random& random) : random_(random) {}

    // Forgets the lists and arrays of the last sequence (GL was reset).
    void begin();

    // The calls of the next move.
    std::vector<SequenceStep> next_move();

  private:
    void move(std::vector<SequenceStep>& steps, int depth);
    void pointer(std::vector<SequenceStep>& steps);
    void enable(std::vector<SequenceStep>& steps, bool in_list);
    void primitive(std::vector<SequenceStep>& steps, bool in_list);
    void draw(std::vector<SequenceStep>& steps);
    void compile_list(std::vector<SequenceStep>& steps);
    void call_lists(std::vector<SequenceStep>& steps);
    void client_attributes(std::vector<SequenceStep>& steps, int depth);
    void server_attributes(std::vector<SequenceStep>& steps);
    void unseen_change(std::vector<SequenceStep>& steps);
    void growth_loop(std::vector<SequenceStep>& steps);
    Value element_index();
    Value marked_color();

    Random& random_;
    std::size_t elements_ = 1;  // rows of the last array set
    std::size_t kind_ = 0;      // its kind
    std::vector<double> lists_;
};

}  // namespace vantor::fuzz
