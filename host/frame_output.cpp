#include "host/frame_output.h"

namespace vantor::host {

namespace {

// A width or precision beyond this cannot fit in a file name.
constexpr int max_field = 255;

struct Conversion {
    std::size_t start = std::string::npos;  // of the %, npos if the pattern has none
    std::size_t end = 0;                    // one past the conversion letter
    bool left_aligned = false;              // flag '-'
    bool plus_sign = false;                 // flag '+'
    bool blank_sign = false;                // flag ' '
    bool zero_padded = false;               // flag '0'
    int width = 0;
    int precision = -1;  // -1: none given
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the decimal number at pattern[*at] (none reads as 0); false if it exceeds max_field.
bool read_field(const std::string& pattern, std::size_t* at, int* value) {
    *value = 0;
    for (; *at < pattern.size() && is_digit(pattern[*at]); ++*at) {
        *value = *value * 10 + (pattern[*at] - '0');
        if (*value > max_field) return false;
    }
    return true;
}

// Reads the flags at pattern[*at].
void read_flags(const std::string& pattern, std::size_t* at, Conversion* conversion) {
    for (; *at < pattern.size(); ++*at) {
        switch (pattern[*at]) {
            case '-':
                conversion->left_aligned = true;
                break;
            case '+':
                conversion->plus_sign = true;
                break;
            case ' ':
                conversion->blank_sign = true;
                break;
            case '0':
                conversion->zero_padded = true;
                break;
            default:
                return;
        }
    }
}

// Reads the conversion whose % is at pattern[start]; false if it is not one we accept.
bool read_conversion(const std::string& pattern, std::size_t start, Conversion* conversion) {
    Conversion found;
    found.start = start;
    std::size_t at = start + 1;
    read_flags(pattern, &at, &found);
    if (!read_field(pattern, &at, &found.width)) return false;
    if (at < pattern.size() && pattern[at] == '.') {
        ++at;
        if (!read_field(pattern, &at, &found.precision)) return false;
    }
    if (at >= pattern.size() || (pattern[at] != 'd' && pattern[at] != 'i')) return false;
    found.end = at + 1;
    *conversion = found;
    return true;
}

// Finds the one conversion; false if there is anything else after a %, or a '/' after it.
bool parse_pattern(const std::string& pattern, Conversion* conversion) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        if (conversion->start != std::string::npos) return false;
        if (!read_conversion(pattern, i, conversion)) return false;
        i = conversion->end - 1;
    }
    return conversion->start == std::string::npos ||
           pattern.find('/', conversion->end) == std::string::npos;
}

// The pattern's text with each %% made a percent sign.
std::string literal(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return plain;
}

// The positive number as printf formats it with the conversion.
std::string formatted(const Conversion& conversion, int number) {
    std::string digits = std::to_string(number);
    const std::size_t precision = conversion.precision < 0 ? 0 : conversion.precision;
    if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
    const std::string sign = conversion.plus_sign ? "+" : conversion.blank_sign ? " " : "";
    const std::size_t width = conversion.width;
    const std::size_t length = sign.size() + digits.size();
    const std::size_t padding = width > length ? width - length : 0;
    if (conversion.left_aligned) return sign + digits + std::string(padding, ' ');
    if (conversion.zero_padded && conversion.precision < 0) {
        return sign + std::string(padding, '0') + digits;
    }
    return std::string(padding, ' ') + sign + digits;
}

}  // namespace

bool check_frame_pattern(const std::string& pattern, std::string* error) {
    Conversion conversion;
    if (parse_pattern(pattern, &conversion)) return true;
    *error = "bad output pattern '" + pattern +
             "' (one %d, %04d or the like for the frame number, in the file name; %% for a "
             "percent sign)";
    return false;
}

std::string frame_output_path(const std::string& pattern, int frame) {
    Conversion conversion;
    parse_pattern(pattern, &conversion);
    if (conversion.start != std::string::npos) {
        return literal(pattern.substr(0, conversion.start)) + formatted(conversion, frame) +
               literal(pattern.substr(conversion.end));
    }
    Conversion four_digits;
    four_digits.zero_padded = true;
    four_digits.width = 4;
    std::string number = "_";  // appended to: GCC 12 misreads "_" + a string as overlapping
    number += formatted(four_digits, frame);
    const std::string name = literal(pattern);
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    const bool has_extension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return has_extension ? name.substr(0, dot) + number + name.substr(dot) : name + number;
}

}  // namespace vantor::host
