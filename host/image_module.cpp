// require "vantor.image": PNG files as the images of the gl functions.
//
//   local image = require "vantor.image"
//   local pixels, width, height, format = image.load('brick.png')  -- a row-table image
//   gl.TexImage(0, 4, format, pixels)
//   local flat = image.load('brick.png', 'flat')                    -- for gl.DrawPixels
//   gl.DrawPixels(flat.width, flat.height, flat.format, flat)
//   image.save('copy.png', pixels)                                  -- its format field says RGBA
//
// load(path [, layout]) reads any PNG as 8-bit channels (paletted images become RGB, or RGBA with
// a palette's transparency; 16-bit channels are scaled to 8 bits, grey below 8 bits expanded, a
// colour key made an alpha channel) and returns the image, its width, height and format name:
// 'LUMINANCE', 'LUMINANCE_ALPHA', 'RGB' or 'RGBA'. The image is a row-table image, the bottom row
// first, or with layout 'flat' a flat one; either has the fields width, height and format too.
// A byte b becomes the float product of b and the float nearest 1/255, what Mesa's ReadPixels
// gives for it, so an image loaded, drawn and read back is the table it was.
//
// save(path, image [, format]) writes a row-table image (every row as long as the first) or a
// flat image with its width field (the values a whole number of rows) as an 8-bit PNG of the
// format's channels: format, else the image's format field, else 'RGBA'. A value v becomes the
// byte nearest v * 255, clamped to 0..255 as GL clamps colours (NaN gives 0).
//
// A file that cannot be read or written raises an error naming it; an image of the wrong shape
// raises the argument error. Tables are read raw. Lua errors leave these functions by longjmp:
// the pixels live in a userdata or in malloc's memory that a userdata frees, and no C++ object
// with a destructor is alive across a call that may raise one.
#include "host/image_module.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

#include "host/png_reader.h"
#include "host/png_writer.h"

namespace {

constexpr char pixels_type[] = "vantor.image pixels";
constexpr const char* format_names[] = {"LUMINANCE", "LUMINANCE_ALPHA", "RGB", "RGBA"};

// Pixels from the PNG reader, freed by the collector should an error leave load early.
struct PixelBox {
    std::uint8_t* pixels;
};

int free_box(lua_State* L) {
    auto* box = static_cast<PixelBox*>(luaL_checkudata(L, 1, pixels_type));
    std::free(box->pixels);
    box->pixels = nullptr;
    return 0;
}

[[noreturn]] void raise_argument_error(lua_State* L, const char* function, int position,
                                       const char* problem) {
    luaL_error(L, "incorrect argument to function 'vantor.image.%s' (argument %d: %s)", function,
               position, problem);
    std::abort();  // luaL_error does not return
}

// A string argument; raises the argument error for anything else (numbers too).
const char* check_string(lua_State* L, const char* function, int position, const char* what) {
    if (lua_type(L, position) != LUA_TSTRING) {
        lua_pushfstring(L, "%s expected, got %s", what, luaL_typename(L, position));
        raise_argument_error(L, function, position, lua_tostring(L, -1));
    }
    return lua_tostring(L, position);
}

// A path: a string without zero bytes, which a file name cannot hold.
const char* check_path(lua_State* L, const char* function) {
    const char* path = check_string(L, function, 1, "a path");
    if (std::strlen(path) != lua_objlen(L, 1)) {
        raise_argument_error(L, function, 1, "a path without zero bytes expected");
    }
    return path;
}

// The channels of a format name, 0 for any other string.
int format_channels(const char* name) {
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(name, format_names[i]) == 0) return i + 1;
    }
    return 0;
}

const char* failure_text(vantor::host::PngFailure failure, const char* detail) {
    using vantor::host::PngFailure;
    switch (failure) {
        case PngFailure::not_png:
            return "not a PNG file";
        case PngFailure::truncated:
            return "truncated PNG file";
        case PngFailure::no_memory:
            return "not enough memory";
        default:
            return detail;
    }
}

// Sets t.width, t.height and t.format of the table on top.
void set_fields(lua_State* L, int width, int height, const char* format) {
    lua_pushinteger(L, width);
    lua_setfield(L, -2, "width");
    lua_pushinteger(L, height);
    lua_setfield(L, -2, "height");
    lua_pushstring(L, format);
    lua_setfield(L, -2, "format");
}

int load(lua_State* L) {
    const char* path = check_path(L, "load");
    bool flat = false;
    if (!lua_isnoneornil(L, 2)) {
        const char* layout = check_string(L, "load", 2, "'rows' or 'flat'");
        flat = std::strcmp(layout, "flat") == 0;
        if (!flat && std::strcmp(layout, "rows") != 0) {
            raise_argument_error(L, "load", 2, "'rows' or 'flat' expected");
        }
    }
    auto* box = static_cast<PixelBox*>(lua_newuserdata(L, sizeof(PixelBox)));
    box->pixels = nullptr;
    luaL_getmetatable(L, pixels_type);
    lua_setmetatable(L, -2);

    vantor::host::PngChannels image;
    char detail[256];
    const vantor::host::PngFailure failure =
        vantor::host::read_png_channels(path, &image, detail, sizeof detail);
    if (failure == vantor::host::PngFailure::cannot_open) {
        return luaL_error(L, "vantor.image.load: cannot open '%s': %s", path, std::strerror(errno));
    }
    if (failure != vantor::host::PngFailure::none) {
        return luaL_error(L, "vantor.image.load: '%s': %s", path, failure_text(failure, detail));
    }
    box->pixels = image.pixels;

    const std::size_t row_values =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
    const std::size_t rows = static_cast<std::size_t>(image.height);
    const std::size_t limit = static_cast<std::size_t>(INT32_MAX);
    if (row_values > limit || rows > limit || (flat && row_values * rows > limit)) {
        return luaL_error(L, "vantor.image.load: '%s': %dx%d pixels are more than a table holds",
                          path, image.width, image.height);
    }
    const char* format = format_names[image.channels - 1];
    const float scale = 1.0f / 255.0f;
    // The PNG's top row first; the table's bottom row first.
    if (flat) {
        lua_createtable(L, static_cast<int>(row_values * rows), 3);
        int index = 0;
        for (std::size_t r = rows; r-- > 0;) {
            const std::uint8_t* row = image.pixels + r * row_values;
            for (std::size_t i = 0; i < row_values; ++i) {
                lua_pushnumber(L, static_cast<float>(row[i]) * scale);
                lua_rawseti(L, -2, ++index);
            }
        }
    } else {
        lua_createtable(L, static_cast<int>(rows), 3);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = image.pixels + (rows - 1 - r) * row_values;
            lua_createtable(L, static_cast<int>(row_values), 0);
            for (std::size_t i = 0; i < row_values; ++i) {
                lua_pushnumber(L, static_cast<float>(row[i]) * scale);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            lua_rawseti(L, -2, static_cast<int>(r + 1));
        }
    }
    set_fields(L, image.width, image.height, format);
    std::free(box->pixels);
    box->pixels = nullptr;
    lua_pushinteger(L, image.width);
    lua_pushinteger(L, image.height);
    lua_pushstring(L, format);
    return 4;
}

// The image's shape as save reads it.
struct Shape {
    bool flat = false;
    std::size_t rows = 0;
    std::size_t row_values = 0;
};

// Where a value is not one save can read: "row 2 value 3 is a boolean, where a number is
// expected", or "value 7 is nil, ..." in a flat image. Raises the argument error.
[[noreturn]] void value_error(lua_State* L, const Shape& shape, std::size_t row, std::size_t at) {
    const int kind = lua_type(L, -1);
    lua_pushfstring(L, kind == LUA_TNIL ? "%s" : "a %s", lua_typename(L, kind));
    const char* type = lua_tostring(L, -1);
    if (shape.flat) {
        lua_pushfstring(L, "value %d is %s, where a number is expected",
                        static_cast<int>(row * shape.row_values + at + 1), type);
    } else {
        lua_pushfstring(L, "row %d value %d is %s, where a number is expected",
                        static_cast<int>(row + 1), static_cast<int>(at + 1), type);
    }
    raise_argument_error(L, "save", 2, lua_tostring(L, -1));
}

// The table holding row `row` of the image at index 2: the image itself when flat. Pushed.
void push_row(lua_State* L, const Shape& shape, std::size_t row) {
    if (shape.flat) {
        lua_pushvalue(L, 2);
    } else {
        lua_rawgeti(L, 2, static_cast<int>(row + 1));
    }
}

// The shape of the image at index 2 with `channels` values a pixel; raises the argument error
// for any other shape.
Shape check_shape(lua_State* L, int channels) {
    if (!lua_istable(L, 2)) {
        lua_pushfstring(L, "an image table expected, got %s", luaL_typename(L, 2));
        raise_argument_error(L, "save", 2, lua_tostring(L, -1));
    }
    Shape shape;
    const std::size_t count = lua_objlen(L, 2);
    lua_rawgeti(L, 2, 1);
    shape.flat = !lua_istable(L, -1);
    lua_pop(L, 1);
    if (count == 0) raise_argument_error(L, "save", 2, "an image of at least one pixel expected");
    if (shape.flat) {
        lua_pushliteral(L, "width");
        lua_rawget(L, 2);
        const lua_Number width = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (!(width >= 1 && width <= INT32_MAX) || width != std::floor(width)) {
            raise_argument_error(L, "save", 2,
                                 "a row-table image, or a flat one with its width field, expected");
        }
        shape.row_values = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
        if (count % shape.row_values != 0) {
            lua_pushfstring(L, "%d values, where a whole number of rows of %d is expected",
                            static_cast<int>(count), static_cast<int>(shape.row_values));
            raise_argument_error(L, "save", 2, lua_tostring(L, -1));
        }
        shape.rows = count / shape.row_values;
        return shape;
    }
    shape.rows = count;
    for (std::size_t r = 0; r < shape.rows; ++r) {
        lua_rawgeti(L, 2, static_cast<int>(r + 1));
        if (!lua_istable(L, -1)) {
            lua_pushfstring(L, "row %d is %s, where a table is expected", static_cast<int>(r + 1),
                            luaL_typename(L, -1));
            raise_argument_error(L, "save", 2, lua_tostring(L, -1));
        }
        const std::size_t length = lua_objlen(L, -1);
        lua_pop(L, 1);
        if (r == 0) {
            shape.row_values = length;
            if (length == 0 || length % static_cast<std::size_t>(channels) != 0) {
                lua_pushfstring(L,
                                "row 1 has %d values, where a whole number of pixels of %d is "
                                "expected",
                                static_cast<int>(length), channels);
                raise_argument_error(L, "save", 2, lua_tostring(L, -1));
            }
        } else if (length != shape.row_values) {
            lua_pushfstring(L, "row %d has %d values, where row 1 has %d", static_cast<int>(r + 1),
                            static_cast<int>(length), static_cast<int>(shape.row_values));
            raise_argument_error(L, "save", 2, lua_tostring(L, -1));
        }
    }
    return shape;
}

// Checks every value (first pass, pixels null) or stores each as a byte, the top row first.
void read_values(lua_State* L, const Shape& shape, std::uint8_t* pixels) {
    for (std::size_t r = 0; r < shape.rows; ++r) {
        push_row(L, shape, r);
        const std::size_t first = shape.flat ? r * shape.row_values : 0;
        std::uint8_t* out =
            pixels == nullptr ? nullptr : pixels + (shape.rows - 1 - r) * shape.row_values;
        for (std::size_t i = 0; i < shape.row_values; ++i) {
            lua_rawgeti(L, -1, static_cast<int>(first + i + 1));
            if (out == nullptr) {
                if (!lua_isnumber(L, -1)) value_error(L, shape, r, i);
            } else {
                const double value = lua_tonumber(L, -1) * 255.0;
                out[i] = value >= 255.0 ? 255
                         : value > 0.0  ? static_cast<std::uint8_t>(std::lround(value))
                                        : 0;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

int save(lua_State* L) {
    const char* path = check_path(L, "save");
    const char* format = "RGBA";
    int format_position = 3;
    if (!lua_isnoneornil(L, 3)) {
        format = check_string(L, "save", 3, "a format name");
    } else if (lua_istable(L, 2)) {
        lua_pushliteral(L, "format");
        lua_rawget(L, 2);  // left on the stack, which holds the string for the call
        if (lua_type(L, -1) == LUA_TSTRING) {
            format = lua_tostring(L, -1);
            format_position = 2;
        }
    }
    const int channels = format_channels(format);
    if (channels == 0) {
        lua_pushfstring(L,
                        "%sformat '%s', where LUMINANCE, LUMINANCE_ALPHA, RGB or RGBA is expected",
                        format_position == 2 ? "the image's " : "", format);
        raise_argument_error(L, "save", format_position, lua_tostring(L, -1));
    }
    const Shape shape = check_shape(L, channels);
    const std::size_t width = shape.row_values / static_cast<std::size_t>(channels);
    if (width > INT32_MAX || shape.rows > INT32_MAX) {
        raise_argument_error(L, "save", 2, "an image of at most 2147483647 pixels a side expected");
    }
    read_values(L, shape, nullptr);

    std::size_t bytes = 0;
    if (__builtin_mul_overflow(shape.row_values, shape.rows, &bytes)) {
        return luaL_error(L, "vantor.image.save: '%s': not enough memory", path);
    }
    auto* pixels = static_cast<std::uint8_t*>(lua_newuserdata(L, bytes));
    read_values(L, shape, pixels);
    char reason[256];
    if (!vantor::host::write_png_channels(path, static_cast<int>(width),
                                          static_cast<int>(shape.rows), channels, pixels, reason,
                                          sizeof reason)) {
        return luaL_error(L, "vantor.image.save: cannot write '%s': %s", path, reason);
    }
    return 0;
}

constexpr luaL_Reg module_functions[] = {
    {"load", load},
    {"save", save},
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_vantor_image(lua_State* L) {
    if (luaL_newmetatable(L, pixels_type)) {
        lua_pushcfunction(L, free_box);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);
    lua_newtable(L);
    luaL_register(L, nullptr, module_functions);
    return 1;
}

namespace {

int set_preload(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    if (!lua_istable(L, -1)) luaL_error(L, "no package.preload");
    lua_pushcfunction(L, luaopen_vantor_image);
    lua_setfield(L, -2, "vantor.image");
    return 0;
}

}  // namespace

bool vantor::host::preload_image_module(lua_State* L, std::string* error) {
    if (lua_cpcall(L, set_preload, nullptr) == 0) return true;
    const char* message = lua_tostring(L, -1);
    *error = message != nullptr ? message : "(no message)";
    lua_pop(L, 1);
    return false;
}
