-- require "gl" in a stand-alone interpreter, first with no context, then with one from
-- vantor.headless:
--   lua5.1 tests/lua/require_gl.lua build/lua      (or luajit)
-- Raises an error (the interpreter exits with 1) at the first thing that is wrong.
local modules = assert(arg[1], 'usage: require_gl.lua MODULE_DIRECTORY')
package.cpath = modules .. '/?.so;' .. package.cpath
package.path = modules .. '/?.lua;' .. package.path

local function expect(actual, expected, what)
    if actual ~= expected then
        error(what .. ': expected ' .. tostring(expected) .. ', got ' .. tostring(actual), 2)
    end
end

-- With no context current, require "gl" says what to do and leaves no trace, so a require after
-- opening one loads the module.
local ok, message = pcall(require, 'gl')
expect(ok, false, 'require "gl" with no context')
expect(message:match("^require 'gl': no GL context is current; open one first with " ..
                     "require%('vantor%.headless'%)%.open%(width, height%)") ~= nil, true,
       'its message (' .. message .. ')')
expect(rawget(_G, 'gl'), nil, 'the global gl after it')
expect(package.loaded.gl, nil, 'package.loaded.gl after it')

local headless = require 'vantor.headless'
local context = assert(headless.open(8, 4))

local gl = require 'gl'
expect(type(gl), 'table', 'require "gl"')
expect(_G.gl, gl, 'the global gl')
expect(package.loaded.gl, gl, 'package.loaded.gl')
expect(require 'gl', gl, 'a second require')
local count = 0
for _, value in pairs(gl) do
    expect(type(value), 'function', 'every field')
    count = count + 1
end
expect(count, #require 'vantor.functions', 'functions in gl')

-- The functions draw into the current context and keep the library's conventions.
gl.ClearColor(0, 1, 0, 1)
gl.Clear('COLOR_BUFFER_BIT')
gl.Begin('QUADS')
gl.Color(1, 0, 0) gl.Vertex(-1, -1) gl.Vertex(0, -1) gl.Vertex(0, 1) gl.Vertex(-1, 1)
gl.End()
local r, g = context:pixel(1, 1)
expect(r .. ',' .. g, '255,0', 'the left half')
r, g = context:pixel(6, 1)
expect(r .. ',' .. g, '0,255', 'the right half')
local rgba = {}
gl.ReadPixels(6, 0, 1, 1, 'RGBA', rgba)
expect(table.concat(rgba, ','), '0,1,0,1', 'gl.ReadPixels')
expect(gl.GetError(), 'NO_ERROR', 'gl.GetError')
expect(select('#', gl.Get('VIEWPORT')), 4, 'values of gl.Get')
expect(select(3, gl.Get('VIEWPORT')), 8, 'the viewport width')

-- Errors carry the caller's position, as in a host.
ok, message = pcall(loadstring('gl.Viewport(1)', '=script'))
expect(ok, false, 'a bad call')
expect(message, "script:1: incorrect argument to function 'gl.Viewport'", 'its message')
gl.MatrixMode('TEXTURE_2D')
expect(gl.GetError(), 'INVALID_ENUM', 'a GL error')

-- vantor.constants reads strings as the gl functions do: a wrong name is skipped, a name that
-- stands alone is an error.
local constants = require 'vantor.constants'
for _, case in ipairs {
    {'DEPTH_TEST', 0x0B71, nil},
    {'COLOR_BUFFER_BIT,FOO,DEPTH_BUFFER_BIT', 0x4100, 'FOO'},
    {'FOO', nil, 'FOO'},
    {'ZERO,BAR', nil, 'BAR'},    -- a name of value 0 before an unknown one: the bits, 0, are no name
    {'BAR,ZERO', 0, 'BAR'},
    {'DEPTH_TEST\0FOO', 0x0B71, nil},
    {'COLOR_BUFFER_BIT,', 0x4000, ''},
    {'LIGHT0,,LIGHT1', 0x4000, ',LIGHT1'},
} do
    local text, value, unknown = case[1], case[2], case[3]
    expect(constants.value(text), value, 'the value of ' .. text)
    expect(constants.unknown(text), unknown, 'the unknown name of ' .. text)
end
expect(constants.name(0x0B71), 'DEPTH_TEST', 'the name of 0x0B71')
expect(constants.name(0.5), nil, 'the name of 0.5')
expect(constants.name(-1), nil, 'the name of -1')
ok = pcall(gl.Enable, 'BAR,ZERO')
expect(ok, true, 'gl.Enable of a value of 0')

context:close()
print('require "gl": ok (' .. (jit and jit.version or _VERSION) .. ')')
