-- Procedural textures made from Lua tables: a brick wall (a two-dimensional image given as a
-- table of rows) on a cube, with a brass plaque stamped onto it afterwards, and a rainbow (a
-- one-dimensional image given as one flat table) across the floor.
--
--   build/vantor-run --output textured.png examples/textured.lua
--   build/vantor-run --size 320x240 --output small.png examples/textured.lua 320 240

local width = tonumber((...)) or 640
local height = tonumber((select(2, ...))) or 480

gl.Viewport(0, 0, width, height)
gl.ClearColor(0.09, 0.1, 0.13, 1)
gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
gl.Enable('DEPTH_TEST')

gl.MatrixMode('PROJECTION')
gl.LoadIdentity()
gl.Perspective(38, width / height, 0.5, 50)
gl.MatrixMode('MODELVIEW')
gl.LoadIdentity()
gl.LookAt(4.6, 3.4, 6.2, 0, 0.7, 0, 0, 1, 0)

-- Bricks of 32 x 16 texels with 2 texels of mortar, every other course shifted by half a
-- brick, each brick a tone of its own. Row 1 of the table is the bottom row of the image.
local function brick_rows(size)
    local rows = {}
    for y = 0, size - 1 do
        local course = math.floor(y / 16)
        local shift = (course % 2) * 16
        local row = {}
        for x = 0, size - 1 do
            local u = (x + shift) % size
            local r, g, b
            if u % 32 < 2 or y % 16 < 2 then
                r, g, b = 0.74, 0.72, 0.66
            else
                local brick = course * 2 + math.floor(u / 32)
                local tone = 0.72 + 0.28 * ((brick * 5) % 7) / 6
                local grain = 0.92 + 0.08 * math.sin(x * 1.9 + y * 2.7) * math.cos(x * 0.7)
                r, g, b = 0.7 * tone * grain, 0.3 * tone * grain, 0.22 * tone * grain
            end
            row[#row + 1] = r
            row[#row + 1] = g
            row[#row + 1] = b
        end
        rows[y + 1] = row
    end
    return rows
end

-- A brass plaque with a dark border, as rows of RGB values.
local function plaque_rows(w, h)
    local rows = {}
    for y = 1, h do
        local row = {}
        for x = 1, w do
            local edge = x == 1 or y == 1 or x == w or y == h
            local shine = 0.85 + 0.15 * (y / h)
            row[#row + 1] = edge and 0.25 or 0.86 * shine
            row[#row + 1] = edge and 0.2 or 0.68 * shine
            row[#row + 1] = edge and 0.1 or 0.25 * shine
        end
        rows[y] = row
    end
    return rows
end

-- The rainbow: hues from red to violet, three values per texel in one flat table.
local function rainbow(texels)
    local values = {}
    for i = 0, texels - 1 do
        local h = i / texels * 5
        local k = h % 1
        local sector = math.floor(h)
        local r, g, b
        if sector == 0 then r, g, b = 1, k, 0
        elseif sector == 1 then r, g, b = 1 - k, 1, 0
        elseif sector == 2 then r, g, b = 0, 1, k
        elseif sector == 3 then r, g, b = 0, 1 - k, 1
        else r, g, b = k * 0.6, 0, 1 end
        values[#values + 1] = r
        values[#values + 1] = g
        values[#values + 1] = b
    end
    return values
end

local textures = gl.GenTextures(2)
local bricks, colours = textures[1], textures[2]

gl.BindTexture('TEXTURE_2D', bricks)
gl.TexImage(0, 3, 'RGB', brick_rows(64))
gl.TexSubImage(0, 'RGB', plaque_rows(20, 8), 22, 27)
gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'LINEAR')
gl.TexParameter('TEXTURE_2D', 'TEXTURE_MAG_FILTER', 'LINEAR')

gl.BindTexture('TEXTURE_1D', colours)
gl.TexImage(0, 3, 'RGB', rainbow(64))
gl.TexParameter('TEXTURE_1D', 'TEXTURE_MIN_FILTER', 'LINEAR')
gl.TexParameter('TEXTURE_1D', 'TEXTURE_MAG_FILTER', 'LINEAR')
gl.TexParameter('TEXTURE_1D', 'TEXTURE_WRAP_S', 'CLAMP')

-- The floor: the rainbow runs from left to right, darker towards the back.
gl.Enable('TEXTURE_1D')
gl.Begin('QUADS')
gl.Color(0.45, 0.45, 0.45)
gl.TexCoord(0)
gl.Vertex(-4, 0, -4)
gl.TexCoord(0)
gl.Color(0.9, 0.9, 0.9)
gl.Vertex(-4, 0, 4)
gl.TexCoord(1)
gl.Vertex(4, 0, 4)
gl.Color(0.45, 0.45, 0.45)
gl.TexCoord(1)
gl.Vertex(4, 0, -4)
gl.End()
gl.Disable('TEXTURE_1D')

-- The cube: each face shows the wall once, shaded by the way it faces.
local faces = {
    {1.0, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},       -- top
    {0.9, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},       -- front
    {0.7, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},       -- right
    {0.6, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},   -- back
    {0.75, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},  -- left
}
local corners = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}

gl.Enable('TEXTURE_2D')
gl.BindTexture('TEXTURE_2D', bricks)
gl.PushMatrix()
gl.Translate(0, 1.01, 0)
gl.Rotate(-20, 0, 1, 0)
gl.Begin('QUADS')
for _, face in ipairs(faces) do
    gl.Color(face[1], face[1], face[1])
    for i = 1, 4 do
        gl.TexCoord(corners[i])
        gl.Vertex(face[i + 1])
    end
end
gl.End()
gl.PopMatrix()
gl.Disable('TEXTURE_2D')

gl.DeleteTextures(textures)
