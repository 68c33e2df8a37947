-- The host's script: gl is there, and vantor's modules load with no path set.
local strict = require 'vantor.strict'
local glu = require 'vantor.glu'
local constants = require 'vantor.constants'
require 'vantor.trace'
require('vantor.modes').write = function() end  -- trace's lines: none here
assert(strict == gl and constants.value('DEPTH_TEST') == 0x0B71)

gl.ClearColor(0, 0, 1, 1)
gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
gl.Enable('DEPTH_TEST')
gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Perspective(60, 1, 0.1, 100)
gl.MatrixMode('MODELVIEW') gl.LoadIdentity() gl.LookAt(0, 0, 3, 0, 0, 0, 0, 1, 0)
gl.Color(1, 0, 0)
glu.SolidCube(1)
local ok, message = pcall(gl.Enable, 'TEXTURE_ENV')  -- strict mode raises GL's error
assert(not ok and message:find('INVALID_ENUM', 1, true), message)
