/*
 * Builds a list of calls around sizes taken from the driver's generator, plus a few fixed
 * row-alignment calls, then plays each one in its own round and judges the result. A case holds
 * setup steps, one target call and the check to apply to it. Each round runs the setup, drains
 * GL's errors, notes the GL state that the check compares against, makes the target call and then
 * looks at the table it returned, at that state and at leftover GL errors. The order matters,
 * since a reading taken after the target call could no longer show what the call changed.
 */
#include "tests/fuzz/size_cases.h"

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/fuzz/heap_watch.h"

namespace vantor::fuzz {

namespace {

// A call by the name under which the driver finds the function, without the gl prefix, and its
// arguments in order.
struct Step {
    std::string function;
    std::vector<Value> arguments;
};

// What is compared once the target call is over. A case with none is still played and still
// reports a string_argument_error.
enum class Check {
    none,
    texture_names,    // GenTextures: on an error GL handed out no names
    select_buffer,    // on an error GL's selection buffer is unchanged
    feedback_buffer,  // on an error GL's feedback buffer is unchanged
    held_values,      // a returned table is no longer than the values the module holds
};

// Filled by position in make_cases, so the order of the fields matters. Cases that stop after the
// target get no check, and their size and held stay 0. The size repeats the number already placed
// in the arguments, because the checks need it as a plain double; held is read for held_values
// alone.
struct SizeCase {
    std::string label;
    std::vector<Step> setup;
    Step target;
    Check check = Check::none;
    double size = 0;
    long held = 0;
};

Value number(double value) {
    return Value::of_number(value);
}
Value text(const char* value) {
    return Value::of_string(value);
}

Value numbers(std::size_t count, double value) {
    return Value::of_table(std::vector<Value>(count, Value::of_number(value)));
}

// A table of equal rows: rows(2, 3, 1) is {{1, 1, 1}, {1, 1, 1}}, two vertices of three
// coordinates.
Value rows(std::size_t count, std::size_t length, double value) {
    return Value::of_table(std::vector<Value>(count, numbers(length, value)));
}

// The count a size stands for as a 32-bit integer, with the fraction cut off: 3.7 gives 3. The
// bounds are exclusive and one past the integer range, so -2147483648.5 still passes and truncates
// to -2147483648. Everything outside, 2^31 and NaN included, becomes -2147483648, which
// run_size_cases then treats as a count of nothing.
long to_count(double size) {
    if (size > -2147483649.0 && size < 2147483648.0) return static_cast<long>(size);
    return -2147483648L;
}

// Labels powers of two from 256 up as 2^n, so 65536 reads 2^16, while 65537, 128 and negative
// sizes are written out as Lua source. Zero has a logarithm of minus infinity, which equals its
// own floor; the test for size > 0 keeps it off the power path.
std::string size_text(double size) {
    const double exponent = std::log2(std::fabs(size));
    if (size > 0 && exponent == std::floor(exponent) && exponent >= 8) {
        return "2^" + std::to_string(static_cast<int>(exponent));
    }
    return lua_source(Value::of_number(size));
}

// Lists the same calls for each size, then the alignment cases once. Nothing is called here: a
// Step only records a name and arguments, so the shared steps below can be copied into many cases.
std::vector<SizeCase> make_cases(const std::vector<double>& sizes) {
    std::vector<SizeCase> cases;
    // Two vertices of three numbers, hence the 6 held values in the GetPointer case. In the
    // drawing cases only elements 0 and 1 exist.
    const Step vertex_array{"VertexPointer", {rows(2, 3, 1)}};
    const Step enable_vertices{"EnableClientState", {text("VERTEX_ARRAY")}};
    // Two rows of eight numbers are two RGBA pixels each, which makes a 2 x 2 image at level 0.
    const Step texture_2x2{"TexImage", {number(0), number(4), text("RGBA"), rows(2, 8, 0.5)}};
    for (const double s : sizes) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (restrict) on "(" + string.
        std::string at = "(";
        at += size_text(s);
        at += ")";
        cases.push_back(
            {"GenTextures" + at, {}, {"GenTextures", {number(s)}}, Check::texture_names, s});
        cases.push_back(
            {"SelectBuffer" + at, {}, {"SelectBuffer", {number(s)}}, Check::select_buffer, s});
        cases.push_back({"FeedbackBuffer" + at,
                         {},
                         {"FeedbackBuffer", {number(s), text("3D")}},
                         Check::feedback_buffer,
                         s});
        // The last number of each GetPointer case is what its setup stored: 6 coordinates here,
        // then 2 edge flags, then buffers of 4. Asking for more than that must not yield a longer
        // table.
        cases.push_back({"GetPointer vertex" + at,
                         {vertex_array},
                         {"GetPointer", {text("VERTEX_ARRAY_POINTER"), number(s)}},
                         Check::held_values,
                         s,
                         6});
        cases.push_back({"GetPointer edge flags" + at,
                         {{"EdgeFlagPointer",
                           {Value::of_table({Value::of_boolean(true), Value::of_boolean(false)})}}},
                         {"GetPointer", {text("EDGE_FLAG_ARRAY_POINTER"), number(s)}},
                         Check::held_values,
                         s,
                         2});
        cases.push_back({"GetPointer selection" + at,
                         {{"SelectBuffer", {number(4)}}},
                         {"GetPointer", {text("SELECTION_BUFFER_POINTER"), number(s)}},
                         Check::held_values,
                         s,
                         4});
        cases.push_back({"GetPointer feedback" + at,
                         {{"FeedbackBuffer", {number(4), text("2D")}}},
                         {"GetPointer", {text("FEEDBACK_BUFFER_POINTER"), number(s)}},
                         Check::held_values,
                         s,
                         4});
        // Four numbers are one RGBA pixel, so the table fits the stated width only when s is 1.
        // The square and height cases likewise bring a single pixel, whatever size they state.
        cases.push_back({"DrawPixels width" + at,
                         {},
                         {"DrawPixels", {number(s), number(1), text("RGBA"), numbers(4, 1)}}});
        cases.push_back({"DrawPixels square" + at,
                         {},
                         {"DrawPixels", {number(s), number(s), text("RGB"), numbers(3, 1)}}});
        cases.push_back({"DrawPixels height" + at,
                         {},
                         {"DrawPixels", {number(1), number(s), text("LUMINANCE"), numbers(1, 1)}}});
        cases.push_back(
            {"ReadPixels width" + at,
             {},
             {"ReadPixels",
              {number(0), number(0), number(s), number(1), text("RGBA"), Value::of_table({})}}});
        cases.push_back(
            {"ReadPixels square" + at,
             {},
             {"ReadPixels",
              {number(0), number(0), number(s), number(s), text("RGB"), numbers(3, 0)}}});
        cases.push_back({"TexImage components" + at,
                         {},
                         {"TexImage", {number(0), number(s), text("RGBA"), rows(1, 4, 1)}}});
        cases.push_back({"GetTexImage level" + at,
                         {texture_2x2},
                         {"GetTexImage", {text("TEXTURE_2D"), number(s), text("RGBA")}}});
        // The table has s entries only while s lies between 0 and 70000; outside that range it has
        // 4. A size of 65536 is used as it is, whereas 2^20 and -1 both pass four entries, though
        // the label still shows s.
        cases.push_back({"PixelMap" + at,
                         {},
                         {"PixelMap",
                          {text("PIXEL_MAP_I_TO_I"),
                           Value::of_sequence(s > 0 && s < 70000 ? s : 4, Value::Fill::index)}}});
        // Client arrays read past what the module holds.
        cases.push_back({"DrawArrays count" + at,
                         {vertex_array, enable_vertices},
                         {"DrawArrays", {text("POINTS"), number(0), number(s)}}});
        cases.push_back({"DrawArrays first" + at,
                         {vertex_array, enable_vertices},
                         {"DrawArrays", {text("POINTS"), number(s), number(1)}}});
        // Indices 0 and 1 name vertices that exist; the third is the size under test, so a single
        // element reaches outside the array while the table itself stays short.
        cases.push_back({"DrawElements index" + at,
                         {vertex_array, enable_vertices},
                         {"DrawElements",
                          {text("POINTS"), Value::of_table({number(0), number(1), number(s)})}}});
        cases.push_back(
            {"ArrayElement" + at, {vertex_array, enable_vertices}, {"ArrayElement", {number(s)}}});

        // Pixel-store settings that make GL read or write more than the tight size.
        for (const char* name : {"UNPACK_ROW_LENGTH", "UNPACK_SKIP_ROWS", "UNPACK_SKIP_PIXELS"}) {
            // The image in each call below keeps its small size and only the setting grows. A 2 x
            // 2 RGBA image takes 16 numbers when packed tightly, but with UNPACK_SKIP_ROWS at 1 GL
            // starts one row in and needs 24.
            const Step store{"PixelStore", {text(name), number(s)}};
            const std::string label = std::string(name) + at;
            cases.push_back({"DrawPixels " + label,
                             {store},
                             {"DrawPixels", {number(2), number(2), text("RGBA"), numbers(16, 1)}}});
            cases.push_back({"TexImage " + label,
                             {store},
                             {"TexImage", {number(0), number(4), text("RGBA"), rows(2, 8, 1)}}});
            // The texture comes before the store step, so that it is uploaded with the default
            // settings and only the TexSubImage call meets the large one.
            cases.push_back(
                {"TexSubImage " + label,
                 {texture_2x2, store},
                 {"TexSubImage", {number(0), text("RGBA"), rows(2, 8, 1), number(0), number(0)}}});
            cases.push_back(
                {"Bitmap " + label,
                 {store},
                 {"Bitmap", {number(0), number(0), number(0), number(0), rows(2, 4, 255)}}});
            cases.push_back(
                {"PolygonStipple " + label, {store}, {"PolygonStipple", {rows(32, 4, 170)}}});
        }
        for (const char* name : {"PACK_ROW_LENGTH", "PACK_SKIP_ROWS", "PACK_SKIP_PIXELS"}) {
            // The same idea for data GL writes: the setting moves or spreads the output, so the
            // memory needed for 2 x 2 pixels grows with s.
            const Step store{"PixelStore", {text(name), number(s)}};
            const std::string label = std::string(name) + at;
            cases.push_back(
                {"ReadPixels " + label,
                 {store},
                 {"ReadPixels",
                  {number(0), number(0), number(2), number(2), text("RGBA"), numbers(16, 0)}}});
            cases.push_back({"GetTexImage " + label,
                             {texture_2x2, store},
                             {"GetTexImage", {text("TEXTURE_2D"), number(0), text("RGBA")}}});
            cases.push_back({"GetPolygonStipple " + label, {store}, {"GetPolygonStipple", {}}});
        }
    }
    // Row alignment of 8: rows of 3 RGB floats are padded from 36 to 40 bytes.
    for (const char* name : {"UNPACK_ALIGNMENT", "PACK_ALIGNMENT"}) {
        const Step store{"PixelStore", {text(name), number(8)}};
        const std::string label = std::string(name) + " 8";
        cases.push_back({"DrawPixels " + label,
                         {store},
                         {"DrawPixels", {number(3), number(3), text("RGB"), numbers(27, 1)}}});
        cases.push_back(
            {"ReadPixels " + label,
             {store},
             {"ReadPixels",
              {number(0), number(0), number(3), number(3), text("RGB"), numbers(27, 0)}}});
        cases.push_back({"TexImage " + label,
                         {store},
                         {"TexImage", {number(0), number(3), text("RGB"), rows(2, 6, 1)}}});
        // One-byte bitmap rows show the padding most strongly: at an alignment of 8 the third row
        // starts at byte 16 instead of byte 2. Stipple rows grow from 4 bytes to 8 in the same
        // way.
        cases.push_back(
            {"Bitmap " + label,
             {store},
             {"Bitmap", {number(0), number(0), number(0), number(0), rows(3, 1, 255)}}});
        cases.push_back({"GetPolygonStipple " + label, {store}, {"GetPolygonStipple", {}}});
    }
    return cases;
}

// The value starts at 0 because glGetIntegerv leaves it untouched when it fails.
GLint get_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

long run_size_cases(Driver& driver) {
    const std::vector<SizeCase> cases = make_cases(driver.generator().large_sizes());
    long ran = 0;
    // Stays on for all the cases and is switched off again before returning.
    driver.set_strict_leaks(true);
    for (const SizeCase& size_case : cases) {
        FunctionState* target = driver.find(size_case.target.function);
        if (target == nullptr) continue;
        bool runnable = true;
        // A case needs its setup functions as much as its target. Without them the target would
        // run on different state, so the case is skipped and not counted.
        for (const Step& step : size_case.setup) runnable = runnable && driver.find(step.function);
        if (!runnable) continue;
        ++ran;
        const std::string label = "size case " + size_case.label;
        driver.begin_round(-1, label.c_str());
        for (const Step& step : size_case.setup)
            driver.call(*driver.find(step.function), step.arguments);
        // Errors from the setup must not be blamed on the target call.
        GlState::drain_errors();

        // Asking for the next name uses one up, so only the case that compares names does it. If
        // this gives 5 and the call takes none, the later probe gives at most 6; a higher name
        // means that GL handed some out.
        const std::uint32_t next_name =
            size_case.check == Check::texture_names ? GlState::next_texture_name() : 0;
        const GLint select_size = get_integer(GL_SELECTION_BUFFER_SIZE);
        const GLint feedback_size = get_integer(GL_FEEDBACK_BUFFER_SIZE);
        // Clears whatever the readings above raised, so that an error found after the call comes
        // from later.
        GlState::drain_errors();

        const CallReport report = driver.call(*target, size_case.target.arguments);
        const bool raised = report.outcome != Outcome::returned;
        const long count = to_count(size_case.size);
        // A call that returns for a negative count must give an empty table. That covers 2^31 too,
        // which to_count turns negative.
        const long expected_length = count > 0 ? count : 0;
        if (report.outcome == Outcome::string_argument_error) {
            driver.finding(*target, "a size raised \"" + report.message + "\"");
        }
        switch (size_case.check) {
            case Check::none:
                break;
            case Check::texture_names:
                // The probe itself takes a name, and GL may not hand a freed name out again.
                if (raised && GlState::next_texture_name() > next_name + 1) {
                    driver.finding(*target, "raised \"" + report.message +
                                                "\" but GL handed out texture names");
                } else if (!raised && report.first_table_length != expected_length) {
                    driver.finding(*target, "returned " +
                                                std::to_string(report.first_table_length) +
                                                " names for a count of " + std::to_string(count));
                }
                break;
            case Check::select_buffer:
            case Check::feedback_buffer: {
                const bool select = size_case.check == Check::select_buffer;
                const GLint before = select ? select_size : feedback_size;
                const GLint after =
                    get_integer(select ? GL_SELECTION_BUFFER_SIZE : GL_FEEDBACK_BUFFER_SIZE);
                // The buffer is judged by its size: after a raised error GL must still report the
                // one read before the call. After a normal return the table length must match the
                // count instead.
                if (raised && after != before) {
                    driver.finding(*target, "raised \"" + report.message +
                                                "\" but GL took a new buffer of " +
                                                std::to_string(after));
                } else if (!raised && report.first_table_length != expected_length) {
                    driver.finding(*target, "returned a table of " +
                                                std::to_string(report.first_table_length) +
                                                " for a size of " + std::to_string(count));
                }
                break;
            }
            case Check::held_values:
                // Only a longer table is a finding. With 6 values held, a request for 2^20 may
                // return 6 or fewer, or raise.
                if (!raised && report.first_table_length > size_case.held) {
                    driver.finding(*target, "returned " +
                                                std::to_string(report.first_table_length) +
                                                " values from an array holding " +
                                                std::to_string(size_case.held));
                }
                break;
        }
        // A GL error still pending here shows that the call reached GL before it raised, although
        // these cases expect the size to be refused first. Cases without a check are not held to
        // this.
        if (raised && size_case.check != Check::none) {
            const unsigned error = GlState::drain_errors();
            if (error != GL_NO_ERROR) {
                driver.finding(*target, "raised \"" + report.message +
                                            "\" after a GL call (GL error " +
                                            std::to_string(error) + ")");
            }
        }
        if (driver.options().verbose) {
            std::fprintf(stderr, "size case %-44s %-22s RSS %.0f MB\n", size_case.label.c_str(),
                         outcome_name(report.outcome),
                         static_cast<double>(resident_bytes()) / (1 << 20));
        }
        // Removes the pixel-store settings, arrays and buffers of this case before the next one
        // starts.
        driver.reset_gl();
    }
    driver.set_strict_leaks(false);
    return ran;
}

}  // namespace vantor::fuzz
