-- Stipples and write masks. Left: two overlapping shapes filled through polygon stipples (rings
-- and diagonal stripes, built bit by bit in Lua) above a fan of stippled lines, their patterns
-- given as binary-digit strings and as numbers. Right: three discs drawn in white, each through a
-- colour mask that lets only one channel through, so their overlaps mix like light; below, a
-- star written only into the stencil buffer, then stripes drawn where the stencil test passes.
--
--   build/vantor-run --output stipple_mask.png examples/stipple_mask.lua

local width = tonumber((...)) or 640
local height = tonumber((select(2, ...))) or 480

gl.Viewport(0, 0, width, height)
gl.MatrixMode('PROJECTION')
gl.LoadIdentity()
gl.Ortho(0, 640, 0, 480, -1, 1)
gl.MatrixMode('MODELVIEW')
gl.LoadIdentity()

gl.ClearColor(0.1, 0.1, 0.13, 1)
gl.ClearStencil(0)
gl.Clear('COLOR_BUFFER_BIT,STENCIL_BUFFER_BIT')

-- A 32 x 32 stipple as 32 rows of 4 bytes, bottom row first, from a function telling whether the
-- pixel at (x, y) is drawn. The leftmost pixel of a byte is its most significant bit.
local function stipple(drawn)
    local rows = {}
    for y = 0, 31 do
        local row = {}
        for byte = 0, 3 do
            local value = 0
            for bit = 0, 7 do
                value = value * 2
                if drawn(byte * 8 + bit, y) then value = value + 1 end
            end
            row[byte + 1] = value
        end
        rows[y + 1] = row
    end
    return rows
end

local rings = stipple(function(x, y)
    local dx, dy = x - 15.5, y - 15.5
    return math.floor(math.sqrt(dx * dx + dy * dy) / 3) % 2 == 0
end)
local stripes = stipple(function(x, y) return (x + y) % 8 < 3 end)

local function disc(cx, cy, r, segments)
    gl.Begin('POLYGON')
    for i = 0, segments - 1 do
        local a = 2 * math.pi * i / segments
        gl.Vertex(cx + r * math.cos(a), cy + r * math.sin(a))
    end
    gl.End()
end

local function star(cx, cy, outer, inner, points)
    gl.Begin('TRIANGLE_FAN')
    gl.Vertex(cx, cy)
    for i = 0, 2 * points do
        local a = math.pi / 2 + math.pi * i / points
        local r = i % 2 == 0 and outer or inner
        gl.Vertex(cx + r * math.cos(a), cy + r * math.sin(a))
    end
    gl.End()
end

-- Left: stippled polygons. What a stipple leaves out stays as it was, so the shapes show through
-- each other.
gl.Enable('POLYGON_STIPPLE')
gl.PolygonStipple(rings)
gl.Color(0.95, 0.6, 0.2)
gl.Rect(40, 230, 250, 440)
gl.PolygonStipple(stripes)
gl.Color(0.3, 0.75, 0.95)
disc(220, 260, 95, 64)
gl.Disable('POLYGON_STIPPLE')

-- Left, below: stippled lines, one pattern each, widening with the repeat factor.
gl.Enable('LINE_STIPPLE')
local patterns = {
    {1, '1111000011110000'},
    {2, '1111111100000000'},
    {1, '1010101010101010'},
    {3, 0x0F0F},
    {2, '1111111111100100'},
    {4, 0xAAAA},
}
for i, p in ipairs(patterns) do
    local t = (i - 1) / (#patterns - 1)
    gl.LineStipple(p[1], p[2])
    gl.LineWidth(1 + i * 0.5)
    gl.Color(0.5 + 0.5 * t, 0.9 - 0.4 * t, 0.4 + 0.4 * t)
    gl.Begin('LINES')
    gl.Vertex(40, 190 - i * 26)
    gl.Vertex(300, 190 - i * 26 + 10)
    gl.End()
end
gl.Disable('LINE_STIPPLE')
gl.LineWidth(1)

-- Right, above: three white discs, each drawn with one colour channel writable.
local channels = {
    {{true, false, false, true}, 430, 382},
    {{false, true, false, true}, 500, 382},
    {{false, false, true, true}, 465, 322},
}
gl.Color(0, 0, 0)
disc(465, 358, 108, 64) -- a black backdrop so that the channels start from zero
gl.Color(1, 1, 1)
for _, c in ipairs(channels) do
    local m = c[1]
    gl.ColorMask(m[1], m[2], m[3], m[4])
    disc(c[2], c[3], 62, 64)
end
gl.ColorMask(true, true, true, true)

-- Right, below: a star written only to the stencil buffer (colour writes off), then stripes
-- where the stencil holds 1 and a dim wash where it does not.
gl.Enable('STENCIL_TEST')
gl.StencilMask('11111111')
gl.StencilFunc('ALWAYS', 1, '11111111')
gl.StencilOp('KEEP', 'KEEP', 'REPLACE')
gl.ColorMask(false, false, false, false)
star(465, 125, 110, 45, 5)
gl.ColorMask(true, true, true, true)
gl.StencilOp('KEEP', 'KEEP', 'KEEP')

gl.StencilFunc('EQUAL', 1, 255)
for i = 0, 15 do
    local t = i / 15
    gl.Color(0.9 - 0.5 * t, 0.3 + 0.5 * t, 0.5 + 0.4 * t)
    gl.Rect(340 + i * 16, 10, 348 + i * 16, 240)
end
gl.StencilFunc('NOTEQUAL', 1, '1')
gl.Color(0.2, 0.2, 0.26)
gl.Rect(340, 10, 600, 240)
gl.Disable('STENCIL_TEST')
