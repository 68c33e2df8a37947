/*
 * Runs the same calls through two gl tables and reports the first point where they part. load()
 * compiles a Lua helper that holds both tables and must succeed before anything else is called.
 * compare() calls run() once for each side; every run opens its own context, runs the prelude,
 * records each call's results, GL errors and GL calls as text, then digests the state and the
 * frame buffers. All comparison is between such texts, so the append functions must write equal
 * Lua values alike. When something differs, reproducer() writes a script that repeats the round on
 * both sides.
 */
#include "tests/fuzz/differential.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tests/fuzz/gl_recorder.h"
#include "tests/fuzz/gl_state.h"

namespace vantor::fuzz {

namespace {

// The C functions' table is the one vantor_init registered (package.loaded.gl), read before
// vantor.ffi is loaded. `call` makes each call from a Lua function, as a script does, so that a
// message with a position (error(message, 2)) shows.
constexpr const char* helper_source = R"(
local cases_path = ...
local c_gl = assert(package.loaded.gl, 'no gl table registered')
local headless = require 'vantor.headless'
local ffi_gl = require 'vantor.ffi'
local cases = dofile(cases_path)
local select = select
local tables = {C = c_gl, ffi = ffi_gl}
return {
    C = c_gl,
    ffi = ffi_gl,
    call = function(f, ...) return select(1, f(...)) end,
    open = function() return assert(headless.open(64, 64)) end,
    state = function() return cases.state(c_gl) end,
    prelude = function(side, source)
        local chunk = assert(loadstring(source, '=prelude'))
        setfenv(chunk, setmetatable({gl = tables[side]}, {__index = _G}))
        chunk()
    end,
}
)";

void append_value(lua_State* L, int index, std::string& text, int depth);

// Seventeen significant digits tell any two different doubles apart: 0.1 is written as
// 0.10000000000000001. Negative zero comes out as -0 and so differs from 0.
void append_number(std::string& text, double value) {
    // NaN is NaN whatever its sign or payload: Lua cannot tell them apart but through
    // string.format.
    if (std::isnan(value)) {
        text += "nan";
        return;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    text += buffer;
}

// Bytes outside printable ASCII become decimal escapes, a newline for example \10, so a string
// stays on one line of the report.
void append_string(std::string& text, const char* data, std::size_t size) {
    text += '"';
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 32 || c >= 127) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%u", c);
            text += buffer;
        } else {
            text += static_cast<char>(c);
        }
    }
    text += '"';
}

// Elements 1..#t in order, then any other key in sorted order (as text).
void append_table(lua_State* L, int index, std::string& text, int depth) {
    // Ends the recursion for tables that contain themselves. The outermost table has depth 0, so
    // five levels are written out and a sixth becomes {...}.
    if (depth > 4) {
        text += "{...}";
        return;
    }
    const int length = static_cast<int>(lua_objlen(L, index));
    text += '{';
    for (int i = 1; i <= length; ++i) {
        if (i > 1) text += ',';
        lua_rawgeti(L, index, i);
        append_value(L, lua_gettop(L), text, depth + 1);
        lua_pop(L, 1);
    }
    std::vector<std::string> others;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Tells whether the loop above has already written this key. With length 3, the key 2 is
        // skipped, while 2.5, 7 and the string "2" are kept: the type test comes first because
        // lua_tonumber would also accept the string.
        const bool listed = lua_type(L, -2) == LUA_TNUMBER && [&] {
            const double key = lua_tonumber(L, -2);
            return key >= 1 && key <= length && key == std::floor(key);
        }();
        if (!listed) {
            std::string entry = "[";
            append_value(L, lua_gettop(L) - 1, entry, depth + 1);
            entry += "]=";
            append_value(L, lua_gettop(L), entry, depth + 1);
            others.push_back(std::move(entry));
        }
        lua_pop(L, 1);
    }
    // lua_next follows the table's internal layout, which can differ between two tables with the
    // same contents; sorting removes that. A table {10, 20, x = true} always reads
    // {10,20,["x"]=true}.
    std::sort(others.begin(), others.end());
    for (const auto& entry : others) {
        // No comma goes before the first entry of a table without listed elements.
        if (text.back() != '{') text += ',';
        text += entry;
    }
    text += '}';
}

void append_value(lua_State* L, int index, std::string& text, int depth) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            text += "nil";
            break;
        case LUA_TBOOLEAN:
            text += lua_toboolean(L, index) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            append_number(text, lua_tonumber(L, index));
            break;
        case LUA_TSTRING: {
            std::size_t size = 0;
            // Reached for real strings only. lua_tolstring turns a number into a string in place,
            // which on a table key would confuse the lua_next loop in append_table.
            const char* data = lua_tolstring(L, index, &size);
            append_string(text, data, size);
            break;
        }
        case LUA_TTABLE:
            append_table(L, index, text, depth);
            break;
        case LUA_TLIGHTUSERDATA:
            text += lua_touserdata(L, index) == nullptr ? "lightuserdata(null)" : "lightuserdata";
            break;
        default:
            // Functions, userdata, threads and cdata: the kind only (addresses differ).
            text += luaL_typename(L, index);
            break;
    }
}

// An error value as text (it need not be a string).
std::string message_at(lua_State* L, int index) {
    std::string text;
    append_value(L, index, text, 0);
    return text;
}

// Takes the pending error flags and clears them, as each glGetError returns one flag and resets
// it. Two flags read like "0x0500 0x0502", none reads "none". run() also calls this just to
// discard old flags.
std::string gl_errors() {
    std::string text;
    // The bound ends the loop even if glGetError keeps returning an error.
    for (int i = 0; i < 8; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s0x%04x", text.empty() ? "" : " ", error);
        text += buffer;
    }
    return text.empty() ? "none" : text;
}

// A hash of the colour, depth and stencil buffers, read with the default pack and transfer
// settings (the context is closed next): client arrays whose values differ draw other pixels.
std::string framebuffer_digest() {
    for (const GLenum pack : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH,
                              GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS}) {
        glPixelStorei(pack, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    GlState::reset_pixel_transfer();
    constexpr int side = 64;
    // Three parts of 64 * 64 * 4 = 16384 bytes: colour, depth, stencil. Stencil takes one byte a
    // pixel and fills only the first 4096 of its part; the rest stays zero and hashes alike on
    // both sides.
    std::vector<unsigned char> pixels(side * side * 4 * 3);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadPixels(0, 0, side, side, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 pixels.data() + side * side * 4);
    glReadPixels(0, 0, side, side, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 pixels.data() + side * side * 8);
    // Each byte is mixed in before the multiplication, so the order of the bytes counts as well as
    // their values. The unsigned product wraps around by definition.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char byte : pixels) hash = (hash ^ byte) * 1099511628211ULL;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    constexpr std::size_t shown = 9;
    // Shows at most nine calls and cuts each at 300 characters, since a recorded call may be very
    // long.
    for (std::size_t i = from; i < lines.size() && i < from + shown; ++i) {
        text += "\n      ";
        text += lines[i].size() > 300 ? lines[i].substr(0, 300) + "..." : lines[i];
    }
    if (lines.size() > from + shown) text += "\n      ...";
    if (from >= lines.size()) text += "\n      (no more)";
    return text;
}

// Where two lists of GL calls first differ, as text ("" if they do not).
std::string gl_difference(const std::vector<std::string>& c, const std::vector<std::string>& ffi) {
    if (c == ffi) return "";
    std::size_t first = 0;
    while (first < c.size() && first < ffi.size() && c[first] == ffi[first]) ++first;
    // The calls both made just before, for context.
    const std::size_t from = first >= 3 ? first - 3 : 0;
    // Positions are given counting from 1. If the lists part at index 5, the text says number 6
    // and shows from number 3: three common calls, then up to six from the difference on. If one
    // list is the start of the other, the difference is at the end of the shorter one.
    return "GL calls differ from number " + std::to_string(first + 1) +
           " on (the C functions made " + std::to_string(c.size()) + ", vantor.ffi " +
           std::to_string(ffi.size()) + "), shown from number " + std::to_string(from + 1) +
           ":\n    C functions:" + joined(c, from) + "\n    vantor.ffi:" + joined(ffi, from);
}

std::string shortened(const std::string& text) {
    return text.size() > 600 ? text.substr(0, 600) + "..." : text;
}

// The line of the first difference of two digests.
// The state text without its lines of current vertex attributes.
std::string without_current_attributes(const std::string& state) {
    // The space after each name makes it match as a whole word, not as the start of a longer name.
    static const char* const attributes[] = {"CURRENT_COLOR ", "CURRENT_NORMAL ",
                                             "CURRENT_TEXTURE_COORDS ", "CURRENT_INDEX ",
                                             "EDGE_FLAG "};
    std::string kept;
    for (std::size_t start = 0; start < state.size();) {
        std::size_t end = state.find('\n', start);
        if (end == std::string::npos) end = state.size();
        const std::string line = state.substr(start, end - start);
        bool attribute = false;
        for (const char* name : attributes) attribute = attribute || line.starts_with(name);
        if (!attribute) {
            kept += line;
            kept += '\n';
        }
        start = end + 1;
    }
    return kept;
}

// Expects texts that differ. One start position serves both, because the loop goes on only after
// equal lines, which end at the same place in each text.
std::string state_difference(const std::string& c, const std::string& ffi) {
    std::size_t start = 0;
    while (true) {
        const std::size_t c_end = c.find('\n', start);
        const std::size_t ffi_end = ffi.find('\n', start);
        const std::string c_line = c.substr(start, c_end - start);
        const std::string ffi_line = ffi.substr(start, ffi_end - start);
        // A text without a further newline is at its last line, so the search stops there too;
        // this is what reports a digest that is merely longer than the other.
        if (c_line != ffi_line || c_end == std::string::npos || ffi_end == std::string::npos) {
            return "\n    C functions: " + c_line + "\n    vantor.ffi:  " + ffi_line;
        }
        start = c_end + 1;
    }
}

}  // namespace

bool Differential::load(const std::string& cases_path, std::string* error) {
    // Without recording, the lists of GL calls could not be compared, so loading is refused before
    // any Lua runs.
    if (!gl_recording_available()) {
        *error = "this build does not record GL calls";
        return false;
    }
    if (luaL_loadbuffer(L_, helper_source, std::char_traits<char>::length(helper_source),
                        "=differential") != 0) {
        *error = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return false;
    }
    lua_pushstring(L_, cases_path.c_str());
    if (lua_pcall(L_, 1, 1, 0) != 0) {
        *error = "loading vantor.ffi and the state digest: ";
        *error += lua_tostring(L_, -1) != nullptr ? lua_tostring(L_, -1) : "(no message)";
        lua_pop(L_, 1);
        return false;
    }
    // The registry reference keeps the helper table alive and off the stack; run() and
    // break_for_self_test() fetch it from there.
    helper_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    cases_path_ = cases_path;
    return true;
}

const std::vector<Differential::SelfTestFault>& Differential::self_test_faults() {
    // A fault usually shows at the function that has it. The altered colour array is the
    // exception: its values matter when vertices are drawn from it, so the drawing functions are
    // listed instead.
    static const std::vector<SelfTestFault> faults = {
        {"IsList", {"IsList"}},
        {"Enable", {"Enable"}},
        {"ShadeModel", {"ShadeModel"}},
        {"Flush", {"Flush"}},
        {"ColorPointer", {"ArrayElement", "DrawArrays", "DrawElements"}},
    };
    return faults;
}

// Starts with what drawing from arrays needs, then adds each fault's functions once, in order of
// first appearance. ColorPointer itself comes in through the second test, as its own shows_at does
// not name it.
std::vector<std::string> Differential::self_test_functions() {
    std::vector<std::string> names = {"VertexPointer", "EnableClientState", "Begin", "End"};
    for (const auto& fault : self_test_faults()) {
        for (const auto& name : fault.shows_at) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        if (std::find(names.begin(), names.end(), fault.function) == names.end()) {
            names.push_back(fault.function);
        }
    }
    return names;
}

bool Differential::break_for_self_test(std::string* error) {
    // One result more; the message without the caller's position (the C functions' messages
    // have it, as luaL_error's); a GL error more; another GL call; the first value of a colour
    // array halved. Enable and ColorPointer stay vantor.ffi's own, whose records must see every
    // change of the arrays (the C functions' would change them behind its back).
    constexpr const char* source = R"(
local helper = ...
local c, f = helper.C, helper.ffi
f.IsList = function(...) return c.IsList(...), nil end
local enable = f.Enable
f.Enable = function(...)
    local ok, message = pcall(enable, ...)
    if not ok then error(message, 0) end
end
f.ShadeModel = function(...)
    c.ShadeModel(...)
    c.PointSize(-1)
end
local color_pointer = f.ColorPointer
local function copy(t)
    local result = {}
    for k, v in pairs(t) do result[k] = v end
    return result
end
f.ColorPointer = function(values, ...)
    if type(values) == 'table' then
        values = copy(values)
        if type(values[1]) == 'number' then
            values[1] = values[1] / 2
        elseif type(values[1]) == 'table' then
            values[1] = copy(values[1])
            if type(values[1][1]) == 'number' then values[1][1] = values[1][1] / 2 end
        end
    end
    local ok, message = pcall(color_pointer, values, ...)
    if not ok then error(message, 2) end
end
f.Flush = function() c.Finish() end
)";
    // Needs load() to have run, as the chunk takes the helper table as its argument. It replaces
    // entries in the very table that later runs look functions up in, so the faults stay for the
    // life of the Lua state.
    if (luaL_loadstring(L_, source) != 0) {
        *error = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return false;
    }
    lua_rawgeti(L_, LUA_REGISTRYINDEX, helper_);
    if (lua_pcall(L_, 1, 0, 0) != 0) {
        *error = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return false;
    }
    return true;
}

Differential::Run Differential::run(const char* side, const std::vector<DifferentialCall>& calls,
                                    const std::string& prelude) {
    Run run;
    // The stack slots are fixed for the whole run: the helper at base + 1, the side's gl table at
    // base + 2, the calling function at base + 3 and the context at base + 4. Code below must
    // leave these four in place until the last lua_settop.
    const int base = lua_gettop(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, helper_);
    const int helper = base + 1;
    lua_getfield(L_, helper, side);
    const int table = base + 2;
    lua_getfield(L_, helper, "call");
    const int call = base + 3;
    lua_getfield(L_, helper, "open");
    // The result takes the slot of the function called, which is why the context ends up at base +
    // 4. On failure there is no context to close, so returning at once is enough.
    if (lua_pcall(L_, 0, 1, 0) != 0) {
        run.setup_error = "opening a context: " + message_at(L_, -1);
        lua_settop(L_, base);
        return run;
    }
    const int context = base + 4;
    // A new surface may get the memory of one closed before, with what was drawn there.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    lua_getfield(L_, helper, "prelude");
    lua_pushstring(L_, side);
    lua_pushlstring(L_, prelude.data(), prelude.size());
    // Recording is on only around the protected calls. The clear above, the glGetError loops and
    // the final digests therefore never enter the lists.
    record_gl_calls(&run.prelude_gl);
    const int prelude_status = lua_pcall(L_, 2, 0, 0);
    record_gl_calls(nullptr);
    if (prelude_status != 0) {
        // The run goes on after a failed prelude, so the context is still closed at the end;
        // compare() looks at setup_error first and ignores the rest.
        run.setup_error = "the prelude raised " + message_at(L_, -1);
        lua_pop(L_, 1);
    }
    // Drops the flags left by the clear and the prelude, so that the first call is not charged
    // with them.
    gl_errors();
    for (const auto& each : calls) {
        Outcome outcome;
        const int top = lua_gettop(L_);
        lua_pushvalue(L_, call);
        lua_getfield(L_, table, each.function.c_str());
        for (const auto& argument : each.arguments) push_value(L_, argument);
        record_gl_calls(&outcome.gl);
        // The function under test is itself an argument of the Lua function that calls it, hence
        // one more than the call's own arguments.
        const int status =
            lua_pcall(L_, static_cast<int>(each.arguments.size()) + 1, LUA_MULTRET, 0);
        record_gl_calls(nullptr);
        // Read after every call, so an error flag belongs to the call that set it and does not
        // carry over to the next.
        outcome.errors = gl_errors();
        if (status != 0) {
            outcome.result = "raised ";
            append_value(L_, -1, outcome.result, 0);
        } else {
            // lua_pcall has removed the function and its arguments, so all that lies above `top`
            // is a result. With top at 4 and results 1 and true, the text is "returned 2: 1 true".
            // The count makes a trailing nil visible.
            const int results = lua_gettop(L_) - top;
            outcome.result = "returned " + std::to_string(results) + ":";
            for (int i = top + 1; i <= lua_gettop(L_); ++i) {
                outcome.result += ' ';
                append_value(L_, i, outcome.result, 0);
            }
        }
        lua_settop(L_, top);
        run.calls.push_back(std::move(outcome));
    }
    lua_getfield(L_, helper, "state");
    if (lua_pcall(L_, 0, 1, 0) != 0) {
        // The error message is now on top of the stack where the digest would be, and the code
        // below appends it in the same way. A digest that fails on one side only thus shows as a
        // state difference.
        run.state = "the digest raised ";
    }
    std::size_t size = 0;
    const char* state = lua_tolstring(L_, -1, &size);
    run.state.append(state != nullptr ? state : "", state != nullptr ? size : 0);
    lua_pop(L_, 1);
    // Comes after the state digest because it changes pixel pack and transfer settings.
    run.frame_buffers = framebuffer_digest();
    lua_getfield(L_, context, "close");
    lua_pushvalue(L_, context);
    // A failure to close is dropped: everything to be compared has been collected by now.
    if (lua_pcall(L_, 1, 0, 0) != 0) lua_pop(L_, 1);
    gl_errors();
    lua_settop(L_, base);
    return run;
}

// Checks in the order things happened: setup, prelude, each call, then the state left behind. It
// stops at the first difference, since later ones may only follow from it.
std::string Differential::compare(const std::vector<DifferentialCall>& calls,
                                  const std::string& prelude, const std::string& header) {
    ++rounds_;
    const Run c = run("C", calls, prelude);
    const Run ffi = run("ffi", calls, prelude);
    // Must come before the loop over the calls: a run whose context did not open has no outcomes
    // to index, while any other run has exactly one for each call.
    if (!c.setup_error.empty() || !ffi.setup_error.empty()) {
        return "the round could not be set up: " + c.setup_error + " / " + ffi.setup_error;
    }
    if (const auto gl = gl_difference(c.prelude_gl, ffi.prelude_gl); !gl.empty()) {
        return "in the prelude: " + gl + "\n" + reproducer(calls, 0, prelude, header, false, false);
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ++compared_calls_;
        // Counts the calls of the C side only; the other list is equal unless a difference is
        // reported.
        gl_calls_ += static_cast<long>(c.calls[i].gl.size());
        const Outcome& a = c.calls[i];
        const Outcome& b = ffi.calls[i];
        std::string problem;
        // Only the first kind of difference is reported. A function that makes an extra GL call
        // which also sets an error, as the self-test's ShadeModel does, is reported for the error.
        if (a.result != b.result) {
            problem = "the results differ:\n    C functions: " + shortened(a.result) +
                      "\n    vantor.ffi:  " + shortened(b.result);
        } else if (a.errors != b.errors) {
            problem =
                "GL's errors after it differ: C functions " + a.errors + ", vantor.ffi " + b.errors;
        } else {
            problem = gl_difference(a.gl, b.gl);
        }
        if (!problem.empty()) {
            // Each function is listed once, however many rounds it differs in. Differences in the
            // prelude or in the final state add nothing here, as they point to no single call.
            if (std::find(differing_.begin(), differing_.end(), calls[i].function) ==
                differing_.end()) {
                differing_.push_back(calls[i].function);
            }
            // The reproducer stops after the differing call, so i + 1 is both its number in the
            // message and the count of calls to write.
            return "call " + std::to_string(i + 1) + " (gl." + calls[i].function + ") " + problem +
                   "\n" + reproducer(calls, i + 1, prelude, header, false, true);
        }
    }
    // The same calls do not always leave the same frame buffers in Mesa 22.3 after a copy from
    // past their edges (CopyPixels, CopyTexImage, CopyTexSubImage), nor after a draw buffer of
    // NONE with bitmaps drawn (tests/fuzz/mesa_faults.md, entry 24): then they are not compared.
    const bool undefined = std::any_of(c.calls.begin(), c.calls.end(), [](const Outcome& each) {
        // Looking at one side is enough: the loop above returned unless both made the same GL
        // calls.
        return std::any_of(each.gl.begin(), each.gl.end(), [](const std::string& call) {
            return call.starts_with("glCopyPixels(") || call.starts_with("glCopyTex") ||
                   call == "glDrawBuffer(0)";
        });
    });
    // After a line loop drawn from the arrays in a list compiled and executed without the vertex
    // array, Mesa makes the current attributes of the enabled arrays values from its own
    // memory, other ones in each run (GL leaves the attributes a draw reads undefined after it):
    // then those are not compared.
    const bool attributes_undefined =
        std::any_of(c.calls.begin(), c.calls.end(), [](const Outcome& each) {
            // The first argument is the drawing mode, and 2 is GL_LINE_LOOP.
            return std::any_of(each.gl.begin(), each.gl.end(), [](const std::string& call) {
                return call.starts_with("glDrawArrays(2,") || call.starts_with("glDrawElements(2,");
            });
        });
    const std::string c_state =
        attributes_undefined ? without_current_attributes(c.state) : c.state;
    const std::string ffi_state =
        attributes_undefined ? without_current_attributes(ffi.state) : ffi.state;
    // An undefined frame buffer exempts only the hashes; the state texts must still agree.
    if (c_state != ffi_state || (!undefined && c.frame_buffers != ffi.frame_buffers)) {
        // State comes first when both differ, because a line of state says more than two hashes.
        // It also means state_difference() below always gets texts that differ.
        if (c_state == ffi_state) {
            return "after the round, the frame buffers differ (hashes " + c.frame_buffers +
                   " and " + ffi.frame_buffers + ")\n" +
                   reproducer(calls, calls.size(), prelude, header, true, false);
        }
        return "after the round, GL state differs:" + state_difference(c_state, ffi_state) + "\n" +
               reproducer(calls, calls.size(), prelude, header, true, false);
    }
    return "";
}

// Writes the first `last` calls as a script that goes through both sides in one loop. The steps
// mirror run(): open a context, clear it, run the prelude, make the calls, close.
std::string Differential::reproducer(const std::vector<DifferentialCall>& calls, std::size_t last,
                                     const std::string& prelude, const std::string& header,
                                     bool with_state, bool with_errors) const {
    std::string text = header;
    text += "local headless = require 'vantor.headless'\n";
    if (with_state)
        text += "local cases = dofile(" + lua_source(Value::of_string(cases_path_)) + ")\n";
    text +=
        "local c_gl = package.loaded.gl\n"
        "local tables = {C = c_gl, ffi = require 'vantor.ffi'}\n"
        "local function call(f, ...) return select(1, f(...)) end\n"
        "for _, side in ipairs({'C', 'ffi'}) do\n"
        "  local gl = tables[side]\n"
        "  local context = assert(headless.open(64, 64))\n"
        "  c_gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT,STENCIL_BUFFER_BIT')\n  ";
    // Placed inside the loop after `local gl`, so the prelude's gl is the table of the current
    // side, as the environment set by the helper makes it in run().
    text += prelude;
    for (std::size_t i = 0; i < last; ++i) {
        std::string source = lua_call_source(calls[i].function, calls[i].arguments);
        // Takes the arguments out of the call's source to pass them through pcall, so that an
        // error does not end the script. From a source such as gl.Foo(1, 2), of 12 characters with
        // the parenthesis at 6, it takes 4 characters, "1, 2", and writes pcall(call, gl.Foo, 1,
        // 2). A call without arguments gets no comma.
        const std::size_t open = source.find('(');
        const std::string arguments = source.substr(open + 1, source.size() - open - 2);
        std::string line = "pcall(call, gl." + calls[i].function +
                           (arguments.empty() ? "" : ", " + arguments) + ")";
        // Only the last call's results are of interest, and none are when the difference lies in
        // the final state.
        if (i + 1 == last && !with_state) line = "print(side, " + line + ")";
        text += "  " + line + "\n";
    }
    // Asks through the C table on both sides, so the query itself is the same in each pass.
    if (with_errors) text += "  print(side, 'GetError', c_gl.GetError())\n";
    if (with_state) {
        // This hash covers just the pixels that context:read returns and is computed differently
        // from framebuffer_digest(), so its numbers do not match those in the message; compare the
        // two printed lines with each other. The remainder keeps the value small enough for a Lua
        // number to hold it exactly.
        text +=
            "  print(side, cases.state(c_gl))\n"
            "  local pixels, hash = context:read(0, 0, 64, 64), 0\n"
            "  for i = 1, #pixels do hash = (hash * 31 + pixels[i]) % 2147483647 end\n"
            "  print(side, 'colour buffer', hash)\n";
    }
    text += "  context:close()\nend\n";
    return text;
}

}  // namespace vantor::fuzz
