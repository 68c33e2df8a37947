-- vantor.image in a stand-alone interpreter: a frame read back saves as a PNG that loads as the
-- same values, in both layouts, and drawn again gives the same frame.
--   busted --cpath='build/lua/?.so' tests/lua/image_test.lua
local headless = require 'vantor.headless'
local image = require 'vantor.image'

describe('vantor.image', function()
    it('saves what ReadPixels gives and loads it back exactly', function()
        local context = assert(headless.open(5, 3))
        local gl = require 'gl'
        gl.ClearColor(0.2, 0.4, 0.6, 1)
        gl.Clear('COLOR_BUFFER_BIT')
        gl.Begin('POINTS') gl.Color(1, 0.5, 0) gl.Vertex(0, 0) gl.End()
        local frame = {width = 5}
        gl.ReadPixels(0, 0, 5, 3, 'RGB', frame)
        local path = os.tmpname() .. '.png'
        image.save(path, frame, 'RGB')

        local flat, width, height, format = image.load(path, 'flat')
        local rows = image.load(path)
        os.remove(path)
        assert.are.same({5, 3, 'RGB', 45}, {width, height, format, #flat})
        for i = 1, #frame do
            assert.are.equal(frame[i], flat[i])
            assert.are.equal(frame[i], rows[math.floor((i - 1) / 15) + 1][(i - 1) % 15 + 1])
        end

        gl.Clear('COLOR_BUFFER_BIT')
        gl.RasterPos(-1, -1)
        gl.DrawPixels(width, height, format, flat)
        local drawn = {}
        gl.ReadPixels(0, 0, 5, 3, 'RGB', drawn)
        assert.are.same({unpack(frame)}, drawn)
        context:close()

        assert.has_error(function() image.load(path) end,
                         "vantor.image.load: cannot open '" .. path ..
                         "': No such file or directory")
    end)
end)
