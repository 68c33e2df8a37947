-- Time per call of the vantor.glu shapes, drawn into a headless context (no figure is checked):
--   lua5.1 bench/glu_shapes.lua build/lua      (or luajit)
local modules = assert(arg[1], 'usage: glu_shapes.lua MODULE_DIRECTORY')
local here = debug.getinfo(1, 'S').source:match('^@(.*/)') or './'
package.cpath = modules .. '/?.so;' .. package.cpath
package.path = here .. '../host/lua/?.lua;' .. package.path

local context = assert(require('vantor.headless').open(256, 256))
local gl = require 'gl'
local glu = require 'vantor.glu'

-- Milliseconds per call of f, over at least half a second.
local function time(f)
    f()
    gl.Finish()
    local calls, start = 0, os.clock()
    repeat
        for _ = 1, 10 do f() end
        gl.Finish()
        calls = calls + 10
    until os.clock() - start > 0.5
    return (os.clock() - start) * 1000 / calls
end

gl.Enable('DEPTH_TEST')
gl.Enable('LIGHTING')
gl.Enable('LIGHT0')
gl.MatrixMode('PROJECTION')
gl.Perspective(40, 1, 1, 10)
gl.MatrixMode('MODELVIEW')
gl.LookAt(0, 0, 4, 0, 0, 0, 0, 1, 0)

local list = gl.GenLists(1)
gl.NewList(list, 'COMPILE')
glu.Sphere(1, 32, 32)
gl.EndList()

local built = 0
local cases = {
    {'Sphere(1, 32, 32)', function() glu.Sphere(1, 32, 32) end},
    {'Sphere(1, 32, 32), built each call', function()
        built = built + 1 -- a new argument set: not in the cache
        glu.Sphere(1 + built * 1e-9, 32, 32)
    end},
    {"Sphere(1, 32, 32, 'LINE')", function() glu.Sphere(1, 32, 32, 'LINE') end},
    {'Sphere(1, 32, 32) in a display list', function() gl.CallList(list) end},
    {'Cylinder(1, 0.5, 1, 32, 8)', function() glu.Cylinder(1, 0.5, 1, 32, 8) end},
    {'Disk(0.2, 1, 32, 4)', function() glu.Disk(0.2, 1, 32, 4) end},
    {'SolidTorus(0.3, 1, 16, 32)', function() glu.SolidTorus(0.3, 1, 16, 32) end},
    {'SolidCube(1)', function() glu.SolidCube(1) end},
    {'Build2DMipmaps(3, RGB, 64 x 64)', function()
        local rows = {}
        for j = 1, 64 do
            local row = {}
            for v = 1, 64 * 3 do row[v] = (j * v) % 7 / 7 end
            rows[j] = row
        end
        glu.Build2DMipmaps(3, 'RGB', rows)
    end},
}
-- Processor time of the whole process: run with LP_NUM_THREADS=0 so that llvmpipe rasterises on
-- this thread. The second column culls every face, leaving the calls and vertex processing.
print((jit and jit.version or _VERSION) .. ', ' .. gl.GetString('RENDERER'))
print(string.format('%-40s %11s %11s', '', 'drawn', 'all culled'))
for _, case in ipairs(cases) do
    local drawn = time(case[2])
    gl.Enable('CULL_FACE')
    gl.CullFace('FRONT_AND_BACK')
    local culled = time(case[2])
    gl.Disable('CULL_FACE')
    print(string.format('%-40s %8.3f ms %8.3f ms', case[1], drawn, culled))
end
context:close()
