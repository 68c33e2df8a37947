// Argument lists for the fuzz driver: random values from the pool of special Lua values, lists
// shaped by a function's signature (plausible values, so that deep paths are reached), and
// mutations of argument lists that got through before.
#pragma once

#include <vector>

#include "tests/fuzz/lua_value.h"
#include "tests/fuzz/random.h"
#include "tests/fuzz/signatures.h"

namespace vantor::fuzz {

// GL objects the run has made, offered where a signature asks for a texture or list name.
struct KnownObjects {
    std::vector<double> textures;
    std::vector<double> lists;
};

class ArgumentGenerator {
  public:
    // Counts a size argument offers are at most max_size (larger ones are left out).
    ArgumentGenerator(Random& random, double max_size) : random_(random), max_size_(max_size) {}

    // One value from the whole pool.
    Value random_value();

    // 0 to 10 values from the whole pool.
    std::vector<Value> random_arguments();

    // Values for the signature's positions, mostly plausible, now and then one from the pool;
    // sometimes an argument is dropped or one added.
    std::vector<Value> from_signature(const Signature& signature, const KnownObjects& known);

    // A copy of arguments with one change: a value replaced, tweaked, dropped or added.
    std::vector<Value> mutate(const std::vector<Value>& arguments,
                              const std::vector<Signature>* signatures, const KnownObjects& known);

    // A size as the size cases and `z` positions use it: small, huge, or past every limit.
    Value size_value();

    // The sizes tried for every function that allocates from one, within max_size.
    std::vector<double> large_sizes() const;

  private:
    struct Shape {
        long width = 2;
        long height = 2;
        long components = 4;
        long count = 3;
    };

    Value plausible(const Token& token, Shape& shape, const KnownObjects& known);
    std::size_t table_length();
    Value number_from_pool();
    Value constant_name();
    Value malformed_constant();
    Value bit_string();
    Value small_table();
    Value row_table();
    Value numbers(std::size_t count, double low, double high);
    Value pixel_table(const Shape& shape);
    Value tweak(const Value& value);

    Random& random_;
    double max_size_;
};

}  // namespace vantor::fuzz
