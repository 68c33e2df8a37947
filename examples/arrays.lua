-- A ring of tori drawn from vertex arrays: one torus mesh (positions, normals and colours as
-- row tables, faces as an index list) is recorded once into a display list with DrawElements,
-- then replayed five times around a tiled floor drawn with DrawArrays.

local width, height = 640, 480

gl.ClearColor(0.08, 0.09, 0.12, 1)
gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
gl.Enable('DEPTH_TEST')
gl.ShadeModel('SMOOTH')

gl.MatrixMode('PROJECTION')
gl.LoadIdentity()
gl.Perspective(40, width / height, 0.5, 50)
gl.MatrixMode('MODELVIEW')
gl.LoadIdentity()
gl.LookAt(0, 4.2, 8.5, 0, 0.4, 0, 0, 1, 0)

gl.Enable('LIGHTING')
gl.Enable('LIGHT0')
gl.Light('LIGHT0', 'POSITION', {-0.5, 1, 0.8, 0})
gl.Light('LIGHT0', 'DIFFUSE', {0.9, 0.88, 0.82, 1})
gl.Light('LIGHT0', 'SPECULAR', {1, 1, 1, 1})
gl.LightModel('LIGHT_MODEL_AMBIENT', {0.22, 0.22, 0.26, 1})
-- The colour array sets the ambient and diffuse material per vertex.
gl.Enable('COLOR_MATERIAL')
gl.ColorMaterial('FRONT_AND_BACK', 'AMBIENT_AND_DIFFUSE')
gl.Material('FRONT_AND_BACK', 'SPECULAR', {0.6, 0.6, 0.6, 1})
gl.Material('FRONT_AND_BACK', 'SHININESS', 40)

-- The torus: rings around the tube, each vertex with its normal and a colour that runs through
-- the hues once around the ring.
local function torus(major, minor, rings, sides)
    local positions, normals, colours, faces = {}, {}, {}, {}
    for i = 0, rings do
        local u = 2 * math.pi * i / rings
        local cu, su = math.cos(u), math.sin(u)
        local hue = i / rings
        local r = 0.5 + 0.5 * math.cos(2 * math.pi * hue)
        local g = 0.5 + 0.5 * math.cos(2 * math.pi * (hue - 1 / 3))
        local b = 0.5 + 0.5 * math.cos(2 * math.pi * (hue - 2 / 3))
        for j = 0, sides do
            local v = 2 * math.pi * j / sides
            local cv, sv = math.cos(v), math.sin(v)
            positions[#positions + 1] = {(major + minor * cv) * cu, minor * sv, (major + minor * cv) * su}
            normals[#normals + 1] = {cv * cu, sv, cv * su}
            colours[#colours + 1] = {r, g, b, 1}
        end
    end
    -- Two triangles per quad of the grid; elements count from 0.
    for i = 0, rings - 1 do
        for j = 0, sides - 1 do
            local a = i * (sides + 1) + j
            local c = a + sides + 1
            for _, index in ipairs({a, a + 1, c + 1, a, c + 1, c}) do
                faces[#faces + 1] = index
            end
        end
    end
    return positions, normals, colours, faces
end

local positions, normals, colours, faces = torus(0.7, 0.28, 48, 24)
gl.VertexPointer(positions)
gl.NormalPointer(normals)
gl.ColorPointer(colours)
gl.EnableClientState('VERTEX_ARRAY')
gl.EnableClientState('NORMAL_ARRAY')
gl.EnableClientState('COLOR_ARRAY')

-- GL reads the arrays while the list is compiled, so the list keeps the mesh on its own.
local mesh = gl.GenLists(1)
gl.NewList(mesh, 'COMPILE')
gl.DrawElements('TRIANGLES', faces)
gl.EndList()

-- The floor: a checkerboard of quads in one flat vertex array and a matching colour array.
local floor_vertices, floor_colours = {}, {}
for i = -6, 5 do
    for k = -6, 5 do
        local shade = (i + k) % 2 == 0 and 0.55 or 0.3
        for _, corner in ipairs({{0, 0}, {0, 1}, {1, 1}, {1, 0}}) do
            for _, value in ipairs({i + corner[1], -0.6, k + corner[2]}) do
                floor_vertices[#floor_vertices + 1] = value
            end
            for _, value in ipairs({shade, shade, shade + 0.05}) do
                floor_colours[#floor_colours + 1] = value
            end
        end
    end
end
gl.VertexPointer(floor_vertices, 3)
gl.ColorPointer(floor_colours, 3)
gl.DisableClientState('NORMAL_ARRAY')
gl.Normal(0, 1, 0)
gl.DrawArrays('QUADS', 0, #floor_vertices / 3)

-- Five tori around the centre, each tilted towards the viewer.
for n = 0, 4 do
    gl.PushMatrix()
    gl.Rotate(n * 72 + 18, 0, 1, 0)
    gl.Translate(2.3, 0.35, 0)
    gl.Rotate(60, 0, 0, 1)
    gl.CallList(mesh)
    gl.PopMatrix()
end
-- And one lying flat in the middle, a little larger.
gl.PushMatrix()
gl.Translate(0, -0.15, 0)
gl.Scale(1.4, 1.4, 1.4)
gl.CallList(mesh)
gl.PopMatrix()

gl.DeleteLists(mesh, 1)
