-- A busted test of a drawing script: examples/scene.lua is drawn in a headless context and
-- tested through pixels and its golden image.
--
--   busted --cpath='build/lua/?.so' examples/scene_test.lua
--
-- (installed: busted share/doc/vantor/examples/scene_test.lua, gl.so and vantor/headless.so being
-- in the interpreter's C module path).
local headless = require 'vantor.headless'

local here = debug.getinfo(1, 'S').source:match('^@(.*/)') or './'

-- The golden image: beside the installed examples, or in the source tree's tests (where
-- VANTOR_UPDATE_GOLDEN=1 writes a missing one).
local function golden_path(name)
    local candidates = {here .. 'golden/' .. name, here .. '../tests/golden/' .. name}
    for _, path in ipairs(candidates) do
        local file = io.open(path, 'rb')
        if file then
            file:close()
            return path
        end
    end
    return candidates[2]
end

describe('examples/scene.lua', function()
    local width, height = 640, 480
    local context

    setup(function()
        context = assert(headless.open(width, height))
        require 'gl'
        dofile(here .. 'scene.lua')
    end)

    teardown(function()
        context:close()
    end)

    it('draws without a GL error', function()
        assert.are.equal('NO_ERROR', gl.GetError())
    end)

    it('clears to the background colour', function()
        assert.are.same({20, 26, 41, 255}, {context:pixel(0, 0)})
        assert.are.same({20, 26, 41, 255}, {context:pixel(width - 1, height - 1)})
    end)

    it('shows the red face of the cube in front', function()
        assert.are.same({230, 51, 51, 255}, {context:pixel(250, 250)})
    end)

    it('matches its golden image', function()
        -- Within 2 in each channel, and a few edge pixels for rasterisation differences.
        local differing, largest, note = context:compare(golden_path('scene.png'), 2)
        assert(differing, largest)
        assert.is_true(differing <= width * height / 1000, note)
    end)
end)
