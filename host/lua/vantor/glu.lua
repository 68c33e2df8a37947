-- require "vantor.glu": what GLU and GLUT give a classic OpenGL program, written over gl.
--
--   local glu = require "vantor.glu"
--   glu.PickMatrix(x, y, 5, 5)                    -- and Ortho2D, Project, UnProject
--   local hits = glu.hits(buffer, count)          -- {{near =, far =, names = {...}}, ...}
--   local items = glu.feedback(buffer, count, '3D')
--   glu.value('DEPTH_TEST'), glu.name(0x0B71)     -- a constant's number and name
--   glu.Sphere(1, 32, 16)                         -- Cylinder, Disk, PartialDisk, the GLU quadrics
--   glu.SolidTorus(0.25, 1, 16, 32)               -- and GLUT's other shapes, as freeglut's
--   glu.Build2DMipmaps(3, 'RGB', rows)
--
-- Functions are looked up in gl at each call, so wrappers put into gl later are called too.
local gl = require 'gl'
local constants = require 'vantor.constants'

local error, ipairs, pcall, select, tonumber, tostring, type, unpack =
    error, ipairs, pcall, select, tonumber, tostring, type, unpack
local abs, cos, floor, max, min, pi, sin, sqrt =
    math.abs, math.cos, math.floor, math.max, math.min, math.pi, math.sin, math.sqrt
local concat = table.concat

local glu = {}

local this_source = debug.getinfo(1, 'S').source

-- A value as argument errors show it: "the string 'x'", "the number 0.5", "nil", "a table".
local function given(value)
    local kind = type(value)
    if kind == 'string' then
        if #value > 40 then value = value:sub(1, 37) .. '...' end
        return "the string '" .. value:gsub("[\\']", '\\%0') .. "'"
    end
    if value ~= value then return 'the number nan' end
    if kind == 'number' then return string.format('the number %.14g', value) end
    if kind == 'boolean' or kind == 'nil' then return tostring(value) end
    return 'a ' .. kind
end

-- Raises "incorrect argument to function 'glu.<name>' (argument <position>: <problem>)" at the
-- caller of the glu function (beyond Lua 5.1's tail-call marks); without a position, the message
-- ends at the name.
local function argument_error(name, position, problem)
    local level = 2
    while true do
        local info = debug.getinfo(level, 'S')
        if info == nil or (info.source ~= this_source and info.what ~= 'tail') then break end
        level = level + 1
    end
    local message = "incorrect argument to function 'glu." .. name .. "'"
    if position then message = message .. ' (argument ' .. position .. ': ' .. problem .. ')' end
    error(message, level)
end

-- "the string 'x', where a number is expected"
local function misfit(value, expected)
    return given(value) .. ', where ' .. expected .. ' is expected'
end

-- The arguments as numbers (numeric strings too, as gl reads them).
local function numbers(name, ...)
    local count = select('#', ...)
    local values = {...}
    for i = 1, count do
        local value = tonumber(values[i])
        if value == nil then argument_error(name, i, misfit(values[i], 'a number')) end
        values[i] = value
    end
    return unpack(values, 1, count)
end

-- A table argument (at `position`) of at least `count` numbers (numeric strings too), or nil.
local function check_optional_table(name, position, value, count)
    if value == nil then return end
    local expected = 'a table of ' .. count .. ' numbers'
    if type(value) ~= 'table' then argument_error(name, position, misfit(value, expected)) end
    if #value < count then
        argument_error(name, position, 'a table of ' .. #value .. (#value == 1 and ' value' or
                       ' values') .. ', where ' .. expected .. ' is expected')
    end
    for k = 1, count do
        if tonumber(value[k]) == nil then
            argument_error(name, position, 'a table whose value ' .. k .. ' is '
                           .. given(value[k]) .. ', where ' .. expected .. ' is expected')
        end
    end
end

-- x rounded to the nearest single-precision float (ties to even), as GLU computes its mipmaps
-- and quadrics, and freeglut its shapes, in floats.
local frexp, ldexp, huge = math.frexp, math.ldexp, math.huge
local largest_single = (2 - 2 ^ -23) * 2 ^ 127
local function single(x)
    if x == 0 or x ~= x or x == huge or x == -huge then return x end
    local m, e = frexp(x)
    if e > 128 then return x > 0 and huge or -huge end
    local bits = e < -125 and 24 + 125 + e or 24 -- fewer bits below the smallest normal float
    if bits < 0 then return 0 * x end
    local scaled = m * 2 ^ bits
    local r = floor(scaled + 0.5)
    if r - scaled == 0.5 and r % 2 == 1 then r = r - 1 end
    r = ldexp(r, e - bits)
    if abs(r) > largest_single then return r > 0 and huge or -huge end
    return r
end

-- Constants --------------------------------------------------------------------------------------

-- The number of a constant string as the gl functions read it (comma-joined names OR-ed), or nil.
glu.value = constants.value
-- The name queries give a value, or nil.
glu.name = constants.name

-- Matrices ---------------------------------------------------------------------------------------

function glu.Ortho2D(left, right, bottom, top)
    left, right, bottom, top = numbers('Ortho2D', left, right, bottom, top)
    gl.Ortho(left, right, bottom, top, -1, 1)
end

local function current_viewport()
    return {gl.Get('VIEWPORT')}
end

-- Restricts drawing to a width x height region around window point (x, y): multiplies the current
-- matrix (the projection, as a rule) as gluPickMatrix does.
function glu.PickMatrix(x, y, width, height, viewport)
    x, y, width, height = numbers('PickMatrix', x, y, width, height)
    check_optional_table('PickMatrix', 5, viewport, 4)
    if width <= 0 or height <= 0 then return end
    local v = viewport or current_viewport()
    gl.Translate((v[3] - 2 * (x - v[1])) / width, (v[4] - 2 * (y - v[2])) / height, 0)
    gl.Scale(v[3] / width, v[4] / height, 1)
end

-- m * (x, y, z, w) for a column-major m.
local function transform(m, x, y, z, w)
    return m[1] * x + m[5] * y + m[9] * z + m[13] * w,
           m[2] * x + m[6] * y + m[10] * z + m[14] * w,
           m[3] * x + m[7] * y + m[11] * z + m[15] * w,
           m[4] * x + m[8] * y + m[12] * z + m[16] * w
end

-- a * b, column-major.
local function multiply(a, b)
    local product = {}
    for column = 0, 3 do
        for row = 1, 4 do
            local sum = 0
            for k = 0, 3 do sum = sum + a[k * 4 + row] * b[column * 4 + k + 1] end
            product[column * 4 + row] = sum
        end
    end
    return product
end

-- The inverse of a column-major matrix by Gauss-Jordan elimination, or nil if it is singular.
local function invert(m)
    local a, inverse = {}, {}
    for row = 1, 4 do
        a[row], inverse[row] = {}, {}
        for column = 1, 4 do
            a[row][column] = m[(column - 1) * 4 + row]
            inverse[row][column] = row == column and 1 or 0
        end
    end
    for column = 1, 4 do
        local pivot = column
        for row = column + 1, 4 do
            if abs(a[row][column]) > abs(a[pivot][column]) then pivot = row end
        end
        if a[pivot][column] == 0 then return nil end
        a[column], a[pivot] = a[pivot], a[column]
        inverse[column], inverse[pivot] = inverse[pivot], inverse[column]
        local scale = 1 / a[column][column]
        for k = 1, 4 do
            a[column][k] = a[column][k] * scale
            inverse[column][k] = inverse[column][k] * scale
        end
        for row = 1, 4 do
            local factor = a[row][column]
            if row ~= column and factor ~= 0 then
                for k = 1, 4 do
                    a[row][k] = a[row][k] - factor * a[column][k]
                    inverse[row][k] = inverse[row][k] - factor * inverse[column][k]
                end
            end
        end
    end
    local result = {}
    for row = 1, 4 do
        for column = 1, 4 do result[(column - 1) * 4 + row] = inverse[row][column] end
    end
    return result
end

local function transformation_arguments(name, model, projection, viewport)
    check_optional_table(name, 4, model, 16)
    check_optional_table(name, 5, projection, 16)
    check_optional_table(name, 6, viewport, 4)
    return model or gl.GetArray('MODELVIEW_MATRIX'),
           projection or gl.GetArray('PROJECTION_MATRIX'),
           viewport or current_viewport()
end

-- The window coordinates of an object point, as gluProject gives them (depth from 0 to 1
-- whatever the depth range), or nil where the point projects to infinity.
function glu.Project(x, y, z, model, projection, viewport)
    x, y, z = numbers('Project', x, y, z)
    local m, p, v = transformation_arguments('Project', model, projection, viewport)
    local ex, ey, ez, ew = transform(m, x, y, z, 1)
    local cx, cy, cz, cw = transform(p, ex, ey, ez, ew)
    if cw == 0 then return nil end
    return v[1] + v[3] * (cx / cw + 1) / 2, v[2] + v[4] * (cy / cw + 1) / 2, (cz / cw + 1) / 2
end

-- The object point at window coordinates, as gluUnProject gives it, or nil where the matrices
-- have no inverse or the point lies at infinity.
function glu.UnProject(winx, winy, winz, model, projection, viewport)
    winx, winy, winz = numbers('UnProject', winx, winy, winz)
    local m, p, v = transformation_arguments('UnProject', model, projection, viewport)
    local inverse = invert(multiply(p, m))
    if inverse == nil then return nil end
    local x, y, z, w = transform(inverse, (winx - v[1]) / v[3] * 2 - 1,
                                 (winy - v[2]) / v[4] * 2 - 1, winz * 2 - 1, 1)
    if w == 0 then return nil end
    return x / w, y / w, z / w
end

-- Selection and feedback buffers ----------------------------------------------------------------

local depth_scale = 4294967295 -- hit depths are stored as unsigned integers scaled to 2^32 - 1

-- "1 hit record", "2 hit records"
local function counted(count, noun)
    return count .. ' ' .. noun .. (count == 1 and '' or 's')
end

-- The first `count` values of the buffer GL holds, all of them for a nil count (argument 2).
local function held_values(name, pointer, size, count)
    local held = gl.Get(size)
    count = count or held
    if count > held then
        argument_error(name, 2, misfit(count, 'a count of at most ' .. held
                                       .. ' (the size of the buffer GL holds)'))
    end
    if count == 0 then return {} end
    return gl.GetPointer(pointer, count)
end

-- Raises the error for a buffer that does not hold what its count says: of the table given as
-- argument 1, or of the count (argument 2) where the buffer is GL's.
local function buffer_error(name, given_buffer, count, problem, expected)
    if given_buffer then
        argument_error(name, 1, problem .. ', where ' .. expected .. ' is expected')
    end
    argument_error(name, 2, misfit(count, 'the count of what GL\'s buffer holds'))
end

-- The hit records of a selection buffer: `count` is what gl.RenderMode('RENDER') answered and
-- `buffer` the selection buffer's values (read from GL when nil). After an overflow (count -1)
-- the records that fit whole are returned.
function glu.hits(buffer, count)
    local given_buffer = buffer ~= nil
    if given_buffer and type(buffer) ~= 'table' then
        argument_error('hits', 1, misfit(buffer, 'a table or nil'))
    end
    count = tonumber(count) or argument_error('hits', 2, misfit(count, 'a number'))
    buffer = buffer or held_values('hits', 'SELECTION_BUFFER_POINTER', 'SELECTION_BUFFER_SIZE')
    local records = count < 0 and math.huge or count
    local hits, i = {}, 1
    while #hits < records do
        local name_count = buffer[i]
        if type(name_count) ~= 'number' or i + 2 + name_count > #buffer then
            if count < 0 then break end
            buffer_error('hits', given_buffer, count, 'a table of ' .. counted(#buffer, 'value'),
                         'a selection buffer of ' .. counted(count, 'hit record'))
        end
        -- GL writes whole counts from 0 up: anything else is no selection buffer, even after an
        -- overflow (where it would not move i on).
        if name_count < 0 or name_count ~= floor(name_count) then
            buffer_error('hits', given_buffer, count, 'a table whose hit record ' .. #hits + 1
                         .. ' has a name count of ' .. given(name_count),
                         'a whole count from 0 up')
        end
        local names = {}
        for k = 1, name_count do names[k] = buffer[i + 2 + k] end
        hits[#hits + 1] = {near = buffer[i + 1] / depth_scale, far = buffer[i + 2] / depth_scale,
                           names = names}
        i = i + 3 + name_count
    end
    return hits
end

local feedback_tokens = {}   -- value -> name
for _, name in ipairs {'PASS_THROUGH_TOKEN', 'POINT_TOKEN', 'LINE_TOKEN', 'LINE_RESET_TOKEN',
                       'POLYGON_TOKEN', 'BITMAP_TOKEN', 'DRAW_PIXEL_TOKEN', 'COPY_PIXEL_TOKEN'} do
    feedback_tokens[constants.value(name)] = name
end
local vertex_counts = {POINT_TOKEN = 1, LINE_TOKEN = 2, LINE_RESET_TOKEN = 2, BITMAP_TOKEN = 1,
                       DRAW_PIXEL_TOKEN = 1, COPY_PIXEL_TOKEN = 1}

-- What a vertex holds per feedback type (RGBA mode: a colour is four values).
local vertex_layouts = {
    ['2D'] = {coordinates = 2, color = false, texcoord = false},
    ['3D'] = {coordinates = 3, color = false, texcoord = false},
    ['3D_COLOR'] = {coordinates = 3, color = true, texcoord = false},
    ['3D_COLOR_TEXTURE'] = {coordinates = 3, color = true, texcoord = true},
    ['4D_COLOR_TEXTURE'] = {coordinates = 4, color = true, texcoord = true},
}
local coordinate_names = {'x', 'y', 'z', 'w'}

-- The feedback items of a buffer: `count` is what gl.RenderMode('RENDER') answered, `buffer` the
-- feedback buffer's values (read from GL when nil), `type` the feedback type ('2D', '3D',
-- '3D_COLOR', '3D_COLOR_TEXTURE', '4D_COLOR_TEXTURE'; GL's current one when nil). Each item is
-- {token = 'POLYGON_TOKEN', vertices = {{x =, y =, z =, w =, color =, texcoord =}, ...}} with
-- the fields the type gives, or {token = 'PASS_THROUGH_TOKEN', value = v}. After an overflow
-- (count -1) the items that fit whole are returned.
function glu.feedback(buffer, count, feedback_type)
    local given_buffer = buffer ~= nil
    if given_buffer and type(buffer) ~= 'table' then
        argument_error('feedback', 1, misfit(buffer, 'a table or nil'))
    end
    count = tonumber(count) or argument_error('feedback', 2, misfit(count, 'a number'))
    local layout = vertex_layouts[feedback_type or gl.GetConst('FEEDBACK_BUFFER_TYPE')]
    if layout == nil then
        argument_error('feedback', 3, misfit(feedback_type, 'a feedback type 2D, 3D, 3D_COLOR, '
                                             .. '3D_COLOR_TEXTURE, 4D_COLOR_TEXTURE or nil'))
    end
    buffer = buffer or held_values('feedback', 'FEEDBACK_BUFFER_POINTER', 'FEEDBACK_BUFFER_SIZE',
                                   count >= 0 and count or nil)
    local last = count < 0 and #buffer or count
    if last > #buffer then
        argument_error('feedback', 2, misfit(count, 'a count of at most ' .. #buffer
                                             .. ' (the values of argument 1)'))
    end
    local vertex_size = layout.coordinates + (layout.color and 4 or 0)
                        + (layout.texcoord and 4 or 0)
    local items, i = {}, 1
    while i <= last do
        local start = i
        local token = feedback_tokens[buffer[i]]
        if token == nil then
            buffer_error('feedback', given_buffer, count,
                         'a table whose value ' .. i .. ' is ' .. given(buffer[i]), 'a token')
        end
        local item = {token = token}
        local vertex_count
        if token == 'PASS_THROUGH_TOKEN' then
            item.value, i, vertex_count = buffer[i + 1], i + 2, 0
        elseif token == 'POLYGON_TOKEN' then
            vertex_count, i = buffer[i + 1], i + 2
        else
            vertex_count, i = vertex_counts[token], i + 1
        end
        if type(vertex_count) ~= 'number' or i - 1 + vertex_count * vertex_size > last then
            if count < 0 then break end
            buffer_error('feedback', given_buffer, count, 'a table whose ' .. token
                         .. ' at value ' .. start .. ' runs past value ' .. last
                         .. ' (the count)', 'a whole item')
        end
        if token ~= 'PASS_THROUGH_TOKEN' then
            local vertices = {}
            for v = 1, vertex_count do
                local vertex = {}
                for k = 1, layout.coordinates do vertex[coordinate_names[k]] = buffer[i + k - 1] end
                i = i + layout.coordinates
                if layout.color then
                    vertex.color = {buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]}
                    i = i + 4
                end
                if layout.texcoord then
                    vertex.texcoord = {buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]}
                    i = i + 4
                end
                vertices[v] = vertex
            end
            item.vertices = vertices
        end
        items[#items + 1] = item
    end
    return items
end

-- Shapes -----------------------------------------------------------------------------------------
--
-- A shape is built once per set of arguments as a list of primitives, each a GL mode and its
-- vertices (normal, texture coordinate, position: 8 numbers a vertex), and drawn in immediate
-- mode, normals and texture coordinates included where the settings ask for them.

-- The cache keeps at most 2^20 vertex values across its shapes (16 MB of array slots in Lua 5.1,
-- 8 in LuaJIT, and up to twice that as arrays grow in powers of two): the largest quadric the
-- counts allow holds 921,600, a GLUT shape of 65535 vertices up to about 1,050,000. The shapes
-- drawn least recently go first; a shape larger than the bound is drawn without being kept.
local cache_limit = 2 ^ 20
local shape_cache, cached_values = {}, 0 -- key -> entry {key =, shape =, size =}
-- The entries from the most recently drawn (recent.older) to the least (recent.newer), in a ring.
local recent = {}
recent.older, recent.newer = recent, recent

local function unlink(entry)
    entry.newer.older, entry.older.newer = entry.older, entry.newer
end

local function link_first(entry)
    entry.newer, entry.older = recent, recent.older
    recent.older.newer = entry
    recent.older = entry
end

local function cached(key, build, ...)
    local entry = shape_cache[key]
    if entry ~= nil then
        unlink(entry)
        link_first(entry)
        return entry.shape
    end
    local shape = build(...)
    local size = 0
    for p = 1, #shape do size = size + #shape[p].data end
    if size <= cache_limit then
        while cached_values + size > cache_limit do
            local oldest = recent.newer
            unlink(oldest)
            shape_cache[oldest.key] = nil
            cached_values = cached_values - oldest.size
        end
        entry = {key = key, shape = shape, size = size}
        link_first(entry)
        shape_cache[key] = entry
        cached_values = cached_values + size
    end
    return shape
end

-- `within`: the vertices alone, inside a primitive the caller begins and ends.
local function draw(shape, normals, texture, within)
    local Begin, End, Normal, TexCoord, Vertex = gl.Begin, gl.End, gl.Normal, gl.TexCoord, gl.Vertex
    for p = 1, #shape do
        local primitive = shape[p]
        local data = primitive.data
        if not within then Begin(primitive.mode) end
        for b = 0, #data - 1, 8 do
            if normals and data[b + 1] then Normal(data[b + 1], data[b + 2], data[b + 3]) end
            if texture then TexCoord(data[b + 4], data[b + 5]) end
            Vertex(data[b + 6], data[b + 7], data[b + 8])
        end
        if not within then End() end
    end
end

-- nx false: the vertex takes the current normal, no Normal call.
local function add_vertex(data, n, nx, ny, nz, s, t, x, y, z)
    data[n + 1], data[n + 2], data[n + 3] = nx, ny, nz
    data[n + 4], data[n + 5] = s, t
    data[n + 6], data[n + 7], data[n + 8] = x, y, z
    return n + 8
end

-- The quadric settings, as gluQuadricDrawStyle, gluQuadricNormals, gluQuadricOrientation and
-- gluQuadricTexture set them; `style` is a draw style or a table of the four.
-- `position` is the argument's position, for the errors.
local draw_styles = {FILL = true, LINE = true, SILHOUETTE = true, POINT = true}
local normal_kinds = {SMOOTH = true, FLAT = true, NONE = true}
local orientations = {OUTSIDE = true, INSIDE = true}
local style_names = 'FILL, LINE, SILHOUETTE or POINT'

local function quadric_settings(name, style, position)
    if type(style) ~= 'table' then
        if style ~= nil and not draw_styles[style] then
            local expected = 'a draw style ' .. style_names
            if type(style) ~= 'string' then expected = expected .. ', or a table of settings' end
            argument_error(name, position, misfit(style, expected))
        end
        return style or 'FILL', 'SMOOTH', 'OUTSIDE', true
    end
    local function setting(field, default, allowed, expected)
        local value = style[field]
        if value == nil then return default end
        if not allowed(value) then
            argument_error(name, position, 'field ' .. field .. ': ' .. misfit(value, expected))
        end
        return value
    end
    return setting('draw', 'FILL', function(v) return draw_styles[v] end, style_names),
           setting('normals', 'SMOOTH', function(v) return normal_kinds[v] end,
                   'SMOOTH, FLAT or NONE'),
           setting('orientation', 'OUTSIDE', function(v) return orientations[v] end,
                   'OUTSIDE or INSIDE'),
           setting('texture', true, function(v) return type(v) == 'boolean' end, 'a boolean')
end

-- A new primitive of `mode` at the end of a shape: its vertex data.
local function add_primitive(shape, mode)
    local data = {}
    shape[#shape + 1] = {mode = mode, data = data}
    return data
end

-- {low, low + 1, ..., high}
local function whole_numbers(low, high)
    local list = {}
    for k = low, high do list[#list + 1] = k end
    return list
end

-- A grid of vertices vertex(i, j), i = 0 .. columns around, j = 0 .. rows along, in a draw style.
-- FILL: a quad strip per row, each pair (i, j + lead) then (i, j + 1 - lead), swapped for INSIDE;
-- `lead` makes the outside counter-clockwise. With FLAT normals the pair at i carries
-- face(i - 1, j), the normal of the quad it completes (its flat-shading vertex); the first pair
-- that of the last quad, or of the first where the grid is not closed.
-- LINE: a line strip along each row (those listed in `line_rows`, all by default), then each
-- column (those in `line_columns`, all by default). SILHOUETTE: along the rows `silhouette_rows`
-- and the columns `silhouette_columns` (all if nil), the columns first if
-- `silhouette_columns_first`. POINT: every vertex, row after row, or column after column if
-- `points_by_column`. A `closed` grid's last column repeats its first,
-- which is not drawn twice as a line or point. `flat_second_only`: FLAT gives a normal only to
-- the second vertex of each pair. `first_fill_row` .. `last_fill_row` (all rows by default) are
-- filled, after the primitives already in `shape`. vertex(i, j, part) is told the part it is
-- drawn in: 'fill', 'row' (a line along a row), 'column' (a line along a column) or 'point'.
-- `normal_per_column`: within a primitive, a vertex of the same column as the one before it keeps
-- that one's normal (no Normal call), as GLU sets a cylinder's normals.
-- No closure made here holds the shape: LuaJIT's traces keep the closures they call, and so would
-- keep shapes the cache has let go.
local function grid_shape(grid)
    local vertex, face = grid.vertex, grid.face
    local columns, rows = grid.columns, grid.rows
    local shape = grid.shape or {}
    local part, previous_column = 'fill', nil
    local function put(data, n, i, j, nx, ny, nz)
        local vnx, vny, vnz, s, t, x, y, z = vertex(i, j, part)
        if nx ~= nil then vnx, vny, vnz = nx, ny, nz end
        if grid.normal_per_column and n > 0 and i == previous_column then vnx = false end
        previous_column = i
        return add_vertex(data, n, vnx, vny, vnz, s, t, x, y, z)
    end
    local last_column = grid.closed and columns - 1 or columns
    local last_face = grid.closed and columns - 1 or 0 -- the face before column 0
    if grid.style == 'FILL' then
        local inside = grid.orientation == 'INSIDE'
        for j = grid.first_fill_row or 0, grid.last_fill_row or rows - 1 do
            local data, n = add_primitive(shape, 'QUAD_STRIP'), 0
            for i = 0, columns do
                local nx, ny, nz
                if grid.normals == 'FLAT' then
                    nx, ny, nz = face(i > 0 and i - 1 or last_face, j)
                end
                local first, second = j + grid.lead, j + 1 - grid.lead
                if inside then first, second = second, first end
                if grid.flat_second_only and nx then
                    n = put(data, n, i, first, false)
                else
                    n = put(data, n, i, first, nx, ny, nz)
                end
                n = put(data, n, i, second, nx, ny, nz)
            end
        end
    elseif grid.style == 'POINT' then
        part = 'point'
        local data, n = add_primitive(shape, 'POINTS'), 0
        if grid.points_by_column then
            for i = 0, last_column do
                for j = 0, rows do n = put(data, n, i, j) end
            end
        else
            for j = 0, rows do
                for i = 0, last_column do n = put(data, n, i, j) end
            end
        end
    else
        local line_rows, line_columns = nil, nil
        if grid.style == 'SILHOUETTE' then
            line_rows, line_columns = grid.silhouette_rows, grid.silhouette_columns
        end
        local function add_rows()
            part = 'row'
            for _, j in ipairs(line_rows or grid.line_rows or whole_numbers(0, rows)) do
                local data, n = add_primitive(shape, 'LINE_STRIP'), 0
                for i = 0, columns do n = put(data, n, i, j) end
            end
        end
        local columns_first = grid.style == 'SILHOUETTE' and grid.silhouette_columns_first
        if not columns_first then add_rows() end
        part = 'column'
        for _, i in ipairs(line_columns or grid.line_columns or whole_numbers(0, last_column)) do
            local data, n = add_primitive(shape, 'LINE_STRIP'), 0
            for j = 0, rows do n = put(data, n, i, j) end
        end
        if columns_first then add_rows() end
    end
    return shape
end

-- sin and cos of 2 pi i / count for i = 0 .. count, the last equal to the first.
local function circle(count)
    local sines, cosines = {}, {}
    for i = 0, count - 1 do
        local angle = 2 * pi * i / count
        sines[i], cosines[i] = sin(angle), cos(angle)
    end
    sines[count], cosines[count] = sines[0], cosines[0]
    return sines, cosines
end

-- A triangle fan around vertex(0, centre, 'centre') through vertex(i, ring, 'fan'), i from 0 up
-- to `slices` if `up`, else down from `slices`. With `flat` the centre and the ring's first
-- vertex down keep the current normal, the others carry face(i, face_row) of the triangle they
-- complete.
local function add_fan(shape, vertex, face, slices, centre, ring, face_row, up, flat)
    local data, n = add_primitive(shape, 'TRIANGLE_FAN'), 0
    local nx, ny, nz, s, t, x, y, z = vertex(0, centre, 'centre')
    if flat then nx = false end
    n = add_vertex(data, n, nx, ny, nz, s, t, x, y, z)
    local from, to, step = slices, 0, -1
    if up then from, to, step = 0, slices, 1 end
    for i = from, to, step do
        nx, ny, nz, s, t, x, y, z = vertex(i, ring, 'fan')
        if flat then
            if up then
                nx, ny, nz = face(i > 0 and i - 1 or slices - 1, face_row)
            elseif i == from then
                nx = false
            else
                nx, ny, nz = face(i, face_row)
            end
        end
        n = add_vertex(data, n, nx, ny, nz, s, t, x, y, z)
    end
end

-- The angles of a circle's points as libGLU takes them, floats of 2 pi (i + offset) / count for
-- i = 0 .. count - 1.
local function single_angles(count, offset)
    local angles = {}
    for i = 0, count - 1 do angles[i] = single(2 * pi * (i + offset) / count) end
    return angles
end

-- Without texture coordinates a filled sphere's poles are triangle fans, drawn before the other
-- stacks' quad strips; a fan's ring runs clockwise seen from outside (counter-clockwise INSIDE).
-- Computed in libGLU's floats: the sines and cosines of the float angles rounded to floats, their
-- products too; a FLAT outline takes the normals libGLU gives it (the faces' angle around z on
-- the circles, along z on the lines from pole to pole). Fewer than 2 slices or a negative radius
-- draw nothing, as in libGLU.
local function build_sphere(slices, stacks, style, normals, orientation, texture, radius)
    if slices < 2 or radius < 0 then return {} end
    if style == 'SILHOUETTE' then style = 'LINE' end -- a sphere has no edges of its own
    local sign = orientation == 'INSIDE' and -1 or 1
    local around, face_around = single_angles(slices, 0), single_angles(slices, -0.5)
    local sines, cosines, face_sines, face_cosines = {}, {}, {}, {}
    for i = 0, slices - 1 do
        sines[i], cosines[i] = single(sin(around[i])), single(cos(around[i]))
        face_sines[i], face_cosines[i] = single(sin(face_around[i])), single(cos(face_around[i]))
    end
    sines[slices], cosines[slices] = sines[0], cosines[0]
    face_sines[slices], face_cosines[slices] = face_sines[0], face_cosines[0]
    -- Along z: the ring's radius and height, and the normal's (sign included), at each stack
    -- and half a stack before it.
    local ring, height, normal_ring, normal_z, face_ring, face_z = {}, {}, {}, {}, {}, {}
    for j = 0, stacks do
        local angle, face_angle = single(pi * j / stacks), single(pi * (j - 0.5) / stacks)
        ring[j], height[j] = single(radius * sin(angle)), single(radius * cos(angle))
        normal_ring[j], normal_z[j] = single(sign * sin(angle)), single(sign * cos(angle))
        face_ring[j], face_z[j] = single(sign * sin(face_angle)), single(sign * cos(face_angle))
    end
    ring[0], ring[stacks] = 0, 0
    local function face(i, j) -- the face after column i, below row j
        local k = (i + 1) % slices
        return single(face_sines[k] * face_ring[j + 1]), single(face_cosines[k] * face_ring[j + 1]),
               face_z[j + 1]
    end
    local function vertex(i, j, part)
        local nx, ny, nz
        if normals == 'FLAT' and part == 'row' then
            nx, ny, nz = single(face_sines[i] * normal_ring[j]),
                         single(face_cosines[i] * normal_ring[j]), normal_z[j]
        elseif normals == 'FLAT' and part == 'column' then
            nx, ny, nz = single(sines[i] * face_ring[j]), single(cosines[i] * face_ring[j]),
                         face_z[j]
        else
            nx, ny, nz = single(sines[i] * normal_ring[j]), single(cosines[i] * normal_ring[j]),
                         normal_z[j]
        end
        local x, y, z = single(sines[i] * ring[j]), single(cosines[i] * ring[j]), height[j]
        if part == 'centre' then
            x, y, z = 0, 0, single(j == 0 and radius or -radius)
            -- libGLU takes the south pole's normal around z from the angle of column `stacks`
            -- (one it never set if there are more stacks than slices).
            if j > 0 and normals == 'SMOOTH' and stacks <= slices then
                nx, ny = single(sines[stacks] * normal_ring[j]),
                         single(cosines[stacks] * normal_ring[j])
            end
        end
        return nx, ny, nz, single(1 - single(i / slices)), single(1 - single(j / stacks)), x, y, z
    end
    local flat = normals == 'FLAT'
    local shape, first_fill_row, last_fill_row = {}, 0, stacks - 1
    if style == 'FILL' and not texture then
        first_fill_row, last_fill_row = 1, stacks - 2
        add_fan(shape, vertex, face, slices, 0, 1, 0, sign < 0, flat)
        add_fan(shape, vertex, face, slices, stacks, stacks - 1, stacks - 1, sign > 0, flat)
    end
    return grid_shape {
        shape = shape, columns = slices, rows = stacks, closed = true, lead = 1,
        style = style, normals = normals, orientation = orientation,
        line_rows = whole_numbers(1, stacks - 1), -- no circles at the poles
        first_fill_row = first_fill_row, last_fill_row = last_fill_row,
        flat_second_only = true, vertex = vertex, face = face,
    }
end

-- libGLU's cylinder, in its floats: the normals' xy part the ratio height / length times the
-- sine and cosine of the angle (in double, rounded once), their z (base - top) / length; the
-- lines along its length have normals of z 0. Where libGLU draws nothing (fewer than 2 slices,
-- a negative radius or height, no length) the shape is empty.
local function build_cylinder(slices, stacks, style, normals, orientation, _, base, top, height)
    local delta = single(base - top)
    local length = single(sqrt(delta * delta + height * height))
    if slices < 2 or base < 0 or top < 0 or height < 0 or length == 0 then return {} end
    local sign = orientation == 'INSIDE' and -1 or 1
    local ratio, normal_z = single(height / length), sign * single(delta / length)
    local angles, face_angles = single_angles(slices, 0), single_angles(slices, -0.5)
    angles[slices], face_angles[slices] = angles[0], face_angles[0]
    local line_rows = whole_numbers(1, stacks - 1) -- the inner circles, then the ends
    line_rows[#line_rows + 1], line_rows[#line_rows + 2] = 0, stacks
    local function normal(angle, z)
        return single(sign * ratio * sin(angle)), single(sign * ratio * cos(angle)), z
    end
    local function face(i) -- the pair after face i, as libGLU numbers them
        return normal(face_angles[(i + 1) % slices], normal_z)
    end
    return grid_shape {
        columns = slices, rows = stacks, closed = true, lead = 0,
        style = style, normals = normals, orientation = orientation,
        line_rows = line_rows, silhouette_rows = {0, stacks}, points_by_column = true,
        normal_per_column = true, face = face,
        vertex = function(i, j, part)
            local angle = angles[i]
            local radius = single(base - single(delta * single(j / stacks)))
            local nx, ny, nz = normal(angle, part == 'column' and 0 or normal_z)
            if normals == 'FLAT' and part == 'row' then nx, ny, nz = face(i - 1) end
            return nx, ny, nz, single(1 - single(i / slices)), single(j / stacks),
                   single(radius * single(sin(angle))), single(radius * single(cos(angle))),
                   single(j * height / stacks)
        end,
    }
end

-- No Normal call but the first vertex's: the shape takes its normal once.
local function one_normal(shape)
    local first = true
    for p = 1, #shape do
        local data = shape[p].data
        for b = 1, #data, 8 do
            if not first then data[b] = false end
            first = false
        end
    end
    return shape
end

-- gluPartialDisk, its angles in degrees clockwise from +y; rows run from the outer edge (0) in.
-- Filled with an inner radius of 0, its innermost loop is a triangle fan, drawn first. Computed
-- in libGLU's floats; where libGLU draws nothing (fewer than 2 slices, an outer radius not above
-- 0, a negative inner radius or one above the outer) the shape is empty.
local function build_partial_disk(slices, loops, style, normals, orientation, _, inner, outer,
                                  start, sweep)
    if slices < 2 or not (outer > 0) or not (inner >= 0) or inner > outer then return {} end
    if sweep < -360 or sweep > 360 then sweep = 360 end
    if sweep < 0 then start, sweep = start + sweep, -sweep end
    local full = sweep == 360
    local offset, step = single(start / 180 * pi), pi * sweep / 180
    local sines, cosines = {}, {}
    for i = 0, slices do
        local angle = single(offset + step * i / slices)
        sines[i], cosines[i] = single(sin(angle)), single(cos(angle))
    end
    if full then sines[slices], cosines[slices] = sines[0], cosines[0] end
    local delta = single(outer - inner)
    local normal_z = orientation == 'INSIDE' and -1 or 1
    local function vertex(i, j)
        local radius = single(outer - single(delta * single(j / loops)))
        local texture = single(radius / outer / 2)
        return 0, 0, normal_z, single(single(texture * sines[i]) + 0.5),
               single(single(texture * cosines[i]) + 0.5),
               single(radius * sines[i]), single(radius * cosines[i]), 0
    end
    local function face() return 0, 0, normal_z end
    local shape, last_fill_row = {}, loops - 1
    if style == 'FILL' and inner == 0 then
        last_fill_row = loops - 2
        add_fan(shape, vertex, face, slices, loops, loops - 1, 0, normal_z < 0, false)
    end
    -- An annulus of no width: its outlines are the one circle.
    local line_rows, line_columns, silhouette_rows = nil, nil, {0, loops}
    if inner == outer then line_rows, line_columns, silhouette_rows = {0}, {}, {0} end
    return one_normal(grid_shape {
        shape = shape, columns = slices, rows = loops, closed = full, lead = 0,
        style = style, normals = normals, orientation = orientation,
        line_rows = line_rows, line_columns = line_columns,
        -- the inner edge too, of radius 0 or not, as GLU draws it
        silhouette_rows = silhouette_rows,
        silhouette_columns = full and {} or {0, slices}, silhouette_columns_first = true,
        points_by_column = true, last_fill_row = last_fill_row, vertex = vertex, face = face,
    })
end

-- libGLU draws at most 239 slices (and a sphere at most 239 stacks) whatever it is given; the
-- counts it takes as given (a cylinder's stacks, a disk's loops) and the torus's are held to the
-- same, so that no shape grows past 240 x 240 vertices.
local most_divisions = 239

-- A count of slices, stacks, loops, sides or rings: whole, at least 1 (NaN is refused), at most
-- most_divisions.
-- `position` is the count's argument position, for the error.
local function divisions(name, count, position)
    local whole = floor(count)
    if not (whole >= 1) then
        argument_error(name, position, position and misfit(count, 'a count of at least 1'))
    end
    return min(whole, most_divisions)
end

-- Draws a quadric built by build(slices, rows, draw style, normals, orientation, texture, ...)
-- once for these arguments; `position` is that of the slices argument, the rows' follows, the
-- style's is `style_position`.
local function draw_quadric(name, build, position, style_position, style, slices, rows, ...)
    slices, rows = divisions(name, slices, position), divisions(name, rows, position + 1)
    local draw_style, normals, orientation, texture = quadric_settings(name, style, style_position)
    local key = concat({name, slices, rows, draw_style, normals, orientation, tostring(texture),
                        ...}, ' ')
    draw(cached(key, build, slices, rows, draw_style, normals, orientation, texture, ...),
         normals ~= 'NONE', texture)
end

-- gluSphere: centred on the origin, its stacks along z from +z to -z, slices around z from +y
-- towards +x; texture s runs around from 1 to 0, t from 1 at +z to 0 at -z.
function glu.Sphere(radius, slices, stacks, style)
    radius, slices, stacks = numbers('Sphere', radius, slices, stacks)
    draw_quadric('Sphere', build_sphere, 2, 4, style, slices, stacks, radius)
end

-- gluCylinder: along z from 0 (radius base) to height (radius top); texture t runs from 0 to 1
-- along z.
function glu.Cylinder(base, top, height, slices, stacks, style)
    base, top, height, slices, stacks = numbers('Cylinder', base, top, height, slices, stacks)
    draw_quadric('Cylinder', build_cylinder, 4, 6, style, slices, stacks, base, top, height)
end

-- gluPartialDisk: in the plane z = 0, facing +z; the texture spans the outer circle.
function glu.PartialDisk(inner, outer, slices, loops, start, sweep, style)
    inner, outer, slices, loops, start, sweep =
        numbers('PartialDisk', inner, outer, slices, loops, start, sweep)
    draw_quadric('PartialDisk', build_partial_disk, 3, 7, style, slices, loops, inner, outer,
                 start, sweep)
end

-- gluDisk: the full partial disk.
function glu.Disk(inner, outer, slices, loops, style)
    inner, outer, slices, loops = numbers('Disk', inner, outer, slices, loops)
    draw_quadric('Disk', build_partial_disk, 3, 5, style, slices, loops, inner, outer, 0, 360)
end

-- GLUT shapes ------------------------------------------------------------------------------------

-- The GLUT shapes are freeglut's: the same primitives, vertices and normals in the same order,
-- computed in single precision as freeglut computes them. A shape is built from a list of
-- vertices (x, y, z, nx, ny, nz each, numbered from 0) and primitives {mode, index, ...}.
local function indexed_shape(vertices, primitives)
    local shape = {}
    for p, primitive in ipairs(primitives) do
        local data, n = {}, 0
        for k = 2, #primitive do
            local b = 6 * primitive[k]
            n = add_vertex(data, n, vertices[b + 4], vertices[b + 5], vertices[b + 6], 0, 0,
                           vertices[b + 1], vertices[b + 2], vertices[b + 3])
        end
        shape[p] = {mode = primitive[1], data = data}
    end
    return shape
end

-- {mode, first(0), second(0), ..., first(last), second(last)}; with no `second`, first(i) alone.
local function interleaved(mode, last, first, second)
    local primitive = {mode}
    for i = 0, last do
        primitive[#primitive + 1] = first(i)
        if second then primitive[#primitive + 1] = second(i) end
    end
    return primitive
end

local function add_glut_vertex(vertices, x, y, z, nx, ny, nz)
    local b = #vertices
    vertices[b + 1], vertices[b + 2], vertices[b + 3] = x, y, z
    vertices[b + 4], vertices[b + 5], vertices[b + 6] = nx, ny, nz
end

-- freeglut indexes a shape's vertices with 16 bits: past 65535 vertices it draws the wrong ones.
local most_glut_vertices = 65535

-- A count of slices, stacks, sides or rings as C makes an int of it (the fraction dropped);
-- NaN and infinities are refused.
local function glut_count(name, count, position)
    if count ~= count or count == huge or count == -huge then
        argument_error(name, position, misfit(count, 'a finite count'))
    end
    return count < 0 and -floor(-count) or floor(count)
end

-- The counts of a shape drawn from `vertices` of them, refused past freeglut's 16-bit indices.
local function glut_counts(name, first_position, a, b, vertices)
    if vertices > most_glut_vertices then
        argument_error(name, first_position, 'the counts ' .. a .. ' and ' .. b .. ' make ' ..
                       vertices .. ' vertices, more than the ' .. most_glut_vertices ..
                       ' freeglut can draw')
    end
end

-- sin and cos of i * 2 pi / n (pi / n for a half circle) for i = 0 .. |n| in floats, as freeglut
-- tabulates them; a negative n runs the other way. A full circle's last entry is its first.
local single_pi = single(pi)
local function single_circle(n, half)
    local angle = single((half and 1 or 2) * single_pi / n)
    local size = abs(n)
    local sines, cosines = {}, {}
    for i = 0, size - 1 do
        local a = single(angle * i)
        sines[i], cosines[i] = single(sin(a)), single(cos(a))
    end
    if half then
        sines[size], cosines[size] = 0, -1
    else
        sines[size], cosines[size] = sines[0], cosines[0]
    end
    return sines, cosines
end

-- The Platonic solids and the rhombic dodecahedron: vertices, faces (vertex numbers from 1,
-- counter-clockwise seen from outside) and face normals, as freeglut has them, of unit length
-- where `short_normals` says freeglut's are not. A solid face of 3, 4 or 5 vertices is
-- drawn as freeglut splits it into triangles; a wire face is a line loop.
local r3, r5 = sqrt(3), sqrt(5)
local phi, half_root, q = (1 + r5) / 2, sqrt(0.5), sqrt(2) / 4
local i1, i2 = (5 - r5) / 10, (5 + r5) / 10
local i3, i4 = sqrt(i1), sqrt(i2)
local polyhedra = {
    Tetrahedron = {
        vertices = {{-1 / 3, sqrt(8) / 3, 0}, {-1 / 3, -sqrt(2) / 3, -sqrt(6) / 3},
                    {-1 / 3, -sqrt(2) / 3, sqrt(6) / 3}, {1, 0, 0}},
        faces = {{1, 2, 3}, {4, 3, 2}, {4, 2, 1}, {4, 1, 3}},
        normals = {{-1, 0, 0}, {1 / 3, -sqrt(8) / 3, 0}, {1 / 3, sqrt(2) / 3, -sqrt(6) / 3},
                   {1 / 3, sqrt(2) / 3, sqrt(6) / 3}},
    },
    Octahedron = {
        vertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
        faces = {{1, 2, 3}, {1, 4, 2}, {1, 3, 5}, {1, 5, 4}, {6, 3, 2}, {6, 2, 4}, {6, 5, 3},
                 {6, 4, 5}},
        normals = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1},
                   {-1, -1, 1}, {-1, -1, -1}},
        normal_scale = 1 / r3,
    },
    Icosahedron = {
        vertices = {{1, 0, 0}, {1 / r5, 2 / r5, 0}, {1 / r5, i1, i4}, {1 / r5, -i2, i3},
                    {1 / r5, -i2, -i3}, {1 / r5, i1, -i4}, {-1 / r5, i2, i3}, {-1 / r5, -i1, i4},
                    {-1 / r5, -2 / r5, 0}, {-1 / r5, -i1, -i4}, {-1 / r5, i2, -i3}, {-1, 0, 0}},
        faces = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2}, {2, 7, 3}, {3, 8, 4},
                 {4, 9, 5}, {5, 10, 6}, {6, 11, 2}, {2, 11, 7}, {3, 7, 8}, {4, 8, 9}, {5, 9, 10},
                 {6, 10, 11}, {12, 11, 10}, {12, 7, 11}, {12, 8, 7}, {12, 9, 8}, {12, 10, 9}},
        normals = {
            {0.760845184, 0.470228195, 0.3416408}, {0.760845184, -0.179611191, 0.55278641},
            {0.760845184, -0.581234038, 0}, {0.760845184, -0.179611191, -0.55278641},
            {0.760845184, 0.470228195, -0.3416408}, {0.179611191, 0.760845184, 0.55278641},
            {0.179611191, -0.290617019, 0.89442718}, {0.179611191, -0.94045639, 0},
            {0.179611191, -0.290617019, -0.89442718}, {0.179611191, 0.760845184, -0.55278641},
            {-0.179611191, 0.94045639, 0}, {-0.179611191, 0.290617019, 0.89442718},
            {-0.179611191, -0.760845184, 0.55278641}, {-0.179611191, -0.760845184, -0.55278641},
            {-0.179611191, 0.290617019, -0.89442718}, {-0.760845184, 0.179611191, -0.55278641},
            {-0.760845184, 0.581234038, 0}, {-0.760845184, 0.179611191, 0.55278641},
            {-0.760845184, -0.470228195, 0.3416408}, {-0.760845184, -0.470228195, -0.3416408},
        },
        short_normals = true, -- freeglut's, of length 0.957, made unit
    },
    Dodecahedron = {
        vertices = {{0, phi, phi - 1}, {-1, 1, 1}, {1 - phi, 0, phi}, {phi - 1, 0, phi},
                    {1, 1, 1}, {0, phi, 1 - phi}, {1, 1, -1}, {phi - 1, 0, -phi},
                    {1 - phi, 0, -phi}, {-1, 1, -1}, {0, -phi, phi - 1}, {1, -1, 1},
                    {-1, -1, 1}, {0, -phi, 1 - phi}, {-1, -1, -1}, {1, -1, -1},
                    {phi, 1 - phi, 0}, {phi, phi - 1, 0}, {-phi, phi - 1, 0}, {-phi, 1 - phi, 0}},
        faces = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 4, 3, 13}, {14, 15, 9, 8, 16},
                 {4, 12, 17, 18, 5}, {3, 2, 19, 20, 13}, {8, 7, 18, 17, 16},
                 {9, 15, 20, 19, 10}, {18, 7, 6, 1, 5}, {17, 12, 11, 14, 16},
                 {19, 2, 1, 6, 10}, {20, 15, 14, 11, 13}},
        normals = {{0, i3, i4}, {0, i3, -i4}, {0, -i3, i4}, {0, -i3, -i4}, {i4, 0, i3},
                   {-i4, 0, i3}, {i4, 0, -i3}, {-i4, 0, -i3}, {i3, i4, 0}, {i3, -i4, 0},
                   {-i3, i4, 0}, {-i3, -i4, 0}},
    },
    RhombicDodecahedron = {
        vertices = {{0, 0, 1}, {1, 0, 0.5}, {1, 1, 0}, {0, 1, 0.5}, {-1, 1, 0}, {-1, 0, 0.5},
                    {-1, -1, 0}, {0, -1, 0.5}, {1, -1, 0}, {0, 1, -0.5}, {-1, 0, -0.5},
                    {0, -1, -0.5}, {1, 0, -0.5}, {0, 0, -1}},
        faces = {{1, 2, 3, 4}, {1, 4, 5, 6}, {1, 6, 7, 8}, {1, 8, 9, 2}, {3, 10, 5, 4},
                 {5, 11, 7, 6}, {7, 12, 9, 8}, {9, 13, 3, 2}, {3, 13, 14, 10},
                 {5, 10, 14, 11}, {7, 11, 14, 12}, {9, 12, 14, 13}},
        normals = {{q, q, 0.5}, {-q, q, 0.5}, {-q, -q, 0.5}, {q, -q, 0.5}, {0, 1, 0}, {-1, 0, 0},
                   {0, -1, 0}, {1, 0, 0}, {q, q, -0.5}, {-q, q, -0.5}, {-q, -q, -0.5},
                   {q, -q, -0.5}},
        xy_scale = half_root, -- the vertices' x and y are in units of sqrt(1/2)
        short_normals = true, -- freeglut's slanted ones, of length 0.707, made unit
    },
    Cube = {
        vertices = {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1},
                    {-1, 1, -1}, {-1, -1, -1}},
        faces = {{1, 2, 3, 4}, {1, 4, 5, 6}, {1, 6, 7, 2}, {2, 7, 8, 3}, {8, 5, 4, 3},
                 {5, 8, 7, 6}},
        normals = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    },
}
-- The triangles freeglut makes of a face, by its number of vertices.
local face_triangles = {
    [3] = {1, 2, 3}, [4] = {1, 2, 3, 1, 3, 4}, [5] = {1, 2, 3, 1, 3, 5, 5, 3, 4},
}

-- A polyhedron, its vertices scaled by `scale` and moved by ox, oy, oz, added to `shape`: solid,
-- to its one primitive of triangles; wire, as a loop a face.
local function add_polyhedron(shape, solid_name, solid, scale, ox, oy, oz)
    local p = polyhedra[solid_name]
    local xy, ns = p.xy_scale or 1, p.normal_scale or 1
    local triangles = solid and (shape[1] and shape[1].data or add_primitive(shape, 'TRIANGLES'))
    for f, face in ipairs(p.faces) do
        local normal = p.normals[f]
        local nx, ny, nz = single(normal[1] * ns), single(normal[2] * ns), single(normal[3] * ns)
        if p.short_normals then
            local length = sqrt(nx * nx + ny * ny + nz * nz)
            nx, ny, nz = single(nx / length), single(ny / length), single(nz / length)
        end
        local data = triangles or add_primitive(shape, 'LINE_LOOP')
        local n = #data
        for _, k in ipairs(solid and face_triangles[#face] or whole_numbers(1, #face)) do
            local v = p.vertices[face[k]]
            local x, y, z = single(v[1] * xy), single(v[2] * xy), single(v[3])
            if scale then x, y, z = single(x * scale), single(y * scale), single(z * scale) end
            if ox then x, y, z = single(ox + x), single(oy + y), single(oz + z) end
            n = add_vertex(data, n, nx, ny, nz, 0, 0, x, y, z)
        end
    end
    return shape
end

local function polyhedron(solid_name, solid, scale)
    return add_polyhedron({}, solid_name, solid, scale)
end

for _, solid_name in ipairs {'Tetrahedron', 'Octahedron', 'Dodecahedron', 'Icosahedron',
                             'RhombicDodecahedron'} do
    local solid_shape, wire_shape
    glu['Solid' .. solid_name] = function()
        solid_shape = solid_shape or polyhedron(solid_name, true)
        draw(solid_shape, true, false)
    end
    glu['Wire' .. solid_name] = function()
        wire_shape = wire_shape or polyhedron(solid_name, false)
        draw(wire_shape, true, false)
    end
end

-- glutSolidCube, glutWireCube: centred on the origin, of side `size`.
function glu.SolidCube(size)
    size = single(numbers('SolidCube', size) / 2)
    draw(cached('SolidCube ' .. size, polyhedron, 'Cube', true, size), true, false)
end

function glu.WireCube(size)
    size = single(numbers('WireCube', size) / 2)
    draw(cached('WireCube ' .. size, polyhedron, 'Cube', false, size), true, false)
end

-- glutSolidSphere: around z, from the pole at +z to the pole at -z, its slices from +x towards
-- -y. freeglut draws nothing for fewer than 1 slice or 2 stacks.
local function build_glut_sphere(radius, slices, stacks, solid)
    local sines, cosines = single_circle(-slices, false)
    local stack_sines, stack_cosines = single_circle(stacks, true)
    local vertices = {}
    add_glut_vertex(vertices, 0, 0, radius, 0, 0, 1)
    for j = 1, stacks - 1 do
        for i = 0, slices - 1 do
            local x = single(cosines[i] * stack_sines[j])
            local y = single(sines[i] * stack_sines[j])
            local z = stack_cosines[j]
            add_glut_vertex(vertices, single(x * radius), single(y * radius),
                            single(z * radius), x, y, z)
        end
    end
    local bottom = 1 + (stacks - 1) * slices
    add_glut_vertex(vertices, 0, 0, -radius, 0, 0, -1)
    local function ring(j) return function(i) return 1 + (j - 1) * slices + i % slices end end
    local function pole(index) return function() return index end end
    local primitives = {}
    if solid then
        primitives[1] = interleaved('TRIANGLE_STRIP', slices, ring(1), pole(0))
        for j = 1, stacks - 2 do
            primitives[j + 1] = interleaved('TRIANGLE_STRIP', slices, ring(j + 1), ring(j))
        end
        primitives[stacks] = interleaved('TRIANGLE_STRIP', slices, pole(bottom), ring(stacks - 1))
    else
        for i = 0, slices - 1 do
            primitives[i + 1] = interleaved('LINE_STRIP', stacks, function(j)
                if j == 0 then return 0 end
                return j == stacks and bottom or ring(j)(i)
            end)
        end
        for j = 1, stacks - 1 do
            primitives[slices + j] = interleaved('LINE_LOOP', slices - 1, ring(j))
        end
    end
    return indexed_shape(vertices, primitives)
end

local function glut_sphere(name, solid, radius, slices, stacks)
    radius, slices, stacks = numbers(name, radius, slices, stacks)
    slices, stacks = glut_count(name, slices, 2), glut_count(name, stacks, 3)
    if slices < 1 or stacks < 2 then return end
    glut_counts(name, 2, slices, stacks, slices * (stacks - 1) + 2)
    radius = single(radius)
    draw(cached(concat({name, radius, slices, stacks}, ' '), build_glut_sphere, radius, slices,
                stacks, solid), true, false)
end

function glu.SolidSphere(radius, slices, stacks)
    glut_sphere('SolidSphere', true, radius, slices, stacks)
end

function glu.WireSphere(radius, slices, stacks)
    glut_sphere('WireSphere', false, radius, slices, stacks)
end

-- The side of a cone or cylinder, along z from 0 to `height` and from radius `base` to
-- base - stacks * step, around z from +x towards -y, with the normal (cos * nxy, sin * nxy, nz)
-- freeglut gives; its cap at z = 0 (and at the top with `top_cap`) facing out along z.
-- Solid: the base cap's strip, the side's strips, the top cap's strip. Wire: the lines from the
-- base to the top, then the loops around (the top's too with `top_loop`).
local function build_glut_side(solid, base, step, height, slices, stacks, nxy, nz, top_cap,
                               top_loop)
    local sines, cosines = single_circle(-slices, false)
    local z_step = single(height / stacks)
    local vertices = {}
    add_glut_vertex(vertices, 0, 0, 0, 0, 0, -1)
    for i = 0, slices - 1 do
        add_glut_vertex(vertices, single(cosines[i] * base), single(sines[i] * base), 0, 0, 0, -1)
    end
    local r, z = base, 0
    for _ = 0, stacks do
        for i = 0, slices - 1 do
            add_glut_vertex(vertices, single(cosines[i] * r), single(sines[i] * r), z,
                            single(cosines[i] * nxy), single(sines[i] * nxy), nz)
        end
        z, r = single(z + z_step), single(r - step)
    end
    -- ring(-1) is the base cap's, ring(0) .. ring(stacks) the side's, ring(stacks + 1) the top's
    local function ring(j) return function(i) return 1 + (j + 1) * slices + i % slices end end
    local function centre(index) return function() return index end end
    if top_cap then
        for i = 0, slices - 1 do
            local b = 6 * ring(stacks)(i)
            add_glut_vertex(vertices, vertices[b + 1], vertices[b + 2], vertices[b + 3], 0, 0, 1)
        end
        add_glut_vertex(vertices, 0, 0, height, 0, 0, 1)
    end
    local primitives = {}
    if solid then
        primitives[1] = interleaved('TRIANGLE_STRIP', slices, centre(0), ring(-1))
        for j = 0, stacks - 1 do
            primitives[j + 2] = interleaved('TRIANGLE_STRIP', slices, ring(j), ring(j + 1))
        end
        if top_cap then
            primitives[stacks + 2] = interleaved('TRIANGLE_STRIP', slices, ring(stacks + 1),
                                                 centre(1 + (stacks + 3) * slices))
        end
    else
        primitives[1] = interleaved('LINES', slices - 1, ring(0), ring(stacks))
        for j = 0, top_loop and stacks or stacks - 1 do
            primitives[j + 2] = interleaved('LINE_LOOP', slices - 1, ring(j))
        end
    end
    return indexed_shape(vertices, primitives)
end

-- glutSolidCone: its base of radius `base` at z = 0, its apex at z = height. freeglut draws
-- nothing for fewer than 1 slice or 1 stack.
local function glut_cone(name, solid, base, height, slices, stacks)
    base, height, slices, stacks = numbers(name, base, height, slices, stacks)
    slices, stacks = glut_count(name, slices, 3), glut_count(name, stacks, 4)
    if slices < 1 or stacks < 1 then return end
    glut_counts(name, 3, slices, stacks, slices * (stacks + 2) + 1)
    base, height = single(base), single(height)
    local length = sqrt(single(single(height * height) + single(base * base)))
    local nxy, nz = single(height / length), single(base / length)
    draw(cached(concat({name, base, height, slices, stacks}, ' '), build_glut_side, solid, base,
                single(base / stacks), height, slices, stacks, nxy, nz, false, false),
         true, false)
end

function glu.SolidCone(base, height, slices, stacks)
    glut_cone('SolidCone', true, base, height, slices, stacks)
end

function glu.WireCone(base, height, slices, stacks)
    glut_cone('WireCone', false, base, height, slices, stacks)
end

-- glutSolidCylinder: of radius `radius` along z from 0 to `height`, closed at both ends.
-- freeglut draws nothing for fewer than 1 slice or 1 stack.
local function glut_cylinder(name, solid, radius, height, slices, stacks)
    radius, height, slices, stacks = numbers(name, radius, height, slices, stacks)
    slices, stacks = glut_count(name, slices, 3), glut_count(name, stacks, 4)
    if slices < 1 or stacks < 1 then return end
    glut_counts(name, 3, slices, stacks, slices * (stacks + 3) + 2)
    radius, height = single(radius), single(height)
    draw(cached(concat({name, radius, height, slices, stacks}, ' '), build_glut_side, solid,
                radius, 0, height, slices, stacks, 1, 0, true, true), true, false)
end

function glu.SolidCylinder(radius, height, slices, stacks)
    glut_cylinder('SolidCylinder', true, radius, height, slices, stacks)
end

function glu.WireCylinder(radius, height, slices, stacks)
    glut_cylinder('WireCylinder', false, radius, height, slices, stacks)
end

-- glutSolidTorus: around z, its tube of radius `inner` centred on the circle of radius `outer`
-- in the plane z = 0. A solid torus is a triangle strip along each side of the tube; a wire one
-- a loop around the tube at each ring, then a loop along each side. freeglut draws nothing for
-- fewer than 2 sides or 2 rings.
local function build_glut_torus(inner, outer, sides, rings, solid)
    local ring_sines, ring_cosines = single_circle(rings, false)
    local side_sines, side_cosines = single_circle(-sides, false)
    local vertices = {}
    for j = 0, rings - 1 do
        for i = 0, sides - 1 do
            local spread = single(outer + single(side_cosines[i] * inner))
            add_glut_vertex(vertices, single(ring_cosines[j] * spread),
                            single(ring_sines[j] * spread), single(side_sines[i] * inner),
                            single(ring_cosines[j] * side_cosines[i]),
                            single(ring_sines[j] * side_cosines[i]), side_sines[i])
        end
    end
    local function side(i) return function(j) return (j % rings) * sides + i % sides end end
    local function ring(j) return function(i) return j * sides + i end end
    local primitives = {}
    if solid then
        for i = 0, sides - 1 do
            primitives[i + 1] = interleaved('TRIANGLE_STRIP', rings, side(i), side(i + 1))
        end
    else
        for j = 0, rings - 1 do
            primitives[j + 1] = interleaved('LINE_LOOP', sides - 1, ring(j))
        end
        for i = 0, sides - 1 do
            primitives[rings + i + 1] = interleaved('LINE_LOOP', rings - 1, side(i))
        end
    end
    return indexed_shape(vertices, primitives)
end

local function glut_torus(name, solid, inner, outer, sides, rings)
    inner, outer, sides, rings = numbers(name, inner, outer, sides, rings)
    sides, rings = glut_count(name, sides, 3), glut_count(name, rings, 4)
    if sides < 2 or rings < 2 then return end
    glut_counts(name, 3, sides, rings, sides * rings)
    inner, outer = single(inner), single(outer)
    draw(cached(concat({name, inner, outer, sides, rings}, ' '), build_glut_torus, inner, outer,
                sides, rings, solid), true, false)
end

function glu.SolidTorus(inner, outer, sides, rings)
    glut_torus('SolidTorus', true, inner, outer, sides, rings)
end

function glu.WireTorus(inner, outer, sides, rings)
    glut_torus('WireTorus', false, inner, outer, sides, rings)
end

-- glutSolidSierpinskiSponge: the tetrahedron of `levels` 0, moved by `offset` and scaled; of
-- more, the sponges of one level less and half the scale at its four corners, taken in the order
-- of freeglut's table of the tetrahedron's vertices. Solid, it is one primitive of triangles.
local sponge_corners = {4, 1, 3, 2}
local function sponge_corner(k, ox, oy, oz, half)
    local v = polyhedra.Tetrahedron.vertices[sponge_corners[k]]
    return ox + single(half * single(v[1])), oy + single(half * single(v[2])),
           oz + single(half * single(v[3]))
end

local function add_sponge(shape, solid, levels, ox, oy, oz, scale)
    if levels == 0 then
        return add_polyhedron(shape, 'Tetrahedron', solid, scale, single(ox), single(oy),
                              single(oz))
    end
    local half = single(scale / 2)
    for k = 1, 4 do
        local x, y, z = sponge_corner(k, ox, oy, oz, half)
        add_sponge(shape, solid, levels - 1, x, y, z, half)
    end
    return shape
end

-- freeglut cannot allocate a sponge of more levels (4^13 tetrahedra).
local most_sponge_levels = 12
-- A sponge of more levels is built and drawn in parts of this many levels (12288 vertices).
local sponge_part_levels = 5

local function draw_sponge_parts(solid, levels, ox, oy, oz, scale)
    if levels <= sponge_part_levels then
        draw(add_sponge({}, solid, levels, ox, oy, oz, scale), true, false, solid)
        return
    end
    local half = single(scale / 2)
    for k = 1, 4 do
        local x, y, z = sponge_corner(k, ox, oy, oz, half)
        draw_sponge_parts(solid, levels - 1, x, y, z, half)
    end
end

local function glut_sponge(name, solid, levels, offset, scale)
    levels, scale = numbers(name, levels, scale)
    levels = glut_count(name, levels, 1)
    if type(offset) ~= 'table' then argument_error(name, 2, misfit(offset, 'a table')) end
    local o = {}
    for k = 1, 3 do
        o[k] = tonumber(offset[k])
        if o[k] == nil then argument_error(name, 2, misfit(offset[k], 'a number')) end
    end
    local ox, oy, oz = o[1], o[2], o[3]
    if levels > most_sponge_levels then
        argument_error(name, 1, 'more than the ' .. most_sponge_levels ..
                       ' levels freeglut can draw')
    end
    if levels < 0 then return end
    scale = single(scale)
    if levels <= sponge_part_levels then
        local key = string.format('%s %d %.17g %.17g %.17g %.17g', name, levels, ox, oy, oz, scale)
        draw(cached(key, add_sponge, {}, solid, levels, ox, oy, oz, scale), true, false)
        return
    end
    if solid then gl.Begin('TRIANGLES') end
    draw_sponge_parts(solid, levels, ox, oy, oz, scale)
    if solid then gl.End() end
end

function glu.SolidSierpinskiSponge(levels, offset, scale)
    glut_sponge('SolidSierpinskiSponge', true, levels, offset, scale)
end

function glu.WireSierpinskiSponge(levels, offset, scale)
    glut_sponge('WireSierpinskiSponge', false, levels, offset, scale)
end

-- The teapot -------------------------------------------------------------------------------------
--
-- glutSolidTeapot and glutWireTeapot: the patches of vantor.teapot_patches and their mirror images,
-- 32 in all, evaluated as freeglut evaluates them, in single precision.

local teapot_patches -- vantor.teapot_patches, loaded when a teapot is first drawn

-- x^k in floats, multiplied out from the left.
local function float_power(x, k)
    if k == 0 then return 1 end
    local p = x
    for _ = 2, k do p = single(p * x) end
    return p
end

-- The cubic Bernstein polynomials and their derivatives at t = k / n, k = 0 .. n, in floats.
local function bezier_bases(n)
    local values, slopes = {}, {}
    for k = 0, n do
        local t = single(k / n)
        local s = single(1 - t)
        local ss, tt = single(s * s), single(t * t)
        local st6 = single(single(6 * t) * s)
        values[k] = {float_power(s, 3), single(single(3 * t) * ss), single(single(3 * tt) * s),
                     float_power(t, 3)}
        slopes[k] = {single(-3 * ss), single(single(3 * ss) - st6), single(st6 - single(3 * tt)),
                     single(3 * tt)}
    end
    return values, slopes
end

-- sum of points[k] * basis[k], k = 1 .. 4, in floats: x, y, z.
local function bezier_sum(points, basis)
    local x, y, z = 0, 0, 0
    for k = 1, 4 do
        local p, b = points[k], basis[k]
        x = single(x + single(p[1] * b))
        y = single(y + single(p[2] * b))
        z = single(z + single(p[3] * b))
    end
    return {x, y, z}
end

-- a x b in floats.
local function float_cross(a, b)
    return single(single(a[2] * b[3]) - single(a[3] * b[2])),
           single(single(a[3] * b[1]) - single(a[1] * b[3])),
           single(single(a[1] * b[2]) - single(a[2] * b[1]))
end

-- The control points of a patch as freeglut has them, turned y up ((x, y, z) to (x, z, -y)) and
-- lowered by half the height, 1.575, times `scale`: rows[i][j] for row i, j = 1 .. 4 along it,
-- in reverse order along the rows for `reversed`.
local function patch_rows(patch, scale, reversed)
    local points, rows = teapot_patches.points, {}
    local centre = single(1.575)
    for i = 1, 4 do
        local row = {}
        for j = 1, 4 do
            local p = points[patch[4 * (i - 1) + (reversed and 5 - j or j)]]
            local y = single(p[2])
            row[j] = {single(single(p[1]) * scale),
                      single(single(single(p[3]) - centre) * scale),
                      single((y == 0 and 0 or -y) * scale)}
        end
        rows[i] = row
    end
    return rows
end

-- The patch at (u, v) = (a / n, b / n), a, b = 0 .. n: grid[a][b] = {x, y, z, nx, ny, nz}, or with
-- a nil normal where the tangents' cross product is out of the float range. For rows `reversed`
-- freeglut crosses the tangents the other way and sums the normal's squares in another order.
-- `pole`: the normal along the first row, where the patch's rows shrink to a point on the axis.
local function patch_grid(rows, n, reversed, pole)
    local values, slopes = bezier_bases(n)
    local grid = {}
    for a = 0, n do grid[a] = {} end
    for b = 0, n do
        local along, across = {}, {} -- each row at v, and its derivative in v
        for i = 1, 4 do
            along[i] = bezier_sum(rows[i], values[b])
            across[i] = bezier_sum(rows[i], slopes[b])
        end
        for a = 0, n do
            local p = bezier_sum(along, values[a])
            local du, dv = bezier_sum(along, slopes[a]), bezier_sum(across, values[a])
            local vertex = {p[1], p[2], p[3]}
            if a == 0 and pole then
                vertex[4], vertex[5], vertex[6] = 0, pole, 0
            else
                local nx, ny, nz, squares
                if reversed then
                    nx, ny, nz = float_cross(du, dv)
                    squares = single(single(nx * nx) + single(single(ny * ny) + single(nz * nz)))
                else
                    nx, ny, nz = float_cross(dv, du)
                    squares = single(single(single(nx * nx) + single(ny * ny)) + single(nz * nz))
                end
                if squares >= 2 ^ -126 and squares < huge then
                    local l = single(sqrt(squares))
                    vertex[4], vertex[5], vertex[6] = single(nx / l), single(ny / l), single(nz / l)
                end
            end
            grid[a][b] = vertex
        end
    end
    return grid
end

-- Every patch's grid of n + 1 by n + 1 vertices {x, y, z, nx, ny, nz}, in freeglut's order: each
-- patch, then its mirror images (for a quarter patch in y, in x and y, in x; for a half in y). A
-- mirror image in y alone reverses its grid along the rows (a quarter) or the columns (a half),
-- to keep its outside where the patch's is. Where the tangents' cross product leaves the float
-- range (sizes near 0, or huge), the normals are the size-1 teapot's.
local mirror_images = {
    xy = {{1, 1}, {1, -1, 'rows'}, {-1, -1}, {-1, 1, 'rows'}},
    y = {{1, 1}, {1, -1, 'columns'}},
}
local function teapot_grids(size, n)
    teapot_patches = teapot_patches or require 'vantor.teapot_patches'
    local scale = single(0.5 * size)
    local grids = {}
    for _, patch in ipairs(teapot_patches.patches) do
        for _, image in ipairs(mirror_images[patch.reflected]) do
            local sx, sz, reverse = image[1], image[2], image[3]
            local rows_reversed = reverse == 'rows'
            local grid = patch_grid(patch_rows(patch, scale, rows_reversed), n, rows_reversed,
                                    patch.pole)
            local unit_grid
            local out = {}
            for i = 0, n do
                out[i] = {}
                local a = reverse == 'columns' and n - i or i
                for j = 0, n do
                    local v = grid[a][j]
                    if v[4] == nil then
                        unit_grid = unit_grid
                            or patch_grid(patch_rows(patch, 0.5, rows_reversed), n,
                                          rows_reversed, patch.pole)
                        local unit = unit_grid[a][j]
                        v = {v[1], v[2], v[3], unit[4], unit[5], unit[6]}
                    end
                    out[i][j] = {v[1] * sx, v[2], v[3] * sz, v[4] * sx, v[5], v[6] * sz}
                end
            end
            grids[#grids + 1] = out
        end
    end
    return grids
end

-- Each patch as 7 x 7 quads of two triangles, textured from (0, 0) to (1, 1) with s along its
-- columns; freeglut's triangles (i, j) (i + 1, j) (i + 1, j + 1) and (i, j) (i + 1, j + 1)
-- (i, j + 1) run clockwise seen from outside, so the first two vertices of each trade places
-- (the last, whose normal flat shading takes, stays).
local function build_solid_teapot(size)
    local shape = {}
    local data, n = add_primitive(shape, 'TRIANGLES'), 0
    for _, grid in ipairs(teapot_grids(size, 7)) do
        for i = 0, 6 do
            for j = 0, 6 do
                for _, corner in ipairs {{i + 1, j}, {i, j}, {i + 1, j + 1},
                                         {i + 1, j + 1}, {i, j}, {i, j + 1}} do
                    local a, b = corner[1], corner[2]
                    local v = grid[a][b]
                    n = add_vertex(data, n, v[4], v[5], v[6], single(a / 7), single(b / 7),
                                   v[1], v[2], v[3])
                end
            end
        end
    end
    return shape
end

-- Each patch's 10 x 10 grid as line strips: along its columns, for every patch, then along its
-- rows.
local function build_wire_teapot(size)
    local grids = teapot_grids(size, 9)
    local shape = {}
    for pass = 1, 2 do
        for _, grid in ipairs(grids) do
            for k = 0, 9 do
                local data, n = add_primitive(shape, 'LINE_STRIP'), 0
                for m = 0, 9 do
                    local v = pass == 1 and grid[m][k] or grid[k][m]
                    n = add_vertex(data, n, v[4], v[5], v[6], 0, 0, v[1], v[2], v[3])
                end
            end
        end
    end
    return shape
end

-- A teapot of `size`, or nil for a NaN size or one beyond 1e38, whose vertices would leave the
-- float range: nothing is drawn for those.
local function teapot(name, size, build)
    size = numbers(name, size)
    if not (abs(size) <= 1e38) then return nil end
    return cached(string.format('%s %.17g', name, size), build, size)
end

-- glutSolidTeapot: the Utah teapot, y up, its spout towards +x; the size-1 teapot spans -1.5 to
-- 1.72 in x, -0.7875 to 0.7875 in y and -1 to 1 in z (a negative size turns it inside out).
-- Texture s and t run from 0 to 1 across each patch. Unlike freeglut's, the outside faces are
-- counter-clockwise, and the normals of a size near 0 are the size-1 teapot's, not NaN.
function glu.SolidTeapot(size)
    local shape = teapot('SolidTeapot', size, build_solid_teapot)
    if shape then draw(shape, true, true) end
end

-- glutWireTeapot: the same teapot as line strips along each patch's grid, without texture
-- coordinates.
function glu.WireTeapot(size)
    local shape = teapot('WireTeapot', size, build_wire_teapot)
    if shape then draw(shape, true, false) end
end

-- Mipmaps ----------------------------------------------------------------------------------------

local format_components = {
    COLOR_INDEX = 1, STENCIL_INDEX = 1, DEPTH_COMPONENT = 1, RED = 1, GREEN = 1, BLUE = 1,
    ALPHA = 1, LUMINANCE = 1, LUMINANCE_ALPHA = 2, RGB = 3, BGR_EXT = 3, RGBA = 4, BGRA_EXT = 4,
}
-- A format of each number of components, for storage of another format's pixels.
local storage_formats = {'LUMINANCE', 'LUMINANCE_ALPHA', 'RGB', 'RGBA'}

-- The power of two gluBuild2DMipmaps scales a side to: 3 gives 4, 5 gives 4, 6 gives 8.
local function nearest_power(value)
    local power = 1
    while value > 1 do
        if value == 3 then return power * 4 end
        value = floor(value / 2)
        power = power * 2
    end
    return power
end

-- For each destination pixel of a side, the source pixels under its area and how much of each
-- the area covers.
local function box_weights(from, to)
    local weights = {}
    local scale = from / to
    for i = 0, to - 1 do
        local low, high = i * scale, (i + 1) * scale
        local list = {}
        for k = floor(low), math.ceil(high) - 1 do
            local covered = min(high, k + 1) - max(low, k)
            if covered > 0 then list[#list + 1] = {k, covered} end
        end
        weights[i] = list
    end
    return weights
end

-- The rows of an image scaled to width x height, k values a pixel: each destination pixel the
-- average of the source area it covers, summed row by row in floats as GLU sums it.
local function scale_image(rows, k, width, height, new_width, new_height)
    if width == new_width and height == new_height then return rows end
    local across, down = box_weights(width, new_width), box_weights(height, new_height)
    local area = single(single(width / new_width) * single(height / new_height))
    local scaled = {}
    for j = 0, new_height - 1 do
        local out = {}
        for i = 0, new_width - 1 do
            for c = 1, k do
                local sum = 0
                for _, y in ipairs(down[j]) do
                    local row = rows[y[1] + 1]
                    for _, x in ipairs(across[i]) do
                        sum = single(sum + single(row[x[1] * k + c] * single(x[2] * y[2])))
                    end
                end
                out[i * k + c] = single(sum / area)
            end
        end
        scaled[j + 1] = out
    end
    return scaled
end

-- The next level: each pixel the average of the 2 x 2 pixels below it (of the 2 where a side is
-- already 1), summed in floats in GLU's order.
local function halve_image(rows, k, width, height)
    local new_width, new_height = max(floor(width / 2), 1), max(floor(height / 2), 1)
    local dx, dy = width > 1 and 1 or 0, height > 1 and 1 or 0
    local count = (dx + 1) * (dy + 1)
    local halved = {}
    for j = 0, new_height - 1 do
        local low, high = rows[j * (dy + 1) + 1], rows[j * (dy + 1) + 1 + dy]
        local out = {}
        for i = 0, new_width - 1 do
            local left, right = i * (dx + 1) * k, (i * (dx + 1) + dx) * k
            for c = 1, k do
                local sum = low[left + c]
                if dx == 1 then sum = single(sum + low[right + c]) end
                if dy == 1 then
                    sum = single(sum + high[left + c])
                    if dx == 1 then sum = single(sum + high[right + c]) end
                end
                out[i * k + c] = single(sum / count)
            end
        end
        halved[j + 1] = out
    end
    return halved, new_width, new_height
end

-- The internal formats GL 1.1 takes by name, beside the counts 1 to 4.
local internal_formats = {}
for _, name in ipairs {
    'ALPHA', 'ALPHA4', 'ALPHA8', 'ALPHA12', 'ALPHA16', 'LUMINANCE', 'LUMINANCE4', 'LUMINANCE8',
    'LUMINANCE12', 'LUMINANCE16', 'LUMINANCE_ALPHA', 'LUMINANCE4_ALPHA4', 'LUMINANCE6_ALPHA2',
    'LUMINANCE8_ALPHA8', 'LUMINANCE12_ALPHA4', 'LUMINANCE12_ALPHA12', 'LUMINANCE16_ALPHA16',
    'INTENSITY', 'INTENSITY4', 'INTENSITY8', 'INTENSITY12', 'INTENSITY16', 'R3_G3_B2', 'RGB',
    'RGB4', 'RGB5', 'RGB8', 'RGB10', 'RGB12', 'RGB16', 'RGBA', 'RGBA2', 'RGBA4', 'RGB5_A1',
    'RGBA8', 'RGB10_A2', 'RGBA12', 'RGBA16',
} do
    internal_formats[constants.value(name)] = name
end

local function load_level(level, components, format, k, rows, width, height)
    if components == k then
        gl.TexImage(level, components, format, rows)
        return
    end
    -- gl.TexImage counts the row's pixels in `components` values: storage of the right size
    -- first, then the pixels in their own format.
    if components <= 4 then
        local zero_row = {}
        for v = 1, width * components do zero_row[v] = 0 end
        local zeros = {}
        for j = 1, height do zeros[j] = zero_row end
        gl.TexImage(level, components, storage_formats[components], zeros)
    elseif internal_formats[components] then
        -- A row of `components` values a pixel would be thousands of values long: the storage
        -- comes from gl.CopyTexImage instead (the pixels it copies are all replaced).
        gl.CopyTexImage(level, internal_formats[components], 0, 0, 0, width, height)
    else
        gl.TexImage(level, components, format, rows) -- for GL to refuse, as libGLU's would be
        return
    end
    gl.TexSubImage(level, format, rows, 0, 0)
end

local unpack_defaults = {
    {'UNPACK_SWAP_BYTES', false}, {'UNPACK_LSB_FIRST', false}, {'UNPACK_ROW_LENGTH', 0},
    {'UNPACK_SKIP_ROWS', 0}, {'UNPACK_SKIP_PIXELS', 0}, {'UNPACK_ALIGNMENT', 4},
}

-- Level 0 from the image and each level below from the one above, under the default unpack
-- settings.
local function load_levels(components, format, k, rows, width, height)
    for _, setting in ipairs(unpack_defaults) do gl.PixelStore(setting[1], setting[2]) end
    local level = 0
    while true do
        load_level(level, components, format, k, rows, width, height)
        if width == 1 and height == 1 then break end
        rows, width, height = halve_image(rows, k, width, height)
        level = level + 1
    end
end

-- Loads every level of the bound TEXTURE_2D from one row-table image (bottom row first, k values
-- a pixel for the format), as gluBuild2DMipmaps does: sides that are not powers of two (or
-- exceed the largest texture) are scaled first, and each level is the box-filtered half of the
-- one before, down to 1 x 1. `components` is the internal format, as for gl.TexImage: a number
-- of components (1 to 4) or a GL internal format's number (0x8058, RGBA8).
-- The unpack settings are the defaults while the levels load.
function glu.Build2DMipmaps(components, format, rows)
    local name = 'Build2DMipmaps'
    local internal = tonumber(components)
    if internal == nil then argument_error(name, 1, misfit(components, 'a number')) end
    internal = floor(internal)
    if not (internal >= 1) then
        argument_error(name, 1, misfit(components, 'an internal format of at least 1'))
    end
    local k = format_components[format]
    if k == nil then
        argument_error(name, 2, misfit(format, 'a pixel format (RGB, RGBA, LUMINANCE, ...)'))
    end
    local function rows_error(problem)
        argument_error(name, 3, problem .. ', where a table of rows of ' .. format
                       .. ' pixels is expected')
    end
    if type(rows) ~= 'table' then rows_error(given(rows)) end
    if type(rows[1]) ~= 'table' then rows_error('a table whose row 1 is ' .. given(rows[1])) end
    local width, height = floor(#rows[1] / k), #rows
    if width < 1 then
        rows_error('a table whose row 1 holds ' .. counted(#rows[1], 'value'))
    end
    components = internal
    -- A copy of width pixels a row in floats, holes and other values read as 0 (as gl.TexImage
    -- reads them).
    local image = {}
    for j = 1, height do
        local row, copy = rows[j], {}
        if type(row) ~= 'table' then
            rows_error('a table whose row ' .. j .. ' is ' .. given(row))
        end
        for v = 1, width * k do copy[v] = single(tonumber(row[v]) or 0) end
        image[j] = copy
    end
    local largest = gl.Get('MAX_TEXTURE_SIZE')
    local new_width, new_height = nearest_power(width), nearest_power(height)
    while new_width > largest or new_height > largest do
        new_width, new_height = max(floor(new_width / 2), 1), max(floor(new_height / 2), 1)
    end
    rows = scale_image(image, k, width, height, new_width, new_height)
    width, height = new_width, new_height

    -- The caller's settings are read and set back rather than pushed: a full client attribute
    -- stack would not take them, and an error raised by a gl call (a wrapper's) must not leave
    -- them changed.
    local saved = {}
    for i, setting in ipairs(unpack_defaults) do saved[i] = gl.Get(setting[1]) end
    local ok, message = pcall(load_levels, components, format, k, rows, width, height)
    for i, setting in ipairs(unpack_defaults) do gl.PixelStore(setting[1], saved[i]) end
    if not ok then error(message, 0) end
end

return glu
