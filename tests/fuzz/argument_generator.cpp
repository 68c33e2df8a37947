/*
 * Makes random argument lists for Lua calls, from wild values to ones that nearly fit a call.
 * There are three ways in: random_arguments ignores signatures, from_signature follows one token
 * by token, and mutate changes one place in an existing list. While a signature is followed, a
 * Shape carries sizes and component counts from earlier tokens to later ones, so that a pixel or
 * vertex table can match the numbers before it. Choices are drawn from random_, so adding or
 * reordering draws changes the values that follow.
 */
#include "tests/fuzz/argument_generator.h"

#include <cmath>
#include <limits>
#include <string>

#include "constants/constant_table.h"

namespace vantor::fuzz {

namespace {

// Comparisons such as < and > with NaN are false, so it takes other paths through range checks
// than the infinities do.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The numbers every part of the library treats specially.
const double pool_numbers[] = {
    0,      -0.0,   1,    -1,    2.9,       -2.9,     255,       256,        65535,   65536,
    0x1p31, 0x1p32, 1e12, -1e12, nan_value, infinity, -infinity, 0x1p31 - 1, -0x1p31, -0x1p31 - 1,
    0.5,    2,      3,    4,     16,        0x1p53,   1e-300,    -0.5,
};

// Lua converts numeric strings to numbers, so these can stand where a number is expected. They
// cover surrounding spaces, hexadecimal, a value too large for a double, and spellings that depend
// on the C library.
const char* const numeric_strings[] = {
    "3", "0.5", "1e3", " 7", "-1", "0x10", "  2  ", "1e400", "nan", "inf", "-0", "65536",
};

// Near misses of constant names and comma lists: wrong case, stray spaces, empty items, an added
// prefix, and unknown names before or after a known one.
const char* const malformed_constants[] = {
    "",
    ",",
    ",,X",
    "depth_test",
    "DEPTH TEST",
    " DEPTH_TEST",
    "DEPTH_TEST ",
    "DEPTH_TEST,",
    ",DEPTH_TEST",
    ",,DEPTH_TEST",
    "POINTS,",
    "BOGUS,POINTS",
    "POINTS,BOGUS",
    "COLOR_BUFFER_BIT, DEPTH_BUFFER_BIT",
    "COLOR_BUFFER_BIT,,DEPTH_BUFFER_BIT",
    "LIN",
    "GL_DEPTH_TEST",
    "X,Y,Z,W,V,U,T,S,R,Q,P",
};

const double plausible_numbers[] = {0, 1, -1, 0.5, 2, 3, 10, 0.25, 45, 90, 100, -10, 1.5, 0.75};
// Repeated entries act as weights: 0, 1 and 2 stand here twice, so an even pick gives each of them
// twice as often as 3.
const double small_ints[] = {0, 1, 2, 3, 4, 5, 7, 8, -1, 1, 0, 2};
const double small_counts[] = {0, 1, 2, 3, 4, 8, 16, 32, 64, 1, 2, 4};
// 4294967295 is the largest value of the 32-bit unsigned type that GL uses for object names.
const double names[] = {0, 1, 2, 3, 7, 255, 4294967295.0, 1, 2};
// Four of the ten entries are 0, so an even pick gives the base level 40 percent of the time.
const double levels[] = {0, 0, 0, 0, 1, 2, 3, -1, 1000, 0x1p31};
// GL accepts 1, 2, 4 and 8 as pixel alignments; the rest can be valid for other pixel store
// parameters or for none.
const double pixel_store_values[] = {0, 1, 2, 4, 8, 3, 16, 100, 65536, -1, 1, 4};
const double sizes_small[] = {0, 1, 2, 3, 4, 8, 16, 64, 100, 256, 1024, 1};
// Sizes that are negative, fractional, not finite or beyond a signed 32-bit integer.
const double sizes_odd[] = {-1, -0x1p31, 0x1p31, 0x1p32, 1e12, nan_value, 2.9, -2.9, infinity};
// These all fit a signed 32-bit integer, whose largest value is 0x1p31 - 1, but may need huge
// amounts of memory. Both users therefore compare them with max_size_.
const double sizes_large[] = {0x1p16, 0x1p24,     0x1p24 + 1, 0x1p26,    0x1p28,
                              0x1p30, 0x1p31 - 1, 0x1p31 - 2, 0x1p29 + 3};
// Used for heights too. The type is long because the drawn value is stored in the Shape before it
// becomes a number.
const long widths[] = {1, 2, 4, 8, 16, 3, 5, 0, 1, 2, 4, 32, 64};

}  // namespace

Value ArgumentGenerator::number_from_pool() {
    return Value::of_number(random_.pick(pool_numbers));
}

Value ArgumentGenerator::constant_name() {
    return Value::of_string(constant_table[random_.below(constant_count)].name);
}

Value ArgumentGenerator::malformed_constant() {
    // The two extra outcomes stand for strings built below. With 18 entries in the array, 18
    // selects the embedded NUL and 19 the very long name.
    const std::size_t which = random_.below(std::size(malformed_constants) + 2);
    if (which == std::size(malformed_constants)) {
        // The length is given because a string built from the bare literal would end at the NUL:
        // 10 characters, the NUL and 10 more make 21.
        return Value::of_string(std::string("TEXTURE_2D\0TEXTURE_1D", 21));
    }
    if (which == std::size(malformed_constants) + 1) {
        return Value::of_string(std::string(random_.between(100, 5000), 'A'));
    }
    return Value::of_string(malformed_constants[which]);
}

Value ArgumentGenerator::bit_string() {
    std::string digits;
    // Cases 0 to 4 each get one draw in eight, and the remaining three in eight make random
    // digits.
    switch (random_.below(8)) {
        case 0:
            return Value::of_string(random_.chance(0.5) ? "1" : "0");
        case 1:
            // Read as binary this is 2 to the power 32, the first value that does not fit a 32-bit
            // mask.
            digits = "1" + std::string(32, '0');  // 33 digits
            return Value::of_string(digits);
        case 2:
            return Value::of_string(random_.chance(0.5) ? "1 1" : "102abc");
        case 3:
            // The literal is split so that the digit after the NUL is not taken as part of the
            // octal escape. The explicit length of 3 keeps the NUL and the last digit.
            return Value::of_string(
                std::string("1\0"
                            "1",
                            3));
        case 4:
            return Value::of_string(random_.chance(0.5) ? "" : "255");
        default: {
            // Lengths run from 1 to 40, so some strings have more digits than a 32-bit mask has
            // bits.
            const std::size_t length = random_.below(40) + 1;
            for (std::size_t i = 0; i < length; ++i) digits += random_.chance(0.5) ? '1' : '0';
            return Value::of_string(digits);
        }
    }
}

Value ArgumentGenerator::numbers(std::size_t count, double low, double high) {
    std::vector<Value> elements;
    elements.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double value = low + (high - low) * random_.unit();
        // Some values are rounded down to integers. Between -1 and 1, 0.4 becomes 0 and -0.4
        // becomes -1, so with an integer low the result stays in range.
        if (random_.chance(0.3)) value = std::floor(value);
        elements.push_back(Value::of_number(value));
    }
    return Value::of_table(std::move(elements));
}

Value ArgumentGenerator::small_table() {
    const std::size_t count = random_.below(17);
    std::vector<Value> elements;
    // The style is drawn once for each table, so a table is all small integers, all pool numbers,
    // numbers with holes, or a mix of types.
    const int style = static_cast<int>(random_.below(4));
    for (std::size_t i = 0; i < count; ++i) {
        if (style == 0) {
            elements.push_back(Value::of_number(static_cast<double>(random_.between(-2, 8))));
        } else if (style == 1) {
            elements.push_back(number_from_pool());
        } else if (style == 2) {
            // Holes: nil in the middle.
            elements.push_back(random_.chance(0.3) ? Value::nil()
                                                   : Value::of_number(random_.unit()));
        } else {
            // Mixed: strings, booleans, tables.
            switch (random_.below(5)) {
                case 0:
                    // Lua can convert "2" to a number but not "x", so the two strings take
                    // different paths where a number is wanted.
                    elements.push_back(Value::of_string(random_.chance(0.5) ? "x" : "2"));
                    break;
                case 1:
                    elements.push_back(Value::of_boolean(random_.chance(0.5)));
                    break;
                case 2:
                    elements.push_back(Value::of_table({Value::of_number(1)}));
                    break;
                default:
                    elements.push_back(Value::of_number(random_.unit()));
                    break;
            }
        }
    }
    // A trailing non-nil keeps the length where the holes are.
    if (style == 2 && count > 0) elements.back() = Value::of_number(1);
    return Value::of_table(std::move(elements));
}

// Makes 1 to 8 rows around a common length of 0 to 5. Each row has an even chance of being regular
// or spoiled, so rows of different lengths often meet in one table.
Value ArgumentGenerator::row_table() {
    const std::size_t rows = random_.below(8) + 1;
    const std::size_t length = random_.below(6);
    std::vector<Value> elements;
    for (std::size_t r = 0; r < rows; ++r) {
        switch (random_.below(6)) {
            case 0:  // a shorter row
                // The length is unsigned, so taking one from 0 would wrap to a huge count; an
                // empty row stays empty.
                elements.push_back(numbers(length > 0 ? length - 1 : 0, 0, 1));
                break;
            case 1:  // a longer row
                elements.push_back(numbers(length + 2, 0, 1));
                break;
            case 2:  // not a table
                // The first row becomes a plain 7 half of the time this case is drawn. Later rows
                // become 7 without a second draw, through the assignment below.
                elements.push_back(r == 0 && random_.chance(0.5) ? Value::of_number(7)
                                                                 : numbers(length, 0, 1));
                if (r != 0) elements.back() = Value::of_number(7);
                break;
            default:
                elements.push_back(numbers(length, 0, 1));
                break;
        }
    }
    return Value::of_table(std::move(elements));
}

Value ArgumentGenerator::random_value() {
    // The limits are cumulative, so the gap between two of them is the share in percent: nil has
    // 7, booleans 5 and pool numbers 24. They must keep rising, or a branch can no longer be
    // reached.
    const std::size_t roll = random_.below(100);
    if (roll < 7) return Value::nil();
    if (roll < 12) return Value::of_boolean(random_.chance(0.5));
    if (roll < 36) return number_from_pool();
    if (roll < 42) return Value::of_string(random_.pick(numeric_strings));
    if (roll < 55) return constant_name();
    if (roll < 59) {
        std::string list = constant_table[random_.below(constant_count)].name;
        // One to three names are added to the first, giving lists of two to four constants.
        for (std::size_t n = random_.below(3) + 1; n > 0; --n) {
            list += ",";
            list += constant_table[random_.below(constant_count)].name;
        }
        return Value::of_string(list);
    }
    if (roll < 65) return malformed_constant();
    if (roll < 71) return bit_string();
    if (roll < 84) return small_table();
    if (roll < 90) return row_table();
    if (roll < 92) {
        static const Value::Fill fills[] = {Value::Fill::index, Value::Fill::zero,
                                            Value::Fill::half, Value::Fill::mixed};
        return Value::of_sequence(10000, random_.pick(fills));
    }
    if (roll < 93)
        return Value::of_sequence(random_.between(1, 2000), Value::Fill::rows,
                                  random_.below(5) + 1);
    if (roll < 94) return Value::of_table({});
    // The last six rolls, 94 to 99, are shared by kinds that Lua does not convert to a number or a
    // string.
    switch (random_.below(4)) {
        case 0:
            return Value::of_kind(Value::Kind::lua_function);
        case 1:
            return Value::of_kind(Value::Kind::c_function);
        case 2:
            return Value::of_kind(Value::Kind::coroutine);
        default:
            return Value::of_kind(Value::Kind::userdata);
    }
}

// The list has 0 to 10 values, each drawn without regard to the others.
std::vector<Value> ArgumentGenerator::random_arguments() {
    std::vector<Value> arguments(random_.below(11));
    for (auto& argument : arguments) argument = random_value();
    return arguments;
}

Value ArgumentGenerator::size_value() {
    // Of 100 rolls, 85 give a small size, 12 an odd one and 3 a large one.
    const std::size_t roll = random_.below(100);
    if (roll < 85) return Value::of_number(random_.pick(sizes_small));
    if (roll < 97) return Value::of_number(random_.pick(sizes_odd));
    const double size = random_.pick(sizes_large);
    // A large size above the limit is replaced by a small one, not drawn again. With a limit of
    // 0x1p26, four of the nine large sizes can still come through.
    return Value::of_number(size <= max_size_ ? size : random_.pick(sizes_small));
}

// Draws nothing at random, so a caller can go through the same sizes on every run with the same
// limit.
std::vector<double> ArgumentGenerator::large_sizes() const {
    std::vector<double> sizes;
    for (const double size : sizes_large) {
        if (size <= max_size_) sizes.push_back(size);
    }
    // These are added whatever the limit is: each is either negative or too big for a signed
    // 32-bit integer.
    for (const double size : {0x1p31, 0x1p32, 1e12, -1.0, -0x1p31}) sizes.push_back(size);
    return sizes;
}

// Makes a flat table or a table of rows for the sizes drawn so far. A width of 4, a height of 2
// and 3 components give rows of 12 values and 24 in all.
Value ArgumentGenerator::pixel_table(const Shape& shape) {
    // The shape may hold zero or negative values. They are raised before the conversion to
    // unsigned, where -1 would become a huge size.
    const std::size_t width = static_cast<std::size_t>(std::max(shape.width, 0L));
    const std::size_t height = static_cast<std::size_t>(std::max(shape.height, 1L));
    const std::size_t row = width * static_cast<std::size_t>(std::max(shape.components, 1L));
    std::size_t total = row * height;
    // Now and then one value short, or some more than needed.
    const std::size_t roll = random_.below(10);
    const bool short_by_one = roll == 0;
    const bool longer = roll == 1;
    // Empty rows take the flat form without exception, so the row form below can shorten a row by
    // one without wrapping.
    if (random_.chance(0.5) || row == 0) {
        if (short_by_one && total > 0) --total;
        if (longer) total += random_.below(8) + 1;
        // Beyond 64 values a uniform fill replaces a draw for each element: 8 by 8 with one
        // component is still drawn, with two it is not.
        if (total > 64) return Value::of_sequence(total, Value::Fill::half);
        return numbers(total, 0, 1);
    }
    std::vector<Value> rows;
    for (std::size_t r = 0; r < height; ++r) {
        std::size_t length = row;
        // Just the last row loses a value, so the rows before it keep the expected length. The
        // extra value of the longer variant goes to the first row instead.
        if (r == height - 1 && short_by_one) --length;
        if (longer && r == 0) length += 1;
        if (length > 64) {
            rows.push_back(Value::of_sequence(length, Value::Fill::half));
        } else {
            rows.push_back(numbers(length, 0, 1));
        }
    }
    return Value::of_table(std::move(rows));
}

// Mostly up to 16 (the arrays the library keeps on the C stack), now and then more, so that
// the paths of arrays on the heap are taken as well.
std::size_t ArgumentGenerator::table_length() {
    // Three quarters of the lengths are 0 to 16, a fifth 17 to 40, and the last twentieth 41 to
    // 300.
    const double roll = random_.unit();
    if (roll < 0.75) return random_.below(17);
    if (roll < 0.95) return static_cast<std::size_t>(random_.between(17, 40));
    return static_cast<std::size_t>(random_.between(41, 300));
}

// Makes a value that fits the token, with a small share of misfits. shape is read and written, so
// the order of calls matters: width, height and format must come before the pixels that depend on
// them. Tokens that find nothing recorded use the defaults of Shape.
Value ArgumentGenerator::plausible(const Token& token, Shape& shape, const KnownObjects& known) {
    using Kind = Token::Kind;
    switch (token.kind) {
        case Kind::number:
            // One number in twenty is passed as a string, which Lua would convert.
            if (random_.chance(0.05)) return Value::of_string("1");
            return Value::of_number(random_.pick(plausible_numbers));
        case Kind::small_int:
            return Value::of_number(random_.pick(small_ints));
        case Kind::small_count:
            return Value::of_number(random_.pick(small_counts));
        case Kind::name:
            return Value::of_number(random_.pick(names));
        case Kind::size:
            return size_value();
        case Kind::level:
            return Value::of_number(random_.pick(levels));
        case Kind::boolean:
            return Value::of_boolean(random_.chance(0.5));
        case Kind::mask:
            if (random_.chance(0.5)) return bit_string();
            // 65535 fills 16 bits and 4294967295 fills 32, while 0x1p32 is one past that. 61680 is
            // 0xF0F0, an alternating pattern.
            return Value::of_number(
                random_.pick({0.0, 1.0, 255.0, 65535.0, 4294967295.0, -1.0, 0x1p32, 61680.0}));
        case Kind::width:
            shape.width = random_.pick(widths);
            return Value::of_number(static_cast<double>(shape.width));
        case Kind::height:
            shape.height = random_.pick(widths);
            return Value::of_number(static_cast<double>(shape.height));
        case Kind::components:
            // One draw in ten falls outside 1 to 4. The shape keeps that value as drawn, and the
            // table makers raise 0 or -1 to 1 when they use it.
            shape.components =
                random_.chance(0.9) ? random_.between(1, 4) : random_.pick({0L, 5L, -1L});
            return Value::of_number(static_cast<double>(shape.components));
        case Kind::pixels:
            return pixel_table(shape);
        case Kind::constant: {
            std::string name;
            // Without a group any constant will do. With one, 5 percent of the names still come
            // from the whole table, where they are mostly valid names in the wrong place.
            if (token.group == nullptr || random_.chance(0.05)) {
                name = constant_table[random_.below(constant_count)].name;
            } else {
                name = random_.pick(*token.group);
                if (random_.chance(0.04)) name += "," + random_.pick(*token.group);
            }
            // A name with a component count of its own sets it for later tokens: 4 makes a
            // following pixel table use four values for each pixel. Other names leave the earlier
            // count in place.
            if (const int components = components_of(name); components > 0) {
                shape.components = components;
            }
            return Value::of_string(name);
        }
        case Kind::literal:
            // The literal 0 is passed as a number, while other literals stay strings.
            if (token.text == "0") return Value::of_number(0);
            return Value::of_string(token.text);
        case Kind::vector: {
            std::size_t count =
                token.count > 0 ? static_cast<std::size_t>(token.count) : table_length();
            // One time in five the length is drawn again from 0 to count + 2. For a count of 4
            // that gives 0 to 6, so it can be short, right or up to two too long.
            if (random_.chance(0.2)) count = random_.below(count + 3);
            return numbers(count, -1, 1);
        }
        case Kind::vertex_rows: {
            shape.count = static_cast<long>(table_length());
            // The row length is drawn once, so the rows agree with each other. It is not stored in
            // the shape.
            const std::size_t length = random_.below(4) + 1;
            std::vector<Value> rows;
            for (long r = 0; r < shape.count; ++r) rows.push_back(numbers(length, -1, 1));
            return Value::of_table(std::move(rows));
        }
        case Kind::vertex_flat:
            // The component count is stored so that a vertex_size token after this one can report
            // it. Five vertices of 3 components give 15 numbers, a whole number of vertices.
            shape.components = random_.between(1, 4);
            return numbers(table_length() * static_cast<std::size_t>(shape.components), -1, 1);
        case Kind::vertex_size:
            // One size in ten ignores the shape and lies outside the 1 to 4 that vertex_flat uses.
            if (random_.chance(0.1)) return Value::of_number(random_.pick({0.0, 5.0, -1.0}));
            return Value::of_number(static_cast<double>(shape.components));
        case Kind::booleans: {
            std::vector<Value> flags(table_length());
            for (auto& flag : flags) {
                // Lua counts the number 0 as true, so it tells a strict type check from a truth
                // test.
                flag = random_.chance(0.9) ? Value::of_boolean(random_.chance(0.5))
                                           : Value::of_number(0);
            }
            return Value::of_table(std::move(flags));
        }
        case Kind::indices: {
            std::vector<Value> indices(table_length());
            for (auto& index : indices) {
                // Most indices are 0 to 7, low enough to fall inside many of the generated arrays.
                // The rest are negative or large, with 65536 and 0x1p32 one past the 16-bit and
                // 32-bit ranges.
                index = random_.chance(0.95)
                            ? Value::of_number(static_cast<double>(random_.below(8)))
                            : Value::of_number(random_.pick({-1.0, 1e9, 65536.0, 0x1p32}));
            }
            return Value::of_table(std::move(indices));
        }
        case Kind::texture:
            // Four times in five an existing texture is named, if there is one. Otherwise the pool
            // gives a name that may or may not exist.
            if (!known.textures.empty() && random_.chance(0.8)) {
                return Value::of_number(random_.pick(known.textures));
            }
            return Value::of_number(random_.pick(names));
        case Kind::texture_names: {
            // Lists are mostly 0 to 4 names long. Each name is drawn on its own, so the same
            // texture can appear twice.
            std::vector<Value> elements(random_.chance(0.9) ? random_.below(5) : table_length());
            for (auto& element : elements) {
                element = !known.textures.empty() && random_.chance(0.8)
                              ? Value::of_number(random_.pick(known.textures))
                              : Value::of_number(random_.pick(names));
            }
            return Value::of_table(std::move(elements));
        }
        case Kind::list:
            if (!known.lists.empty() && random_.chance(0.8)) {
                return Value::of_number(random_.pick(known.lists));
            }
            return Value::of_number(random_.pick(names));
        case Kind::lists: {
            std::vector<Value> elements(random_.chance(0.9) ? random_.below(5) : table_length());
            for (auto& element : elements) {
                element = !known.lists.empty() && random_.chance(0.8)
                              ? Value::of_number(random_.pick(known.lists))
                              : Value::of_number(random_.pick(names));
            }
            return Value::of_table(std::move(elements));
        }
        case Kind::bitmap: {
            const std::size_t rows = random_.below(9);
            const std::size_t length = random_.below(4) + 1;
            std::vector<Value> elements;
            // The values cover the range of a byte, and many have a fraction that must be dropped
            // on conversion.
            for (std::size_t r = 0; r < rows; ++r) elements.push_back(numbers(length, 0, 256));
            return Value::of_table(std::move(elements));
        }
        case Kind::stipple: {
            // A polygon stipple has 32 by 32 bits, which is 128 bytes or 32 rows of 4. Half of the
            // draws keep this shape and the others change the row count, the row length or the
            // nesting.
            std::size_t rows = 32;
            std::size_t length = 4;
            switch (random_.below(8)) {
                case 0:
                    length = random_.below(3) + 1;
                    break;
                case 1:
                    rows = random_.below(3) + 1;
                    length = 32;
                    break;
                case 2:
                    // A flat list without rows, with either 32 or the full 128 values.
                    return numbers(random_.chance(0.5) ? 32 : 128, 0, 256);
                case 3:
                    rows = 31;
                    length = 3;
                    break;
                default:
                    break;
            }
            std::vector<Value> elements;
            for (std::size_t r = 0; r < rows; ++r) elements.push_back(numbers(length, 0, 256));
            return Value::of_table(std::move(elements));
        }
        case Kind::points_flat: {
            // GL guarantees evaluator orders up to at least 8, so nine in ten stay within that and
            // the rest may exceed what the driver allows. Order 4 with 3 components gives 12
            // numbers.
            const long order = random_.chance(0.9) ? random_.between(1, 8) : random_.between(9, 32);
            return numbers(static_cast<std::size_t>(order * std::max(shape.components, 1L)), -1, 1);
        }
        case Kind::points_rows: {
            const long uorder = random_.between(1, 6);
            const long vorder = random_.between(1, 6);
            std::vector<Value> rows;
            // Each row holds the points along u and the rows follow v. A uorder of 4, a vorder of
            // 2 and 3 components give two rows of 12 numbers.
            for (long r = 0; r < vorder; ++r) {
                rows.push_back(numbers(
                    static_cast<std::size_t>(uorder * std::max(shape.components, 1L)), -1, 1));
            }
            return Value::of_table(std::move(rows));
        }
        case Kind::pixel_store:
            return Value::of_number(random_.pick(pixel_store_values));
    }
    // Each case above returns, so this is reached only by a kind without a case.
    return Value::nil();
}

std::vector<Value> ArgumentGenerator::from_signature(const Signature& signature,
                                                     const KnownObjects& known) {
    // The shape starts afresh for each list, so sizes from an earlier call cannot leak into this
    // one.
    Shape shape;
    std::vector<Value> arguments;
    arguments.reserve(signature.size() + 1);
    for (const Token& token : signature) {
        // A wild value does not update the shape, so later tokens go by what was recorded before
        // it. This is one way for a table to disagree with its stated size.
        arguments.push_back(random_.chance(0.04) ? random_value() : plausible(token, shape, known));
    }
    const std::size_t roll = random_.below(100);
    // 4 percent of the lists lose their last argument and 4 percent gain one. An empty list with a
    // low roll goes on to the second branch and gains one.
    if (roll < 4 && !arguments.empty()) {
        arguments.pop_back();
    } else if (roll < 8) {
        arguments.push_back(random_value());
    }
    return arguments;
}

// Returns a close neighbour of a number, table or string, to probe the edges of an input. An empty
// string or another kind has no neighbour here and is replaced by a random value.
Value ArgumentGenerator::tweak(const Value& value) {
    if (value.kind == Value::Kind::number) {
        const double x = value.number;
        switch (random_.below(6)) {
            case 0:
                return Value::of_number(x + 1);
            case 1:
                return Value::of_number(x - 1);
            case 2:
                return Value::of_number(-x);
            case 3:
                // Doubling stops at 0x1p20, so repeated tweaks cannot raise a size without limit
                // this way. NaN fails the comparison and stays as it is.
                return Value::of_number(std::fabs(x) < 0x1p20 ? x * 2 : x);
            case 4:
                // Turns the number into integer text, so 2.9 becomes "2". Converting NaN, an
                // infinity or a value beyond long long would be undefined, so those and anything
                // from 1e15 up become "0".
                return Value::of_string(std::to_string(
                    static_cast<long long>(std::isfinite(x) && std::fabs(x) < 1e15 ? x : 0)));
            default:
                return number_from_pool();
        }
    }
    if (value.kind == Value::Kind::table) {
        Value copy = value;
        switch (random_.below(5)) {
            case 0:
                // pop_back on an empty vector is undefined, hence the test; the same holds for the
                // cases below that index elements.
                if (!copy.elements.empty()) copy.elements.pop_back();
                break;
            case 1:
                copy.elements.push_back(number_from_pool());
                break;
            case 2:
                if (!copy.elements.empty()) {
                    copy.elements[random_.below(copy.elements.size())] = random_value();
                }
                break;
            case 3:
                if (!copy.elements.empty()) {
                    // The last element is set to 1 so that the table does not end in nil. From 5,
                    // 6, 7, position 0 gives nil, 6, 1, but position 2 gives 5, 6, 1 and no hole.
                    copy.elements[random_.below(copy.elements.size())] = Value::nil();
                    copy.elements.back() = Value::of_number(1);
                }
                break;
            default:
                copy.elements.clear();
                break;
        }
        return copy;
    }
    if (value.kind == Value::Kind::string && !value.text.empty()) {
        Value copy = value;
        switch (random_.below(4)) {
            case 0:
                copy.text.pop_back();
                break;
            case 1:
                copy.text += ",";
                break;
            case 2:
                copy.text = " " + copy.text;
                break;
            default:
                // Appended piece by piece: GCC 12 at -O3 warns falsely (restrict) on "," + string.
                copy.text += ',';
                copy.text += constant_table[random_.below(constant_count)].name;
                break;
        }
        return copy;
    }
    return random_value();
}

// Changes a copy in one place and leaves the input alone. By roll, 10 percent append, 30 replace
// with a random value, 30 tweak, 10 drop the last argument, and 20 draw from a signature.
std::vector<Value> ArgumentGenerator::mutate(const std::vector<Value>& arguments,
                                             const std::vector<Signature>* signatures,
                                             const KnownObjects& known) {
    std::vector<Value> result = arguments;
    const std::size_t roll = random_.below(100);
    // An empty list can only grow. Handling it first means that a position can be drawn below and
    // an element removed.
    if (result.empty() || roll < 10) {
        result.push_back(random_value());
        return result;
    }
    const std::size_t position = random_.below(result.size());
    if (roll < 40) {
        result[position] = random_value();
    } else if (roll < 70) {
        result[position] = tweak(result[position]);
    } else if (roll < 80) {
        result.pop_back();
    } else if (signatures != nullptr) {
        // A fresh plausible value for the position, from a signature that has one there.
        const Signature& signature = random_.pick(*signatures);
        // The list may be longer than the chosen signature, since arguments can be appended, so
        // the position is checked before it is used as an index.
        if (position < signature.size()) {
            // The new value does not see the sizes in its neighbours. A pixel table made here
            // follows the defaults of Shape, so it may not match the width and height already in
            // the list.
            Shape shape;
            result[position] = plausible(signature[position], shape, known);
        } else {
            result[position] = random_value();
        }
    } else {
        // Without signatures the last 20 percent fall back to a plain random value.
        result[position] = random_value();
    }
    return result;
}

}  // namespace vantor::fuzz
