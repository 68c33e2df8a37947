#include "host/frame_output.h"

#include <cstdio>

namespace vantor::host {

namespace {

struct Conversion {
    std::size_t start = std::string::npos;  // of the %, npos if the pattern has none
    std::size_t end = 0;                    // one past the d
    bool zero_padded = false;
    int width = 0;
};

// Finds the one conversion; false if there is anything else after a %.
bool parse_pattern(const std::string& pattern, Conversion* conversion) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        if (conversion->start != std::string::npos) return false;
        Conversion found;
        found.start = i++;
        if (i < pattern.size() && pattern[i] == '0') {
            found.zero_padded = true;
            ++i;
        }
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
            if (found.width >= 10) return false;  // at most two digits
            found.width = found.width * 10 + (pattern[i] - '0');
        }
        if (i >= pattern.size() || pattern[i] != 'd') return false;
        found.end = i + 1;
        *conversion = found;
    }
    return true;
}

std::string literal(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return plain;
}

}  // namespace

bool check_frame_pattern(const std::string& pattern, std::string* error) {
    Conversion conversion;
    if (parse_pattern(pattern, &conversion)) return true;
    *error = "bad output pattern '" + pattern +
             "' (one %d, %04d or the like for the frame number; %% for a percent sign)";
    return false;
}

std::string frame_output_path(const std::string& pattern, int frame) {
    Conversion conversion;
    parse_pattern(pattern, &conversion);
    char number[32];
    if (conversion.start == std::string::npos) {
        std::snprintf(number, sizeof number, "_%04d", frame);
        const std::string name = literal(pattern);
        const std::size_t slash = name.rfind('/');
        const std::size_t dot = name.rfind('.');
        const bool has_extension =
            dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
        return has_extension ? name.substr(0, dot) + number + name.substr(dot) : name + number;
    }
    std::snprintf(number, sizeof number, conversion.zero_padded ? "%0*d" : "%*d", conversion.width,
                  frame);
    return literal(pattern.substr(0, conversion.start)) + number +
           literal(pattern.substr(conversion.end));
}

}  // namespace vantor::host
