// What a shared library's ELF file says about dynamic linking: the symbols it defines for
// others and the libraries it needs.
#pragma once

#include <string>
#include <vector>

namespace vantor::test {

struct DynamicSymbol {
    std::string name;
    bool is_function = false;
};

struct DynamicSection {
    std::vector<DynamicSymbol> defined_symbols;  // .dynsym entries that are not undefined
    std::vector<std::string> needed;             // DT_NEEDED entries, in order
};

// Reads a 64-bit little-endian ELF file. Returns false and sets *error if it cannot.
bool read_dynamic_section(const std::string& path, DynamicSection* section, std::string* error);

}  // namespace vantor::test
