-- vantor.headless: contexts of a given size, pixels and rectangles read back, PNG files, and the
-- comparison with a golden image.
--   busted --cpath='build/lua/?.so' tests/lua/headless_test.lua
local headless = require 'vantor.headless'
local gl  -- require "gl" needs a current context: loaded in before_each

-- Fills the rectangle with an 8-bit colour.
local function fill(x, y, width, height, r, g, b)
    gl.Enable('SCISSOR_TEST')
    gl.Scissor(x, y, width, height)
    gl.ClearColor(r / 255, g / 255, b / 255, 1)
    gl.Clear('COLOR_BUFFER_BIT')
    gl.Disable('SCISSOR_TEST')
end

local scratch = {}
local function scratch_file()
    local path = os.tmpname()
    scratch[#scratch + 1] = path
    return path
end

describe('vantor.headless', function()
    local context

    before_each(function()
        context = assert(headless.open(16, 8))
        gl = require 'gl'
    end)

    after_each(function()
        context:close()
        for _, path in ipairs(scratch) do os.remove(path) end
        scratch = {}
    end)

    it('opens a current context of the given size', function()
        assert.are.same({16, 8}, {context:size()})
        assert.are.same({0, 0, 16, 8}, {gl.Get('VIEWPORT')})
        assert.are.equal('vantor.headless context 16x8', tostring(context))
        fill(0, 0, 16, 8, 10, 20, 30)
        assert.are.same({10, 20, 30, 255}, {context:pixel(15, 7)})
    end)

    it('reads pixels and rectangles with the origin at the lower left', function()
        fill(0, 0, 16, 8, 0, 0, 0)
        fill(0, 0, 16, 1, 0, 0, 255) -- the bottom row
        fill(0, 1, 1, 7, 255, 0, 0)  -- the left column above it
        assert.are.same({0, 0, 255, 255}, {context:pixel(0, 0)})
        assert.are.same({255, 0, 0, 255}, {context:pixel(0, 7)})
        assert.are.same({0, 0, 0, 255}, {context:pixel(15, 7)})
        -- Flat, bottom row first, four values a pixel.
        assert.are.same({0, 0, 255, 255, 0, 0, 255, 255,
                         255, 0, 0, 255, 0, 0, 0, 255}, context:read(0, 0, 2, 2))
        assert.are.equal(16 * 8 * 4, #context:read(0, 0, 16, 8))
        -- Reading leaves the script's pack state alone.
        gl.PixelStore('PACK_ALIGNMENT', 8)
        assert.are.same({0, 0, 0, 255}, {context:pixel(3, 3)})
        assert.are.equal(8, gl.Get('PACK_ALIGNMENT'))
    end)

    it('saves the frame as a PNG that compares equal to it', function()
        fill(0, 0, 16, 8, 100, 100, 100)
        fill(4, 2, 3, 2, 200, 50, 0)
        local golden = scratch_file()
        assert.is_true(context:save(golden))
        assert.are.same({0, 0}, {context:compare(golden)})
        assert.are.same({0, 0}, {context:compare(golden, 0)})
    end)

    it('counts the pixels differing by more than the tolerance in a channel', function()
        fill(0, 0, 16, 8, 100, 100, 100)
        local golden = scratch_file()
        assert(context:save(golden))
        fill(0, 0, 2, 1, 103, 100, 100) -- two pixels 3 off in red
        fill(8, 4, 1, 1, 100, 100, 90)  -- one 10 off in blue
        assert.are.same({3, 10}, {context:compare(golden, 0)})
        assert.are.same({3, 10}, {context:compare(golden, 2)})
        assert.are.same({1, 10}, {context:compare(golden, 3)})
        assert.are.same({0, 10}, {context:compare(golden, 10)})
    end)

    it('reports a golden image it cannot use', function()
        local missing = scratch_file()
        os.remove(missing)
        local differing, message = context:compare(missing, 2)
        assert.is_nil(differing)
        assert.truthy(message:find(missing, 1, true))

        local other_size = scratch_file()
        assert(context:save(other_size))
        context:close()
        context = assert(headless.open(4, 4))
        differing, message = context:compare(other_size, 2)
        assert.is_nil(differing)
        assert.are.equal(other_size .. ' is 16x8, the frame 4x4', message)

        local saved, save_message = context:save('/nonexistent/directory/frame.png')
        assert.is_nil(saved)
        assert.truthy(save_message:find('/nonexistent/directory/frame.png', 1, true))
    end)

    it('keeps one context open at a time; a closed one refuses work', function()
        local second, message = headless.open(4, 4)
        assert.is_nil(second)
        assert.are.equal('a headless context is already open (close it first)', message)

        context:close()
        context:close() -- closing twice is harmless
        assert.are.equal('vantor.headless context (closed)', tostring(context))
        assert.has_error(function() context:pixel(0, 0) end, 'the headless context is closed')
        assert.has_error(function() context:size() end, 'the headless context is closed')

        -- Collecting an open context closes it.
        context = assert(headless.open(4, 4))
        context = nil
        collectgarbage()
        collectgarbage()
        context = assert(headless.open(2, 2))
    end)

    it('refuses bad arguments', function()
        for _, size in ipairs({{0, 4}, {4, 0}, {16385, 4}, {4.5, 4}, {-1, 4}, {0 / 0, 4}}) do
            assert.has_error(function() headless.open(size[1], size[2]) end)
        end
        assert.has_error(function() headless.open('x', 4) end)
        assert.has_error(function() headless.open(4) end)
        for _, at in ipairs({{-1, 0}, {16, 0}, {0, 8}, {0.5, 0}}) do
            assert.has_error(function() context:pixel(at[1], at[2]) end)
        end
        for _, rectangle in ipairs({{0, 0, 17, 1}, {15, 0, 2, 1}, {0, 7, 1, 2}, {0, 0, 0, 1}}) do
            assert.has_error(function() context:read(unpack(rectangle)) end)
        end
        for _, tolerance in ipairs({-1, 256, 1.5}) do
            assert.has_error(function() context:compare('x.png', tolerance) end)
        end
        assert.has_error(function() context.pixel({}, 0, 0) end)
    end)
end)
