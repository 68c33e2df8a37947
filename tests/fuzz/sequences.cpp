/*
 * Builds random sequences of gl calls for the fuzz driver, as lists of steps; nothing here calls
 * GL itself. After begin() has cleared what the last sequence left, next_move() picks one kind of
 * move and returns its steps, which the helper methods append to one vector. The helpers share
 * what earlier moves set up: the element count and kind of the array set last, the ids of compiled
 * lists and the open context slots. Later moves use these to aim at the edges of real arrays and
 * to call lists that exist. Since every choice comes from random_, adding, removing or reordering
 * a draw changes all that follows for a given seed.
 */
#include "tests/fuzz/sequences.h"

#include <string>
#include <string_view>

#include "tests/fuzz/reentry_actions.h"

namespace vantor::fuzz {

namespace {

// One way to set a client array: the function that sets it, the name that enables it, and the
// numbers per element.
struct ArrayKind {
    const char* pointer;
    const char* array;
    std::size_t row_length;  // 0: a flat table
};

// The order matters to element_list: it picks by index, taking 1 and 2 as the colour arrays and
// leaving out the first and last as the vertex arrays. A new kind belongs between those, and two
// entries may share an array name.
const ArrayKind array_kinds[] = {
    {"VertexPointer", "VERTEX_ARRAY", 3},
    {"ColorPointer", "COLOR_ARRAY", 4},
    {"ColorPointer", "COLOR_ARRAY", 3},
    {"NormalPointer", "NORMAL_ARRAY", 3},
    {"TexCoordPointer", "TEXTURE_COORD_ARRAY", 2},
    {"IndexPointer", "INDEX_ARRAY", 0},
    {"EdgeFlagPointer", "EDGE_FLAG_ARRAY", 0},
    {"VertexPointer", "VERTEX_ARRAY", 2},
};
const char* const primitives[] = {"POINTS", "LINES", "LINE_STRIP", "TRIANGLES", "QUADS", "POLYGON"};
// Under CLIENT_PIXEL_STORE_BIT the pop does not bring the arrays back, so a pointer set between
// push and pop stays in force; under the other two masks it is undone.
const char* const client_masks[] = {"CLIENT_VERTEX_ARRAY_BIT", "CLIENT_ALL_ATTRIB_BITS",
                                    "CLIENT_PIXEL_STORE_BIT"};
const char* const server_masks[] = {"ENABLE_BIT", "ALL_ATTRIB_BITS", "CURRENT_BIT", "LIGHTING_BIT"};

Value text(const char* value) {
    return Value::of_string(value);
}
Value number(double value) {
    return Value::of_number(value);
}
// Exact in binary, none of them a marked value.
const std::vector<double>& position_values() {
    static const std::vector<double> values = {-0.75, -0.5, -0.25, -0.0625, 0.0625, 0.3125, 0.5625};
    return values;
}
const std::vector<double>& sizes_of_skips() {
    static const std::vector<double> sizes = {0, 1, 2, 3, 8};
    return sizes;
}

}  // namespace

// Forgets the lists, slots and array of the sequence before. An element count of 1 keeps n - 1 in
// element_index at 0 until a pointer is set. The accepted values and the two shares are not
// touched.
void SequenceGenerator::begin(bool contexts) {
    elements_ = 1;
    kind_ = 0;
    lists_.clear();
    contexts_ = contexts;
    open_slots_.clear();
    next_slot_ = 1;
}

// The tests are made in turn, so each share applies to what the earlier ones let through: with a
// joined share of 0.2 and an element list share of 0.5, element lists get 0.8 x 0.5 = 0.4 of the
// moves that are not context moves. With contexts on and no slot open, the move must be a context
// move, which opens one.
std::vector<SequenceStep> SequenceGenerator::next_move() {
    std::vector<SequenceStep> steps;
    if (contexts_ && (open_slots_.empty() || random_.chance(0.25))) {
        context_move(steps);
    } else if (random_.chance(joined_share_)) {
        joined_values(steps);
    } else if (random_.chance(element_list_share_)) {
        element_list(steps);
    } else {
        move(steps, 0);
    }
    return steps;
}

// Contexts are opened (each is current once opened), made current and closed; the registry
// functions through which vantor.headless tells the gl table of a change ("vantor.*") are
// removed, replaced or put back.
void SequenceGenerator::context_move(std::vector<SequenceStep>& steps) {
    // Slot 1 is still free only before the first open, so the setup chunk, ahead of the other
    // scripts that index its tables, is added once per sequence.
    if (next_slot_ == 1) {
        steps.push_back({"", {}, ContextScript::setup, std::string(context_setup_source)});
    }
    // The nil test makes the statement do nothing when the slot holds no context.
    const auto slot_source = [](int slot, const char* statement) {
        return "local c = vantor_fuzz_contexts[" + std::to_string(slot) +
               "] if c then c:" + statement + " end\n";
    };
    // One roll decides among all branches. With one or two slots open, 25% open another, 40% make
    // one current, 10% close one and 25% change the registry. With three open, the first range
    // falls through and 65% make one current.
    const double roll = random_.unit();
    if (open_slots_.empty() || (open_slots_.size() < 3 && roll < 0.25)) {
        // Slot numbers are not reused within a sequence, even after a close, so each names one
        // context.
        const int slot = next_slot_++;
        open_slots_.push_back(slot);
        // A new pbuffer holds whatever memory it got: cleared before anything reads it.
        steps.push_back({"",
                         {},
                         ContextScript::open,
                         "vantor_fuzz_contexts[" + std::to_string(slot) +
                             "] = require('vantor.headless').open(64, 64)\n"
                             "gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT,STENCIL_BUFFER_BIT,"
                             "ACCUM_BUFFER_BIT')\n",
                         slot});
    } else if (roll < 0.65) {
        const int slot = random_.pick(open_slots_);
        steps.push_back(
            {"", {}, ContextScript::make_current, slot_source(slot, "make_current()"), slot});
    } else if (roll < 0.75) {
        // An index is drawn rather than a slot, because the slot must also leave open_slots_:
        // later moves then no longer choose the closed context. The list cannot be empty here, as
        // that case took the first branch.
        const std::size_t index = random_.below(open_slots_.size());
        const int slot = open_slots_[index];
        open_slots_.erase(open_slots_.begin() + static_cast<long>(index));
        steps.push_back({"", {}, ContextScript::close, slot_source(slot, "close()"), slot});
    } else {
        // Gone, a Lua function (no C function to call), a C function that does nothing of the
        // library's, or the library's own again.
        const char* const changes[] = {"nil", "function() end", "os.clock", "f", "f"};
        // One change is applied to all saved keys at once. Only the registry is written, not
        // vantor_fuzz_registry, so the originals stay at hand and a later "f", two picks in five,
        // puts them back.
        steps.push_back({"",
                         {},
                         ContextScript::registry,
                         "for k, f in pairs(vantor_fuzz_registry) do debug.getregistry()[k] = " +
                             std::string(random_.pick(changes)) + " end\n"});
    }
}

// A selection or feedback buffer, names and primitives drawn into it, and back to RENDER.
void SequenceGenerator::selection(std::vector<SequenceStep>& steps) {
    const double sizes[] = {1, 4, 16, 64};
    const bool select = random_.chance(0.6);
    // In 30% of cases no buffer is set, so RenderMode meets whatever an earlier move left, or no
    // buffer at all, which GL refuses.
    if (random_.chance(0.7)) {
        if (select) {
            steps.push_back({"SelectBuffer", {number(random_.pick(sizes))}});
        } else {
            const char* const types[] = {"2D", "3D", "3D_COLOR", "4D_COLOR_TEXTURE"};
            steps.push_back(
                {"FeedbackBuffer", {number(random_.pick(sizes)), text(random_.pick(types))}});
        }
    }
    steps.push_back({"RenderMode", {text(select ? "SELECT" : "FEEDBACK")}});
    steps.push_back({"InitNames", {}});
    // LoadName replaces the top of the name stack and is an error on an empty one. InitNames has
    // just emptied it, so a name must be pushed first.
    steps.push_back({"PushName", {number(static_cast<double>(random_.between(1, 9)))}});
    const long count = random_.between(1, 3);
    for (long i = 0; i < count; ++i) {
        steps.push_back({"LoadName", {number(static_cast<double>(random_.between(1, 9)))}});
        if (random_.chance(0.5)) {
            steps.push_back({"Rect", {number(-0.5), number(-0.5), number(0.5), number(0.5)}});
        } else {
            primitive(steps, false);
        }
    }
    // One time in five the mode is left on, and the moves that follow draw into the buffer instead
    // of the framebuffer.
    if (random_.chance(0.8)) steps.push_back({"RenderMode", {text("RENDER")}});
}

// An enable call or PixelStore with a value that may have no name, then every kind of draw, or
// of pixel transfer.
void SequenceGenerator::joined_values(std::vector<SequenceStep>& steps) {
    // Stands in when no accepted values were given: pick_odd_value then falls back to any number
    // of 0..0xFFFF.
    static const std::vector<std::uint32_t> none;
    if (random_.chance(0.6)) {
        const char* const functions[] = {
            "Enable",    "Disable",          "EnableClientState", "DisableClientState",
            "IsEnabled", "EnableClientState"};
        const std::string function = random_.pick(functions);
        const bool client = function.ends_with("ClientState");
        // The client state calls and the capability calls accept different sets of values, so the
        // list has to match the function chosen above.
        const std::uint32_t value = pick_odd_value(random_, accepted_ == nullptr ? none
                                                            : client ? accepted_->client_states
                                                                     : accepted_->capabilities);
        steps.push_back({function, {name_or_number(value)}});
        if (random_.chance(0.5)) pointer(steps);
        primitive(steps, false);
        // elements_ is read after the optional pointer call, which may have changed it, so this
        // draw covers the array set last from its first element to its last.
        steps.push_back(
            {"DrawArrays",
             {text(random_.pick(primitives)), number(0), number(static_cast<double>(elements_))}});
        draw(steps);
        steps.push_back({"Rect", {number(-0.5), number(-0.5), number(0.5), number(0.5)}});
        return;
    }
    // The odd value comes first and up to two named settings follow, so the transfers below run
    // under a mix of both. Of the sizes those settings take, 0 and 3 are alignments GL refuses.
    const std::uint32_t value = pick_odd_value(random_, accepted_ ? accepted_->pixel_store : none);
    const Value settings[] = {number(1), Value::of_boolean(true), number(2), number(8), number(0)};
    steps.push_back({"PixelStore", {name_or_number(value), random_.pick(settings)}});
    const char* const skips[] = {"PACK_SKIP_ROWS",   "PACK_SKIP_PIXELS",   "PACK_ROW_LENGTH",
                                 "UNPACK_SKIP_ROWS", "UNPACK_SKIP_PIXELS", "UNPACK_ROW_LENGTH",
                                 "PACK_ALIGNMENT",   "UNPACK_ALIGNMENT"};
    for (long i = random_.between(0, 2); i > 0; --i) {
        steps.push_back(
            {"PixelStore", {text(random_.pick(skips)), number(random_.pick(sizes_of_skips()))}});
    }
    const double width = static_cast<double>(random_.between(1, 4));
    const double height = static_cast<double>(random_.between(1, 4));
    // Four components for each pixel: 3 by 2 makes 24 values. The count ignores the skips and row
    // lengths set above, under which GL may reach for more than that.
    const auto pixels = [&] {
        return Value::of_sequence(static_cast<std::size_t>(width * height * 4), Value::Fill::half);
    };
    steps.push_back(
        {"ReadPixels",
         {number(0), number(0), number(width), number(height), text("RGBA"), Value::of_table({})}});
    steps.push_back({"DrawPixels", {number(width), number(height), text("RGBA"), pixels()}});
    steps.push_back({"TexImage", {number(0), number(4), text("RGBA"), pixels()}});
    steps.push_back({"GetTexImage", {text("TEXTURE_1D"), number(0), text("RGBA")}});
}

// Mostly the comma list of names; now and then the number itself, which is no name.
Value SequenceGenerator::name_or_number(std::uint32_t value) {
    // joined_name needs a value of at most 0xFFFF. pick_odd_value keeps to that as long as the
    // accepted values come from the probe, which asks for no higher ones.
    if (random_.chance(0.1)) return number(static_cast<double>(value));
    return joined_name(random_, value);
}

Value SequenceGenerator::marked_color() {
    std::vector<Value> values;
    const std::size_t count = random_.chance(0.5) ? 3 : 4;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(number(random_.pick(marked_values())));
    }
    return Value::of_table(std::move(values));
}

// An element near the end of the arrays, past it, or far past it.
Value SequenceGenerator::element_index() {
    const double n = static_cast<double>(elements_);
    // With 4 elements, n - 1 is 3, the last valid index, and n is 4, the first one past the end.
    // With none, n - 1 is -1. 2147483647 is the largest signed 32-bit integer and 65536 the first
    // index that does not fit in 16 bits.
    const double choices[] = {0, 0, 1, n - 1, n, n, n + 1, 2 * n, 1e8, 2147483647, -1, 65536};
    return number(random_.pick(choices));
}

// The ranges are cumulative percentages: roll < 32 after roll < 18 gives enable 14%. depth matters
// to client_attributes alone, which can call back into this method.
void SequenceGenerator::move(std::vector<SequenceStep>& steps, int depth) {
    const std::size_t roll = random_.below(100);
    if (roll < 18) {
        pointer(steps);
    } else if (roll < 32) {
        enable(steps, false);
    } else if (roll < 52) {
        primitive(steps, false);
    } else if (roll < 60) {
        draw(steps);
    } else if (roll < 67) {
        compile_list(steps);
    } else if (roll < 74) {
        call_lists(steps);
    } else if (roll < 82) {
        client_attributes(steps, depth);
    } else if (roll < 86) {
        server_attributes(steps);
    } else if (roll < 88) {
        unseen_change(steps);
    } else if (roll < 90) {
        growth_loop(steps);
    } else if (roll < 93) {
        steps.push_back({"Color", {marked_color()}});
    } else if (roll < 95) {
        selection(steps);
    } else if (roll < 97) {
        const char* const names[] = {"VERTEX_ARRAY_POINTER", "COLOR_ARRAY_POINTER",
                                     "NORMAL_ARRAY_POINTER", "TEXTURE_COORD_ARRAY_POINTER"};
        steps.push_back({"GetPointer", {text(random_.pick(names)), element_index()}});
    } else {
        steps.push_back({"", {}});
    }
}

void SequenceGenerator::pointer(std::vector<SequenceStep>& steps) {
    pointer(steps, random_.below(std::size(array_kinds)), 0);
}

void SequenceGenerator::pointer(std::vector<SequenceStep>& steps, std::size_t kind_index,
                                std::size_t least) {
    // Remembered for later moves: enable favours this kind, and the draws and indices are measured
    // against elements_.
    kind_ = kind_index;
    const ArrayKind& kind = array_kinds[kind_];
    const std::size_t counts[] = {0, 1, 1, 1, 2, 3, 4, 8, 17};
    // Draws again until the count reaches `least`, so `least` must not exceed 17, the largest
    // count, or the loop would not end.
    do {
        elements_ = random_.pick(counts);
    } while (elements_ < least);
    // Positions stay out of the marked values: a colour GL takes from where a vertex was shows.
    const bool positions = std::string_view(kind.array) == "VERTEX_ARRAY";
    const auto value = [&] {
        return number(random_.pick(positions ? position_values() : marked_values()));
    };
    Value table;
    if (kind.row_length == 0) {
        std::vector<Value> values;
        for (std::size_t i = 0; i < elements_; ++i) {
            // EDGE_FLAG_ARRAY is the one name in the table that starts with E; its elements are
            // booleans.
            values.push_back(kind.array[0] == 'E' ? Value::of_boolean(random_.chance(0.5))
                                                  : value());
        }
        table = Value::of_table(std::move(values));
    } else if (random_.chance(0.8)) {
        std::vector<Value> rows;
        for (std::size_t r = 0; r < elements_; ++r) {
            std::vector<Value> row;
            for (std::size_t c = 0; c < kind.row_length; ++c) row.push_back(value());
            rows.push_back(Value::of_table(std::move(row)));
        }
        table = Value::of_table(std::move(rows));
    } else {
        // The flat form with the size as argument 2.
        std::vector<Value> values;
        // Without rows the size tells where elements end: 4 elements of 2 coordinates are 8
        // numbers followed by the size 2.
        for (std::size_t i = 0; i < elements_ * kind.row_length; ++i) values.push_back(value());
        steps.push_back(
            {kind.pointer,
             {Value::of_table(std::move(values)), number(static_cast<double>(kind.row_length))}});
        return;
    }
    steps.push_back({kind.pointer, {table}});
}

void SequenceGenerator::enable(std::vector<SequenceStep>& steps, bool in_list) {
    // Mostly the array set last.
    const ArrayKind& kind = random_.chance(0.7) ? array_kinds[kind_] : random_.pick(array_kinds);
    const bool on = random_.chance(0.6);
    // Enable and Disable name client arrays too (and are compiled into lists); the library
    // sees only EnableClientState and DisableClientState.
    const bool through_capability = in_list || random_.chance(0.5);
    // EnableClientState and DisableClientState are not compiled into a list but take effect at
    // once, so inside a list only Enable and Disable are used.
    const char* function = through_capability ? (on ? "Enable" : "Disable")
                                              : (on ? "EnableClientState" : "DisableClientState");
    steps.push_back({function, {text(kind.array)}});
}

void SequenceGenerator::primitive(std::vector<SequenceStep>& steps, bool in_list) {
    steps.push_back({"Begin", {text(random_.pick(primitives))}});
    const long count = random_.between(1, 4);
    // In a list, elements may lead (no other attribute may follow a vertex there).
    const long elements = in_list && random_.chance(0.5) ? random_.between(1, count) : 0;
    // In a list the first `elements` steps are ArrayElement and the rest are vertices, which keeps
    // attributes from following a vertex. Outside a list about 20% are vertices, 10% colours and
    // 70% array elements. Too few vertices for the primitive are fine: GL ignores an incomplete
    // one.
    for (long i = 0; i < count; ++i) {
        const std::size_t roll = random_.below(10);
        if (i < elements) {
            steps.push_back({"ArrayElement", {element_index()}});
        } else if (in_list || roll < 2) {
            std::vector<Value> vertex;
            for (int c = 0; c < 3; ++c) vertex.push_back(number(random_.pick(position_values())));
            steps.push_back({"Vertex", {Value::of_table(std::move(vertex))}});
        } else if (roll < 3) {
            steps.push_back({"Color", {marked_color()}});
        } else {
            steps.push_back({"ArrayElement", {element_index()}});
        }
    }
    steps.push_back({"End", {}});
}

void SequenceGenerator::draw(std::vector<SequenceStep>& steps) {
    const double n = static_cast<double>(elements_);
    if (random_.chance(0.5)) {
        // With 4 elements, first 1 and count 4 read elements 1 to 4, one past the last. Drawing
        // both from short lists makes such near misses common.
        const double firsts[] = {0, 0, 1, n};
        const double counts[] = {1, n, n, n + 1, 1e6};
        // A braced list is evaluated from left to right, so the three draws come in a fixed order
        // and a seed gives the same call with every compiler. Plain function arguments would not
        // promise that.
        steps.push_back({"DrawArrays",
                         {text(random_.pick(primitives)), number(random_.pick(firsts)),
                          number(random_.pick(counts))}});
        return;
    }
    const std::size_t lengths[] = {1, 3, 20};
    std::vector<Value> indices;
    const std::size_t length = random_.pick(lengths);
    for (std::size_t i = 0; i < length; ++i) {
        // Indices run from 0 to n inclusive, so one of them lies just past the end. The + 1 also
        // keeps the bound above 0 for an empty array, as below() requires.
        indices.push_back(
            number(random_.chance(0.9) ? static_cast<double>(random_.below(elements_ + 1)) : 1e8));
    }
    steps.push_back(
        {"DrawElements", {text(random_.pick(primitives)), Value::of_table(std::move(indices))}});
}

void SequenceGenerator::compile_list(std::vector<SequenceStep>& steps) {
    // With only eight ids, lists are often compiled again over an earlier one, which GL replaces.
    const double id = static_cast<double>(random_.between(1, 8));
    steps.push_back(
        {"NewList", {number(id), text(random_.chance(0.6) ? "COMPILE" : "COMPILE_AND_EXECUTE")}});
    const long count = random_.between(1, 3);
    for (long i = 0; i < count; ++i) {
        // Half the steps change an array's enable and a fifth draw a primitive. A roll of 7 is
        // split by a coin between a lone ArrayElement and the attribute push.
        const std::size_t roll = random_.below(10);
        if (roll < 5) {
            enable(steps, true);
        } else if (roll < 7) {
            primitive(steps, true);
        } else if (roll < 8 && random_.chance(0.5)) {
            // GL compiles the element of the arrays enabled now, or of none.
            steps.push_back({"ArrayElement", {element_index()}});
        } else if (roll < 8) {
            steps.push_back({"PushAttrib", {text("ENABLE_BIT")}});
            enable(steps, true);
            steps.push_back({"PopAttrib", {}});
        } else {
            steps.push_back({"Color", {marked_color()}});
        }
    }
    steps.push_back({"EndList", {}});
    // Recorded so that call_lists picks ids that were compiled. An id may be in here twice, which
    // only makes it likelier to be picked.
    lists_.push_back(id);
}

// A list of primitives of ArrayElement calls only, mostly with one array enabled and the vertex
// array off, so that GL compiles attributes and no vertex; called at once.
void SequenceGenerator::element_list(std::vector<SequenceStep>& steps) {
    if (random_.chance(0.7)) {
        // Mostly a colour array; never a vertex array (the first kind and the last).
        const std::size_t chosen = random_.chance(0.6)
                                       ? 1 + random_.below(2)
                                       : 1 + random_.below(std::size(array_kinds) - 2);
        // At least one element, so that index 0 below is a real one.
        pointer(steps, chosen, 1);
        const bool client = random_.chance(0.5);
        // The last kind is left out because it names the same array as the first. The name test
        // spares the chosen array under its other entry: with kind 1 chosen, kind 2 is also
        // COLOR_ARRAY and must not be disabled again. The vertex array stays as it was one time in
        // five.
        for (std::size_t k = 0; k + 1 < std::size(array_kinds); ++k) {
            const char* array = array_kinds[k].array;
            if (k == chosen) {
                steps.push_back({client ? "EnableClientState" : "Enable", {text(array)}});
            } else if (std::string_view(array) != array_kinds[chosen].array &&
                       (k > 0 || random_.chance(0.8))) {
                steps.push_back({client ? "DisableClientState" : "Disable", {text(array)}});
            }
        }
    }
    const double id = static_cast<double>(random_.between(1, 8));
    steps.push_back(
        {"NewList", {number(id), text(random_.chance(0.6) ? "COMPILE" : "COMPILE_AND_EXECUTE")}});
    for (long i = random_.between(1, 2); i > 0; --i) {
        steps.push_back({"Begin", {text(random_.pick(primitives))}});
        for (long j = random_.between(1, 3); j > 0; --j) {
            // Guards the unsigned subtraction: with no elements, elements_ - 1 would wrap round to
            // a huge number.
            const double last = elements_ > 0 ? static_cast<double>(elements_ - 1) : 0;
            const Value index =
                random_.chance(0.8) ? number(random_.chance(0.5) ? 0 : last) : element_index();
            steps.push_back({"ArrayElement", {index}});
        }
        steps.push_back({"End", {}});
    }
    steps.push_back({"EndList", {}});
    steps.push_back({"CallList", {number(id)}});
    lists_.push_back(id);
}

void SequenceGenerator::call_lists(std::vector<SequenceStep>& steps) {
    // With nothing to call yet, the move compiles a list instead and leaves calling it to a later
    // move.
    if (lists_.empty()) {
        compile_list(steps);
        return;
    }
    if (random_.chance(0.6)) {
        steps.push_back({"CallList", {number(random_.pick(lists_))}});
    } else {
        std::vector<Value> names;
        for (long i = random_.between(1, 3); i > 0; --i)
            names.push_back(number(random_.pick(lists_)));
        steps.push_back({"CallLists", {Value::of_table(std::move(names))}});
    }
    // Draws with whatever enables and colour the list left behind.
    if (random_.chance(0.7)) primitive(steps, false);
}

void SequenceGenerator::client_attributes(std::vector<SequenceStep>& steps, int depth) {
    steps.push_back({"PushClientAttrib", {text(random_.pick(client_masks))}});
    const long count = random_.between(1, 3);
    for (long i = 0; i < count; ++i) {
        const std::size_t roll = random_.below(3);
        if (roll == 0) pointer(steps);
        if (roll == 1) enable(steps, false);
        if (roll == 2) primitive(steps, false);
    }
    // The nested move runs at depth 1, where this test fails, so pushes from here go at most two
    // deep.
    if (depth < 1 && random_.chance(0.2)) move(steps, depth + 1);
    // The pop may bring back an earlier array, but elements_ and kind_ go on describing the one
    // set last inside the push. The indices drawn afterwards are measured against that one.
    steps.push_back({"PopClientAttrib", {}});
    if (random_.chance(0.6)) primitive(steps, false);
}

void SequenceGenerator::server_attributes(std::vector<SequenceStep>& steps) {
    steps.push_back({"PushAttrib", {text(random_.pick(server_masks))}});
    if (random_.chance(0.5)) steps.push_back({"Color", {marked_color()}});
    enable(steps, false);
    primitive(steps, false);
    // Only the groups in the mask come back: a colour set inside is undone under CURRENT_BIT or
    // ALL_ATTRIB_BITS and survives the other two.
    steps.push_back({"PopAttrib", {}});
}

// A primitive, a change of the enabled arrays the library does not see (Enable, Disable, a
// list), and a primitive again.
void SequenceGenerator::unseen_change(std::vector<SequenceStep>& steps) {
    if (random_.chance(0.5)) pointer(steps);
    // The empty pair puts a primitive before the change, so that the one after it meets a
    // different set of enabled arrays.
    steps.push_back({"Begin", {text(random_.pick(primitives))}});
    steps.push_back({"End", {}});
    const char* array = array_kinds[kind_].array;
    const bool on = random_.chance(0.8);
    if (random_.chance(0.6)) {
        steps.push_back({on ? "Enable" : "Disable", {text(array)}});
    } else {
        const double id = static_cast<double>(random_.between(1, 8));
        // COMPILE alone, so the change takes effect at CallList and not while the list is being
        // made.
        steps.push_back({"NewList", {number(id), text("COMPILE")}});
        steps.push_back({on ? "Enable" : "Disable", {text(array)}});
        steps.push_back({"EndList", {}});
        steps.push_back({"CallList", {number(id)}});
        lists_.push_back(id);
    }
    primitive(steps, false);
}

// Set a large array while client state is pushed, again and again.
void SequenceGenerator::growth_loop(std::vector<SequenceStep>& steps) {
    // Each round pops what it pushed, so the stack does not deepen over the repeats; what repeats
    // is replacing a large array under a push.
    const long repeats[] = {3, 10, 80};
    const long times = random_.pick(repeats);
    const std::size_t rows = random_.chance(0.5) ? 100 : 1000;
    const char* mask = random_.pick(client_masks);
    for (long i = 0; i < times; ++i) {
        steps.push_back({"PushClientAttrib", {text(mask)}});
        // A sequence value holds just its count and fill, so even 80 rounds of 1000 rows keep the
        // step list small. elements_ is left alone, and later draws still go by the array set
        // before.
        steps.push_back({"VertexPointer", {Value::of_sequence(rows, Value::Fill::rows, 3)}});
        steps.push_back({"PopClientAttrib", {}});
    }
}

}  // namespace vantor::fuzz
