/*
 * Writes the GL calls of a thread as lines of text into a log the caller supplies, so that two
 * runs can be compared. Definitions with GL's own names jump to wrappers, which describe the
 * arguments by their C types, log them and then call the real function behind the driver's.
 * Pointers are logged as the values GL would read, since addresses differ between runs. Calls that
 * draw from client arrays also log the array elements, using a copy of the array state kept from
 * Begin to End. A separate check confirms that the entry points in use are wrapped and found
 * first.
 */
#include "tests/fuzz/gl_recorder.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <elf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <type_traits>

#include "tests/fuzz/gl_entries.h"

namespace vantor::fuzz {

namespace {

// Null means that the wrappers only forward. The log is borrowed: it must outlive the recording,
// until record_gl_calls sets another one or null on the same thread.
thread_local std::vector<std::string>* current_log = nullptr;

// The ids and the name table below expand the same list, so entry_names[entry_glBegin] is
// "glBegin" and the two cannot get out of step.
enum Entry : int {
#define VANTOR_FUZZ_ENTRY_ID(name) entry_##name,
    VANTOR_FUZZ_GL_ENTRIES(VANTOR_FUZZ_ENTRY_ID)
#undef VANTOR_FUZZ_ENTRY_ID
        entry_count
};

constexpr const char* entry_names[] = {
#define VANTOR_FUZZ_ENTRY_NAME(name) #name,
    VANTOR_FUZZ_GL_ENTRIES(VANTOR_FUZZ_ENTRY_NAME)
#undef VANTOR_FUZZ_ENTRY_NAME
};

// RTLD_NEXT searches only the objects loaded after this one and so passes over the driver's
// definition of the same name. A default search would find that definition, and the wrapper would
// call itself without end. The callers have no way to report an error, so a missing function ends
// the process.
[[maybe_unused]] void* next_definition(int entry) {
    void* found = dlsym(RTLD_NEXT, entry_names[entry]);
    if (found == nullptr) {
        std::fprintf(stderr, "vantor_fuzz: no GL entry point %s after the driver's\n",
                     entry_names[entry]);
        std::abort();
    }
    return found;
}

// The constness of the pointed-to type decides between the two pointer kinds: GL reads through an
// in_pointer and writes through an out_pointer.
enum class Kind : unsigned char { integer, real, in_pointer, out_pointer };
// bytes stands for a pointed-to type without a match here, such as void. none marks an argument
// that is no pointer, or an array type GL does not name.
enum class Element : unsigned char {
    none,
    bytes,
    int8,
    uint8,
    int16,
    uint16,
    int32,
    uint32,
    f32,
    f64
};

// Drops the C type of an argument, so that write_call need not be a template. Only the field that
// belongs to kind is filled; the others keep their zeros. The pointer is the caller's and is used
// only while the call is being logged.
struct Argument {
    Kind kind = Kind::integer;
    Element element = Element::none;
    std::int64_t integer = 0;
    double real = 0;
    const void* pointer = nullptr;
};

// GLboolean and GLubyte are both unsigned char and give uint8. void matches nothing and falls
// through to bytes, which has size 1, so lengths of void data must be given in bytes.
template <typename E>
constexpr Element element_of() {
    using T = std::remove_cv_t<E>;
    if constexpr (std::is_same_v<T, double>) return Element::f64;
    if constexpr (std::is_same_v<T, float>) return Element::f32;
    if constexpr (std::is_same_v<T, std::int8_t>) return Element::int8;
    if constexpr (std::is_same_v<T, std::uint8_t>) return Element::uint8;
    if constexpr (std::is_same_v<T, std::int16_t>) return Element::int16;
    if constexpr (std::is_same_v<T, std::uint16_t>) return Element::uint16;
    if constexpr (std::is_same_v<T, std::int32_t>) return Element::int32;
    if constexpr (std::is_same_v<T, std::uint32_t>) return Element::uint32;
    return Element::bytes;
}

// T comes from GL's own declaration: the const GLdouble* of glVertex3dv becomes an in_pointer of
// f64, the GLint* of glGetIntegerv an out_pointer of int32.
template <typename T>
Argument describe(T value) {
    Argument argument;
    if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_pointer_t<T>;
        argument.kind = std::is_const_v<E> ? Kind::in_pointer : Kind::out_pointer;
        argument.element = element_of<E>();
        argument.pointer = reinterpret_cast<const void*>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        argument.kind = Kind::real;
        argument.real = static_cast<double>(value);
    } else {
        // 64 bits hold signed and unsigned 32-bit arguments alike: a GLuint of 0xFFFFFFFF is
        // logged as 4294967295, not as -1.
        argument.integer = static_cast<std::int64_t>(value);
    }
    return argument;
}

std::size_t element_size(Element element) {
    switch (element) {
        case Element::int16:
        case Element::uint16:
            return 2;
        case Element::int32:
        case Element::uint32:
        case Element::f32:
            return 4;
        case Element::f64:
            return 8;
        default:
            return 1;
    }
}

// The size of an element of a GL type name (CallLists and DrawElements), 0 if unknown.
std::size_t type_size(std::int64_t type) {
    // A 0 makes the product in extent 0 as well, so a call with a bad type is logged as "pointer"
    // and nothing is read through it.
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_2_BYTES:
            return 2;
        case GL_3_BYTES:
            return 3;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_4_BYTES:
            return 4;
        default:
            return 0;
    }
}

// The elements of the parameter vector of pname that the setters' C functions hand GL; 1 for the
// others, which GL reads one value of.
std::size_t parameter_count(int entry, std::int64_t pname) {
    const auto is = [&](std::initializer_list<std::int64_t> names) {
        for (const auto name : names) {
            if (name == pname) return true;
        }
        return false;
    };
    // Too large a count would read past the end of the caller's vector, so a pname not listed
    // counts as one value, valid or not. glLightfv logs three values for GL_SPOT_DIRECTION and one
    // for GL_SPOT_CUTOFF.
    switch (entry) {
        case entry_glLightfv:
            if (is({GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION})) return 4;
            return pname == GL_SPOT_DIRECTION ? 3 : 1;
        case entry_glMaterialfv:
            if (is({GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE})) {
                return 4;
            }
            return pname == GL_COLOR_INDEXES ? 3 : 1;
        case entry_glLightModelfv:
            return pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1;
        case entry_glFogfv:
            return pname == GL_FOG_COLOR ? 4 : 1;
        case entry_glTexEnvfv:
            return pname == GL_TEXTURE_ENV_COLOR ? 4 : 1;
        case entry_glTexParameterfv:
            return pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
        case entry_glTexGendv:
            return is({GL_OBJECT_PLANE, GL_EYE_PLANE}) ? 4 : 1;
        default:
            return 1;
    }
}

// How many elements GL reads through the pointer argument at `index`; 0: not known (only its
// being null or not is written down).
std::size_t extent(int entry, const Argument* arguments, std::size_t index) {
    const std::string_view name = entry_names[entry];
    // A negative count becomes 0; converted directly to size_t it would be a huge length.
    const auto count_of = [&](std::size_t i) {
        return arguments[i].integer > 0 ? static_cast<std::size_t>(arguments[i].integer) : 0;
    };
    switch (entry) {
        case entry_glLoadMatrixd:
        case entry_glMultMatrixd:
            return 16;
        case entry_glClipPlane:
            return 4;
        case entry_glRectdv:
            return 2;
        case entry_glIndexdv:
        case entry_glEdgeFlagv:
            return 1;
        case entry_glPolygonStipple:
            // The pattern is 32 rows of 32 bits, 4 bytes a row.
            return 128;
        case entry_glDeleteTextures:
        case entry_glPrioritizeTextures:
        case entry_glAreTexturesResident:
            return count_of(0);
        case entry_glPixelMapfv:
            return count_of(1);
        case entry_glCallLists:
            // The data is a void pointer, whose elements are single bytes, so the extent is a
            // number of bytes: 3 names of GL_UNSIGNED_SHORT make 6. The same holds for the indices
            // of glDrawElements.
            return count_of(0) * type_size(arguments[1].integer);
        case entry_glDrawElements:
            return count_of(1) * type_size(arguments[2].integer);
        case entry_glLightfv:
        case entry_glMaterialfv:
        case entry_glFogfv:
        case entry_glTexEnvfv:
        case entry_glTexParameterfv:
        case entry_glTexGendv:
            return parameter_count(entry, arguments[1].integer);
        // This setter has no target or face in front, so its pname is the first argument and not
        // the second.
        case entry_glLightModelfv:
            return parameter_count(entry, arguments[0].integer);
        default:
            break;
    }
    // glVertex3dv, glColor4dv, glEvalCoord2dv ...: the digit before the type.
    if (index == 0 && name.size() > 4 && name.ends_with("v")) {
        // In glVertex3dv the third character from the end is the 3. A name with a letter there,
        // such as glGetBooleanv, drops out at the range test and counts as unknown.
        const char digit = name[name.size() - 3];
        if (digit >= '1' && digit <= '4') return static_cast<std::size_t>(digit - '0');
    }
    return 0;
}

// NaN is written without its sign, which printf may show as "-nan", so that NaNs of either sign
// compare equal. 9 significant digits tell any two floats apart and 17 any two doubles, so
// different values give different text.
void append_number(std::string& text, double value, bool single) {
    if (std::isnan(value)) {
        text += "nan";
        return;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, single ? "%.9g" : "%.17g", value);
    text += buffer;
}

// The first 32 elements are written out and the rest go into a hash, which keeps lines short while
// a difference further back still shows. A stipple pattern of 128 bytes gives 32 numbers, then "96
// more" and the hash. The pointer must be valid for count elements and aligned for their type.
void append_elements(std::string& text, const void* pointer, Element element, std::size_t count) {
    // Bytes of a void pointer are read as bytes; a count of elements of the type otherwise.
    constexpr std::size_t written = 32;
    const auto* bytes = static_cast<const unsigned char*>(pointer);
    const std::size_t size = element_size(element);
    std::uint64_t hash = 1469598103934665603ULL;
    text += '{';
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* at = bytes + i * size;
        double value = 0;
        // int8 needs its own case because the default reads unsigned: the byte 0xFF is -1 there
        // and 255 in the default. A double holds the values of all these types exactly.
        switch (element) {
            case Element::int8:
                value = *reinterpret_cast<const std::int8_t*>(at);
                break;
            case Element::int16:
                value = *reinterpret_cast<const std::int16_t*>(at);
                break;
            case Element::uint16:
                value = *reinterpret_cast<const std::uint16_t*>(at);
                break;
            case Element::int32:
                value = *reinterpret_cast<const std::int32_t*>(at);
                break;
            case Element::uint32:
                value = *reinterpret_cast<const std::uint32_t*>(at);
                break;
            case Element::f32:
                value = *reinterpret_cast<const float*>(at);
                break;
            case Element::f64:
                value = *reinterpret_cast<const double*>(at);
                break;
            default:
                value = *at;
                break;
        }
        if (i < written) {
            if (i > 0) text += ',';
            append_number(text, value, element == Element::f32);
        } else {
            // The raw bytes are mixed in one after the other, so the order of the elements counts
            // too, not only their values.
            for (std::size_t b = 0; b < size; ++b) hash = (hash ^ at[b]) * 1099511628211ULL;
        }
    }
    if (count > written) {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, ",... %zu more, hash %016llx", count - written,
                      static_cast<unsigned long long>(hash));
        text += buffer;
    }
    text += '}';
}

// The client arrays as GL has them. GL answers no query between Begin and End: the arrays that
// ArrayElement reads there are the ones current at Begin (client state cannot change inside).
struct ClientArray {
    GLint enabled = -1;  // -1: GL answered no query
    GLint size = 0;
    GLint type = 0;
    GLint stride = 0;
    const void* pointer = nullptr;
};
struct ClientArrays {
    // In the order of array_names. Index 0 is the vertex array, whose enabled field also tells
    // whether GL answered at all.
    ClientArray arrays[6];
};

// The letter marks the array in the log. A 0 for size or type means that GL has no such query:
// normals have 3 components, colour indexes and edge flags have 1, and edge flags have a single
// type.
constexpr struct {
    char letter;
    GLenum array, size, type, stride, pointer;
    GLint fixed_size;  // 0: ask for it
} array_names[6] = {
    {'V', GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE,
     GL_VERTEX_ARRAY_POINTER, 0},
    {'N', GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER,
     3},
    {'C', GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
     GL_COLOR_ARRAY_POINTER, 0},
    {'I', GL_INDEX_ARRAY, 0, GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE, GL_INDEX_ARRAY_POINTER, 1},
    {'T', GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
     GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_POINTER, 0},
    {'E', GL_EDGE_FLAG_ARRAY, 0, 0, GL_EDGE_FLAG_ARRAY_STRIDE, GL_EDGE_FLAG_ARRAY_POINTER, 1},
};

// Holds the state between Begin and End of this thread; its default of -1 says that there is none
// to fall back on.
thread_local ClientArrays arrays_at_begin;

// Asked of libGL itself, outside the recording.
ClientArrays query_arrays() {
    // Calling glGetIntegerv by name would go through its wrapper and put the recorder's own
    // queries into the log. The lookup is done once, at the first use.
    static const auto get_integer =
        reinterpret_cast<void (*)(GLenum, GLint*)>(next_definition(entry_glGetIntegerv));
    static const auto get_pointer =
        reinterpret_cast<void (*)(GLenum, void**)>(next_definition(entry_glGetPointerv));
    ClientArrays state;
    for (int k = 0; k < 6; ++k) {
        ClientArray& array = state.arrays[k];
        const auto& names = array_names[k];
        // A query that GL refuses leaves its output unwritten, so enabled keeps its -1.
        get_integer(names.array, &array.enabled);
        // Skips both a disabled array (0) and an unanswered query (-1); the other fields then keep
        // their zeros and must not be used.
        if (array.enabled != 1) continue;
        array.size = names.fixed_size;
        if (names.size != 0) get_integer(names.size, &array.size);
        array.type = GL_UNSIGNED_BYTE;  // edge flags are GLboolean
        if (names.type != 0) get_integer(names.type, &array.type);
        get_integer(names.stride, &array.stride);
        void* pointer = nullptr;
        get_pointer(names.pointer, &pointer);
        array.pointer = pointer;
    }
    return state;
}

// GL_DOUBLE is known here and not in type_size, because arrays may hold doubles while list names
// and indices may not. none makes append_array_element leave the array out.
Element element_of_type(GLint type) {
    switch (type) {
        case GL_BYTE:
            return Element::int8;
        case GL_UNSIGNED_BYTE:
            return Element::uint8;
        case GL_SHORT:
            return Element::int16;
        case GL_UNSIGNED_SHORT:
            return Element::uint16;
        case GL_INT:
            return Element::int32;
        case GL_UNSIGNED_INT:
            return Element::uint32;
        case GL_FLOAT:
            return Element::f32;
        case GL_DOUBLE:
            return Element::f64;
        default:
            return Element::none;
    }
}

void append_elements(std::string& text, const void* pointer, Element element, std::size_t count);

// The values GL reads for array element i of each enabled array.
void append_array_element(std::string& text, const ClientArrays& state, std::size_t i) {
    for (int k = 0; k < 6; ++k) {
        const ClientArray& array = state.arrays[k];
        const Element element = element_of_type(array.type);
        // An array without a usable pointer, type, size or stride is left out, because the address
        // computed below would mean nothing. GL arrays have 1 to 4 components.
        if (array.enabled != 1 || array.pointer == nullptr || element == Element::none ||
            array.size < 1 || array.size > 4 || array.stride < 0) {
            continue;
        }
        const std::size_t size = static_cast<std::size_t>(array.size);
        // In GL a stride of 0 means tightly packed: 3 floats then make a step of 12 bytes. With a
        // stride of 16, element 2 starts at byte 32.
        const std::size_t step = array.stride > 0 ? static_cast<std::size_t>(array.stride)
                                                  : size * element_size(element);
        text += array_names[k].letter;
        append_elements(text, static_cast<const unsigned char*>(array.pointer) + i * step, element,
                        size);
    }
}

// For the calls that read the client arrays, the values read, after the call's own text: array
// contents are not known from the pointer commands, whose addresses differ between the tables.
// Only calls GL makes no error of are read: there GL reads the same elements.
void append_array_reads(std::string& text, int entry, const Argument* arguments) {
    // The logging comes before the real call, so at an outermost Begin GL still answers the
    // queries.
    if (entry == entry_glBegin) {
        // A Begin inside another one is an error, and GL keeps the arrays of the first.
        if (const ClientArrays state = query_arrays(); state.arrays[0].enabled != -1) {
            arrays_at_begin = state;
        }
        return;
    }
    if (entry == entry_glEnd) {
        // Cleared so that a later ArrayElement cannot fall back on the arrays of a finished
        // primitive.
        arrays_at_begin = ClientArrays{};
        return;
    }
    if (entry == entry_glArrayElement) {
        // A negative index would turn into a huge offset once converted to size_t.
        if (arguments[0].integer < 0) return;
        ClientArrays state = query_arrays();
        // Outside Begin and End the fresh answer is used, inside them the copy from Begin. If
        // neither exists, the call is logged without its reads.
        if (state.arrays[0].enabled == -1) state = arrays_at_begin;
        if (state.arrays[0].enabled == -1) return;
        text += " reads ";
        append_array_element(text, state, static_cast<std::size_t>(arguments[0].integer));
        return;
    }
    const bool arrays = entry == entry_glDrawArrays;
    if (!arrays && entry != entry_glDrawElements) return;
    const std::int64_t mode = arguments[0].integer;
    // glDrawArrays takes mode, first, count; glDrawElements takes mode, count, type, indices.
    const std::int64_t count = arrays ? arguments[2].integer : arguments[1].integer;
    // The primitive modes are consecutive, from GL_POINTS (0) to GL_POLYGON (9), so two
    // comparisons cover them.
    if (mode < GL_POINTS || mode > GL_POLYGON || count <= 0) return;
    const ClientArrays state = query_arrays();
    // Without the vertex array GL draws nothing (and between Begin and End it answers nothing).
    if (state.arrays[0].enabled != 1) return;
    std::string read;
    if (arrays) {
        if (arguments[1].integer < 0) return;
        for (std::int64_t i = 0; i < count; ++i) {
            // The elements are consecutive: first 5 and count 3 read 5, 6 and 7.
            append_array_element(read, state, static_cast<std::size_t>(arguments[1].integer + i));
        }
    } else {
        const std::size_t size = type_size(arguments[2].integer);
        // type_size also gives 4 for GL_INT and GL_FLOAT, so a width of 4 passes only as
        // GL_UNSIGNED_INT. An unknown type, with size 0, is turned away here too.
        if (arguments[3].pointer == nullptr ||
            (size != 1 && size != 2 && arguments[2].integer != GL_UNSIGNED_INT)) {
            return;
        }
        const auto* indices = static_cast<const unsigned char*>(arguments[3].pointer);
        // Elements are logged in index order and as often as they are named: the indices 0, 1, 2,
        // 0 write element 0 twice.
        for (std::int64_t i = 0; i < count; ++i) {
            std::size_t index = 0;
            if (size == 1) {
                index = indices[i];
            } else if (size == 2) {
                index = reinterpret_cast<const std::uint16_t*>(indices)[i];
            } else {
                index = reinterpret_cast<const std::uint32_t*>(indices)[i];
            }
            append_array_element(read, state, index);
        }
    }
    // The hash is taken over the formatted values and not over memory, so arrays at other
    // addresses or with another stride give the same text if their values agree. Up to 200
    // characters are logged as they are; longer reads are reduced to their length and this hash.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : read) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " reads %zu characters, hash %016llx", read.size(),
                  static_cast<unsigned long long>(hash));
    text += read.size() <= 200 ? " reads " + read : std::string(buffer);
}

// Makes one line for a call, such as "glVertex3dv({1,2,3})" or "glBegin(4)". It must run before
// the real call, while the arguments and the array state are as GL will find them. Expects
// recording to be on, since current_log is used without a test.
[[maybe_unused]] void write_call(int entry, const Argument* arguments, std::size_t count) {
    std::string text = entry_names[entry];
    text += '(';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        const Argument& argument = arguments[i];
        switch (argument.kind) {
            case Kind::integer:
                text += std::to_string(argument.integer);
                break;
            case Kind::real:
                append_number(text, argument.real, false);
                break;
            // GL has not written this memory yet, so its contents say nothing about the call.
            case Kind::out_pointer:
                text += argument.pointer == nullptr ? "null" : "out";
                break;
            case Kind::in_pointer: {
                const std::size_t elements = extent(entry, arguments, i);
                if (argument.pointer == nullptr) {
                    text += "null";
                } else if (elements == 0) {
                    text += "pointer";
                } else {
                    append_elements(text, argument.pointer, argument.element, elements);
                }
                break;
            }
        }
    }
    text += ')';
    append_array_reads(text, entry, arguments);
    current_log->push_back(std::move(text));
}

// Left undefined, so that an F that is not a function type fails to compile; the specialization
// below takes a function type apart.
template <int Id, typename F>
struct Wrapper;

// decltype(::glBegin) is void(GLenum), so R is void and A is GLenum. The wrapper thereby has the
// same signature as the function it stands for, which the bare jump into it relies on.
template <int Id, typename R, typename... A>
struct Wrapper<Id, R(A...)> {
    static R call(A... arguments) {
        using Real = R (*)(A...);
        // One static for each entry point: the real function is looked up at the first call and
        // kept.
        static const Real real = reinterpret_cast<Real>(next_definition(Id));
        if (current_log != nullptr) {
            // C++ has no arrays of length zero, so calls without arguments, such as glEnd, need
            // the other branch.
            if constexpr (sizeof...(A) > 0) {
                const Argument described[] = {describe(arguments)...};
                write_call(Id, described, sizeof...(A));
            } else {
                write_call(Id, nullptr, 0);
            }
        }
        // Returning a void expression is allowed when R is void, so this line serves both kinds of
        // function.
        return real(arguments...);
    }
};

}  // namespace

}  // namespace vantor::fuzz

#if VANTOR_FUZZ_RECORD_GL
// Each entry point is a jump through a pointer to its wrapper, written in assembly: the symbol
// has GL's name and C's calling convention, and the wrapper's type is taken from GL's own
// declaration, so every argument reaches libGL as it came (x86-64).
#define VANTOR_FUZZ_DEFINE_ENTRY(name)                                                 \
    extern "C" __attribute__((visibility("hidden"))) void* vantor_fuzz_wrapper_##name; \
    __attribute__((used)) void* vantor_fuzz_wrapper_##name = reinterpret_cast<void*>(  \
        &vantor::fuzz::Wrapper<vantor::fuzz::entry_##name, decltype(::name)>::call);   \
    asm(".text\n.globl " #name "\n.type " #name ",@function\n" #name                   \
        ":\n\tjmp *vantor_fuzz_wrapper_" #name "(%rip)\n.size " #name ",.-" #name "\n");
// A jump, unlike a call, leaves registers, stack and return address as the caller set them, so the
// wrapper returns straight to GL's caller. The pointer is named only in the assembly: "used" keeps
// it from being dropped, and hidden visibility lets the jump address it relative to the
// instruction.
VANTOR_FUZZ_GL_ENTRIES(VANTOR_FUZZ_DEFINE_ENTRY)
#undef VANTOR_FUZZ_DEFINE_ENTRY
#endif

namespace vantor::fuzz {

// main refuses --differential when this is false: without the entry points defined above no call
// would reach a log.
bool gl_recording_available() {
    return VANTOR_FUZZ_RECORD_GL != 0;
}

// Affects only the calling thread. New lines are appended, so what the log already holds stays;
// null ends the recording.
void record_gl_calls(std::vector<std::string>* log) {
    current_log = log;
}

namespace {

// The undefined symbols of the ELF file named gl<Capital>...
std::set<std::string> gl_imports(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A file that could not be opened gives empty data and is reported here as well.
    if (data.size() < sizeof(Elf64_Ehdr) || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0) {
        *error = "cannot read " + path + " as ELF";
        return names;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, data.data(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        // Steps by the entry size the file itself states, which need not equal sizeof(Elf64_Shdr).
        const std::size_t at = header.e_shoff + static_cast<std::size_t>(i) * header.e_shentsize;
        if (at + sizeof section > data.size()) break;
        std::memcpy(&section, data.data() + at, sizeof section);
        // The dynamic symbol table is the one the loader uses, and unlike the full symbol table it
        // survives stripping.
        if (section.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings;
        // sh_link of a symbol table is the index of the section with its strings; st_name below is
        // an offset into that section.
        std::memcpy(&strings, data.data() + header.e_shoff + section.sh_link * header.e_shentsize,
                    sizeof strings);
        for (std::size_t s = 0; s + 1 <= section.sh_size / sizeof(Elf64_Sym); ++s) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, data.data() + section.sh_offset + s * sizeof symbol,
                        sizeof symbol);
            // An undefined symbol is one the library expects another object to supply, that is, an
            // import.
            if (symbol.st_shndx != SHN_UNDEF) continue;
            const char* name = data.data() + strings.sh_offset + symbol.st_name;
            // The capital tells glBegin from names such as gluNewQuadric or glob.
            if (name[0] == 'g' && name[1] == 'l' && name[2] >= 'A' && name[2] <= 'Z') {
                names.insert(name);
            }
        }
    }
    return names;
}

}  // namespace

// Returns an empty string if the recording can be relied on, otherwise the problem as text. It
// first compares the names in use with the wrapped ones, then checks where the process finds them.
// Both matter because a call that bypasses its wrapper would be missing from the log without any
// sign.
std::string check_gl_recording(const std::string& library_path, const std::string& lua_directory) {
    std::string error;
    std::set<std::string> used = gl_imports(library_path, &error);
    // Without this test an unreadable library would pass as one that imports no GL functions.
    if (!error.empty()) return error;
    // The entry points vantor.ffi's modules declare for ffi.C.
    const std::regex declaration(R"((void|GLboolean|GLenum|GLuint|GLint|char) \*?(gl[A-Z]\w*)\()");
    for (const char* module : {"ffi", "ffi_gl", "ffi_arguments", "ffi_arrays", "ffi_queries",
                               "ffi_contexts", "ffi_images"}) {
        std::ifstream file(lua_directory + "/vantor/" + module + ".lua");
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration);
             it != std::sregex_iterator(); ++it) {
            // The second group is the function name: "void glBegin(" adds glBegin. The set absorbs
            // names that the library imports too.
            used.insert((*it)[2].str());
        }
    }
    std::string missing;
    // The search goes on after a miss, so that one message names all the entry points to add.
    for (const auto& name : used) {
        bool wrapped = false;
        for (const char* entry : entry_names) wrapped = wrapped || name == entry;
        if (!wrapped) {
            missing += ' ';
            missing += name;
        }
    }
    if (!missing.empty())
        return "GL entry points not wrapped (add them to gl_entries.h):" + missing;
    // The process's global scope must find the driver's definitions before libGL's.
    void* own = dlopen(nullptr, RTLD_NOW);
    for (const char* entry : entry_names) {
        void* found = dlsym(RTLD_DEFAULT, entry);
        // RTLD_DEFAULT uses the global search order, in which the imports of a library loaded
        // later are resolved too.
        if (found == nullptr || found != dlsym(own, entry)) {
            return std::string("the global scope does not find the driver's ") + entry;
        }
        Dl_info info{};
        Dl_info main_info{};
        // dli_fbase is the load address of the object that holds a symbol. The base of this
        // function is the driver's own, so an equal base proves that the entry point lies in the
        // driver.
        if (dladdr(found, &info) == 0 ||
            dladdr(reinterpret_cast<void*>(&check_gl_recording), &main_info) == 0 ||
            info.dli_fbase != main_info.dli_fbase) {
            return std::string("the global scope finds ") + entry + " outside the driver";
        }
    }
    return "";
}

}  // namespace vantor::fuzz
