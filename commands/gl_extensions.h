// What the current context's GL says it supports beyond OpenGL 1.1.
#pragma once

#include <algorithm>
#include <cstring>

namespace vantor {

// Whether the extension is named in GL's extension string (names are separated by spaces).
bool has_extension(const char* name);

// Whether GL's version is 1.4 or later, which has the fog-coordinate and secondary-colour arrays.
bool version_1_4();

// The tests on the strings GL gives, for callers that ask GL their own way (vantor.constants).
inline bool names_extension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

inline bool is_version_1_4(const char* version) {
    if (version == nullptr) return false;
    int major = 0;
    int minor = 0;
    const char* at = version;
    for (; *at >= '0' && *at <= '9'; ++at) major = std::min(major * 10 + (*at - '0'), 1000);
    if (*at == '.') {
        for (++at; *at >= '0' && *at <= '9'; ++at) minor = std::min(minor * 10 + (*at - '0'), 1000);
    }
    return major > 1 || (major == 1 && minor >= 4);
}

}  // namespace vantor
