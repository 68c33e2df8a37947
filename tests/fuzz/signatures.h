// What the fuzz driver knows about each gl function's arguments, to bias its choices toward
// plausible ones (valid constants for the position, small sizes, matching image tables) so that
// calls get past the argument checks. Functions without an entry get random arguments only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::fuzz {

// One argument position of a signature.
struct Token {
    enum class Kind {
        number,         // n: a plausible number
        small_int,      // i: 0..8, now and then -1
        small_count,    // s: 0..64
        name,           // u: an unsigned name (0..7, 255, 4294967295)
        size,           // z: a count the function allocates from (mostly small, some huge)
        level,          // lvl: a texture level
        boolean,        // b
        mask,           // mask: a binary-digit string or a number
        width,          // W: sets the context width
        height,         // H: sets the context height
        components,     // K: 1..4, sets the context's values per pixel
        pixels,         // P: an image of width x height x components values, flat or rows
        constant,       // c or c:group; a name from a group with a known component count sets it
        literal,        // =NAME
        vector,         // v, v1..v16: a table of about that many numbers
        vertex_rows,    // VR: rows of 1..4 numbers (one row per element)
        vertex_flat,    // VF: a flat table of numbers, followed by VS
        vertex_size,    // VS: 1..4
        booleans,       // bools: a table of booleans
        indices,        // idx: a table of element indices
        texture_names,  // names: a table of texture names
        texture,        // tex: a texture name
        list,           // list: a display-list name
        lists,          // lists: a table of display-list names
        bitmap,         // bitmap: rows of bytes
        stipple,        // stipple: 32 rows of 4 bytes, or a near miss
        points_flat,    // CP1: control points, components x order values
        points_rows,    // CP2: rows of control points
        pixel_store,    // ps: a pixel-store value
    };
    Kind kind = Kind::number;
    std::string text;                                 // literal name, or group name
    const std::vector<std::string>* group = nullptr;  // constant names, null for any
    int count = 0;                                    // vector length
};

using Signature = std::vector<Token>;

// The alternative argument lists of a function, or null when the driver has none for it.
const std::vector<Signature>* signatures_of(std::string_view function);

// Values per pixel or per control point of a constant name (format or map target); 0 if none.
int components_of(std::string_view constant);

// Names in the groups and literals that the constant table lacks (an error in these tables).
std::vector<std::string> unknown_signature_constants();

// Every function name that has signatures.
std::vector<std::string> functions_with_signatures();

}  // namespace vantor::fuzz
