-- Argument cases for comparing vantor.ffi's functions with the C functions (tests/test_ffi.cpp):
--   local cases = dofile('tests/lua/ffi_cases.lua')
--   cases.list          {{name, n = count, arguments...}, ...}: wrong kinds, NaN, huge numbers,
--                       numeric strings, tables with holes, too many and too few arguments
--   cases.reset(gl)     puts the state the cases change back
--   cases.state(gl)     the GL error and that state, as text
--   cases.brackets[name] true where the call is made between Begin('POINTS') and End
local nan, inf = 0 / 0, 1 / 0
local odd = {nan, inf, -inf, 1e300, -1e300, 2 ^ 31, -2 ^ 31 - 1, 4294967296, -0.5, 2.75, -0.0,
    '3', ' 0x10 ', '1e500', '2.5e1', 'abc', '', '1\0', {}, true, false, 'nil'}
local tables = {{}, {1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {1, nil, 3},
    {'1', 'x', true, {}}, {nan, 1e300, -1e300, -0.0}, {[2] = 5}}
local names = {'DEPTH_TEST', 'LIGHTING', 'FOO', 'DEPTH_TEST,FOO', 'FOO,DEPTH_TEST', '',
    'DEPTH_TEST\0FOO', 'depth_test', 2929, '2929', -0.0, nan, {}, true, 'nil', 'VERTEX_ARRAY',
    'NORMAL_ARRAY,DEPTH_TEST', 'TEXTURE_2D', 'MODELVIEW', 'PROJECTION', 'FLAT', 'FRONT',
    'AMBIENT', 'LIGHT0', 'POSITION', 'SPOT_CUTOFF', 'SHININESS', 'COLOR_INDEXES',
    'LIGHT_MODEL_AMBIENT', 'LIGHT_MODEL_TWO_SIDE', 'MODELVIEW_MATRIX', 'VIEWPORT',
    'CURRENT_NORMAL', 'LINE_STIPPLE_PATTERN', 'DEPTH_RANGE', 'COMPRESSED_TEXTURE_FORMATS',
    'CULL_FACE', 'COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT', 'SPOT_DIRECTION', 'EMISSION', 'LIGHT7',
    'ALL_ATTRIB_BITS', 'CLIENT_ALL_ATTRIB_BITS',
    'LINE', 'BACK', 'LESS', 'ONE', 'KEEP', 'NICEST', 'GREATER', 'LOAD', 'CCW', 'S', 'Q',
    'TEXTURE_ENV_COLOR', 'TEXTURE_GEN_MODE', 'OBJECT_PLANE', 'TEXTURE_WRAP_S',
    'TEXTURE_PRIORITY', 'TEXTURE_WIDTH', 'TEXTURE_1D', 'CLIP_PLANE5'}
local matrix = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1}

-- 'nil' in a list stands for nil.
local function unmarked(value)
    if value == 'nil' then return nil end
    return value
end

local list = {}
local function add(name, ...)
    local case = {name, n = select('#', ...)}
    for i = 1, case.n do case[i + 1] = unmarked((select(i, ...))) end
    list[#list + 1] = case
end

-- Every value of `values` at each position of `base` in turn, the base alone, one argument
-- fewer and one more.
local function sweep(name, base, values)
    add(name, unpack(base))
    for position = 1, #base do
        for _, value in ipairs(values) do
            local arguments = {unpack(base)}
            arguments[position] = value
            add(name, unpack(arguments, 1, #base))
        end
    end
    if #base > 0 then add(name, unpack(base, 1, #base - 1)) end
    local more = {unpack(base)}
    more[#base + 1] = 'x'
    add(name, unpack(more, 1, #base + 1))
end

local numbers = {
    Viewport = {0, 0, 32, 16}, DepthRange = {0.25, 0.75}, Translate = {1, 2, 3},
    Scale = {2, 3, 4}, Rotate = {30, 0, 0, 1}, Ortho = {-1, 1, -2, 2, -3, 3},
    Frustum = {-1, 1, -1, 1, 1, 10}, Index = {3}, PointSize = {2}, LineWidth = {3},
    ClearDepth = {0.5}, ClearIndex = {2}, ClearStencil = {5}, PolygonOffset = {1, 2},
    Scissor = {1, 2, 30, 40}, ClearColor = {0.25, 0.5, 0.75, 1}, ClearAccum = {0.5, 0.25, 0, 1},
    IsTexture = {1}, IsList = {1}, LoadName = {3}, PushName = {4}, ListBase = {2},
    PassThrough = {1.5}, PixelZoom = {2, 0.5}, DeleteLists = {1, 2},
}
-- In a fixed order, so that a case's place is the same in every process.
local numbered = {}
for name in pairs(numbers) do numbered[#numbered + 1] = name end
table.sort(numbered)
for _, name in ipairs(numbered) do sweep(name, numbers[name], odd) end

-- The vector functions: numbers of every count, odd values, tables.
local brackets = {Vertex = true}
for _, name in ipairs({'Vertex', 'TexCoord', 'Color', 'Normal', 'RasterPos', 'Index', 'Rect'}) do
    for count = 0, 5 do
        local base = {}
        for i = 1, count do base[i] = i / 4 end
        sweep(name, base, odd)
    end
    for _, t in ipairs(tables) do
        add(name, t)
        add(name, t, 'x')
        add(name, t, t)
    end
end
for _, name in ipairs({'EvalCoord', 'EvalPoint'}) do
    for count = 0, 3 do
        local base = {}
        for i = 1, count do base[i] = i / 4 end
        sweep(name, base, odd)
    end
end
for _, t in ipairs(tables) do add('EvalCoord', t) add('EvalCoord', t, 'x') end
for count = 0, 6 do
    local base = {'POINT'}
    for i = 1, count do base[i + 1] = i end
    sweep('EvalMesh', base, odd)
    sweep('EvalMesh', base, names)
end
for count = 2, 7 do
    local base = {}
    for i = 1, count do base[i] = i end
    sweep('MapGrid', base, odd)
end
for _, value in ipairs({true, false, {}, {true}, {false}, {0}, {nil, true}, 1, 'true', 'nil'}) do
    add('EdgeFlag', value)
end
add('EdgeFlag')

for _, name in ipairs({'LoadMatrix', 'MultMatrix'}) do
    add(name, matrix)
    add(name, {unpack(matrix, 1, 15)})
    add(name, {1, nil, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
    add(name, {nan, 1e300, '2', 'x', true, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
    add(name, 1)
    add(name)
end
for _, name in ipairs({'PushMatrix', 'PopMatrix', 'LoadIdentity', 'GetError', 'Finish',
    'Flush', 'InitNames', 'PopName'}) do
    add(name)
    add(name, 'x')
end

for _, name in ipairs({'Enable', 'Disable', 'IsEnabled', 'MatrixMode', 'ShadeModel', 'Get',
    'GetConst', 'GetArray',
    'CullFace', 'FrontFace', 'DepthFunc', 'LogicOp', 'Clear', 'DrawBuffer', 'ReadBuffer',
    'PushAttrib', 'PushClientAttrib'}) do
    for _, value in ipairs(names) do add(name, unmarked(value)) end
    add(name)
end
sweep('ColorMaterial', {'FRONT', 'AMBIENT'}, names)
sweep('GetLight', {'LIGHT0', 'POSITION'}, names)
sweep('GetMaterial', {'FRONT', 'AMBIENT'}, names)
sweep('PolygonMode', {'FRONT', 'LINE'}, names)
sweep('BlendFunc', {'SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA'}, names)
sweep('Hint', {'PERSPECTIVE_CORRECTION_HINT', 'NICEST'}, names)
sweep('StencilOp', {'KEEP', 'INCR', 'ZERO'}, names)
sweep('AlphaFunc', {'GREATER', 0.5}, names)
sweep('AlphaFunc', {'GREATER', 0.5}, odd)
sweep('Accum', {'LOAD', 0.5}, names)
sweep('Accum', {'LOAD', 0.5}, odd)
sweep('ColorMask', {true, false, true, false}, odd)
sweep('DepthMask', {false}, odd)
sweep('BindTexture', {'TEXTURE_2D', 1}, names)
sweep('BindTexture', {'TEXTURE_2D', 1}, odd)

-- The setters: names at their positions, then every kind of value.
local values = {0.5, '0.5', 'x', {}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5},
    {'0.5', 'x', true}, {nan, 1e300, -1e300, 2 ^ 130}, nan, 1e300, 2 ^ 128, true, 'nil'}
for _, parameter in ipairs({'AMBIENT', 'POSITION', 'SPOT_DIRECTION', 'SPOT_CUTOFF', 'FOO'}) do
    for _, value in ipairs(values) do add('Light', 'LIGHT0', parameter, unmarked(value)) end
end
sweep('Light', {'LIGHT1', 'DIFFUSE', {0.5, 0.25, 0.125, 1}}, names)
for _, parameter in ipairs({'AMBIENT', 'SHININESS', 'COLOR_INDEXES', 'EMISSION', 'FOO'}) do
    for _, value in ipairs(values) do add('Material', 'FRONT', parameter, unmarked(value)) end
end
sweep('Material', {'FRONT_AND_BACK', 'DIFFUSE', {0.5, 0.25, 0.125, 1}}, names)
for _, parameter in ipairs({'LIGHT_MODEL_AMBIENT', 'LIGHT_MODEL_TWO_SIDE', 'FOO'}) do
    for _, value in ipairs(values) do add('LightModel', parameter, unmarked(value)) end
end
sweep('LightModel', {'LIGHT_MODEL_AMBIENT', {0.5, 0.25, 0.125, 1}}, names)

-- Sequences through one table, for the functions that share what is kept between calls: each
-- returns the outcomes of its calls, and what it notes (note(value)). The C functions and vantor.ffi hold their arrays apart, so
-- each sequence sets the pointers it draws with.
local rows = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}
local flat = {1, 2, 3, 4, 5, 6, 7, 8, 9}
local sequences = {
    function(try)
        try('VertexPointer', rows) try('EnableClientState', 'VERTEX_ARRAY')
        try('DrawArrays', 'TRIANGLES', 0, 3) try('DrawArrays', 'TRIANGLES', 0, 5)
        try('DrawArrays', 'POINTS', -1, 2) try('DrawArrays', 'POINTS', 3, -1)
        try('DrawArrays', 'POINTS', nan, 1) try('DrawArrays', 'FOO', 0, 1)
        try('DrawArrays', {}, 0, 1) try('DrawArrays', 'POINTS', '1', '2')
        try('DrawElements', 'POINTS', {0, 1, 3}) try('DrawElements', 'POINTS', {0, 4})
        try('DrawElements', 'POINTS', {'1', nil, 2}) try('DrawElements', 'POINTS', {-1})
        try('DrawElements', 'POINTS', {}) try('DrawElements', 'POINTS', 1)
        try('DrawElements', 'FOO', {0})
    end,
    function(try)
        try('VertexPointer', flat, 2) try('VertexPointer', flat, '3')
        try('Enable', 'VERTEX_ARRAY') try('DrawArrays', 'POINTS', 0, 3)
        try('DrawArrays', 'POINTS', 1, 3) try('VertexPointer', flat, 5)
        try('DrawArrays', 'POINTS', 0, 3) try('Disable', 'VERTEX_ARRAY')
        try('DrawArrays', 'POINTS', 0, 100)
    end,
    function(try)
        try('VertexPointer', rows) try('ColorPointer', {{1, 0, 0, 1}, {0, 1}, {0, 0, 1, 1}})
        try('EnableClientState', 'VERTEX_ARRAY') try('EnableClientState', 'COLOR_ARRAY')
        try('DrawArrays', 'POINTS', 0, 3) try('DrawArrays', 'POINTS', 0, 4)
        try('Begin', 'POINTS') try('ArrayElement', 0) try('ArrayElement', 2)
        try('ArrayElement', 3) try('ArrayElement', -1) try('ArrayElement', '1') try('End')
        try('ArrayElement', 1) try('ArrayElement', {})
    end,
    function(try)
        try('NormalPointer', {{0, 0, 1}, {0, 1, 0}}) try('NormalPointer', {1, 0, 0, {}})
        try('NormalPointer', {{1, 2, 3}, 5}) try('IndexPointer', {1, 2, 3})
        try('TexCoordPointer', rows, 'x') try('TexCoordPointer', flat, 4)
        try('EdgeFlagPointer', {true, false, 1, nil, 'x'}) try('EdgeFlagPointer', {})
        try('VertexPointer', 1) try('VertexPointer', {}) try('VertexPointer', {{1, 2}, 3})
        try('VertexPointer', {1, 2}) try('ColorPointer', {}, 3)
        for _, array in ipairs({'NORMAL_ARRAY', 'INDEX_ARRAY', 'TEXTURE_COORD_ARRAY',
            'EDGE_FLAG_ARRAY', 'VERTEX_ARRAY'}) do
            try('EnableClientState', array)
            try('DrawArrays', 'POINTS', 0, 2) try('DrawArrays', 'POINTS', 0, 3)
        end
        try('EnableClientState', 33879) try('EnableClientState', 'FOO')
        try('DisableClientState', 'NORMAL_ARRAY,INDEX_ARRAY') try('DrawArrays', 'POINTS', 0, 2)
    end,
    function(try)
        try('VertexPointer', rows) try('EdgeFlagPointer', {true, false, true})
        try('GetPointer', 'VERTEX_ARRAY_POINTER', 4) try('GetPointer', 'VERTEX_ARRAY_POINTER', 13)
        try('GetPointer', 'VERTEX_ARRAY_POINTER', -1)
        try('GetPointer', 'EDGE_FLAG_ARRAY_POINTER', 3)
        try('GetPointer', 'COLOR_ARRAY_POINTER', 1) try('GetPointer', 'FOO', 1)
        try('GetPointer', 'SELECTION_BUFFER_POINTER', 0) try('GetPointer', 'VERTEX_ARRAY_POINTER')
        try('GetPointer', {}, 1) try('GetPointer', 'VERTEX_ARRAY_POINTER', nan)
    end,
    function(try)
        try('VertexPointer', rows) try('EnableClientState', 'VERTEX_ARRAY')
        try('PushClientAttrib', 'CLIENT_VERTEX_ARRAY_BIT') try('VertexPointer', {{0, 0}})
        try('DrawArrays', 'POINTS', 0, 2) try('PopClientAttrib') try('DrawArrays', 'POINTS', 0, 4)
        try('PushAttrib', 'ENABLE_BIT') try('DisableClientState', 'VERTEX_ARRAY')
        try('PopAttrib') try('DrawArrays', 'POINTS', 0, 5)
    end,
    function(try)
        for _, count in ipairs({1, 3, 0, -1, 70000, 65536, 'x', nan, '2', 2.5, {}}) do
            try('GenTextures', count)
        end
        try('DeleteTextures', {1, 2, 'x', nil, 5}) try('DeleteTextures', 1)
        try('GenTextures', 2) try('BindTexture', 'TEXTURE_2D', 1)
        try('AreTexturesResident', {1, 2, 3, 0}) try('AreTexturesResident', {})
        try('AreTexturesResident', 'x')
        try('PrioritizeTextures', {1, 2, 3}, {0.5, '0.25'}) try('PrioritizeTextures', {1}, 1)
        try('PrioritizeTextures', {1, 2}, {nan, 2}) try('GetTexParameter', 'TEXTURE_2D',
            'TEXTURE_PRIORITY')
        try('DeleteTextures', {1, 2, 3}) try('AreTexturesResident', {1})
    end,
    function(try)
        for _, range in ipairs({1, 3, 0, -1, 70000, 65536, 'x', nan, '2', 2.5, {}}) do
            try('GenLists', range)
        end
        try('DeleteLists', 1, 100000) try('GenLists', 1)
    end,
    function(try)
        try('VertexPointer', rows) try('EnableClientState', 'VERTEX_ARRAY')
        try('NewList', 1, 'COMPILE') try('Begin', 'POINTS') try('ArrayElement', 0)
        try('ArrayElement', 9) try('End') try('EndList') try('CallList', 1)
        try('CallLists', {1, 1, '1', nil}) try('CallLists', 1) try('CallList', 'x')
        try('NewList', 'x', 'COMPILE') try('NewList', 2, 'FOO') try('NewList', 2, {})
        try('NewList', -1, 'COMPILE_AND_EXECUTE') try('EndList') try('NewList', 2, 'COMPILE')
        try('DisableClientState', 'VERTEX_ARRAY') try('Begin', 'POINTS') try('ArrayElement', 1)
        try('End') try('EndList') try('CallList', 2)
    end,
}
-- Arrays as large as ones let go of before, read back after each call, where GL refuses a call,
-- where a pushed level or a display list being compiled holds what GL pointed at, and where rows
-- are short or the collector has run between.
local six = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18},
    {19, 20, 21, 22, 23, 24}}
local colors = {{0.5, 0.25, 0.125, 1, 0.5, 0.25}, {0.75, 0.5, 0.25, 0.125, 1, 0},
    {0, 0.125, 0.25, 0.375, 0.5, 0.625}}
local function read_back(try, pointer)
    try('GetPointer', pointer, 6) try('GetPointer', pointer, 7)
end
for _, steps in ipairs({
    {{'VertexPointer', six[1], 3}, {'VertexPointer', six[2], 3}, {'VertexPointer', six[3], 5},
        {'VertexPointer', six[4], 2}, {'DrawArrays', 'POINTS', 0, 3},
        {'DrawArrays', 'POINTS', 0, 4}, {'VertexPointer', {1, 2, 3}, 3},
        {'VertexPointer', six[1], 3}, {'VertexPointer', six[2], 'x'}, {'VertexPointer', six[3], 2},
        {'Begin', 'POINTS'}, {'VertexPointer', six[4], 3}, {'End'}, {'VertexPointer', six[1], 2}},
    {{'VertexPointer', six[1], 3}, {'VertexPointer', six[2], 3},
        {'PushClientAttrib', 'CLIENT_VERTEX_ARRAY_BIT'}, {'VertexPointer', six[3], 3},
        {'VertexPointer', six[4], 2}, {'PopClientAttrib'}, {'DrawArrays', 'POINTS', 0, 2},
        {'DrawArrays', 'POINTS', 0, 3}, {'VertexPointer', six[3], 3},
        {'PushClientAttrib', 'CLIENT_VERTEX_ARRAY_BIT'}, {'VertexPointer', six[4], 3},
        {'PopClientAttrib'}, {'VertexPointer', six[1], 3}, {'VertexPointer', six[2], 3}},
    {{'EnableClientState', 'COLOR_ARRAY'}, {'VertexPointer', six[1], 3},
        {'ColorPointer', colors[1], 3}, {'NewList', 1, 'COMPILE'},
        {'ColorPointer', colors[2], 3}, {'DrawArrays', 'POINTS', 0, 2},
        {'ColorPointer', colors[3], 3}, {'Begin', 'POINTS'}, {'ArrayElement', 1}, {'End'},
        {'EndList'}, {'ColorPointer', colors[1], 3}, {'CallList', 1},
        {'ColorPointer', colors[2], 2}},
    {{'EnableClientState', 'COLOR_ARRAY'}, {'VertexPointer', six[1], 3},
        {'ColorPointer', {{1, 0, 0}, {0, 1, 0}}}, {'ColorPointer', {{0.5, 0.5, 0.5}, {0, 0, 1}}},
        {'ColorPointer', {{1, 1, 1}, {0.25}}}, {'ColorPointer', {{1, 1}, {1, 1}, {0, 1}}},
        {'ColorPointer', {0.5, 0.25, 0.125, 1, 1, 1}, 3}, {'ColorPointer', six[1], 2},
        {'collect'}, {'ColorPointer', six[2], 3}, {'ColorPointer', {{1, 2, 3}, {4, 5, 6, 7}}},
        {'DrawArrays', 'POINTS', 0, 2}},
    {{'NormalPointer', {{0, 0, 1}, {0, 1, 0}}}, {'NormalPointer', six[1]},
        {'NormalPointer', {{1, 0, 0}, 5, 6, 7, 8, 9}}, {'NormalPointer', {{1}, {2, 3}}},
        {'IndexPointer', six[2]}, {'IndexPointer', six[3]}, {'IndexPointer', six[4]}},
    {{'TexCoordPointer', six[1], 1}, {'TexCoordPointer', six[2], 4}, {'TexCoordPointer', six[3], 0},
        {'TexCoordPointer', six[4], 3}, {'EdgeFlagPointer', {true, false, true, 1, nil, false}},
        {'EdgeFlagPointer', {false, true, 'x', false, true, true}},
        {'EdgeFlagPointer', {true, true, true, false, false, false}}, {'VertexPointer', six[1], 3},
        {'VertexPointer', six[2], 3}, {'EdgeFlagPointer', {false, false, true, true, false, true}}},
}) do
    sequences[#sequences + 1] = function(try)
        try('EnableClientState', 'VERTEX_ARRAY')
        for _, step in ipairs(steps) do
            if step[1] == 'collect' then
                collectgarbage() collectgarbage()
            else
                try(unpack(step))
            end
            if step[1]:find('Pointer$') then
                for _, pointer in ipairs({'VERTEX_ARRAY_POINTER', 'COLOR_ARRAY_POINTER',
                    'NORMAL_ARRAY_POINTER', 'INDEX_ARRAY_POINTER', 'TEXTURE_COORD_ARRAY_POINTER',
                    'EDGE_FLAG_ARRAY_POINTER'}) do
                    read_back(try, pointer)
                end
            end
        end
    end
end
for _, sequence in ipairs(sequences) do
    list[#list + 1] = {'(sequence ' .. #list + 1 .. ')', n = 0, sequence = sequence}
end

for _, parameter in ipairs({'FOG_MODE', 'FOG_DENSITY', 'FOG_COLOR', 'FOO'}) do
    for _, value in ipairs(values) do add('Fog', parameter, unmarked(value)) end
    add('Fog', parameter, 'LINEAR') add('Fog', parameter, 'EXP,FOO') add('Fog', parameter, 9729)
end
for _, parameter in ipairs({'TEXTURE_MIN_FILTER', 'TEXTURE_BORDER_COLOR', 'TEXTURE_PRIORITY'}) do
    for _, value in ipairs(values) do
        add('TexParameter', 'TEXTURE_2D', parameter, unmarked(value))
    end
    add('TexParameter', 'TEXTURE_2D', parameter, 'NEAREST')
    add('TexParameter', 'TEXTURE_2D', parameter, 'FOO')
end
sweep('TexParameter', {'TEXTURE_2D', 'TEXTURE_WRAP_S', 'CLAMP'}, names)
for _, parameter in ipairs({'TEXTURE_ENV_MODE', 'TEXTURE_ENV_COLOR', 'FOO'}) do
    for _, value in ipairs(values) do add('TexEnv', parameter, unmarked(value)) end
    add('TexEnv', parameter, 'MODULATE') add('TexEnv', parameter, 'DECAL')
end
for _, parameter in ipairs({'TEXTURE_GEN_MODE', 'OBJECT_PLANE', 'EYE_PLANE'}) do
    for _, value in ipairs(values) do add('TexGen', 'S', parameter, unmarked(value)) end
    add('TexGen', 'S', parameter, 'SPHERE_MAP') add('TexGen', 'T', parameter, 9217)
end
sweep('TexGen', {'R', 'TEXTURE_GEN_MODE', 'OBJECT_LINEAR'}, names)
for _, value in ipairs(values) do add('ClipPlane', 'CLIP_PLANE0', unmarked(value)) end
sweep('ClipPlane', {'CLIP_PLANE1', {1, 2, 3, 4}}, names)
local masks = {'1010', '11111111111111111111111111111111', '1x0y1', '', '1\0' .. '1', ' 1 ',
    '2', 5, -1, 2 ^ 40, nan, 0.5, true, {}, 'nil', '101010101010101010101010101010101010'}
sweep('StencilMask', {'1111'}, masks)
sweep('IndexMask', {7}, masks)
sweep('StencilFunc', {'EQUAL', 1, '11'}, masks)
sweep('StencilFunc', {'EQUAL', 1, 255}, names)
sweep('StencilFunc', {'EQUAL', 1, 255}, odd)
sweep('LineStipple', {2, '1100110011001100'}, masks)
sweep('LineStipple', {2, 65535 * 3}, odd)
sweep('GetClipPlane', {'CLIP_PLANE0'}, names)
sweep('GetTexGen', {'S', 'EYE_PLANE'}, names)
sweep('GetTexGen', {'T', 'TEXTURE_GEN_MODE'}, names)
sweep('GetTexEnv', {'TEXTURE_ENV_COLOR'}, names)
sweep('GetTexEnv', {'TEXTURE_ENV_MODE'}, names)
sweep('GetTexParameter', {'TEXTURE_2D', 'TEXTURE_BORDER_COLOR'}, names)
sweep('GetTexParameter', {'TEXTURE_2D', 'TEXTURE_WRAP_S'}, names)
sweep('GetTexParameter', {'TEXTURE_2D', 'TEXTURE_PRIORITY'}, names)
sweep('GetTexLevelParameter', {'TEXTURE_2D', 0, 'TEXTURE_WIDTH'}, names)
sweep('GetTexLevelParameter', {'TEXTURE_2D', 0, 'TEXTURE_WIDTH'}, odd)

-- The image functions: argument sweeps, and sequences that draw, load and read images under
-- pixel-store settings, noting what lands in the tables.
local image = {}
for i = 1, 3 * 3 * 4 do image[i] = (i % 7) / 7 end
local image_rows = {{0.5, 1, 0, 1, 0.25, 0.75}, {1, 0, 0.5}, {0, 0, 1, 1, 1, 1, 9}}
sweep('DrawPixels', {3, 3, 'RGBA', image}, odd)
sweep('DrawPixels', {3, 3, 'RGBA', image}, names)
sweep('ReadPixels', {1, 1, 3, 2, 'RGBA', {}}, odd)
sweep('ReadPixels', {1, 1, 3, 2, 'RGBA', {}}, names)
sweep('TexImage', {0, 4, 'RGBA', image}, odd)
sweep('TexImage', {0, 3, 'RGB', image_rows}, names)
sweep('TexSubImage', {0, 'RGBA', image, 0, 0}, odd)
sweep('GetTexImage', {'TEXTURE_2D', 0, 'RGBA'}, names)
sweep('GetTexImage', {'TEXTURE_1D', 0, 'LUMINANCE'}, odd)
sweep('Bitmap', {0, 0, 1, 1, {{255, 1}, {'x', 128}}}, odd)
sweep('CopyPixels', {0, 0, 2, 2, 'COLOR'}, odd)
sweep('CopyPixels', {0, 0, 2, 2, 'COLOR'}, names)
sweep('CopyTexImage', {0, 'RGBA', 0, 0, 0, 4, 4}, odd)
sweep('CopyTexImage', {0, 'RGBA', 0, 0, 0, 4}, names)
sweep('CopyTexSubImage', {0, 0, 0, 0, 2, 0, 2}, odd)
for _, name in ipairs({'UNPACK_ALIGNMENT', 'PACK_ROW_LENGTH', 'UNPACK_SWAP_BYTES'}) do
    sweep('PixelStore', {name, 2}, odd)
    add('PixelStore', name, true) add('PixelStore', name, false)
end
sweep('PixelStore', {'UNPACK_ALIGNMENT', 1}, names)
sweep('PixelTransfer', {'RED_SCALE', 0.5}, odd)
sweep('PixelTransfer', {'MAP_COLOR', true}, names)
sweep('PixelMap', {'PIXEL_MAP_R_TO_R', {0, 0.5, 1, 0.25}}, names)
for _, t in ipairs(tables) do add('PixelMap', 'PIXEL_MAP_I_TO_I', t) end
add('PixelMap', 'PIXEL_MAP_R_TO_R', {1, 2, 3}) add('PixelMap', 'PIXEL_MAP_R_TO_R', 5)
for _, t in ipairs(tables) do
    add('DrawPixels', 1, 1, 'RGBA', t) add('TexImage', 0, 1, 'LUMINANCE', t)
    add('TexImage', 0, 1, 'LUMINANCE', {t, t}) add('Bitmap', 0, 0, 0, 0, {t, t})
    add('TexSubImage', 0, 'LUMINANCE', {t}, 0, 0)
end

local stores = {{}, {'UNPACK_ALIGNMENT', 8}, {'UNPACK_ROW_LENGTH', 5}, {'UNPACK_SKIP_ROWS', 1},
    {'UNPACK_SKIP_PIXELS', 2}, {'UNPACK_SWAP_BYTES', true}, {'UNPACK_LSB_FIRST', true},
    {'PACK_ALIGNMENT', 8}, {'PACK_ROW_LENGTH', 7}, {'PACK_SKIP_ROWS', 2},
    {'PACK_SKIP_PIXELS', 1}, {'PACK_SWAP_BYTES', true}}
local store_defaults = {UNPACK_ALIGNMENT = 4, PACK_ALIGNMENT = 4, UNPACK_SWAP_BYTES = false,
    PACK_SWAP_BYTES = false, UNPACK_LSB_FIRST = false}
local function marked(count)
    local t = {}
    for i = 1, count do t[i] = -i end
    return t
end
for _, store in ipairs(stores) do
    list[#list + 1] = {'(images under ' .. tostring(store[1]) .. ')', n = 0,
        sequence = function(try, note)
            if store[1] then try('PixelStore', store[1], store[2]) end
            try('RasterPos', -1, -1)
            for _, format in ipairs({'RGBA', 'RGB', 'LUMINANCE', 'COLOR_INDEX', 'ALPHA'}) do
                try('DrawPixels', 3, 3, format, image) try('DrawPixels', 2, 1, format, image)
                -- Mesa reads no colour indices from an RGBA frame buffer.
                local t = marked(120)
                if format ~= 'COLOR_INDEX' then try('ReadPixels', 0, 0, 4, 3, format, t) end
                note(t)
            end
            try('DrawPixels', 3, 3, 'RGBA', {1, 2}) try('DrawPixels', 0, 3, 'RGBA', {})
            local t = marked(40)
            try('ReadPixels', 14, 14, 4, 4, 'RGB', t) note(t)
            try('ReadPixels', 0, 0, 2, 2, 'FOO,RGB', t) note(t)
            try('TexImage', 0, 4, 'RGBA', image) try('GetTexImage', 'TEXTURE_1D', 0, 'RGBA')
            try('TexImage', 0, 3, 'RGB', image_rows) try('GetTexImage', 'TEXTURE_2D', 0, 'RGB')
            try('TexSubImage', 0, 'RGB', {{1, 1, 1}}, 1, 1)
            try('TexSubImage', 0, 'LUMINANCE', {0.5, 0.25}, 1)
            try('TexSubImage', 0, 'RGB', {{1, 1, 1}}, 2 ^ 31 - 1, 1)
            try('GetTexImage', 'TEXTURE_2D', 0, 'RGB') try('GetTexImage', 'TEXTURE_1D', 0, 'RGBA')
            try('GetTexImage', 'TEXTURE_2D', 1, 'RGB') try('GetTexImage', 'TEXTURE_2D', 0, 'FOO')
            try('Bitmap', 0, 0, 3, 0, {{129, 255}, {'17', -1}, {256, 1.5}})
            try('Bitmap', 0, 0, 0, 1, {}) try('Bitmap', 0, 0, 0, 1, {1, 2})
            local after = marked(80)
            try('ReadPixels', 0, 0, 8, 2, 'LUMINANCE', after) note(after)
            try('CopyPixels', 0, 0, 2, 2, 'COLOR') try('CopyTexImage', 0, 'RGBA', 0, 0, 0, 4, 2)
            try('GetTexImage', 'TEXTURE_2D', 0, 'RGBA') try('CopyTexImage', 0, 'RGB', 0, 0, 0, 4)
            try('CopyTexSubImage', 0, 1, 1, 0, 2) try('GetTexImage', 'TEXTURE_1D', 0, 'RGB')
            try('CopyTexSubImage', 0, 0, 0, 0, 2, 0, 1) try('ReadBuffer', 'NONE')
            try('CopyTexImage', 0, 'RGBA', 0, 0, 0, 4, 2) try('ReadBuffer', 'BACK')
            if store[1] then try('PixelStore', store[1], store_defaults[store[1]] or 0) end
        end}
end

local cases = {list = list, brackets = brackets}

-- apitrace copies width x height pixels of the rectangle commands' arrays even where a size is
-- negative, which GL refuses without reading: such calls are left out of a trace.
local sized = {DrawPixels = 1, ReadPixels = 3}
function cases.untraced(case)
    local first = sized[case[1]]
    if first == nil then return false end
    for i = first, first + 1 do
        local given = case[i + 1]
        local size = (type(given) == 'number' or type(given) == 'string') and tonumber(given)
        if not size or not (size >= 0 and size < 2 ^ 31) then return true end
    end
    return false
end

-- pcall of the case through the table `t`; `through`: from a Lua function, so that an error has
-- a position. A sequence runs in a context of its own where cases.open_context (a function
-- returning a vantor.headless context) is set, since the two tables' arrays lie apart and GL's
-- pointers outlast a sequence; cases.gl, where set, is the table its state is read with then.
function cases.call(t, case, through)
    if case.sequence then
        if through then return true end
        local context = cases.open_context and assert(cases.open_context())
        local outcomes = {}
        local function try(name, ...)
            outcomes[#outcomes + 1] = name .. ' ' .. cases.outcome(pcall(t[name], ...))
        end
        local function note(...) outcomes[#outcomes + 1] = cases.outcome(...) end
        local ok, message = pcall(case.sequence, try, note)
        if cases.gl then outcomes[#outcomes + 1] = cases.state(cases.gl) end
        if context then context:close() end
        return ok, message, table.concat(outcomes, '\n')
    end
    local f = t[case[1]]
    if through then
        return pcall(function(...) f(...) end, unpack(case, 2, case.n + 1))
    end
    return pcall(f, unpack(case, 2, case.n + 1))
end

function cases.reset(gl)
    gl.GetError()
    for _, mode in ipairs({'PROJECTION', 'MODELVIEW'}) do
        gl.MatrixMode(mode)
        while gl.Get(mode .. '_STACK_DEPTH') > 1 do gl.PopMatrix() end
        gl.LoadIdentity()
    end
    gl.Color(1, 1, 1, 1)
    gl.Normal(0, 0, 1)
    gl.TexCoord(0, 0, 0, 1)
    gl.Index(1)
    gl.EdgeFlag(true)
    gl.Viewport(0, 0, 64, 64)
    gl.DepthRange(0, 1)
    gl.RasterPos(0, 0, 0, 1)
    gl.Disable('DEPTH_TEST')
    gl.Disable('LIGHTING')
    gl.ShadeModel('SMOOTH')
    gl.ColorMaterial('FRONT_AND_BACK', 'AMBIENT_AND_DIFFUSE')
    gl.BindTexture('TEXTURE_2D', 0)
    for _, light in ipairs({'LIGHT0', 'LIGHT1'}) do
        gl.Light(light, 'AMBIENT', {0, 0, 0, 1})
        gl.Light(light, 'DIFFUSE', {1, 1, 1, 1})
        gl.Light(light, 'POSITION', {0, 0, 1, 0})
        gl.Light(light, 'SPOT_DIRECTION', {0, 0, -1})
        gl.Light(light, 'SPOT_CUTOFF', 180)
    end
    for _, face in ipairs({'FRONT', 'BACK'}) do
        gl.Material(face, 'AMBIENT', {0.2, 0.2, 0.2, 1})
        gl.Material(face, 'DIFFUSE', {0.8, 0.8, 0.8, 1})
        gl.Material(face, 'EMISSION', {0, 0, 0, 1})
        gl.Material(face, 'SHININESS', 0)
        gl.Material(face, 'COLOR_INDEXES', {0, 1, 1})
    end
    gl.LightModel('LIGHT_MODEL_AMBIENT', {0.2, 0.2, 0.2, 1})
    gl.LightModel('LIGHT_MODEL_TWO_SIDE', 0)
    while gl.Get('ATTRIB_STACK_DEPTH') > 0 do gl.PopAttrib() end
    while gl.Get('CLIENT_ATTRIB_STACK_DEPTH') > 0 do gl.PopClientAttrib() end
    if gl.Get('LIST_INDEX') ~= 0 then gl.EndList() end
    for _, array in ipairs({'VERTEX_ARRAY', 'NORMAL_ARRAY', 'COLOR_ARRAY', 'INDEX_ARRAY',
        'TEXTURE_COORD_ARRAY', 'EDGE_FLAG_ARRAY'}) do
        gl.DisableClientState(array)
    end
    gl.ClearColor(0, 0, 0, 0)
    gl.ClearAccum(0, 0, 0, 0)
    gl.ClearDepth(1)
    gl.ClearIndex(0)
    gl.ClearStencil(0)
    gl.PointSize(1)
    gl.LineWidth(1)
    gl.CullFace('BACK')
    gl.FrontFace('CCW')
    gl.PolygonMode('FRONT_AND_BACK', 'FILL')
    gl.PolygonOffset(0, 0)
    gl.Scissor(0, 0, 64, 64)
    gl.AlphaFunc('ALWAYS', 0)
    gl.StencilOp('KEEP', 'KEEP', 'KEEP')
    gl.DepthFunc('LESS')
    gl.BlendFunc('ONE', 'ZERO')
    gl.LogicOp('COPY')
    gl.DrawBuffer('BACK')
    gl.ReadBuffer('BACK')
    gl.Hint('PERSPECTIVE_CORRECTION_HINT', 'DONT_CARE')
    gl.ColorMask(true, true, true, true)
    gl.DepthMask(true)
    gl.Fog('FOG_MODE', 'EXP')
    gl.Fog('FOG_DENSITY', 1)
    gl.Fog('FOG_COLOR', {0, 0, 0, 0})
    gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST_MIPMAP_LINEAR')
    gl.TexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S', 'REPEAT')
    gl.TexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR', {0, 0, 0, 0})
    gl.TexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY', 1)
    gl.TexEnv('TEXTURE_ENV_MODE', 'MODULATE')
    gl.TexEnv('TEXTURE_ENV_COLOR', {0, 0, 0, 0})
    for _, coordinate in ipairs({'S', 'T', 'R'}) do
        gl.TexGen(coordinate, 'TEXTURE_GEN_MODE', 'EYE_LINEAR')
        gl.TexGen(coordinate, 'OBJECT_PLANE', {0, 0, 0, 0})
        gl.TexGen(coordinate, 'EYE_PLANE', {0, 0, 0, 0})
    end
    gl.InitNames()
    gl.MapGrid(1, 0, 1, 1, 0, 1)
    gl.MapGrid(1, 0, 1)
    gl.StencilFunc('ALWAYS', 0, 4294967295)
    gl.StencilMask(4294967295)
    gl.IndexMask(4294967295)
    gl.LineStipple(1, 65535)
    gl.ListBase(0)
    gl.PixelZoom(1, 1)
    gl.ClipPlane('CLIP_PLANE0', {0, 0, 0, 0})
    gl.ClipPlane('CLIP_PLANE1', {0, 0, 0, 0})
    for _, direction in ipairs({'UNPACK_', 'PACK_'}) do
        for _, name in ipairs({'SWAP_BYTES', 'LSB_FIRST', 'ROW_LENGTH', 'SKIP_ROWS', 'SKIP_PIXELS'}) do
            gl.PixelStore(direction .. name, 0)
        end
        gl.PixelStore(direction .. 'ALIGNMENT', 4)
    end
    gl.PixelTransfer('RED_SCALE', 1)
    gl.PixelTransfer('MAP_COLOR', false)
    gl.PixelTransfer('INDEX_SHIFT', 0)
    gl.PixelMap('PIXEL_MAP_R_TO_R', {0})
    gl.PixelMap('PIXEL_MAP_I_TO_I', {0})
    gl.GetError()
end

local text
local function shown(value)
    if type(value) == 'number' then return string.format('%.17g', value) end
    if type(value) == 'table' then
        local parts = {}
        for i = 1, #value do parts[i] = shown(value[i]) end
        return '{' .. table.concat(parts, ' ') .. '}'
    end
    return tostring(value)
end
function text(...)
    local parts = {}
    for i = 1, select('#', ...) do parts[i] = shown((select(i, ...))) end
    return table.concat(parts, ' ')
end

local queried = {'CURRENT_COLOR', 'CURRENT_NORMAL', 'CURRENT_TEXTURE_COORDS', 'CURRENT_INDEX',
    'EDGE_FLAG', 'CURRENT_RASTER_POSITION', 'MODELVIEW_MATRIX', 'PROJECTION_MATRIX',
    'MODELVIEW_STACK_DEPTH', 'VIEWPORT', 'DEPTH_RANGE', 'MATRIX_MODE', 'SHADE_MODEL',
    'DEPTH_TEST', 'LIGHTING', 'VERTEX_ARRAY', 'NORMAL_ARRAY', 'COLOR_MATERIAL_FACE',
    'COLOR_MATERIAL_PARAMETER', 'TEXTURE_BINDING_2D', 'LIGHT_MODEL_AMBIENT',
    'LIGHT_MODEL_TWO_SIDE', 'ATTRIB_STACK_DEPTH', 'CLIENT_ATTRIB_STACK_DEPTH',
    'COLOR_CLEAR_VALUE', 'ACCUM_CLEAR_VALUE', 'DEPTH_CLEAR_VALUE', 'INDEX_CLEAR_VALUE',
    'STENCIL_CLEAR_VALUE', 'POINT_SIZE', 'LINE_WIDTH', 'CULL_FACE_MODE', 'FRONT_FACE',
    'POLYGON_MODE', 'POLYGON_OFFSET_FACTOR', 'POLYGON_OFFSET_UNITS', 'SCISSOR_BOX',
    'ALPHA_TEST_FUNC', 'ALPHA_TEST_REF', 'STENCIL_FAIL', 'STENCIL_PASS_DEPTH_FAIL',
    'STENCIL_PASS_DEPTH_PASS', 'DEPTH_FUNC', 'BLEND_SRC', 'BLEND_DST', 'LOGIC_OP_MODE',
    'DRAW_BUFFER', 'READ_BUFFER', 'PERSPECTIVE_CORRECTION_HINT', 'COLOR_WRITEMASK',
    'DEPTH_WRITEMASK', 'COLOR_ARRAY', 'INDEX_ARRAY', 'TEXTURE_COORD_ARRAY', 'EDGE_FLAG_ARRAY',
    'VERTEX_ARRAY_SIZE', 'COLOR_ARRAY_SIZE', 'TEXTURE_COORD_ARRAY_SIZE', 'LIST_INDEX',
    'LIST_MODE', 'FOG_MODE', 'FOG_DENSITY', 'FOG_COLOR', 'NAME_STACK_DEPTH', 'LIST_BASE',
    'ZOOM_X', 'ZOOM_Y', 'MAP1_GRID_DOMAIN', 'MAP1_GRID_SEGMENTS', 'MAP2_GRID_DOMAIN',
    'MAP2_GRID_SEGMENTS', 'STENCIL_FUNC', 'STENCIL_REF', 'STENCIL_VALUE_MASK', 'STENCIL_WRITEMASK',
    'INDEX_WRITEMASK', 'LINE_STIPPLE_PATTERN', 'LINE_STIPPLE_REPEAT', 'UNPACK_ALIGNMENT',
    'PACK_ROW_LENGTH', 'UNPACK_SWAP_BYTES', 'RED_SCALE', 'MAP_COLOR',
    'PIXEL_MAP_R_TO_R_SIZE', 'PIXEL_MAP_I_TO_I_SIZE'}

function cases.state(gl)
    local lines = {'error ' .. gl.GetError()}
    for _, name in ipairs(queried) do lines[#lines + 1] = name .. ' ' .. text(gl.Get(name)) end
    for _, light in ipairs({'LIGHT0', 'LIGHT1'}) do
        for _, parameter in ipairs({'AMBIENT', 'DIFFUSE', 'POSITION', 'SPOT_DIRECTION',
            'SPOT_CUTOFF'}) do
            lines[#lines + 1] = light .. ' ' .. parameter .. ' ' ..
                text(unpack(gl.GetLight(light, parameter)))
        end
    end
    for _, face in ipairs({'FRONT', 'BACK'}) do
        for _, parameter in ipairs({'AMBIENT', 'DIFFUSE', 'EMISSION', 'SHININESS',
            'COLOR_INDEXES'}) do
            lines[#lines + 1] = face .. ' ' .. parameter .. ' ' ..
                text(unpack(gl.GetMaterial(face, parameter)))
        end
    end
    lines[#lines + 1] = text(gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER'),
        gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_WRAP_S'),
        gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_BORDER_COLOR'),
        gl.GetTexParameter('TEXTURE_2D', 'TEXTURE_PRIORITY'),
        gl.GetTexEnv('TEXTURE_ENV_MODE'), gl.GetTexEnv('TEXTURE_ENV_COLOR'))
    for _, coordinate in ipairs({'S', 'T', 'R'}) do
        lines[#lines + 1] = text(gl.GetTexGen(coordinate, 'TEXTURE_GEN_MODE'),
            gl.GetTexGen(coordinate, 'OBJECT_PLANE'), gl.GetTexGen(coordinate, 'EYE_PLANE'))
    end
    lines[#lines + 1] = text(gl.GetClipPlane('CLIP_PLANE0'), gl.GetClipPlane('CLIP_PLANE1'))
    return table.concat(lines, '\n')
end

-- A case as text, for messages.
function cases.describe(case)
    if case.sequence then return case[1] end
    local parts = {}
    for i = 1, case.n do
        local value = case[i + 1]
        parts[i] = type(value) == 'string' and string.format('%q', value) or text(value)
    end
    return 'gl.' .. case[1] .. '(' .. table.concat(parts, ', ') .. ')'
end

-- The results of pcall(f, ...) as text: whether it raised, the message or the results.
function cases.outcome(...)
    return select('#', ...) .. ': ' .. text(...)
end

return cases
