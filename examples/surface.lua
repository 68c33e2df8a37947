-- Evaluators: a bicubic Bézier patch defined by a 4 x 4 grid of control points, lit with normals
-- GL derives from the map and coloured by a second, bilinear colour map; a coarser wire mesh of
-- the same patch over it, its control net, and a cubic curve arching above with a colour map
-- along it and markers evaluated at single coordinates.
--
--   build/vantor-run --output surface.png examples/surface.lua

local width = tonumber((...)) or 640
local height = tonumber((select(2, ...))) or 480

gl.Viewport(0, 0, width, height)
gl.ClearColor(0.07, 0.08, 0.11, 1)
gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
gl.Enable('DEPTH_TEST')

gl.MatrixMode('PROJECTION')
gl.LoadIdentity()
gl.Perspective(36, width / height, 1, 50)
gl.MatrixMode('MODELVIEW')
gl.LoadIdentity()
gl.LookAt(6, 5, 7, 0, -0.2, 0, 0, 1, 0)

-- Control points: one row per v, the four points of a row along u, x y z each. u runs towards
-- -x and v towards +z, so the normals GL derives (d/du x d/dv) point up.
local heights = {
    {0.0, 0.6, 0.3, -0.1},
    {0.3, 2.0, -0.9, 0.5},
    {-0.4, -1.3, 1.8, 0.2},
    {0.1, 0.5, 0.2, -0.3},
}
local rows, net = {}, {}
for v = 1, 4 do
    rows[v], net[v] = {}, {}
    for u = 1, 4 do
        local point = {2.4 - 1.6 * (u - 1), heights[v][u], -2.4 + 1.6 * (v - 1)}
        for _, value in ipairs(point) do rows[v][#rows[v] + 1] = value end
        net[v][u] = point
    end
end

gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, rows)
-- Corner colours, blended across the patch (order 2 in u and v).
gl.Map('MAP2_COLOR_4', 0, 1, 0, 1, {
    {0.95, 0.45, 0.15, 1, 0.95, 0.85, 0.25, 1},
    {0.2, 0.45, 0.95, 1, 0.35, 0.9, 0.55, 1},
})

-- The grid spans the domain the map was given, read back from GL.
local domain = gl.GetMap('MAP2_VERTEX_3', 'DOMAIN')
gl.MapGrid(40, domain[1], domain[2], 40, domain[3], domain[4])

gl.Enable('LIGHTING')
gl.Enable('LIGHT0')
gl.Light('LIGHT0', 'POSITION', {0.3, 1, 0.6, 0})
gl.Light('LIGHT0', 'DIFFUSE', {0.9, 0.9, 0.85, 1})
gl.Light('LIGHT0', 'SPECULAR', {0.6, 0.6, 0.6, 1})
gl.LightModel('LIGHT_MODEL_AMBIENT', {0.25, 0.25, 0.3, 1})
gl.Material('FRONT_AND_BACK', 'SPECULAR', {0.4, 0.4, 0.4, 1})
gl.Material('FRONT_AND_BACK', 'SHININESS', 30)
gl.ColorMaterial('FRONT_AND_BACK', 'AMBIENT_AND_DIFFUSE')
gl.Enable('COLOR_MATERIAL')
gl.Enable('AUTO_NORMAL')
gl.Enable('NORMALIZE')
gl.ShadeModel('SMOOTH')

-- The filled patch, pushed back a little so that the wire mesh drawn on it stays visible.
gl.Enable('MAP2_VERTEX_3')
gl.Enable('MAP2_COLOR_4')
gl.Enable('POLYGON_OFFSET_FILL')
gl.PolygonOffset(1, 1)
gl.EvalMesh('FILL', 0, 40, 0, 40)
gl.Disable('POLYGON_OFFSET_FILL')
gl.Disable('MAP2_COLOR_4')
gl.Disable('LIGHTING')

-- Every fifth grid line of the same patch.
gl.MapGrid(8, 0, 1, 8, 0, 1)
gl.Color(0.08, 0.08, 0.1)
gl.EvalMesh('LINE', 0, 8, 0, 8)
gl.Disable('MAP2_VERTEX_3')

-- The control net and its points.
gl.Color(0.85, 0.85, 0.9)
for i = 1, 4 do
    gl.Begin('LINE_STRIP')
    for j = 1, 4 do gl.Vertex(net[i][j]) end
    gl.End()
    gl.Begin('LINE_STRIP')
    for j = 1, 4 do gl.Vertex(net[j][i]) end
    gl.End()
end
gl.PointSize(7)
gl.Color(1, 0.8, 0.2)
gl.Begin('POINTS')
for i = 1, 4 do
    for j = 1, 4 do gl.Vertex(net[i][j]) end
end
gl.End()

-- A cubic curve above the patch, coloured from yellow to magenta along its length.
gl.Map('MAP1_VERTEX_3', 0, 1, {-2.8, 1.0, 2.4, -1.8, 3.2, -2.2, 1.8, 3.2, -2.2, 2.8, 1.0, 2.4})
gl.Map('MAP1_COLOR_4', 0, 1, {1, 0.95, 0.2, 1, 1, 0.2, 0.85, 1})
gl.Enable('MAP1_VERTEX_3')
gl.Enable('MAP1_COLOR_4')
gl.LineWidth(3)
gl.MapGrid(60, 0, 1)
gl.EvalMesh('LINE', 0, 60)
gl.LineWidth(1)

-- Markers at a few single coordinates of the curve.
gl.PointSize(11)
gl.Begin('POINTS')
for _, u in ipairs({0, 0.25, 0.5, 0.75, 1}) do gl.EvalCoord(u) end
gl.End()
gl.Disable('MAP1_COLOR_4')
gl.Disable('MAP1_VERTEX_3')
