-- require "vantor.ffi" (LuaJIT only): a gl table with the same functions as require "gl", whose
-- hot functions are Lua over LuaJIT's ffi, so that LuaJIT compiles a script's loops through them
-- (a C function of the Lua API ends a compiled trace). Each has the C function's argument checks,
-- results, messages and GL calls; the others are the C functions themselves.
--
--   local gl = require 'vantor.ffi'
--
-- What it reads the way the C functions do (numbers, table elements, constant names, errors) is
-- vantor.ffi_arguments; the GL entry points are vantor.ffi_gl's; the queries are
-- vantor.ffi_queries'; the functions that share what is kept for a context between calls (the
-- client arrays, the reading of them that Begin takes for ArrayElement, and all that may change
-- them) are vantor.ffi_arrays', whose records are vantor.ffi_contexts'. The selection and
-- feedback buffers stay the C functions', with every function that uses them.
--
-- Re-entry: any allocation may run a finalizer that calls gl or closes the context. The shared
-- buffers below are filled and handed to GL with no allocation in between, and read back before
-- the next one, as the C functions' arrays on the C stack are.
if not jit then
    error("require 'vantor.ffi': it needs LuaJIT's ffi; under Lua 5.1 use require 'gl'", 2)
end

local ffi = require 'ffi'
local c_gl = require 'gl'
local functions = require 'vantor.functions'
local arguments = require 'vantor.ffi_arguments'
local C = require 'vantor.ffi_gl'

local ipairs, pairs, rawget, select, type = ipairs, pairs, rawget, select, type
local number, constant, value = arguments.number, arguments.constant, arguments.value
local to_int, to_uint = arguments.to_int, arguments.to_uint
local read_leading = arguments.read_leading
local element = arguments.element
local one_constant, two_constants = arguments.one_constant, arguments.two_constants
local values_of = arguments.values_of
local argument_error = arguments.argument_error
local string_argument_error = arguments.string_argument_error

local doubles = ffi.new('GLdouble[16]')
local floats = ffi.new('GLfloat[4]')
local flag = ffi.new('GLboolean[1]')

local gl = {}

-- Immediate mode ------------------------------------------------------------------------------

-- Arguments 1..count must pass the number check; the first four are kept in `doubles`. Written
-- out, so that a compiled loop calling it is one trace.
local function read_numbers(name, count, a, b, c, d, ...)
    if count < 1 then return end
    a = number(a)
    if a == nil then argument_error(name) end
    doubles[0] = a
    if count < 2 then return end
    b = number(b)
    if b == nil then argument_error(name) end
    doubles[1] = b
    if count < 3 then return end
    c = number(c)
    if c == nil then argument_error(name) end
    doubles[2] = c
    if count < 4 then return end
    d = number(d)
    if d == nil then argument_error(name) end
    doubles[3] = d
    for i = 1, count - 4 do
        if number((select(i, ...))) == nil then argument_error(name) end
    end
end

function gl.Vertex(...)
    local n = select('#', ...)
    if n == 0 then argument_error('Vertex') end
    local first = ...
    if type(first) == 'table' then
        n = read_leading(first, doubles, 4)
    else
        if n == 1 then argument_error('Vertex') end
        read_numbers('Vertex', n, ...)
    end
    if n >= 4 then
        C.glVertex4dv(doubles)
    elseif n == 3 then
        C.glVertex3dv(doubles)
    elseif n == 2 then
        C.glVertex2dv(doubles)
    end
end

function gl.TexCoord(...)
    local n = select('#', ...)
    if n == 0 then argument_error('TexCoord') end
    local first = ...
    if type(first) == 'table' then
        n = read_leading(first, doubles, 4)
    else
        if n > 4 then n = 4 end
        read_numbers('TexCoord', n, ...)
    end
    if n >= 4 then
        C.glTexCoord4dv(doubles)
    elseif n == 3 then
        C.glTexCoord3dv(doubles)
    elseif n == 2 then
        C.glTexCoord2dv(doubles)
    elseif n == 1 then
        C.glTexCoord1dv(doubles)
    end
end

function gl.Color(...)
    local first = ...
    if type(first) == 'table' then
        local n = read_leading(first, doubles, 4)
        if n >= 4 then
            C.glColor4dv(doubles)
        elseif n == 3 then
            C.glColor3dv(doubles)
        end
        return
    end
    local n = select('#', ...)
    if n > 4 then n = 4 end
    read_numbers('Color', n, ...)
    if n == 3 then
        C.glColor3d(doubles[0], doubles[1], doubles[2])
    elseif n == 4 then
        C.glColor4d(doubles[0], doubles[1], doubles[2], doubles[3])
    end
end

function gl.Normal(...)
    local first = ...
    if type(first) == 'table' then
        if read_leading(first, doubles, 4) < 3 then argument_error('Normal') end
        C.glNormal3dv(doubles)
        return
    end
    read_numbers('Normal', 3, ...)
    C.glNormal3d(doubles[0], doubles[1], doubles[2])
end

function gl.RasterPos(...)
    local first = ...
    if type(first) == 'table' then
        local n = read_leading(first, doubles, 4)
        if n >= 4 then
            C.glRasterPos4dv(doubles)
        elseif n == 3 then
            C.glRasterPos3dv(doubles)
        elseif n == 2 then
            C.glRasterPos2dv(doubles)
        end
        return
    end
    local n = select('#', ...)
    if n > 4 then n = 4 end
    read_numbers('RasterPos', n, ...)
    if n == 2 then
        C.glRasterPos2d(doubles[0], doubles[1])
    elseif n == 3 then
        C.glRasterPos3d(doubles[0], doubles[1], doubles[2])
    elseif n == 4 then
        C.glRasterPos4d(doubles[0], doubles[1], doubles[2], doubles[3])
    end
end

function gl.Index(c)
    if type(c) == 'table' then
        -- An empty table makes no call: GL would read one element.
        if read_leading(c, doubles, 4) > 0 then C.glIndexdv(doubles) end
        return
    end
    local x = number(c)
    if x == nil then argument_error('Index') end
    C.glIndexd(x)
end

function gl.EdgeFlag(value)
    if type(value) == 'table' then
        if #value > 0 then
            local element = rawget(value, 1)
            flag[0] = (element ~= nil and element ~= false) and 1 or 0
            C.glEdgeFlagv(flag)
        end
        return
    end
    if type(value) ~= 'boolean' then argument_error('EdgeFlag') end
    C.glEdgeFlag(value and 1 or 0)
end

local second_doubles = ffi.new('GLdouble[4]')

function gl.Rect(...)
    local first, second = ...
    if type(first) == 'table' and type(second) == 'table' then
        -- GL reads two values of each table; a shorter table is refused.
        if read_leading(first, doubles, 4) < 2 or read_leading(second, second_doubles, 4) < 2 then
            argument_error('Rect')
        end
        C.glRectdv(doubles, second_doubles)
        return
    end
    read_numbers('Rect', 4, ...)
    C.glRectd(doubles[0], doubles[1], doubles[2], doubles[3])
end

-- Evaluators: the grid and the evaluation (the maps stay the C functions') ------------------

function gl.EvalCoord(...)
    local first = ...
    if type(first) == 'table' then
        -- An empty table makes no call: GL would read two values.
        local n = #first
        if n >= 1 then doubles[0] = element(rawget(first, 1)) end
        if n >= 2 then doubles[1] = element(rawget(first, 2)) end
        if n == 1 then
            C.glEvalCoord1dv(doubles)
        elseif n >= 2 then
            C.glEvalCoord2dv(doubles)
        end
        return
    end
    local n = select('#', ...)
    if n > 2 then n = 2 end
    read_numbers('EvalCoord', n, ...)
    if n == 1 then
        C.glEvalCoord1d(doubles[0])
    elseif n == 2 then
        C.glEvalCoord2d(doubles[0], doubles[1])
    end
end

function gl.EvalPoint(...)
    local n = select('#', ...)
    if n > 2 then n = 2 end
    read_numbers('EvalPoint', n, ...)
    if n == 1 then
        C.glEvalPoint1(to_int(doubles[0]))
    elseif n == 2 then
        C.glEvalPoint2(to_int(doubles[0]), to_int(doubles[1]))
    end
end

-- Every argument after the mode is tested, also those the chosen form does not use.
function gl.EvalMesh(mode, ...)
    local parsed = constant(mode)
    if parsed == nil then argument_error('EvalMesh') end
    local n = select('#', ...)
    if n < 2 then argument_error('EvalMesh') end
    read_numbers('EvalMesh', n, ...)
    if not parsed then string_argument_error('EvalMesh') end
    if n > 3 then
        C.glEvalMesh2(parsed, to_int(doubles[0]), to_int(doubles[1]), to_int(doubles[2]),
            to_int(doubles[3]))
    else
        C.glEvalMesh1(parsed, to_int(doubles[0]), to_int(doubles[1]))
    end
end

function gl.MapGrid(...)
    local two = select('#', ...) > 5
    for i = 1, two and 6 or 3 do
        local x = number((select(i, ...)))
        if x == nil then argument_error('MapGrid') end
        doubles[i - 1] = x
    end
    if two then
        C.glMapGrid2d(to_int(doubles[0]), doubles[1], doubles[2], to_int(doubles[3]), doubles[4],
            doubles[5])
    else
        C.glMapGrid1d(to_int(doubles[0]), doubles[1], doubles[2])
    end
end

-- Transformations -----------------------------------------------------------------------------

function gl.Viewport(x, y, width, height)
    x, y, width, height = number(x), number(y), number(width), number(height)
    if x == nil or y == nil or width == nil or height == nil then argument_error('Viewport') end
    C.glViewport(to_int(x), to_int(y), to_int(width), to_int(height))
end

function gl.DepthRange(near, far)
    near, far = number(near), number(far)
    if near == nil or far == nil then argument_error('DepthRange') end
    C.glDepthRange(near, far)
end

function gl.Translate(x, y, z)
    x, y, z = number(x), number(y), number(z)
    if x == nil or y == nil or z == nil then argument_error('Translate') end
    C.glTranslated(x, y, z)
end

function gl.Scale(x, y, z)
    x, y, z = number(x), number(y), number(z)
    if x == nil or y == nil or z == nil then argument_error('Scale') end
    C.glScaled(x, y, z)
end

function gl.Rotate(angle, x, y, z)
    angle, x, y, z = number(angle), number(x), number(y), number(z)
    if angle == nil or x == nil or y == nil or z == nil then argument_error('Rotate') end
    C.glRotated(angle, x, y, z)
end

-- The six numbers of Ortho and Frustum; Ortho's message is the string-argument one.
local function read_box(...)
    for i = 1, 6 do
        local x = number((select(i, ...)))
        if x == nil then return false end
        doubles[i - 1] = x
    end
    return true
end

function gl.Ortho(...)
    if not read_box(...) then string_argument_error('Ortho') end
    C.glOrtho(doubles[0], doubles[1], doubles[2], doubles[3], doubles[4], doubles[5])
end

function gl.Frustum(...)
    if not read_box(...) then argument_error('Frustum') end
    C.glFrustum(doubles[0], doubles[1], doubles[2], doubles[3], doubles[4], doubles[5])
end

-- A table of at least 16 numbers; GL reads the first 16 as a column-major matrix.
local function read_matrix(name, m)
    if type(m) ~= 'table' or #m <= 15 then argument_error(name) end
    read_leading(m, doubles, 16)
end

function gl.LoadMatrix(m)
    read_matrix('LoadMatrix', m)
    C.glLoadMatrixd(doubles)
end

function gl.MultMatrix(m)
    read_matrix('MultMatrix', m)
    C.glMultMatrixd(doubles)
end

function gl.PushMatrix() C.glPushMatrix() end
function gl.PopMatrix() C.glPopMatrix() end
function gl.LoadIdentity() C.glLoadIdentity() end

-- Constant names ------------------------------------------------------------------------------

-- Functions of constant names alone, each handed to the entry point.
local function one_constant_function(name, entry)
    return function(first) entry(one_constant(name, first)) end
end
local function two_constants_function(name, entry)
    return function(first, second)
        local a, b = two_constants(name, first, second)
        entry(a, b)
    end
end
for name, entry in pairs({MatrixMode = C.glMatrixMode, ShadeModel = C.glShadeModel,
    CullFace = C.glCullFace, FrontFace = C.glFrontFace, DepthFunc = C.glDepthFunc,
    LogicOp = C.glLogicOp, Clear = C.glClear, DrawBuffer = C.glDrawBuffer,
    ReadBuffer = C.glReadBuffer, PushAttrib = C.glPushAttrib,
    PushClientAttrib = C.glPushClientAttrib}) do
    gl[name] = one_constant_function(name, entry)
end
for name, entry in pairs({ColorMaterial = C.glColorMaterial, PolygonMode = C.glPolygonMode,
    BlendFunc = C.glBlendFunc, Hint = C.glHint}) do
    gl[name] = two_constants_function(name, entry)
end

function gl.StencilOp(fail, depth_fail, depth_pass)
    local a, b, c = constant(fail), constant(depth_fail), constant(depth_pass)
    if a == nil or b == nil or c == nil then argument_error('StencilOp') end
    if not a or not b or not c then string_argument_error('StencilOp') end
    C.glStencilOp(a, b, c)
end

-- A constant name, parsed before the number that follows it is checked.
local function constant_and_float_function(name, entry)
    return function(first, second)
        local a = one_constant(name, first)
        local x = number(second)
        if x == nil then argument_error(name) end
        entry(a, x)
    end
end
gl.AlphaFunc = constant_and_float_function('AlphaFunc', C.glAlphaFunc)
gl.Accum = constant_and_float_function('Accum', C.glAccum)

function gl.IsEnabled(capability)
    return C.glIsEnabled(one_constant('IsEnabled', capability)) ~= 0
end

function gl.BindTexture(target, texture)
    local parsed = constant(target)
    local name = parsed ~= nil and number(texture) or nil
    if name == nil then argument_error('BindTexture') end
    if not parsed then string_argument_error('BindTexture') end
    C.glBindTexture(parsed, to_uint(name))
end

-- Numeric state -------------------------------------------------------------------------------

-- One number handed on as it is (to a float or double parameter); `raise` is its message.
local function one_number_function(name, raise, entry)
    return function(value)
        local x = number(value)
        if x == nil then raise(name) end
        entry(x)
    end
end
gl.PointSize = one_number_function('PointSize', string_argument_error, C.glPointSize)
gl.LineWidth = one_number_function('LineWidth', argument_error, C.glLineWidth)
gl.ClearDepth = one_number_function('ClearDepth', argument_error, C.glClearDepth)
gl.ClearIndex = one_number_function('ClearIndex', argument_error, C.glClearIndex)

function gl.ClearStencil(value)
    local x = number(value)
    if x == nil then argument_error('ClearStencil') end
    C.glClearStencil(to_int(x))
end

function gl.PolygonOffset(factor, units)
    factor, units = number(factor), number(units)
    if factor == nil or units == nil then string_argument_error('PolygonOffset') end
    C.glPolygonOffset(factor, units)
end

function gl.Scissor(x, y, width, height)
    x, y, width, height = number(x), number(y), number(width), number(height)
    if x == nil or y == nil or width == nil or height == nil then argument_error('Scissor') end
    C.glScissor(to_int(x), to_int(y), to_int(width), to_int(height))
end

local function four_floats_function(name, entry)
    return function(a, b, c, d)
        a, b, c, d = number(a), number(b), number(c), number(d)
        if a == nil or b == nil or c == nil or d == nil then argument_error(name) end
        entry(a, b, c, d)
    end
end
gl.ClearColor = four_floats_function('ClearColor', C.glClearColor)
gl.ClearAccum = four_floats_function('ClearAccum', C.glClearAccum)

function gl.ColorMask(red, green, blue, alpha)
    if type(red) ~= 'boolean' or type(green) ~= 'boolean' or type(blue) ~= 'boolean' or
        type(alpha) ~= 'boolean' then
        argument_error('ColorMask')
    end
    C.glColorMask(red and 1 or 0, green and 1 or 0, blue and 1 or 0, alpha and 1 or 0)
end

function gl.DepthMask(mask)
    if type(mask) ~= 'boolean' then argument_error('DepthMask') end
    C.glDepthMask(mask and 1 or 0)
end

function gl.Finish() C.glFinish() end
function gl.Flush() C.glFlush() end

-- Parameter setters ---------------------------------------------------------------------------

-- How many values GL reads for each parameter a setter knows by name; a shorter table is refused.
local values_read = values_of
local light_parameters = values_read({AMBIENT = 4, DIFFUSE = 4, SPECULAR = 4, POSITION = 4,
    SPOT_DIRECTION = 3, SPOT_EXPONENT = 1, SPOT_CUTOFF = 1, CONSTANT_ATTENUATION = 1,
    LINEAR_ATTENUATION = 1, QUADRATIC_ATTENUATION = 1})
local material_parameters = values_read({AMBIENT = 4, DIFFUSE = 4, SPECULAR = 4, EMISSION = 4,
    SHININESS = 1, AMBIENT_AND_DIFFUSE = 4, COLOR_INDEXES = 3})
local light_model_parameters = values_read({LIGHT_MODEL_AMBIENT = 4,
    LIGHT_MODEL_LOCAL_VIEWER = 1, LIGHT_MODEL_TWO_SIDE = 1})

-- A table value into `floats`, zero beyond it; false where it is shorter than GL reads.
local function read_parameter_table(t, known, parameter)
    local length = #t
    if length < (known[parameter] or 0) then return false end
    floats[0], floats[1], floats[2], floats[3] = 0, 0, 0, 0
    read_leading(t, floats, 4)
    return true
end

function gl.Light(light, parameter, values)
    local a, b = two_constants('Light', light, parameter)
    if type(values) == 'table' then
        if not read_parameter_table(values, light_parameters, b) then argument_error('Light') end
        C.glLightfv(a, b, floats)
        return
    end
    local x = number(values)
    if x == nil then argument_error('Light') end
    C.glLightf(a, b, x)
end

function gl.Material(face, parameter, values)
    local a, b = two_constants('Material', face, parameter)
    if type(values) == 'table' then
        if not read_parameter_table(values, material_parameters, b) then
            argument_error('Material')
        end
        C.glMaterialfv(a, b, floats)
        return
    end
    local x = number(values)
    if x == nil then argument_error('Material') end
    -- Mesa's glMaterialf reads as many values as the parameter has: those go through
    -- glMaterialfv with zeros after the one.
    if (material_parameters[b] or 0) > 1 then
        floats[0], floats[1], floats[2], floats[3] = x, 0, 0, 0
        C.glMaterialfv(a, b, floats)
        return
    end
    C.glMaterialf(a, b, x)
end

function gl.LightModel(parameter, values)
    local b = one_constant('LightModel', parameter)
    if type(values) == 'table' then
        if not read_parameter_table(values, light_model_parameters, b) then
            argument_error('LightModel')
        end
        C.glLightModelfv(b, floats)
        return
    end
    local x = number(values)
    if x == nil then argument_error('LightModel') end
    C.glLightModelf(b, x)
end

-- The setters whose value may also be a name (module/parameter_setters.h): constant names (a
-- target and a parameter, or a parameter alone), then a table (of at least as many values as
-- GL reads for the parameter), a number where there is a number form, or a name, handed to GL
-- unchecked (a name that matches nothing as -2), where there is a name form.
local function parameter_setter(name, count, element, vector, number_entry, name_entry, known)
    local values = ffi.new(element .. '[4]')
    return function(...)
        local a, b, given
        if count == 1 then
            local first
            first, given = ...
            a = one_constant(name, first)
        else
            local first, second
            first, second, given = ...
            a, b = two_constants(name, first, second)
        end
        local parameter = count == 1 and a or b
        if type(given) == 'table' then
            if #given < (known[parameter] or 0) then argument_error(name) end
            values[0], values[1], values[2], values[3] = 0, 0, 0, 0
            read_leading(given, values, 4)
            if count == 1 then vector(a, values) else vector(a, b, values) end
            return
        end
        if number_entry then
            local x = number(given)
            if x ~= nil then
                if count == 1 then number_entry(a, x) else number_entry(a, b, x) end
                return
            end
        end
        if name_entry then
            local parsed = constant(given)
            if parsed ~= nil then
                parsed = parsed or 0xFFFFFFFE
                if parsed >= 2147483648 then parsed = parsed - 4294967296 end
                if count == 1 then name_entry(a, parsed) else name_entry(a, b, parsed) end
                return
            end
        end
        argument_error(name)
    end
end

local texture_env = value('TEXTURE_ENV')
gl.Fog = parameter_setter('Fog', 1, 'GLfloat', C.glFogfv, C.glFogf, C.glFogi,
    values_of({FOG_MODE = 1, FOG_DENSITY = 1, FOG_START = 1, FOG_END = 1, FOG_INDEX = 1,
        FOG_COLOR = 4}))
gl.TexParameter = parameter_setter('TexParameter', 2, 'GLfloat', C.glTexParameterfv,
    C.glTexParameterf, C.glTexParameteri, values_of({TEXTURE_MIN_FILTER = 1,
        TEXTURE_MAG_FILTER = 1, TEXTURE_WRAP_S = 1, TEXTURE_WRAP_T = 1, TEXTURE_PRIORITY = 1,
        TEXTURE_BORDER_COLOR = 4}))
-- The script names only the parameter; the target is always the texture environment.
gl.TexEnv = parameter_setter('TexEnv', 1, 'GLfloat',
    function(parameter, values) C.glTexEnvfv(texture_env, parameter, values) end,
    function(parameter, x) C.glTexEnvf(texture_env, parameter, x) end,
    function(parameter, parsed) C.glTexEnvi(texture_env, parameter, parsed) end,
    values_of({TEXTURE_ENV_MODE = 1, TEXTURE_ENV_COLOR = 4}))
-- No number form: a number value is parsed as a name.
gl.TexGen = parameter_setter('TexGen', 2, 'GLdouble', C.glTexGendv, nil, C.glTexGeni,
    values_of({TEXTURE_GEN_MODE = 1, OBJECT_PLANE = 4, EYE_PLANE = 4}))

-- A plane equation has four coefficients, all of which GL reads.
local plane = ffi.new('GLdouble[4]')
function gl.ClipPlane(which, equation)
    local parsed = constant(which)
    if parsed == nil or type(equation) ~= 'table' then argument_error('ClipPlane') end
    if not parsed then string_argument_error('ClipPlane') end
    if #equation < 4 then argument_error('ClipPlane') end
    read_leading(equation, plane, 4)
    C.glClipPlane(parsed, plane)
end

-- Masks and the line pattern: numbers or strings of binary digits, told apart by Lua type ----

local mask_of = arguments.mask

local function mask_function(name, entry)
    return function(given)
        local mask = mask_of(given)
        if mask == nil then argument_error(name) end
        entry(mask)
    end
end
gl.StencilMask = mask_function('StencilMask', C.glStencilMask)
gl.IndexMask = mask_function('IndexMask', C.glIndexMask)

function gl.StencilFunc(func, reference, mask)
    local parsed = constant(func)
    local x = parsed ~= nil and number(reference) or nil
    if x == nil then argument_error('StencilFunc') end
    if not parsed then string_argument_error('StencilFunc') end
    local bits = mask_of(mask)
    if bits == nil then argument_error('StencilFunc') end
    C.glStencilFunc(parsed, to_int(x), bits)
end

function gl.LineStipple(factor, pattern)
    local x = number(factor)
    if x == nil then argument_error('LineStipple') end
    local bits
    if type(pattern) == 'string' then
        bits = mask_of(pattern) % 65536
    elseif type(pattern) == 'number' then
        bits = to_int(pattern) % 65536
    else
        argument_error('LineStipple')
    end
    C.glLineStipple(to_int(x), bits)
end

-- Texture names ------------------------------------------------------------------------------

local new_table = require 'table.new'
local max = math.max

-- GL makes a texture object for every name at once: a count above 65536 raises the argument
-- error with nothing asked of GL. A count of 0 or less reaches GL unchanged but 0, which names
-- nothing; names GL did not write read as 0. The result is made after GL has written into the
-- call's own array.
function gl.GenTextures(count)
    local x = number(count)
    if x == nil then argument_error('GenTextures') end
    local n = to_int(x)
    if n > 65536 then argument_error('GenTextures') end
    local size = n > 0 and n or 0
    local names = ffi.new('GLuint[?]', max(size, 1))
    if n ~= 0 then C.glGenTextures(n, names) end
    local ok, result = pcall(new_table, size, 0)
    if not ok then argument_error('GenTextures') end
    for i = 1, size do result[i] = names[i - 1] end
    return result
end

-- The names of a table as a new array; nil where it cannot be had.
local function read_names(t)
    local n = #t
    if n > 2147483647 then return nil end
    local ok, names = pcall(ffi.new, 'GLuint[?]', max(n, 1))
    if not ok then return nil end
    for i = 1, n do names[i - 1] = to_uint(element(rawget(t, i))) end
    return names, n
end

function gl.DeleteTextures(textures)
    if type(textures) ~= 'table' then argument_error('DeleteTextures') end
    local names, n = read_names(textures)
    if names == nil then argument_error('DeleteTextures') end
    C.glDeleteTextures(n, names)
end

local function fill_flags(result, flags, n, all)
    for i = 1, n do result[i] = (all or flags[i - 1] ~= 0) and 1 or 0 end
end

-- GL leaves the flags alone when it answers that every texture is resident. The result table is
-- made first, as the C function reserves its result before it reads the names: a finalizer run
-- while Lua allocates may change the names table, whose length sizes the flags GL writes.
function gl.AreTexturesResident(textures)
    if type(textures) ~= 'table' then argument_error('AreTexturesResident') end
    local result = {}
    local names, n = read_names(textures)
    if names == nil then argument_error('AreTexturesResident') end
    local ok, flags = pcall(ffi.new, 'GLboolean[?]', max(n, 1))
    if not ok then argument_error('AreTexturesResident') end
    local all = C.glAreTexturesResident(n, names, flags) ~= 0
    -- Where Lua cannot make it, the argument error, as for the C function.
    if not pcall(fill_flags, result, flags, n, all) then argument_error('AreTexturesResident') end
    return result
end

-- One priority per name: only the leading pairs are read.
function gl.PrioritizeTextures(textures, priorities)
    if type(textures) ~= 'table' or type(priorities) ~= 'table' then
        argument_error('PrioritizeTextures')
    end
    local n = math.min(#textures, #priorities)
    if n > 2147483647 then argument_error('PrioritizeTextures') end
    local ok, names = pcall(ffi.new, 'GLuint[?]', max(n, 1))
    local fine, values = pcall(ffi.new, 'GLfloat[?]', max(n, 1))
    if not ok or not fine then argument_error('PrioritizeTextures') end
    for i = 1, n do
        names[i - 1] = to_uint(element(rawget(textures, i)))
        values[i - 1] = element(rawget(priorities, i))
    end
    C.glPrioritizeTextures(n, names, values)
end

-- The name stack and display-list names ------------------------------------------------------

function gl.InitNames() C.glInitNames() end
function gl.PopName() C.glPopName() end

local function one_uint_function(name, entry)
    return function(given)
        local x = number(given)
        if x == nil then argument_error(name) end
        entry(to_uint(x))
    end
end
gl.LoadName = one_uint_function('LoadName', C.glLoadName)
gl.PushName = one_uint_function('PushName', C.glPushName)
gl.ListBase = one_uint_function('ListBase', C.glListBase)
gl.PassThrough = one_number_function('PassThrough', string_argument_error, C.glPassThrough)

function gl.PixelZoom(x, y)
    x, y = number(x), number(y)
    if x == nil or y == nil then string_argument_error('PixelZoom') end
    C.glPixelZoom(x, y)
end

-- GL makes an object for every name of the range at once: a range of more than 65536 gets 0,
-- GL's answer when it has no such group of names, without GL being asked.
function gl.GenLists(range)
    local x = number(range)
    if x == nil then argument_error('GenLists') end
    local n = to_int(x)
    if n > 65536 then return 0 end
    return C.glGenLists(n)
end

function gl.DeleteLists(list, range)
    list, range = number(list), number(range)
    if list == nil or range == nil then argument_error('DeleteLists') end
    C.glDeleteLists(to_uint(list), to_int(range))
end

-- The queries, and the functions that share what is kept for a context between calls.
for name, f in pairs(require 'vantor.ffi_queries') do gl[name] = f end
for name, f in pairs(require 'vantor.ffi_arrays') do gl[name] = f end
for name, f in pairs(require 'vantor.ffi_images') do gl[name] = f end

arguments.entry_points(gl)

-- The table, in the gl table's order: each function the one above, else the C function.
local table_ = {}
for _, row in ipairs(functions) do
    local name = row[1]
    table_[name] = gl[name] or c_gl[name]
end
return table_
