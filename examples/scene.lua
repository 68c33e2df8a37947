-- An unlit scene in perspective with depth testing: a checkered floor, a cube with one colour
-- per face, a pyramid whose vertex colours blend across its faces, and a ring of tiles facing
-- outwards and leaning back.
--
--   build/vantor-run --output scene.png examples/scene.lua
--   build/vantor-run --size 320x240 --output small.png examples/scene.lua 320 240

local width = tonumber((...)) or 640
local height = tonumber((select(2, ...))) or 480

gl.Viewport(0, 0, width, height)
gl.ClearColor(0.08, 0.1, 0.16, 1)
gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
gl.Enable('DEPTH_TEST')

gl.MatrixMode('PROJECTION')
gl.LoadIdentity()
gl.Perspective(40, width / height, 0.5, 50)
gl.MatrixMode('MODELVIEW')

-- Every object starts from the camera transform.
local function camera()
    gl.LoadIdentity()
    gl.LookAt(5, 4, 7, 0, 0.6, 0, 0, 1, 0)
end

local function floor(tiles, size)
    gl.Begin('QUADS')
    for i = 0, tiles - 1 do
        for j = 0, tiles - 1 do
            if (i + j) % 2 == 0 then
                gl.Color(0.78, 0.78, 0.74)
            else
                gl.Color(0.32, 0.34, 0.38)
            end
            local x = (i - tiles / 2) * size
            local z = (j - tiles / 2) * size
            gl.Vertex(x, 0, z)
            gl.Vertex(x, 0, z + size)
            gl.Vertex(x + size, 0, z + size)
            gl.Vertex(x + size, 0, z)
        end
    end
    gl.End()
end

-- A unit cube centred on the origin; each face is a colour and its four corners.
local cube_faces = {
    {{0.9, 0.2, 0.2}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{0.2, 0.8, 0.3}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
    {{0.2, 0.4, 0.9}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
    {{0.95, 0.8, 0.2}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    {{0.9, 0.45, 0.1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
    {{0.6, 0.2, 0.7}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
}

local function cube(half)
    gl.Begin('QUADS')
    for _, face in ipairs(cube_faces) do
        gl.Color(face[1])
        for corner = 2, 5 do
            local v = face[corner]
            gl.Vertex(v[1] * half, v[2] * half, v[3] * half)
        end
    end
    gl.End()
end

local function pyramid(half, tall)
    local apex = {0, tall, 0}
    local base = {{-half, 0, half}, {half, 0, half}, {half, 0, -half}, {-half, 0, -half}}
    local colours = {{1, 0.2, 0.2}, {0.2, 1, 0.2}, {0.2, 0.3, 1}, {1, 1, 0.2}}
    gl.Begin('TRIANGLES')
    for i = 1, 4 do
        local j = i % 4 + 1
        gl.Color(1, 1, 1)
        gl.Vertex(apex)
        gl.Color(colours[i])
        gl.Vertex(base[i])
        gl.Color(colours[j])
        gl.Vertex(base[j])
    end
    gl.End()
end

local function ring(count, radius)
    for i = 0, count - 1 do
        camera()
        gl.Rotate(i * 360 / count, 0, 1, 0)
        gl.Translate(radius, 0.35, 0)
        gl.Rotate(20, 0, 0, 1)
        local t = i / count
        gl.Color(0.3 + 0.7 * t, 0.9 - 0.6 * t, 0.9, 1)
        gl.Begin('QUADS')
        gl.Vertex(0, -0.3, -0.2)
        gl.Vertex(0, -0.3, 0.2)
        gl.Vertex(0, 0.3, 0.2)
        gl.Vertex(0, 0.3, -0.2)
        gl.End()
    end
end

camera()
floor(10, 0.8)

ring(12, 3.2)

camera()
gl.Translate(-0.9, 0.7, 0.3)
gl.Rotate(25, 0, 1, 0)
cube(0.7)

camera()
gl.Translate(1.3, 0, -0.6)
gl.Rotate(-15, 0, 1, 0)
pyramid(0.8, 1.6)
