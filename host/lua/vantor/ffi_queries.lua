-- vantor.ffi_queries: vantor.ffi's queries of GL's state (commands/state_queries.cpp and
-- commands/parameter_queries.cpp): the same parameters, counts, names and errors. GL writes into
-- a buffer of the module's, zeroed first; its values are read out before any result is made, since
-- making one may run a finalizer that asks GL again. Returns its functions by name.
local ffi = require 'ffi'
local c_gl = require 'gl'
local arguments = require 'vantor.ffi_arguments'
local C = require 'vantor.ffi_gl'

local ipairs, pairs, unpack = ipairs, pairs, unpack
-- Zeroing without a loop, so that a script's loop calling a query compiles as its own trace.
local fill = ffi.fill
local number, constant, value = arguments.number, arguments.constant, arguments.value
local to_int, to_uint, name_of = arguments.to_int, arguments.to_uint, arguments.name
local one_constant, two_constants = arguments.one_constant, arguments.two_constants
local values_of = arguments.values_of
local argument_error = arguments.argument_error
local string_argument_error = arguments.string_argument_error

local doubles = ffi.new('GLdouble[16]')
local texture_env = value('TEXTURE_ENV')

local gl = {}

function gl.IsTexture(texture)
    local x = number(texture)
    if x == nil then argument_error('IsTexture') end
    return C.glIsTexture(to_uint(x)) ~= 0
end

function gl.IsList(list)
    local x = number(list)
    if x == nil then argument_error('IsList') end
    return C.glIsList(to_uint(x)) ~= 0
end

function gl.GetError()
    local code = C.glGetError()
    -- Answered before the lookup: the first name of the value 0 is POINTS.
    if code == 0 then return 'NO_ERROR' end
    return name_of(code)
end

-- How many values Get returns for a parameter: the multi-valued state of OpenGL 1.1, one for
-- every other value.
local state_counts = {}
for count, names in pairs({
    [16] = {'MODELVIEW_MATRIX', 'PROJECTION_MATRIX', 'TEXTURE_MATRIX'},
    [4] = {'CURRENT_COLOR', 'CURRENT_TEXTURE_COORDS', 'CURRENT_RASTER_COLOR',
        'CURRENT_RASTER_TEXTURE_COORDS', 'CURRENT_RASTER_POSITION', 'LIGHT_MODEL_AMBIENT',
        'FOG_COLOR', 'ACCUM_CLEAR_VALUE', 'VIEWPORT', 'SCISSOR_BOX', 'COLOR_CLEAR_VALUE',
        'COLOR_WRITEMASK', 'MAP2_GRID_DOMAIN', 'TEXTURE_ENV_COLOR'},
    [3] = {'CURRENT_NORMAL'},
    [2] = {'POINT_SIZE_RANGE', 'LINE_WIDTH_RANGE', 'POLYGON_MODE', 'DEPTH_RANGE',
        'MAX_VIEWPORT_DIMS', 'MAP1_GRID_DOMAIN', 'MAP2_GRID_SEGMENTS'},
}) do
    for _, name in ipairs(names) do state_counts[value(name)] = count end
end

-- The parameters the C function answers itself: those Get returns as binary digits, and from
-- the first of those whose length GL reports through another parameter on (all above OpenGL
-- 1.1's).
local bit_string_parameters = {}
for _, name in ipairs({'LINE_STIPPLE_PATTERN', 'STENCIL_VALUE_MASK', 'STENCIL_WRITEMASK',
    'INDEX_WRITEMASK'}) do
    bit_string_parameters[value(name)] = true
end
local lowest_special_parameter = 0x86A3 -- COMPRESSED_TEXTURE_FORMATS
-- The C function answers them, called as a tail call, so that its error has the script's
-- position.
local c_get = c_gl.Get

function gl.Get(parameter)
    local parsed = constant(parameter)
    if parsed == nil then argument_error('Get') end
    if not parsed or parsed >= lowest_special_parameter or bit_string_parameters[parsed] then
        return c_get(parameter)
    end
    local count = state_counts[parsed] or 1
    fill(doubles, 8 * count)
    C.glGetDoublev(parsed, doubles)
    if count == 1 then return doubles[0] end
    if count == 4 then return doubles[0], doubles[1], doubles[2], doubles[3] end
    if count == 2 then return doubles[0], doubles[1] end
    if count == 3 then return doubles[0], doubles[1], doubles[2] end
    return doubles[0], doubles[1], doubles[2], doubles[3], doubles[4], doubles[5], doubles[6],
        doubles[7], doubles[8], doubles[9], doubles[10], doubles[11], doubles[12], doubles[13],
        doubles[14], doubles[15]
end

local integers = ffi.new('GLint[16]')
local c_get_const, c_get_array = c_gl.GetConst, c_gl.GetArray

-- GetConst and GetArray's parameter: the C function answers where Get's does, but for the binary
-- digits, which only Get gives.
local function state_parameter(name, parameter)
    local parsed = one_constant(name, parameter)
    return parsed < lowest_special_parameter and parsed or nil
end

-- A name for each value, as GL's signed integer carries it.
local function name_of_integer(value)
    if value < 0 then value = value + 4294967296 end
    return name_of(value)
end

function gl.GetConst(parameter)
    local parsed = state_parameter('GetConst', parameter)
    if parsed == nil then return c_get_const(parameter) end
    local count = state_counts[parsed] or 1
    fill(integers, 4 * count)
    C.glGetIntegerv(parsed, integers)
    if count == 1 then return name_of_integer(integers[0]) end
    -- Read out first: making a name may run a finalizer that asks GL again.
    local a, b, c, d = integers[0], integers[1], integers[2], integers[3]
    local e, f, g, h = integers[4], integers[5], integers[6], integers[7]
    local i, j, k, l = integers[8], integers[9], integers[10], integers[11]
    local m, n, o, p = integers[12], integers[13], integers[14], integers[15]
    local values = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p}
    for i = 1, count do values[i] = name_of_integer(values[i]) or false end
    for i = 1, count do
        if values[i] == false then values[i] = nil end
    end
    return unpack(values, 1, count)
end

function gl.GetArray(parameter)
    local parsed = state_parameter('GetArray', parameter)
    if parsed == nil then return c_get_array(parameter) end
    local count = state_counts[parsed] or 1
    fill(doubles, 8 * count)
    C.glGetDoublev(parsed, doubles)
    if count == 1 then
        local a = doubles[0]
        return {a}
    end
    if count == 4 then
        local a, b, c, d = doubles[0], doubles[1], doubles[2], doubles[3]
        return {a, b, c, d}
    end
    -- Read out before the table is made: that may run a finalizer that asks GL again.
    local a, b, c, d = doubles[0], doubles[1], doubles[2], doubles[3]
    local e, f, g, h = doubles[4], doubles[5], doubles[6], doubles[7]
    local i, j, k, l = doubles[8], doubles[9], doubles[10], doubles[11]
    local m, n, o, p = doubles[12], doubles[13], doubles[14], doubles[15]
    if count == 2 then return {a, b} end
    if count == 3 then return {a, b, c} end
    return {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p}
end

local query_floats = ffi.new('GLfloat[4]')

-- How many values GetLight and GetMaterial return for a parameter: one for every other value.
local light_counts = values_of({AMBIENT = 4, DIFFUSE = 4, SPECULAR = 4, POSITION = 4,
    SPOT_DIRECTION = 3})
local material_counts = values_of({AMBIENT = 4, DIFFUSE = 4, SPECULAR = 4, EMISSION = 4,
    COLOR_INDEXES = 3})

-- An object (a light, a face) and a parameter; a table of as many floats as the parameter has.
local function object_vector_query(name, entry, counts)
    return function(object, parameter)
        local a, b = two_constants(name, object, parameter)
        fill(query_floats, 16)
        entry(a, b, query_floats)
        local count = counts[b] or 1
        local w, x, y, z = query_floats[0], query_floats[1], query_floats[2], query_floats[3]
        if count == 4 then return {w, x, y, z} end
        if count == 3 then return {w, x, y} end
        return {w}
    end
end
gl.GetLight = object_vector_query('GetLight', C.glGetLightfv, light_counts)
gl.GetMaterial = object_vector_query('GetMaterial', C.glGetMaterialfv, material_counts)

-- The parameter queries (commands/parameter_queries.cpp): GL writes at most four values into
-- a zeroed array; they are read out before a result is made.
local query_doubles = ffi.new('GLdouble[4]')
local query_integers = ffi.new('GLint[4]')
local texture_gen_mode, texture_env_mode = value('TEXTURE_GEN_MODE'), value('TEXTURE_ENV_MODE')
local texture_env_color = value('TEXTURE_ENV_COLOR')
local texture_border_color = value('TEXTURE_BORDER_COLOR')
local texture_priority = value('TEXTURE_PRIORITY')

-- Four values of a buffer as a new table.
local function four(buffer)
    local w, x, y, z = buffer[0], buffer[1], buffer[2], buffer[3]
    return {w, x, y, z}
end

-- An integer GL wrote, as the name of its value.
local function integer_name(buffer)
    return name_of_integer(buffer[0])
end

local function zero(buffer)
    buffer[0], buffer[1], buffer[2], buffer[3] = 0, 0, 0, 0
end

-- A constant name handed to GL whether or not it names something (-2 where it does not).
local function unchecked_constant(name, argument)
    local parsed = constant(argument)
    if parsed == nil then argument_error(name) end
    return parsed or 0xFFFFFFFE
end

function gl.GetClipPlane(which)
    local parsed = one_constant('GetClipPlane', which)
    zero(query_doubles)
    C.glGetClipPlane(parsed, query_doubles)
    return four(query_doubles)
end

function gl.GetTexGen(coordinate, parameter)
    local a, b = two_constants('GetTexGen', coordinate, parameter)
    if b == texture_gen_mode then
        zero(query_integers)
        C.glGetTexGeniv(a, texture_gen_mode, query_integers)
        return integer_name(query_integers)
    end
    zero(query_doubles)
    C.glGetTexGendv(a, b, query_doubles)
    return four(query_doubles)
end

function gl.GetTexEnv(parameter)
    local parsed = one_constant('GetTexEnv', parameter)
    if parsed == texture_env_mode then
        zero(query_integers)
        C.glGetTexEnviv(texture_env, texture_env_mode, query_integers)
        return integer_name(query_integers)
    end
    if parsed ~= texture_env_color then string_argument_error('GetTexEnv') end
    zero(query_floats)
    C.glGetTexEnvfv(texture_env, texture_env_color, query_floats)
    return four(query_floats)
end

function gl.GetTexParameter(target, parameter)
    local a, b = constant(target), constant(parameter)
    if a == nil or b == nil then argument_error('GetTexParameter') end
    a, b = a or 0xFFFFFFFE, b or 0xFFFFFFFE
    if b == texture_border_color or b == texture_priority then
        zero(query_floats)
        C.glGetTexParameterfv(a, b, query_floats)
        if b == texture_priority then return query_floats[0] end
        return four(query_floats)
    end
    zero(query_integers)
    C.glGetTexParameteriv(a, b, query_integers)
    return integer_name(query_integers)
end

-- Every level parameter is an integer, asked as one.
function gl.GetTexLevelParameter(target, level, parameter)
    local a = unchecked_constant('GetTexLevelParameter', target)
    local x = number(level)
    if x == nil then argument_error('GetTexLevelParameter') end
    local b = unchecked_constant('GetTexLevelParameter', parameter)
    zero(query_integers)
    C.glGetTexLevelParameteriv(a, to_int(x), b, query_integers)
    return query_integers[0]
end

return gl
