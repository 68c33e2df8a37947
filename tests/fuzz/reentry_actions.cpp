/*
 * Chooses, for one gl call about to be made, what a finalizer does in the middle of it, and writes
 * that choice as Lua. ActionGenerator::pick draws a kind, favouring those tied to the function,
 * and a step point; make then fills in the calls, often reusing the call's own map or target so
 * that the state changed is the state being read. action_source turns the finished action into
 * statements. Nothing here runs Lua or GL: an action is plain data until its source is compiled
 * and run. Adding, dropping or reordering a random draw shifts the choices that follow it for the
 * same seed.
 */
#include "tests/fuzz/reentry_actions.h"

#include <algorithm>

#include "tests/fuzz/signatures.h"

namespace vantor::fuzz {

namespace {

const char* const pixel_maps[] = {"PIXEL_MAP_I_TO_I", "PIXEL_MAP_S_TO_S", "PIXEL_MAP_I_TO_R",
                                  "PIXEL_MAP_I_TO_G", "PIXEL_MAP_I_TO_B", "PIXEL_MAP_I_TO_A",
                                  "PIXEL_MAP_R_TO_R", "PIXEL_MAP_G_TO_G", "PIXEL_MAP_B_TO_B",
                                  "PIXEL_MAP_A_TO_A"};
const char* const map1_targets[] = {
    "MAP1_COLOR_4",         "MAP1_INDEX",           "MAP1_NORMAL",
    "MAP1_TEXTURE_COORD_1", "MAP1_TEXTURE_COORD_2", "MAP1_TEXTURE_COORD_3",
    "MAP1_TEXTURE_COORD_4", "MAP1_VERTEX_3",        "MAP1_VERTEX_4"};
const char* const map2_targets[] = {
    "MAP2_COLOR_4",         "MAP2_INDEX",           "MAP2_NORMAL",
    "MAP2_TEXTURE_COORD_1", "MAP2_TEXTURE_COORD_2", "MAP2_TEXTURE_COORD_3",
    "MAP2_TEXTURE_COORD_4", "MAP2_VERTEX_3",        "MAP2_VERTEX_4"};
// Parallel to pointer_commands and to the row lengths in make's "arrays" branch: one index picks
// the array, its command and its element size, so all three must keep the same order.
const char* const client_arrays[] = {"VERTEX_ARRAY", "NORMAL_ARRAY",        "COLOR_ARRAY",
                                     "INDEX_ARRAY",  "TEXTURE_COORD_ARRAY", "EDGE_FLAG_ARRAY"};
const char* const pointer_commands[] = {"VertexPointer", "NormalPointer",   "ColorPointer",
                                        "IndexPointer",  "TexCoordPointer", "EdgeFlagPointer"};
const char* const primitives[] = {"POINTS", "LINES", "TRIANGLES", "QUADS", "POLYGON"};
const char* const client_masks[] = {"CLIENT_PIXEL_STORE_BIT", "CLIENT_VERTEX_ARRAY_BIT",
                                    "CLIENT_ALL_ATTRIB_BITS"};
const char* const server_masks[] = {"ALL_ATTRIB_BITS",
                                    "ENABLE_BIT",
                                    "PIXEL_MODE_BIT",
                                    "EVAL_BIT",
                                    "LIST_BIT",
                                    "CURRENT_BIT",
                                    "STENCIL_BUFFER_BIT,LINE_BIT"};
// The state that the calls of the "masks" kind set, read back through Get by the "query" kind.
const char* const bit_string_parameters[] = {"LINE_STIPPLE_PATTERN", "STENCIL_WRITEMASK",
                                             "STENCIL_VALUE_MASK", "INDEX_WRITEMASK"};
const char* const string_names[] = {"VENDOR", "RENDERER", "VERSION", "EXTENSIONS"};
// For row lengths and skips only; make replaces the drawn count for alignments and booleans.
const double store_counts[] = {0, 1, 3, 7, 65, 1000, 4096};
// The only alignments GL accepts for pixel storage.
const double alignments[] = {1, 2, 4, 8};
const double texture_sides[] = {1, 2, 8, 32, 64};

Value string(const char* text) {
    return Value::of_string(text);
}
Value number(double value) {
    return Value::of_number(value);
}

// Argument `index` when it is a string, else nothing.
const std::string* string_argument(const std::vector<Value>& arguments, std::size_t index) {
    // The pointer refers into `arguments`, so it lasts only as long as that list is unchanged. A
    // missing argument and one of another kind both give null, which callers take as "choose a
    // name at random".
    if (index >= arguments.size() || arguments[index].kind != Value::Kind::string) return nullptr;
    return &arguments[index].text;
}

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The action kinds aimed at what `function` reads.
std::vector<std::string> aimed_kinds(const std::string& function, bool query) {
    // The groups share no function name, so at most one of them applies. A function in none of
    // them gets an empty list unless it is a query, and pick then chooses among the enabled kinds.
    std::vector<std::string> kinds;
    if (function == "GetPixelMap") kinds = {"pixel_map"};
    if (function == "GetMap") kinds = {"map"};
    if (function == "GetTexImage") kinds = {"texture", "pack"};
    if (function == "ReadPixels" || function == "GetPolygonStipple") kinds = {"pack"};
    if (function == "GetString") kinds = {"context", "query"};
    if (one_of(function,
               {"ArrayElement", "DrawArrays", "DrawElements", "Begin", "End", "VertexPointer",
                "NormalPointer", "ColorPointer", "IndexPointer", "TexCoordPointer",
                "EdgeFlagPointer", "EnableClientState", "DisableClientState", "Enable", "Disable",
                "PopClientAttrib", "PushClientAttrib"})) {
        kinds = {"arrays", "attrib", "list"};
    }
    if (one_of(function, {"GetPointer", "SelectBuffer", "FeedbackBuffer", "RenderMode"})) {
        kinds = {"select", "arrays", "attrib"};
    }
    if (one_of(function, {"TexImage", "TexSubImage", "DrawPixels", "PolygonStipple", "Bitmap"})) {
        kinds = {"unpack", "texture"};
    }
    if (one_of(function, {"CallList", "CallLists", "NewList", "EndList", "GenLists"})) {
        kinds = {"list", "arrays"};
    }
    // Has to come last: it relies on `kinds` still being empty to know that no group matched.
    if (kinds.empty() && query) kinds = {"query", "masks"};
    return kinds;
}

}  // namespace

const std::vector<std::string>& action_kinds() {
    // Each name needs a branch in make, which compares the same strings: a kind without one would
    // give an action that makes no calls.
    static const std::vector<std::string> kinds = {
        "pack",   "unpack", "pixel_map", "map",  "texture", "arrays", "attrib",
        "select", "masks",  "primitive", "list", "query",   "context"};
    return kinds;
}

const std::vector<double>& marked_values() {
    // All are multiples of 1/8, which binary floating point holds without rounding, so a value
    // read back can be compared exactly.
    static const std::vector<double> values = {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1};
    return values;
}

Value marked_rows(Random& random, std::size_t rows, std::size_t row_length) {
    // Draws one value per number, row by row, so rows x row_length draws are used; with 0 rows the
    // table is empty.
    std::vector<Value> elements;
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<Value> row;
        for (std::size_t c = 0; c < row_length; ++c) {
            row.push_back(Value::of_number(random.pick(marked_values())));
        }
        elements.push_back(Value::of_table(std::move(row)));
    }
    return Value::of_table(std::move(elements));
}

std::string action_source(const ReEntryAction& action) {
    std::string source;
    for (const auto& call : action.calls) {
        std::string text = lua_call_source(call.function, call.arguments);
        // Turns "gl.CallList(3)" into "pcall(gl.CallList, 3)". The first parenthesis is the call's
        // own, since any inside string arguments come later, and the length leaves out the closing
        // one. For "gl.End()" the size is 8 and `open` is 6, so 8 - 6 - 2 = 0 characters remain
        // and no comma is written. Through pcall, an error in one call does not stop the next.
        const std::size_t open = text.find('(');
        const std::string arguments = text.substr(open + 1, text.size() - open - 2);
        source +=
            "    pcall(gl." + call.function + (arguments.empty() ? "" : ", " + arguments) + ")\n";
    }
    // The context is kept in a Lua global so that a later action in the same state finds it and
    // closes it. The first time there is none, so a temporary context is opened and closed just to
    // make the switch happen. When the module does not load, the statements do nothing.
    if (action.replaces_context) {
        // Closing the current context makes the one before it current (at first the driver's
        // own); the new one is current from here on.
        source +=
            "    local loaded, headless = pcall(require, 'vantor.headless')\n"
            "    if loaded then\n"
            "      if vantor_fuzz_context then vantor_fuzz_context:close()\n"
            "      else local other = headless.open(64, 64) if other then other:close() end end\n"
            "      vantor_fuzz_context = headless.open(64, 64)\n"
            "    end\n";
    }
    return source;
}

ActionGenerator::ActionGenerator(Random& random, ArgumentGenerator& arguments,
                                 std::vector<std::string> kinds, bool contexts)
    : random_(random), arguments_(arguments), kinds_(std::move(kinds)) {
    // The empty list is expanded before "context" is removed, so that asking for all kinds still
    // respects `contexts`. Random and the argument generator are held by reference and must
    // outlive this object.
    if (kinds_.empty()) kinds_ = action_kinds();
    if (!contexts) std::erase(kinds_, std::string("context"));
}

bool ActionGenerator::enabled(const std::string& kind) const {
    return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
}

ReEntryAction ActionGenerator::pick(const std::string& function,
                                    const std::vector<Value>& arguments, bool query,
                                    const KnownObjects& known,
                                    const std::vector<std::vector<Value>>& reached) {
    // Aimed kinds that were not selected are dropped here, so aiming never brings back a kind the
    // caller left out.
    std::vector<std::string> aimed;
    for (const auto& kind : aimed_kinds(function, query)) {
        if (enabled(kind)) aimed.push_back(kind);
    }
    ReEntryAction action;
    // With "query" enabled, a query gets it here half the time. The aimed branch takes 0.6 of what
    // is left, 0.3 overall when a kind is aimed, and the remaining 0.2 goes to the draw from all
    // enabled kinds, which may pick "query" again.
    if (query && enabled("query") && random_.chance(0.5)) {
        // Queries whose results are compared with a plain call's.
        action.kind = "query";
    } else if (!aimed.empty() && random_.chance(0.6)) {
        action.kind = random_.pick(aimed);
    } else {
        // A new context costs tens of milliseconds: seldom, where it is not aimed.
        do {
            // A drawn "context" is kept once in 20 times and otherwise drawn again. With all 13
            // kinds enabled that makes it about 0.4% of these draws (0.05 / 12.05) instead of 1 in
            // 13. When it is the only kind there is nothing else to draw, so it is accepted at
            // once.
            action.kind = random_.pick(kinds_);
        } while (action.kind == "context" && kinds_.size() > 1 && !random_.chance(0.05));
    }
    // Step point 0 has a 70% share, 1 has 15%, and 2, 3 and 4 have 5% each.
    const double roll = random_.unit();
    action.at = roll < 0.7 ? 0 : roll < 0.85 ? 1 : static_cast<int>(random_.between(2, 4));
    // `kind` is passed as a reference to action.kind itself, so make must not assign that member
    // while it is still comparing it.
    make(action.kind, function, arguments, query, known, reached, action);
    return action;
}

void ActionGenerator::make(const std::string& kind, const std::string& function,
                           const std::vector<Value>& arguments, bool query,
                           const KnownObjects& known,
                           const std::vector<std::vector<Value>>& reached, ReEntryAction& action) {
    // Appends in order, and the finalizer makes the calls in that order. The values are moved into
    // the action, so it keeps no reference to the caller's arguments.
    auto add = [&](std::string name, std::vector<Value> values) {
        action.calls.push_back({name, std::move(values)});
    };
    if (kind == "pack" || kind == "unpack") {
        const std::string prefix = kind == "pack" ? "PACK_" : "UNPACK_";
        // The same name may be drawn more than once; the calls run in order, so the last valid
        // setting holds.
        const long settings = random_.between(1, 3);
        for (long i = 0; i < settings; ++i) {
            const char* const names[] = {"ROW_LENGTH", "SKIP_ROWS",  "SKIP_PIXELS",
                                         "ALIGNMENT",  "SWAP_BYTES", "LSB_FIRST"};
            const std::string name = prefix + random_.pick(names);
            Value value = number(random_.pick(store_counts));
            // A count is drawn first for every name and then replaced where the parameter takes
            // something else: PACK_ALIGNMENT gets 1, 2, 4 or 8, and the two byte and bit order
            // flags get a boolean.
            if (name.ends_with("ALIGNMENT")) value = number(random_.pick(alignments));
            if (name.ends_with("SWAP_BYTES") || name.ends_with("LSB_FIRST")) {
                value = Value::of_boolean(random_.chance(0.7));
            }
            add("PixelStore", {Value::of_string(name), value});
        }
    } else if (kind == "pixel_map") {
        // Mostly replaces the very map the interrupted call names, so that its size can change
        // after the call has read it. The prefix test keeps generated strings that name no pixel
        // map out of this path.
        const std::string* map = string_argument(arguments, 0);
        const std::string name =
            map != nullptr && map->starts_with("PIXEL_MAP_") && random_.chance(0.8)
                ? *map
                : std::string(random_.pick(pixel_maps));
        // All are powers of two, which GL requires of the maps indexed by colour or stencil index.
        // 256 is listed twice to double its share.
        const double sizes[] = {1, 2, 32, 256, 256};
        add("PixelMap",
            {Value::of_string(name),
             Value::of_sequence(static_cast<std::size_t>(random_.pick(sizes)), Value::Fill::half)});
    } else if (kind == "map") {
        const std::string* target = string_argument(arguments, 0);
        std::string name = target != nullptr && components_of(*target) > 0 && random_.chance(0.8)
                               ? *target
                               : std::string(random_.chance(0.5) ? random_.pick(map1_targets)
                                                                 : random_.pick(map2_targets));
        // Numbers per control point. The lower limit of 1 keeps a zero or negative result from
        // becoming an empty or huge table size after the cast.
        const auto k = static_cast<std::size_t>(std::max(components_of(name), 1));
        if (name.starts_with("MAP2")) {
            const double orders[] = {2, 4, 8, 12};
            const auto u = static_cast<std::size_t>(random_.pick(orders));
            const auto v = static_cast<std::size_t>(random_.pick(orders));
            // One row per v order, each holding u control points of k numbers: u = 4, v = 2 and k
            // = 3 give 2 rows of 12.
            add("Map", {Value::of_string(name), number(0), number(1), number(0), number(1),
                        Value::of_sequence(v, Value::Fill::rows, u * k)});
        } else {
            const double orders[] = {2, 4, 8, 16, 30};
            const auto order = static_cast<std::size_t>(random_.pick(orders));
            // A flat list of control points: order 4 with k = 3 gives 12 numbers.
            add("Map", {Value::of_string(name), number(0), number(1),
                        Value::of_sequence(order * k, Value::Fill::half)});
        }
    } else if (kind == "texture") {
        const std::string* target = string_argument(arguments, 0);
        // Follows the dimension of the call's own target, so that the image replaced is of the
        // type being read; without a string there, 3 in 10 are 1D.
        const bool one_dimensional =
            target != nullptr ? *target == "TEXTURE_1D" : random_.chance(0.3);
        double level = 0;
        // Replaces the level that GetTexImage is reading when it lies in 0 to 6; otherwise, and
        // for other functions, level 0 is replaced.
        if (function == "GetTexImage" && arguments.size() > 1 &&
            arguments[1].kind == Value::Kind::number && arguments[1].number >= 0 &&
            arguments[1].number <= 6) {
            level = arguments[1].number;
        }
        const char* const formats[] = {"RGBA", "RGB", "LUMINANCE", "LUMINANCE_ALPHA", "ALPHA"};
        const char* format = random_.pick(formats);
        const auto components = static_cast<std::size_t>(components_of(format));
        const auto width = static_cast<std::size_t>(random_.pick(texture_sides));
        const auto height = static_cast<std::size_t>(random_.pick(texture_sides));
        // TexImage is given no target, so the shape of the table is what differs: flat for 1D, a
        // table of rows for 2D. An 8 x 32 RGB image becomes 32 rows of 24 numbers.
        Value pixels = one_dimensional
                           ? Value::of_sequence(width * components, Value::Fill::half)
                           : Value::of_sequence(height, Value::Fill::rows, width * components);
        add("TexImage",
            {number(level), number(static_cast<double>(components)), string(format), pixels});
    } else if (kind == "arrays") {
        const std::size_t which = random_.below(std::size(client_arrays));
        // A quarter of these actions only switch an array off, through either of the two commands,
        // and leave its pointer alone.
        if (random_.chance(0.25)) {
            add(random_.chance(0.5) ? "DisableClientState" : "Disable",
                {string(client_arrays[which])});
            return;
        }
        // Only one or two elements, so an array that was longer when the call began can become
        // shorter during it.
        const std::size_t rows = random_.chance(0.7) ? 1 : 2;
        const std::size_t lengths[] = {3, 3, 4, 1, 2, 1};
        Value table = marked_rows(random_, rows, lengths[which]);
        if (which == 3) {  // IndexPointer: flat values
            // The value is drawn once and then repeated, so both elements are equal when there are
            // two rows.
            table =
                Value::of_table(std::vector<Value>(rows, number(random_.pick(marked_values()))));
        } else if (which == 5) {  // EdgeFlagPointer: booleans
            table = Value::of_table(std::vector<Value>(rows, Value::of_boolean(true)));
        }
        add(pointer_commands[which], {table});
        // Enabled after its pointer is set, so this action does not switch on an array before
        // giving it a table.
        add(random_.chance(0.5) ? "Enable" : "EnableClientState", {string(client_arrays[which])});
    } else if (kind == "attrib") {
        // Pushes and pops are separate actions and need not balance: a pop may restore state saved
        // long before the interrupted call, or find the stack empty.
        switch (random_.below(4)) {
            case 0:
                add("PushClientAttrib", {string(random_.pick(client_masks))});
                break;
            case 1:
                add("PopClientAttrib", {});
                break;
            case 2:
                add("PushAttrib", {string(random_.pick(server_masks))});
                break;
            default:
                add("PopAttrib", {});
                break;
        }
    } else if (kind == "select") {
        const double sizes[] = {0, 1, 4, 64, 1000};
        // Buffers are replaced and the render mode is changed by separate actions, so a mode
        // switch meets whatever buffer earlier calls left, if any.
        switch (random_.below(3)) {
            case 0:
                add("SelectBuffer", {number(random_.pick(sizes))});
                break;
            case 1:
                add("FeedbackBuffer", {number(random_.pick(sizes)), string("3D_COLOR")});
                break;
            default: {
                const char* const modes[] = {"RENDER", "SELECT", "FEEDBACK"};
                add("RenderMode", {string(random_.pick(modes))});
                break;
            }
        }
    } else if (kind == "masks") {
        const char* const masks[] = {"1010101010101010", "1111111111111111", "0000000011111111",
                                     "1"};
        // Masks are given in both forms, as a string of binary digits or as a number from 0 to
        // 65535, which covers every 16-bit pattern.
        Value mask = random_.chance(0.5) ? string(random_.pick(masks))
                                         : number(static_cast<double>(random_.below(65536)));
        switch (random_.below(4)) {
            case 0:
                add("StencilMask", {mask});
                break;
            case 1:
                add("LineStipple", {number(static_cast<double>(random_.between(1, 4))), mask});
                break;
            case 2:
                add("IndexMask", {mask});
                break;
            default:
                add("StencilFunc", {string("ALWAYS"), number(0), mask});
                break;
        }
    } else if (kind == "primitive") {
        // Begin and End are made alone, so an action can open a primitive around the rest of the
        // interrupted call, or close the one it is in.
        if (random_.chance(0.5)) {
            add("Begin", {string(random_.pick(primitives))});
        } else {
            add("End", {});
        }
    } else if (kind == "list") {
        // Few ids, so that actions often meet a list that an earlier one compiled. A list opened
        // by NewList stays open when the action ends, and later commands may be compiled into it.
        const double id = static_cast<double>(random_.between(1, 8));
        switch (random_.below(3)) {
            case 0:
                add("NewList",
                    {number(id), string(random_.chance(0.5) ? "COMPILE" : "COMPILE_AND_EXECUTE")});
                break;
            case 1:
                add("EndList", {});
                break;
            default:
                add("CallList", {number(id)});
                break;
        }
    } else if (kind == "query") {
        // Promises that the interrupted call's results stay the same, so this branch may add only
        // calls that read state. That is why `function` is called again only when it is itself a
        // query.
        action.read_only = true;
        const std::vector<Signature>* signatures = signatures_of(function);
        if (query && random_.chance(0.8)) {
            // The same function with other arguments: one of those that reached a step point,
            // or new ones.
            const std::string own = lua_call_source(function, arguments);
            // Argument lists are compared by the Lua source they produce, and those that match the
            // interrupted call are left out, since the point is a call with different arguments.
            // The pointers refer into `reached`; add copies the chosen list.
            std::vector<const std::vector<Value>*> others;
            for (const auto& candidate : reached) {
                if (lua_call_source(function, candidate) != own) others.push_back(&candidate);
            }
            if (!others.empty() && random_.chance(0.6)) {
                add(function, *random_.pick(others));
            } else if (signatures != nullptr) {
                add(function, arguments_.from_signature(random_.pick(*signatures), known));
            } else {
                // Without a known signature there is nothing to shape the arguments by, so they
                // are wholly random.
                add(function, arguments_.random_arguments());
            }
            return;
        }
        switch (random_.below(4)) {
            // Two cases share this call, so Get is made half the time and the other two a quarter
            // each.
            case 0:
            case 1:
                add("Get", {string(random_.pick(bit_string_parameters))});
                break;
            case 2:
                add("GetString", {string(random_.pick(string_names))});
                break;
            default:
                add("GetPixelMap", {string(random_.pick(pixel_maps))});
                break;
        }
    } else if (kind == "context") {
        // No call is added: action_source writes the switch of contexts from this flag.
        action.replaces_context = true;
    }
}

}  // namespace vantor::fuzz
