// Calls of vantor.glu for the fuzz driver: each a Lua chunk calling one glu function (the module
// is the global vantor_fuzz_glu) with arguments at and past the edges: hit and feedback buffers
// whose counts walk backwards or past the end, shapes of 0 to 2^31 and NaN slices and stacks,
// mipmaps of formats and sizes glu or gl refuses. Now and then a run of large shapes that differ
// only in their radius, for what glu keeps of them.
#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/random.h"

namespace vantor::fuzz {

struct GluStep {
    std::string function;      // the glu function called, e.g. "Sphere"
    std::string source;        // the chunk
    bool any_error = false;    // gl raises GL's errors (vantor.strict): any message may come
    std::string prelude = {};  // run first, outside the check (state the call starts from)
};

class GluCallGenerator {
  public:
    explicit GluCallGenerator(Random& random) : random_(random) {}

    // The calls of the next move; functions named in `skipped` are not called.
    std::vector<GluStep> next_move(const std::vector<std::string>& skipped);

    // The statement that loads the module.
    static const char* load_source();

  private:
    std::string count();  // a slices, stacks, loops, sides or rings argument
    std::string style();
    std::string radius();
    GluStep hits();
    GluStep feedback();
    GluStep shape();
    GluStep mipmaps();
    GluStep matrices();
    void large_shapes(std::vector<GluStep>& steps);

    Random& random_;
    long large_runs_ = 0;
};

}  // namespace vantor::fuzz
