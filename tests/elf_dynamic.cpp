/*
 * Loads a whole ELF file into memory and collects the names of its defined dynamic symbols and of
 * the libraries it needs. The section headers are read first, because a symbol or dynamic table
 * names its string table by an index into them. Reads of the loaded bytes go through ElfImage,
 * which checks each range against the file size. A bad range ends the work with a message and
 * false, and the result may then be partly filled.
 */
#include "tests/elf_dynamic.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace vantor::test {

namespace {

// The offsets passed in come from the file itself, so both readers check them before touching the
// bytes.
class ElfImage {
  public:
    explicit ElfImage(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

    template <typename T>
    bool read(std::size_t offset, T* value) const {
        // Subtracting after the first test cannot wrap, while offset + sizeof(T) could. With 100
        // bytes, offset 90 and a 16-byte T, 10 < 16 refuses the read.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
        // The offset may not be aligned for T, so the bytes are copied instead of being read
        // through a cast pointer.
        std::memcpy(value, bytes_.data() + offset, sizeof(T));
        return true;
    }

    // The NUL-terminated string at offset within the string table section.
    bool string_at(const Elf64_Shdr& table, std::size_t offset, std::string* text) const {
        if (offset >= table.sh_size || table.sh_offset > bytes_.size() ||
            bytes_.size() - table.sh_offset < table.sh_size) {
            return false;
        }
        const char* begin = bytes_.data() + table.sh_offset + offset;
        const char* end = bytes_.data() + table.sh_offset + table.sh_size;
        // The search stops at the end of the table, so a name without its terminator is refused
        // and does not run into the next section.
        const char* nul = static_cast<const char*>(std::memchr(begin, 0, end - begin));
        if (nul == nullptr) return false;
        text->assign(begin, nul);
        return true;
    }

  private:
    std::vector<char> bytes_;
};

}  // namespace

bool read_dynamic_section(const std::string& path, DynamicSection* section, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    const ElfImage image{
        std::vector<char>{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}};
    Elf64_Ehdr header;
    // Fields are later used as they lie in the file, without byte swapping or 32-bit layouts, so
    // other classes and byte orders are turned away here.
    if (!image.read(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        *error = path + " is not a 64-bit little-endian ELF file";
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!image.read(header.e_shoff + i * header.e_shentsize, &sections[i])) {
            *error = path + ": section header " + std::to_string(i) + " is out of the file";
            return false;
        }
    }
    *section = DynamicSection{};
    for (const Elf64_Shdr& table : sections) {
        // sh_link is the index of the table's string section. A table whose index is out of range
        // is skipped without an error.
        if ((table.sh_type != SHT_DYNSYM && table.sh_type != SHT_DYNAMIC) ||
            table.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr& strings = sections[table.sh_link];
        // An entry size of zero would otherwise divide by zero in the loop condition.
        const std::size_t entry_size = table.sh_entsize ? table.sh_entsize : 1;
        for (std::size_t i = 0; i < table.sh_size / entry_size; ++i) {
            const std::size_t offset = table.sh_offset + i * entry_size;
            std::string name;
            if (table.sh_type == SHT_DYNSYM) {
                Elf64_Sym symbol;
                if (!image.read(offset, &symbol) ||
                    !image.string_at(strings, symbol.st_name, &name)) {
                    *error = path + ": bad dynamic symbol " + std::to_string(i);
                    return false;
                }
                // Entry 0 is the reserved null symbol, and undefined symbols are imports. Their
                // names have been read by now, so a bad name fails the call even for these.
                if (i == 0 || symbol.st_shndx == SHN_UNDEF) continue;
                section->defined_symbols.push_back(
                    {name, ELF64_ST_TYPE(symbol.st_info) == STT_FUNC});
            } else {
                Elf64_Dyn entry;
                if (!image.read(offset, &entry)) {
                    *error = path + ": bad dynamic entry " + std::to_string(i);
                    return false;
                }
                // DT_NULL ends the dynamic array, and the section may hold unused entries after
                // it. The break leaves this table, and the outer loop goes on to the next section.
                if (entry.d_tag == DT_NULL) break;
                if (entry.d_tag != DT_NEEDED) continue;
                if (!image.string_at(strings, entry.d_un.d_val, &name)) {
                    *error = path + ": bad DT_NEEDED name";
                    return false;
                }
                section->needed.push_back(name);
            }
        }
    }
    return true;
}

}  // namespace vantor::test
