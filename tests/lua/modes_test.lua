-- vantor.trace and vantor.strict in a stand-alone interpreter, through gl.so with a context from
-- vantor.headless:
--   lua5.1 tests/lua/modes_test.lua build/lua      (or luajit)
-- Trace is required first and checked alone, then strict is added. Raises an error (the
-- interpreter exits with 1) at the first thing that is wrong.
local modules = assert(arg[1], 'usage: modes_test.lua MODULE_DIRECTORY')
package.path = modules .. '/?.lua;' .. package.path
package.cpath = modules .. '/?.so;' .. package.cpath

local function expect(actual, expected, what)
    if actual ~= expected then
        error(what .. ':\n  expected ' .. tostring(expected) .. '\n  got      ' .. tostring(actual), 2)
    end
end

local context = assert(require('vantor.headless').open(8, 8))
local gl = require 'gl'
local enable = gl.Enable

-- Runs the source as a chunk named "case"; returns its error message, or nil.
local function failure(source)
    local ok, message = pcall(assert(loadstring(source, '=case')))
    if ok then return nil end
    return message
end

-- Trace alone -----------------------------------------------------------------------------------

expect(require 'vantor.trace', gl, 'require "vantor.trace"')
expect(require 'vantor.trace', gl, 'a second require')
local modes = require 'vantor.modes'
local lines = {}
modes.write = function(line) lines[#lines + 1] = line end
local function traced(source)
    lines = {}
    local message = failure(source)
    assert(message == nil, message)
    return table.concat(lines, '\n')
end

expect(gl.Enable ~= enable and package.loaded.gl.Enable == gl.Enable, true, 'wrapped in place')
expect(traced('gl.Flush()'), 'gl.Flush()', 'one line a call: the functions are wrapped once')

-- A GL error shows on its line and stays the script's to read.
expect(traced("gl.Enable('TEXTURE_ENV') gl.Flush() local n = gl.GenLists(-1)\n" ..
              "assert(gl.GetError() == 'INVALID_ENUM') assert(gl.GetError() == 'NO_ERROR')"),
       "gl.Enable('TEXTURE_ENV') -> GL error INVALID_ENUM\ngl.Flush()\n" ..
       "gl.GenLists(-1) -> 0, GL error INVALID_VALUE\n" ..
       "gl.GetError() -> 'INVALID_ENUM'\ngl.GetError() -> 'NO_ERROR'",
       'GL errors')

-- A block opened by one list and closed by another: no GL error is read inside it, so none is
-- made up for the script.
expect(traced("local n = gl.GenLists(2)\n" ..
              "gl.NewList(n, 'COMPILE') gl.Begin('LINES') gl.EndList()\n" ..
              "gl.NewList(n + 1, 'COMPILE') gl.End() gl.EndList()\n" ..
              "gl.CallList(n) gl.Vertex(0, 0) gl.Vertex(1, 1) gl.CallList(n + 1)\n" ..
              "assert(gl.GetError() == 'NO_ERROR')"):find('GL error'), nil, 'lists holding a block')

-- Tables are read raw: a metamethod that fails, or counts its reads, is not run.
local reads = 0
local guarded = setmetatable({0.5, 0.25, nil, 1}, {__index = function()
    reads = reads + 1
    error('__index ran')
end})
_G.guarded = guarded
expect(traced('gl.Color(guarded)'), 'gl.Color({0.5, 0.25, nil, 1})', 'a table with __index')
expect(reads, 0, '__index reads')
expect(table.concat(gl.GetArray('CURRENT_COLOR'), ','), '0.5,0.25,0,1', 'the colour drawn')

-- Strict added ----------------------------------------------------------------------------------

expect(require 'vantor.strict', gl, 'require "vantor.strict"')
expect(traced('gl.Flush()'), 'gl.Flush()', 'still one line a call')
modes.write = function() end

-- The table of argument kinds has a row for each function, and only for those.
local signatures = modes.strict.signatures
for name in pairs(gl) do expect(signatures[name] ~= nil, true, 'a row for gl.' .. name) end
for name in pairs(signatures) do expect(type(gl[name]), 'function', 'the row ' .. name) end

-- Refused before the call: names the library does not know. Then the library's argument errors
-- with the argument at fault, and GL's errors.
for _, case in ipairs {
    {"gl.Clear('COLOR_BUFFER_BIT,FOO')",
     "gl.Clear: unknown constant name 'FOO' in 'COLOR_BUFFER_BIT,FOO'"},
    {"gl.PushAttrib('COLOR_BUFFER_BIT,LIGHTNG_BIT')",
     "gl.PushAttrib: unknown constant name 'LIGHTNG_BIT' in 'COLOR_BUFFER_BIT,LIGHTNG_BIT'"},
    {"gl.Clear('COLOR_BUFFER_BIT, DEPTH_BUFFER_BIT')",
     "gl.Clear: unknown constant name ' DEPTH_BUFFER_BIT' in 'COLOR_BUFFER_BIT, DEPTH_BUFFER_BIT'"},
    {"gl.Enable('DEPTH_TSET')", "gl.Enable: unknown constant name 'DEPTH_TSET'"},
    {"gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SCR_ALPHA')",
     "gl.BlendFunc: unknown constant name 'ONE_MINUS_SCR_ALPHA'"},
    {"gl.Clear('COLOR_BUFFER_BIT,')", "gl.Clear: an empty constant name in 'COLOR_BUFFER_BIT,'"},
    {"gl.Fog('FOG_MODE', 'LINAER')", "gl.Fog: unknown constant name 'LINAER'"},
    {"gl.TexGen('S', 'TEXTURE_GEN_MODE', 'SPHERE')", "gl.TexGen: unknown constant name 'SPHERE'"},
    {"gl.BindTexture('TEXTURE_2D', gl.GenTextures(1))",
     "incorrect argument to function 'gl.BindTexture' (argument 2: a table, where a number is "
     .. "expected)"},
    {"gl.Viewport(0, 0, 640)",
     "incorrect argument to function 'gl.Viewport' (argument 4: missing, where a number is "
     .. "expected)"},
    {"gl.Enable(1)",
     "incorrect string argument to function 'gl.Enable' (argument 1: the number 1, where a "
     .. "constant name is expected)"},
    {"gl.Ortho(0, 1, 0, 1, -1, 'far')",
     "incorrect string argument to function 'gl.Ortho' (argument 6: the string 'far', where a "
     .. "number is expected)"},
    {"gl.Rect({0, 0}, 1, 1)",
     "incorrect argument to function 'gl.Rect' (argument 2: the number 1, where a table is "
     .. "expected)"},
    {"gl.Vertex()",
     "incorrect argument to function 'gl.Vertex' (argument 1: missing, where a table or a "
     .. "number is expected)"},
    {"gl.Vertex(1)",
     "incorrect argument to function 'gl.Vertex' (argument 2: missing, where a number is "
     .. "expected)"},
    {"gl.EdgeFlag(1)",
     "incorrect argument to function 'gl.EdgeFlag' (argument 1: the number 1, where a table or "
     .. "a boolean is expected)"},
    {"gl.StencilMask(nil)",
     "incorrect argument to function 'gl.StencilMask' (argument 1: nil, where a number or a "
     .. "string of binary digits is expected)"},
    {"gl.Map('MAP1_VERTEX_3', 0, 1, 5)",
     "incorrect argument to function 'gl.Map' (argument 4: the number 5, where a table is "
     .. "expected)"},
    {"gl.Map('MAP2_VERTEX_3', 0, 1, 0, 1, {1, 2, 3})",
     "incorrect argument to function 'gl.Map' (argument 6: a table of 3 values, too few or of "
     .. "the wrong shape)"},
    {"gl.LoadMatrix({1, 0, 0, 0})",
     "incorrect argument to function 'gl.LoadMatrix' (argument 1: a table of 4 values, too few "
     .. "or of the wrong shape)"},
    {"gl.GetTexEnv('TEXTURE_ENV')",
     "incorrect string argument to function 'gl.GetTexEnv' (it takes 'TEXTURE_ENV_MODE' or "
     .. "'TEXTURE_ENV_COLOR')"},
    {"gl.Flush()\ngl.Enable('TEXTURE_ENV')", "gl.Enable: INVALID_ENUM", 2},
    -- The call of vantor.glu that made the gl call, not a line of vantor.glu.
    {"gl.Flush()\nrequire('vantor.glu').Ortho2D(0, 1, 0, 0)", "gl.Ortho: INVALID_VALUE", 2},
    {"gl.Begin('POINTS') gl.Enable('DEPTH_TEST') gl.Vertex(0, 0)\ngl.End()",
     "gl.End: INVALID_OPERATION (from gl.End or a call since gl.Begin)", 2},
    -- A Begin compiled into a list opens no block: what follows is checked.
    {"local n = gl.GenLists(1) gl.NewList(n, 'COMPILE') gl.Begin('LINES') gl.EndList()\n" ..
     "gl.Enable('TEXTURE_ENV')", "gl.Enable: INVALID_ENUM", 2},
    -- Calling it does; the call of the list holding the End reports what the block left.
    {"local n = gl.GenLists(2) gl.NewList(n, 'COMPILE') gl.Begin('LINES') gl.EndList()\n" ..
     "gl.NewList(n + 1, 'COMPILE') gl.End() gl.EndList()\n" ..
     "gl.ListBase(n) gl.CallLists({0}) gl.Vertex(0, 0) gl.Enable('DEPTH_TEST') gl.Vertex(1, 1)\n" ..
     "gl.CallLists({1})",
     "gl.CallLists: INVALID_OPERATION (from gl.End or a call since gl.Begin)", 4},
} do
    local source, message, line = case[1], case[2], case[3] or 1
    expect(failure(source), 'case:' .. line .. ': ' .. message, source)
end
expect(gl.GetError(), 'NO_ERROR', 'what the cases left')

-- The positions and tracebacks are the script's, with no frame of the wrappers.
local function traceback_of(source)
    local _, text = xpcall(assert(loadstring(source, '=case')), function(message)
        return debug.traceback(message, 2)
    end)
    return text
end
local text = traceback_of("local function draw()\n  gl.Enable('TEXTURE_ENV')\nend\ndraw()")
expect(text:match('^[^\n]*\nstack traceback:\n\t([^\n]*)'), "case:2: in function 'draw'",
       'the first frame of ' .. text)
expect(text:find('modes.lua', 1, true), nil, 'a frame of the wrapper in ' .. text)
text = traceback_of("gl.Viewport(1)")
expect(text:match('^[^\n]*\nstack traceback:\n\t([^\n]*)'), 'case:1: in main chunk',
       'the first frame of ' .. text)
text = select(2, xpcall(function() gl.Clear('FOO') end, debug.traceback))
expect(text:find('modes.lua', 1, true), nil, 'debug.traceback as the handler: ' .. text)

-- The end of the script: an open block or list is reported where it was opened.
expect(pcall(modes.finish), true, 'finish with nothing open')
assert(not failure('gl.Begin(\'TRIANGLES\')'))
local ok, message = pcall(modes.finish)
expect(message, 'case:1: gl.Begin: the script ended before gl.End', 'finish inside a block')
gl.End()
assert(not failure("local n = gl.GenLists(1)\ngl.NewList(n, 'COMPILE_AND_EXECUTE')"))
ok, message = pcall(modes.finish)
expect(message, 'case:2: gl.NewList: the script ended before gl.EndList', 'finish with a list')
gl.EndList()
expect(pcall(modes.finish), true, 'finish after closing them')

context:close()
print('vantor.trace and vantor.strict: ok (' .. (jit and jit.version or _VERSION) .. ')')
