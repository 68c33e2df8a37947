/*
 * Turns the compact text describing each gl function's arguments into token lists that say what
 * kind of value every argument needs. The text comes from the function rows, is split at '|' into
 * alternatives and at whitespace into arguments, and each argument is reduced to one word that
 * becomes a Token. A token for a constant may point into the table of named groups, which is built
 * once and never changed, so these pointers stay good for the rest of the run. A word the tables
 * do not define aborts the program, while a misspelt constant or group name gets through parsing
 * and is found only by the separate check that lists such names.
 */
#include "tests/fuzz/signatures.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "constants/constant_table.h"
#include "module/gl_functions.h"

namespace vantor::fuzz {

namespace {

using Names = std::vector<std::string>;

// Maps a group name, as written after "c:" in a signature, to the constants that may fill that
// argument. Tokens keep the address of a group's vector, so the map has to stay static and
// unmodified; returning a copy would leave those pointers dangling.
const std::map<std::string, Names, std::less<>>& constant_groups() {
    // Names are written without the GL_ prefix, as the constant table is searched for them in this
    // form. One entry may join several names with commas and no spaces, as in clear_mask; the
    // check below splits at the comma alone, so a space would become part of the next name. A
    // repeated entry is allowed and adds weight: RGB and RGBA stand twice among the 15 of
    // pixel_format, so a uniform pick gives each 2 chances in 15.
    static const std::map<std::string, Names, std::less<>> groups = {
        {"cap",
         {"ALPHA_TEST",
          "AUTO_NORMAL",
          "BLEND",
          "CLIP_PLANE0",
          "CLIP_PLANE1",
          "CLIP_PLANE5",
          "COLOR_LOGIC_OP",
          "COLOR_MATERIAL",
          "CULL_FACE",
          "DEPTH_TEST",
          "DITHER",
          "FOG",
          "INDEX_LOGIC_OP",
          "LIGHT0",
          "LIGHT1",
          "LIGHT7",
          "LIGHTING",
          "LINE_SMOOTH",
          "LINE_STIPPLE",
          "MAP1_COLOR_4",
          "MAP1_INDEX",
          "MAP1_NORMAL",
          "MAP1_TEXTURE_COORD_2",
          "MAP1_VERTEX_3",
          "MAP1_VERTEX_4",
          "MAP2_COLOR_4",
          "MAP2_NORMAL",
          "MAP2_VERTEX_3",
          "MAP2_VERTEX_4",
          "MAP2_TEXTURE_COORD_1",
          "NORMALIZE",
          "POINT_SMOOTH",
          "POLYGON_OFFSET_FILL",
          "POLYGON_OFFSET_LINE",
          "POLYGON_OFFSET_POINT",
          "POLYGON_SMOOTH",
          "POLYGON_STIPPLE",
          "SCISSOR_TEST",
          "STENCIL_TEST",
          "TEXTURE_1D",
          "TEXTURE_2D",
          "TEXTURE_GEN_S",
          "TEXTURE_GEN_T",
          "TEXTURE_GEN_R",
          "TEXTURE_GEN_Q"}},
        {"client_array",
         {"VERTEX_ARRAY", "NORMAL_ARRAY", "COLOR_ARRAY", "INDEX_ARRAY", "TEXTURE_COORD_ARRAY",
          "EDGE_FLAG_ARRAY"}},
        {"prim",
         {"POINTS", "LINES", "LINE_LOOP", "LINE_STRIP", "TRIANGLES", "TRIANGLE_STRIP",
          "TRIANGLE_FAN", "QUADS", "QUAD_STRIP", "POLYGON"}},
        {"func", {"NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"}},
        {"accum_op", {"ACCUM", "LOAD", "RETURN", "MULT", "ADD"}},
        {"blend_src",
         {"ZERO", "ONE", "DST_COLOR", "ONE_MINUS_DST_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
          "DST_ALPHA", "ONE_MINUS_DST_ALPHA", "SRC_ALPHA_SATURATE"}},
        {"blend_dst",
         {"ZERO", "ONE", "SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
          "DST_ALPHA", "ONE_MINUS_DST_ALPHA"}},
        {"clear_mask",
         {"COLOR_BUFFER_BIT", "DEPTH_BUFFER_BIT", "STENCIL_BUFFER_BIT", "ACCUM_BUFFER_BIT",
          "COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT",
          "COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT,STENCIL_BUFFER_BIT"}},
        {"face", {"FRONT", "BACK", "FRONT_AND_BACK"}},
        {"color_material_mode",
         {"EMISSION", "AMBIENT", "DIFFUSE", "SPECULAR", "AMBIENT_AND_DIFFUSE"}},
        {"buffer",
         {"FRONT", "BACK", "FRONT_LEFT", "BACK_LEFT", "LEFT", "FRONT_AND_BACK", "NONE", "AUX0"}},
        {"front_face", {"CW", "CCW"}},
        {"hint_target",
         {"PERSPECTIVE_CORRECTION_HINT", "POINT_SMOOTH_HINT", "LINE_SMOOTH_HINT",
          "POLYGON_SMOOTH_HINT", "FOG_HINT"}},
        {"hint_mode", {"FASTEST", "NICEST", "DONT_CARE"}},
        {"logic_op",
         {"CLEAR", "AND", "AND_REVERSE", "COPY", "AND_INVERTED", "NOOP", "XOR", "OR", "NOR",
          "EQUIV", "INVERT", "OR_REVERSE", "COPY_INVERTED", "OR_INVERTED", "NAND", "SET"}},
        {"matrix_mode", {"MODELVIEW", "PROJECTION", "TEXTURE"}},
        {"polygon_mode", {"POINT", "LINE", "FILL"}},
        {"attrib_mask", {"CURRENT_BIT",
                         "POINT_BIT",
                         "LINE_BIT",
                         "POLYGON_BIT",
                         "POLYGON_STIPPLE_BIT",
                         "PIXEL_MODE_BIT",
                         "LIGHTING_BIT",
                         "FOG_BIT",
                         "DEPTH_BUFFER_BIT",
                         "ACCUM_BUFFER_BIT",
                         "STENCIL_BUFFER_BIT",
                         "VIEWPORT_BIT",
                         "TRANSFORM_BIT",
                         "ENABLE_BIT",
                         "COLOR_BUFFER_BIT",
                         "HINT_BIT",
                         "EVAL_BIT",
                         "LIST_BIT",
                         "TEXTURE_BIT",
                         "SCISSOR_BIT",
                         "ALL_ATTRIB_BITS"}},
        {"client_attrib_mask",
         {"CLIENT_PIXEL_STORE_BIT", "CLIENT_VERTEX_ARRAY_BIT", "CLIENT_ALL_ATTRIB_BITS"}},
        {"shade_model", {"FLAT", "SMOOTH"}},
        {"stencil_op", {"KEEP", "ZERO", "REPLACE", "INCR", "DECR", "INVERT"}},
        {"tex_target", {"TEXTURE_1D", "TEXTURE_2D"}},
        {"level_target", {"TEXTURE_1D", "TEXTURE_2D", "PROXY_TEXTURE_1D", "PROXY_TEXTURE_2D"}},
        {"clip_plane", {"CLIP_PLANE0", "CLIP_PLANE1", "CLIP_PLANE2", "CLIP_PLANE5"}},
        {"copy_type", {"COLOR", "DEPTH", "STENCIL"}},
        {"internal_format",
         {"ALPHA", "LUMINANCE", "LUMINANCE_ALPHA", "INTENSITY", "RGB", "RGBA", "RGB8", "RGBA8",
          "ALPHA8", "LUMINANCE8", "R3_G3_B2", "RGB5_A1", "RGBA4"}},
        {"pixel_format",
         {"RGB", "RGBA", "RGB", "RGBA", "LUMINANCE", "LUMINANCE_ALPHA", "RED", "GREEN", "BLUE",
          "ALPHA", "BGR_EXT", "BGRA_EXT", "COLOR_INDEX", "STENCIL_INDEX", "DEPTH_COMPONENT"}},
        {"mesh_mode", {"POINT", "LINE", "FILL"}},
        {"feedback_type", {"2D", "3D", "3D_COLOR", "3D_COLOR_TEXTURE", "4D_COLOR_TEXTURE"}},
        {"fog_param",
         {"FOG_MODE", "FOG_DENSITY", "FOG_START", "FOG_END", "FOG_INDEX", "FOG_COLOR"}},
        {"fog_mode", {"LINEAR", "EXP", "EXP2"}},
        {"state",
         {"CURRENT_COLOR",
          "CURRENT_INDEX",
          "CURRENT_NORMAL",
          "CURRENT_TEXTURE_COORDS",
          "CURRENT_RASTER_POSITION",
          "CURRENT_RASTER_POSITION_VALID",
          "POINT_SIZE",
          "LINE_WIDTH",
          "LINE_STIPPLE_PATTERN",
          "LINE_STIPPLE_REPEAT",
          "LIST_INDEX",
          "LIST_MODE",
          "LIST_BASE",
          "POLYGON_MODE",
          "CULL_FACE_MODE",
          "FRONT_FACE",
          "SHADE_MODEL",
          "MATRIX_MODE",
          "VIEWPORT",
          "MODELVIEW_MATRIX",
          "PROJECTION_MATRIX",
          "TEXTURE_MATRIX",
          "MODELVIEW_STACK_DEPTH",
          "ATTRIB_STACK_DEPTH",
          "DEPTH_RANGE",
          "DEPTH_FUNC",
          "DEPTH_WRITEMASK",
          "DEPTH_CLEAR_VALUE",
          "STENCIL_WRITEMASK",
          "STENCIL_VALUE_MASK",
          "STENCIL_FUNC",
          "STENCIL_REF",
          "INDEX_WRITEMASK",
          "COLOR_WRITEMASK",
          "COLOR_CLEAR_VALUE",
          "BLEND_SRC",
          "BLEND_DST",
          "LOGIC_OP_MODE",
          "DRAW_BUFFER",
          "READ_BUFFER",
          "SCISSOR_BOX",
          "RENDER_MODE",
          "MAX_LIGHTS",
          "MAX_TEXTURE_SIZE",
          "MAX_VIEWPORT_DIMS",
          "FOG_COLOR",
          "FOG_MODE",
          "LIGHT_MODEL_AMBIENT",
          "ALPHA_TEST_FUNC",
          "ALPHA_TEST_REF",
          "PIXEL_MAP_I_TO_I_SIZE",
          "UNPACK_ALIGNMENT",
          "PACK_ALIGNMENT",
          "ZOOM_X",
          "TEXTURE_BINDING_2D",
          "VERTEX_ARRAY_SIZE",
          "VERTEX_ARRAY_TYPE",
          "SELECTION_BUFFER_SIZE",
          "FEEDBACK_BUFFER_SIZE",
          "FEEDBACK_BUFFER_TYPE",
          "NAME_STACK_DEPTH",
          "MAP1_GRID_DOMAIN",
          "MAP2_GRID_DOMAIN",
          "MAP2_GRID_SEGMENTS",
          "ACCUM_CLEAR_VALUE",
          "DEPTH_TEST",
          "LIGHTING",
          "TEXTURE_2D",
          "POLYGON_OFFSET_FACTOR",
          "EDGE_FLAG",
          "AUX_BUFFERS",
          "INDEX_MODE",
          "RGBA_MODE",
          "DOUBLEBUFFER",
          "MAX_EVAL_ORDER"}},
        {"light", {"LIGHT0", "LIGHT1", "LIGHT2", "LIGHT7"}},
        {"light_param",
         {"AMBIENT", "DIFFUSE", "SPECULAR", "POSITION", "SPOT_DIRECTION", "SPOT_EXPONENT",
          "SPOT_CUTOFF", "CONSTANT_ATTENUATION", "LINEAR_ATTENUATION", "QUADRATIC_ATTENUATION"}},
        {"light_model_param",
         {"LIGHT_MODEL_AMBIENT", "LIGHT_MODEL_LOCAL_VIEWER", "LIGHT_MODEL_TWO_SIDE"}},
        {"material_param",
         {"AMBIENT", "DIFFUSE", "SPECULAR", "EMISSION", "SHININESS", "AMBIENT_AND_DIFFUSE",
          "COLOR_INDEXES"}},
        {"map1_target",
         {"MAP1_COLOR_4", "MAP1_INDEX", "MAP1_NORMAL", "MAP1_TEXTURE_COORD_1",
          "MAP1_TEXTURE_COORD_2", "MAP1_TEXTURE_COORD_3", "MAP1_TEXTURE_COORD_4", "MAP1_VERTEX_3",
          "MAP1_VERTEX_4"}},
        {"map2_target",
         {"MAP2_COLOR_4", "MAP2_INDEX", "MAP2_NORMAL", "MAP2_TEXTURE_COORD_1",
          "MAP2_TEXTURE_COORD_2", "MAP2_TEXTURE_COORD_3", "MAP2_TEXTURE_COORD_4", "MAP2_VERTEX_3",
          "MAP2_VERTEX_4"}},
        {"map_target",
         {"MAP1_COLOR_4", "MAP1_INDEX", "MAP1_VERTEX_3", "MAP1_VERTEX_4", "MAP1_TEXTURE_COORD_1",
          "MAP2_COLOR_4", "MAP2_NORMAL", "MAP2_VERTEX_3", "MAP2_VERTEX_4", "MAP2_TEXTURE_COORD_2"}},
        {"map_query", {"COEFF", "ORDER", "DOMAIN"}},
        {"pixel_map",
         {"PIXEL_MAP_I_TO_I", "PIXEL_MAP_S_TO_S", "PIXEL_MAP_I_TO_R", "PIXEL_MAP_I_TO_G",
          "PIXEL_MAP_I_TO_B", "PIXEL_MAP_I_TO_A", "PIXEL_MAP_R_TO_R", "PIXEL_MAP_G_TO_G",
          "PIXEL_MAP_B_TO_B", "PIXEL_MAP_A_TO_A"}},
        {"pointer_name",
         {"VERTEX_ARRAY_POINTER", "NORMAL_ARRAY_POINTER", "COLOR_ARRAY_POINTER",
          "INDEX_ARRAY_POINTER", "TEXTURE_COORD_ARRAY_POINTER", "EDGE_FLAG_ARRAY_POINTER",
          "VERTEX_ARRAY_POINTER_EXT", "FEEDBACK_BUFFER_POINTER", "SELECTION_BUFFER_POINTER"}},
        {"string_name", {"VENDOR", "RENDERER", "VERSION", "EXTENSIONS"}},
        {"tex_env_param", {"TEXTURE_ENV_MODE", "TEXTURE_ENV_COLOR"}},
        {"tex_env_mode", {"MODULATE", "DECAL", "BLEND", "REPLACE"}},
        {"tex_coord", {"S", "T", "R", "Q"}},
        {"tex_gen_param", {"TEXTURE_GEN_MODE", "OBJECT_PLANE", "EYE_PLANE"}},
        {"tex_gen_mode", {"OBJECT_LINEAR", "EYE_LINEAR", "SPHERE_MAP"}},
        {"tex_gen_plane", {"OBJECT_PLANE", "EYE_PLANE"}},
        {"tex_level_param",
         {"TEXTURE_WIDTH", "TEXTURE_HEIGHT", "TEXTURE_COMPONENTS", "TEXTURE_BORDER",
          "TEXTURE_RED_SIZE", "TEXTURE_GREEN_SIZE", "TEXTURE_BLUE_SIZE", "TEXTURE_ALPHA_SIZE",
          "TEXTURE_LUMINANCE_SIZE", "TEXTURE_INTENSITY_SIZE", "TEXTURE_INTERNAL_FORMAT"}},
        {"tex_param",
         {"TEXTURE_MAG_FILTER", "TEXTURE_MIN_FILTER", "TEXTURE_WRAP_S", "TEXTURE_WRAP_T",
          "TEXTURE_BORDER_COLOR", "TEXTURE_PRIORITY", "TEXTURE_RESIDENT"}},
        {"tex_param_name",
         {"TEXTURE_MAG_FILTER", "TEXTURE_MIN_FILTER", "TEXTURE_WRAP_S", "TEXTURE_WRAP_T",
          "TEXTURE_PRIORITY"}},
        {"tex_param_value",
         {"NEAREST", "LINEAR", "NEAREST_MIPMAP_NEAREST", "LINEAR_MIPMAP_NEAREST",
          "NEAREST_MIPMAP_LINEAR", "LINEAR_MIPMAP_LINEAR", "CLAMP", "REPEAT"}},
        {"list_mode", {"COMPILE", "COMPILE_AND_EXECUTE"}},
        {"pixel_store",
         {"UNPACK_SWAP_BYTES", "UNPACK_LSB_FIRST", "UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS",
          "UNPACK_SKIP_PIXELS", "UNPACK_ALIGNMENT", "PACK_SWAP_BYTES", "PACK_LSB_FIRST",
          "PACK_ROW_LENGTH", "PACK_SKIP_ROWS", "PACK_SKIP_PIXELS", "PACK_ALIGNMENT"}},
        {"pixel_transfer",
         {"MAP_COLOR", "MAP_STENCIL", "INDEX_SHIFT", "INDEX_OFFSET", "RED_SCALE", "RED_BIAS",
          "GREEN_SCALE", "GREEN_BIAS", "BLUE_SCALE", "BLUE_BIAS", "ALPHA_SCALE", "ALPHA_BIAS",
          "DEPTH_SCALE", "DEPTH_BIAS"}},
        {"render_mode", {"RENDER", "SELECT", "FEEDBACK"}},
    };
    // A new group needs only an entry above: parse_token finds it by name, and
    // unknown_signature_constants checks its names without further registration.
    return groups;
}

// Each gl function's generated alternatives, from its row of gl_functions.def: those after the
// '/', or else all of them. An empty alternative is a call without arguments.
const std::map<std::string, std::string, std::less<>>& signature_texts() {
    // Built on the first call and then shared, so the strings and names handed out by reference
    // stay valid until the program exits.
    static const std::map<std::string, std::string, std::less<>> texts = [] {
        std::map<std::string, std::string, std::less<>> result;
        for (const auto& row : gl_function_rows) {
            const std::string_view forms = row.forms;
            // Only the first '/' splits the row. From "n n/n:W n:H" the text kept is "n:W n:H"; a
            // row that ends in '/' keeps an empty text, which still parses to one signature with
            // no arguments.
            const std::size_t slash = forms.find('/');
            // emplace keeps the first entry when a name occurs twice, so a second row of the same
            // name would be ignored rather than replace it.
            result.emplace(row.name,
                           slash == std::string_view::npos ? forms : forms.substr(slash + 1));
        }
        return result;
    }();
    return texts;
}

// The word parse_token reads for an argument of the forms: what follows the kind's ':' (c:GROUP
// whole), or the plainest value of the kind.
std::string generated_word(const std::string& argument) {
    // The letter before the colon is the argument's kind and the rest narrows it. So "n:W" gives
    // "W", "c:cap" stays "c:cap" because parse_token needs the prefix to know a group name, and
    // "c:=RGBA" gives "=RGBA", a literal.
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos) {
        if (argument == "n" || argument == "b" || argument == "c") return argument;
        // A bare t becomes a vector without a length, which parse_token stores as count 0.
        if (argument == "t") return "v";
        if (argument == "m") return "mask";
        std::abort();  // a kind the driver has no plain value for, or '?' and '*'
    }
    // Kinds are one letter, so the colon can only be at index 1. Both substr(2) below and the look
    // at argument[2] rely on this.
    if (colon != 1) std::abort();
    // Index 2 is readable even when nothing follows the colon, since a std::string yields the null
    // character at its own length.
    if (argument[0] == 'c' && argument[2] != '=') return argument;
    return argument.substr(2);
}

// Tries the tests in order: exact words first, then the forms told apart by their beginning.
// Matching is case-sensitive, which keeps "VR", "VF" and "VS" apart from the vectors that start
// with a small v. An empty word fits none of the tests and ends in the abort.
Token parse_token(const std::string& word) {
    using Kind = Token::Kind;
    // Words that stand for a kind by themselves and carry no text, group or count. A word added
    // here takes precedence over the prefix tests below, so one starting with 'v' or '=' would
    // hide a vector or literal of the same spelling.
    static const std::map<std::string, Kind, std::less<>> plain = {
        {"n", Kind::number},        {"i", Kind::small_int},     {"s", Kind::small_count},
        {"u", Kind::name},          {"z", Kind::size},          {"lvl", Kind::level},
        {"b", Kind::boolean},       {"mask", Kind::mask},       {"W", Kind::width},
        {"H", Kind::height},        {"K", Kind::components},    {"P", Kind::pixels},
        {"VR", Kind::vertex_rows},  {"VF", Kind::vertex_flat},  {"VS", Kind::vertex_size},
        {"bools", Kind::booleans},  {"idx", Kind::indices},     {"names", Kind::texture_names},
        {"tex", Kind::texture},     {"list", Kind::list},       {"lists", Kind::lists},
        {"bitmap", Kind::bitmap},   {"stipple", Kind::stipple}, {"CP1", Kind::points_flat},
        {"CP2", Kind::points_rows}, {"ps", Kind::pixel_store},
    };
    Token token;
    if (const auto found = plain.find(word); found != plain.end()) {
        token.kind = found->second;
    } else if (word == "c") {
        // A bare c names no group, so its text stays empty. The check for unknown groups uses that
        // to tell it from a group name that was not found.
        token.kind = Kind::constant;
    } else if (word.rfind("c:", 0) == 0) {
        token.kind = Kind::constant;
        // The name is kept even if the lookup fails, because unknown_signature_constants needs it
        // to report the group.
        token.text = word.substr(2);
        const auto group = constant_groups().find(token.text);
        // The token borrows the vector instead of copying it. An unknown group does not abort
        // here; it leaves the pointer unset.
        if (group != constant_groups().end()) token.group = &group->second;
    } else if (word[0] == '=') {
        token.kind = Kind::literal;
        token.text = word.substr(1);
    } else if (word[0] == 'v') {
        token.kind = Kind::vector;
        // The digits after the v are the length: "v3" gives 3. A lone "v" gives 0, meaning that
        // the signature fixes no length.
        token.count = word.size() > 1 ? std::atoi(word.c_str() + 1) : 0;
    } else {
        std::abort();  // a word these tables do not define
    }
    return token;
}

// Splits the text into alternatives and each of these into tokens, in the order written. "n:W
// n:H|t" gives two signatures: a width and a height, then one vector of count 0. The result is
// never empty, since even an empty text passes through the loop once and adds a signature without
// arguments.
std::vector<Signature> parse_signatures(const std::string& text) {
    std::vector<Signature> signatures;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        // For the last alternative bar is npos, and substr cuts the oversized length down to the
        // end of the string, so no special case is needed. Reading by whitespace lets blanks
        // around '|' go unnoticed.
        std::istringstream words(text.substr(start, bar - start));
        Signature signature;
        for (std::string word; words >> word;) {
            // The word ">5" stands among the arguments but is not one. It has to be dropped before
            // generated_word, which would abort on it as a kind without a colon.
            if (word != ">5") signature.push_back(parse_token(generated_word(word)));
        }
        signatures.push_back(std::move(signature));
        // The test comes after the push so that the last alternative is kept, including the empty
        // one after a closing '|'.
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return signatures;
}

// Exact, case-sensitive search. The table carries no length and ends with an entry whose name is
// null, so that entry must stay last. The scan is linear, which is enough for a check that runs
// over the signatures once.
bool in_constant_table(const std::string& name) {
    for (const ConstantEntry* entry = constant_table; entry->name != nullptr; ++entry) {
        if (name == entry->name) return true;
    }
    return false;
}

}  // namespace

// Returns the alternatives of a gl function, or null if it has no row, so callers must test the
// pointer before using it. The vector belongs to the static map: it stays valid for the rest of
// the run and must not be freed.
const std::vector<Signature>* signatures_of(std::string_view function) {
    // Every row is parsed on the first call, whichever function is asked for, so one undefined
    // word in any row aborts that first call. Later calls are plain lookups, and std::less<> lets
    // them search by string_view without building a string.
    static const std::map<std::string, std::vector<Signature>, std::less<>> parsed = [] {
        std::map<std::string, std::vector<Signature>, std::less<>> result;
        for (const auto& [name, text] : signature_texts()) result[name] = parse_signatures(text);
        return result;
    }();
    const auto found = parsed.find(function);
    return found == parsed.end() ? nullptr : &found->second;
}

// Tells how many values make up one element: a pixel of the given format, or a control point of
// the given evaluator target. For example, BGRA_EXT gives 4 and MAP2_TEXTURE_COORD_2 gives 2.
int components_of(std::string_view constant) {
    static const std::map<std::string, int, std::less<>> components = {
        {"RGB", 3},
        {"BGR_EXT", 3},
        {"RGBA", 4},
        {"BGRA_EXT", 4},
        {"LUMINANCE_ALPHA", 2},
        {"RED", 1},
        {"GREEN", 1},
        {"BLUE", 1},
        {"ALPHA", 1},
        {"LUMINANCE", 1},
        {"COLOR_INDEX", 1},
        {"STENCIL_INDEX", 1},
        {"DEPTH_COMPONENT", 1},
        {"MAP1_COLOR_4", 4},
        {"MAP1_INDEX", 1},
        {"MAP1_NORMAL", 3},
        {"MAP1_TEXTURE_COORD_1", 1},
        {"MAP1_TEXTURE_COORD_2", 2},
        {"MAP1_TEXTURE_COORD_3", 3},
        {"MAP1_TEXTURE_COORD_4", 4},
        {"MAP1_VERTEX_3", 3},
        {"MAP1_VERTEX_4", 4},
        {"MAP2_COLOR_4", 4},
        {"MAP2_INDEX", 1},
        {"MAP2_NORMAL", 3},
        {"MAP2_TEXTURE_COORD_1", 1},
        {"MAP2_TEXTURE_COORD_2", 2},
        {"MAP2_TEXTURE_COORD_3", 3},
        {"MAP2_TEXTURE_COORD_4", 4},
        {"MAP2_VERTEX_3", 3},
        {"MAP2_VERTEX_4", 4},
    };
    const auto found = components.find(constant);
    // 0 means that the constant is not listed, not that it has no components. A caller that
    // multiplies or divides by the result has to deal with 0 first.
    return found == components.end() ? 0 : found->second;
}

// Lists each name the signatures use that cannot be resolved, with the group or function it came
// from; an empty list means that all of them resolve. It covers constants and groups only, since
// an undefined argument word aborts in parse_token before it could be reported.
std::vector<std::string> unknown_signature_constants() {
    std::vector<std::string> unknown;
    for (const auto& [group, names] : constant_groups()) {
        for (const auto& list : names) {
            // Takes a joined entry apart. In "COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT" the comma is at
            // 16, so the first name is characters 0 to 15 and the next search starts at 17. There
            // no comma is left, and the rest of the string is the last name.
            std::size_t start = 0;
            while (true) {
                const std::size_t comma = list.find(',', start);
                const std::string name = list.substr(start, comma - start);
                // The group is part of the message, so a bad name used in several groups is
                // reported for each of them, and one repeated within a group is reported once per
                // entry.
                if (!in_constant_table(name)) unknown.push_back(group + ": " + name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
    }
    for (const auto& [function, text] : signature_texts()) {
        // Parses the texts again instead of asking signatures_of, as the function name is at hand
        // here for the message and both ways give the same tokens.
        for (const auto& signature : parse_signatures(text)) {
            for (const auto& token : signature) {
                // All three conditions are needed: a bare c also has no group, but its text is
                // empty and it is no error.
                if (token.kind == Token::Kind::constant && !token.text.empty() &&
                    token.group == nullptr) {
                    unknown.push_back(function + ": group " + token.text);
                }
                // The literal "0", from an argument such as "c:=0", is a number and not a
                // constant's name, so it is let through without a search. Other literals are
                // looked up whole, without splitting at commas.
                if (token.kind == Token::Kind::literal && token.text != "0" &&
                    !in_constant_table(token.text)) {
                    unknown.push_back(function + ": " + token.text);
                }
            }
        }
    }
    return unknown;
}

// Returns the names in the map's sorted order, not in the order of the rows, and each of them gets
// a non-null answer from signatures_of. Nothing is parsed here, so an undefined word in a row does
// not show up yet.
std::vector<std::string> functions_with_signatures() {
    std::vector<std::string> names;
    for (const auto& [name, text] : signature_texts()) names.push_back(name);
    return names;
}

}  // namespace vantor::fuzz
