-- A lit and fogged scene: a checkered floor running into the distance, a double row of spheres
-- of different materials fading into the fog, and a tilted cube. Three lights: a white sun, a
-- warm lamp that fades with distance, and a blue spotlight from above.

local width, height = 640, 480
local sky = {0.56, 0.63, 0.72, 1}

gl.ClearColor(sky[1], sky[2], sky[3], sky[4])
gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
gl.Enable('DEPTH_TEST')
gl.ShadeModel('SMOOTH')

gl.MatrixMode('PROJECTION')
gl.LoadIdentity()
gl.Perspective(45, width / height, 0.5, 80)
gl.MatrixMode('MODELVIEW')
gl.LoadIdentity()
gl.LookAt(0, 2.4, 7, 0, 0.5, -6, 0, 1, 0)

-- Lights are placed after the camera, so their positions are in world coordinates.
gl.Enable('LIGHTING')
gl.LightModel('LIGHT_MODEL_AMBIENT', {0.18, 0.18, 0.22, 1})
gl.LightModel('LIGHT_MODEL_LOCAL_VIEWER', 1)

gl.Enable('LIGHT0') -- the sun: a directional light from the upper left
gl.Light('LIGHT0', 'POSITION', {-0.6, 1, 0.5, 0})
gl.Light('LIGHT0', 'AMBIENT', {0.08, 0.08, 0.08, 1})
gl.Light('LIGHT0', 'DIFFUSE', {0.85, 0.83, 0.76, 1})
gl.Light('LIGHT0', 'SPECULAR', {1, 1, 1, 1})

gl.Enable('LIGHT1') -- a warm lamp to the right of the cube
gl.Light('LIGHT1', 'POSITION', {3.2, 1.2, 1.2, 1})
gl.Light('LIGHT1', 'DIFFUSE', {1, 0.55, 0.2, 1})
gl.Light('LIGHT1', 'SPECULAR', {1, 0.75, 0.45, 1})
gl.Light('LIGHT1', 'CONSTANT_ATTENUATION', 0.5)
gl.Light('LIGHT1', 'QUADRATIC_ATTENUATION', 0.12)

gl.Enable('LIGHT2') -- a blue spotlight straight down on the front left sphere
gl.Light('LIGHT2', 'POSITION', {-1.6, 4.5, 1.5, 1})
gl.Light('LIGHT2', 'SPOT_DIRECTION', {0, -1, 0})
gl.Light('LIGHT2', 'SPOT_CUTOFF', 22)
gl.Light('LIGHT2', 'SPOT_EXPONENT', 8)
gl.Light('LIGHT2', 'DIFFUSE', {0.35, 0.55, 1, 1})
gl.Light('LIGHT2', 'SPECULAR', {0.5, 0.7, 1, 1})

-- Fog in the colour of the sky, so distant objects dissolve into it.
gl.Enable('FOG')
gl.Fog('FOG_MODE', 'LINEAR')
gl.Fog('FOG_COLOR', sky)
gl.Fog('FOG_START', 7)
gl.Fog('FOG_END', 34)
gl.Hint('FOG_HINT', 'NICEST')

local function material(m)
    gl.Material('FRONT', 'AMBIENT', m.ambient)
    gl.Material('FRONT', 'DIFFUSE', m.diffuse)
    gl.Material('FRONT', 'SPECULAR', m.specular or {0, 0, 0, 1})
    gl.Material('FRONT', 'EMISSION', m.emission or {0, 0, 0, 1})
    gl.Material('FRONT', 'SHININESS', m.shininess or 0)
end

-- The floor: tiles of half a unit, so the lamp and the spotlight light it per vertex.
local function floor_tiles(odd)
    gl.Begin('QUADS')
    gl.Normal(0, 1, 0)
    for i = -24, 23 do
        for k = -80, 15 do
            if (math.floor(i / 2) + math.floor(k / 2)) % 2 == odd then
                local x, z = i * 0.5, k * 0.5
                gl.Vertex(x, 0, z)
                gl.Vertex(x, 0, z + 0.5)
                gl.Vertex(x + 0.5, 0, z + 0.5)
                gl.Vertex(x + 0.5, 0, z)
            end
        end
    end
    gl.End()
end

material({ambient = {0.5, 0.5, 0.48, 1}, diffuse = {0.78, 0.77, 0.72, 1},
          specular = {0.2, 0.2, 0.2, 1}, shininess = 10})
floor_tiles(0)
material({ambient = {0.12, 0.14, 0.18, 1}, diffuse = {0.2, 0.24, 0.3, 1},
          specular = {0.2, 0.2, 0.2, 1}, shininess = 10})
floor_tiles(1)

local function sphere(radius, slices, stacks)
    for j = 0, stacks - 1 do
        local a0 = math.pi * (j / stacks - 0.5)
        local a1 = math.pi * ((j + 1) / stacks - 0.5)
        gl.Begin('QUAD_STRIP')
        for i = 0, slices do
            local b = 2 * math.pi * i / slices
            for _, a in ipairs({a1, a0}) do
                local x, y, z = math.cos(a) * math.cos(b), math.sin(a), math.cos(a) * math.sin(b)
                gl.Normal(x, y, z)
                gl.Vertex(radius * x, radius * y, radius * z)
            end
        end
        gl.End()
    end
end

local materials = {
    {ambient = {0.25, 0.03, 0.03, 1}, diffuse = {0.8, 0.08, 0.08, 1},
     specular = {0.9, 0.9, 0.9, 1}, shininess = 60},                          -- red plastic
    {ambient = {0.25, 0.2, 0.07, 1}, diffuse = {0.75, 0.61, 0.23, 1},
     specular = {0.63, 0.56, 0.37, 1}, shininess = 51},                       -- gold
    {ambient = {0.02, 0.17, 0.02, 1}, diffuse = {0.08, 0.61, 0.08, 1},
     specular = {0.63, 0.73, 0.63, 1}, shininess = 77},                       -- emerald
    {ambient = {0.25, 0.25, 0.25, 1}, diffuse = {0.4, 0.4, 0.4, 1},
     specular = {0.77, 0.77, 0.77, 1}, shininess = 77},                       -- chrome
    {ambient = {0.1, 0.05, 0.2, 1}, diffuse = {0.45, 0.2, 0.75, 1},
     specular = {0.4, 0.4, 0.4, 1}, shininess = 20},                          -- violet
    {ambient = {0.25, 0.21, 0.21, 1}, diffuse = {1, 0.83, 0.83, 1},
     specular = {0.3, 0.3, 0.3, 1}, shininess = 11},                          -- pearl
}

for n = 0, 9 do
    gl.PushMatrix()
    gl.Translate(n % 2 == 0 and -1.6 or 1.6, 0.7, 1.5 - 3.2 * n)
    material(materials[n % #materials + 1])
    sphere(0.7, 32, 16)
    gl.PopMatrix()
end

-- A tilted cube floating between the rows, with a faint glow of its own.
local faces = {
    {{1, 0, 0}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
    {{-1, 0, 0}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
    {{0, 1, 0}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
    {{0, -1, 0}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{0, 0, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
}
gl.PushMatrix()
gl.Translate(0, 1.0, -3.4)
gl.Rotate(35, 0, 1, 0)
gl.Rotate(25, 1, 0, 1)
gl.Scale(0.55, 0.55, 0.55)
gl.Enable('NORMALIZE')
material({ambient = {0.2, 0.2, 0.25, 1}, diffuse = {0.55, 0.6, 0.75, 1},
          specular = {0.8, 0.8, 0.8, 1}, emission = {0.05, 0.05, 0.12, 1}, shininess = 40})
gl.Begin('QUADS')
for _, face in ipairs(faces) do
    gl.Normal(face[1])
    for v = 2, 5 do gl.Vertex(face[v]) end
end
gl.End()
gl.PopMatrix()
