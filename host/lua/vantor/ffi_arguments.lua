-- vantor.ffi_arguments: how vantor.ffi's functions read their arguments, exactly as the C
-- functions read them (module/conventions.h): the two error messages, the number check, the
-- conversions to GL's integer types, table elements, and constant names parsed once per string.
local constants = require 'vantor.constants'

local error, pairs, rawget, tonumber, type = error, pairs, rawget, tonumber, type
local getinfo = debug.getinfo
local ceil, floor = math.ceil, math.floor
local band = require('bit').band
local constant_value, constant_name = constants.value, constants.name

local arguments = {}

-- Messages ------------------------------------------------------------------------------------

-- The gl functions of vantor.ffi (set by it): an error is raised at the position of the caller
-- of the one running, as luaL_error's is in a C function (none where that caller is a C function).
local entry_points = {}
function arguments.entry_points(functions)
    for _, f in pairs(functions) do entry_points[f] = true end
end

local function raise(message)
    -- Level 1 is raise, 2 the function raising: the gl function is found above it.
    local level = 2
    while true do
        local info = getinfo(level, 'f')
        if info == nil then error(message, 0) end
        if entry_points[info.func] then break end
        level = level + 1
    end
    error(message, level + 1)
end

function arguments.argument_error(name)
    raise("incorrect argument to function 'gl." .. name .. "'")
end

function arguments.string_argument_error(name)
    raise("incorrect string argument to function 'gl." .. name .. "'")
end

-- Numbers -------------------------------------------------------------------------------------

-- The number argument `value` (numbers and numeric strings, as lua_tonumberx reads them), or nil
-- where it fails the number check. tonumber would also take a cdata number: only strings go to it.
function arguments.number(value)
    local kind = type(value)
    if kind == 'number' then return value end
    if kind == 'string' then return tonumber(value) end
    return nil
end

-- A table element as lua_tonumber reads it: non-numbers give 0.
function arguments.element(value)
    local kind = type(value)
    if kind == 'number' then return value end
    if kind == 'string' then return tonumber(value) or 0 end
    return 0
end

-- Truncation toward zero; NaN and values outside the 32-bit range give -2^31 (to_int).
local function to_int(value)
    if value > -2147483649 and value < 2147483648 then
        if value >= 0 then return floor(value) end
        return ceil(value)
    end
    return -2147483648
end
arguments.to_int = to_int

-- Clamped to 0..4294967295, then truncated; NaN gives 0 (to_uint).
function arguments.to_uint(value)
    if value >= 4294967295 then return 4294967295 end
    if value > 0 then return floor(value) end
    return 0
end

-- The low eight bits of to_int (to_ubyte).
function arguments.to_ubyte(value)
    return band(to_int(value), 255)
end

-- A double handed to a float parameter is rounded as C's cast and to_float round it: to the
-- nearest float, FLT_MAX or infinity beyond the range, NaN kept.

-- Elements 1..min(#t, count) of `t`, read raw, into buffer[0..], and #t (lua_objlen: tables have
-- no __len in Lua 5.1). The first four are written out, so that a compiled loop calling it for a
-- vector is one trace.
local element = arguments.element
-- `count` is at least 4.
function arguments.read_leading(t, buffer, count)
    local length = #t
    if length < 1 then return length end
    buffer[0] = element(rawget(t, 1))
    if length < 2 then return length end
    buffer[1] = element(rawget(t, 2))
    if length < 3 then return length end
    buffer[2] = element(rawget(t, 3))
    if length < 4 then return length end
    buffer[3] = element(rawget(t, 4))
    local n = length < count and length or count
    for i = 5, n do buffer[i - 1] = element(rawget(t, i)) end
    return length
end

-- Constant names ------------------------------------------------------------------------------

-- A lookup that keeps what `compute` (which gives no nil) answers for each key, starting again
-- once it holds `cached_limit` keys, so that scripts making strings cannot grow it without bound.
local cached_limit = 4096
local function bounded_cache(compute)
    local kept, count = {}, 0
    return function(key)
        local answer = kept[key]
        if answer == nil then
            answer = compute(key)
            if count >= cached_limit then kept, count = {}, 0 end
            kept[key] = answer
            count = count + 1
        end
        return answer
    end
end

-- The value of each string a script passes, from vantor.constants' parse (the library's own,
-- with its comma lists and NUL rule), or false where it names nothing usable.
local parsed_name = bounded_cache(function(text) return constant_value(text) or false end)

-- The constant-name argument `value`'s parse: a number, false where it names nothing (the
-- string-argument error), nil where it fails the check (not a string or a number). A number is
-- parsed as its string, as lua_tolstring makes it; its string differs for 0 and -0, so numbers
-- are not cached.
function arguments.constant(value)
    if type(value) == 'string' then return parsed_name(value) end
    if type(value) == 'number' then return constant_value(value) or false end
    return nil
end

-- Masks: a string (by Lua type) is binary digits, read by vantor.constants' parse of them and kept
-- as names are; a number (by Lua type) is converted with to_uint. Nil for any other type.
local parsed_mask = bounded_cache(constants.bits)
function arguments.mask(value)
    if type(value) == 'string' then return parsed_mask(value) end
    if type(value) == 'number' then return arguments.to_uint(value) end
    return nil
end

-- The value of a name the module itself uses (a GL constant of OpenGL 1.1).
function arguments.value(name)
    return (assert(constant_value(name), name))
end

-- The constant-name argument of the function `name`, parsed; raises its errors.
function arguments.one_constant(name, argument)
    local parsed = arguments.constant(argument)
    if not parsed then
        if parsed == nil then arguments.argument_error(name) end
        arguments.string_argument_error(name)
    end
    return parsed
end

-- Two constant names: both checked before either's parse is judged.
function arguments.two_constants(name, first, second)
    local a, b = arguments.constant(first), arguments.constant(second)
    if a == nil or b == nil then arguments.argument_error(name) end
    if not a or not b then arguments.string_argument_error(name) end
    return a, b
end

-- A table by GL value from one by name.
function arguments.values_of(list)
    local known = {}
    for name, count in pairs(list) do known[arguments.value(name)] = count end
    return known
end

-- Names of values, for results: the first name in table order that carries the value, or nil.
-- Kept as the strings are.
local value_name = bounded_cache(function(value) return constant_name(value) or false end)
function arguments.name(value)
    return value_name(value) or nil
end

return arguments
