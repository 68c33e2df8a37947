-- vantor.headless: contexts of a given size, several at once, pixels and rectangles read back, PNG
-- files, and the comparison with a golden image: differences, difference images and updates.
--   busted --cpath='build/lua/?.so' tests/lua/headless_test.lua
local headless = require 'vantor.headless'
local gl  -- require "gl" needs a current context: loaded in before_each

-- Fills the rectangle of the current context with an 8-bit colour.
local function fill(x, y, width, height, r, g, b, a)
    gl.Enable('SCISSOR_TEST')
    gl.Scissor(x, y, width, height)
    gl.ClearColor(r / 255, g / 255, b / 255, (a or 255) / 255)
    gl.Clear('COLOR_BUFFER_BIT')
    gl.Disable('SCISSOR_TEST')
end

-- The counts compare returns, without its note.
local function counted(differing, largest)
    return {differing, largest}
end

local scratch = {}
local function scratch_file(suffix)
    local path = os.tmpname() .. (suffix or '')
    scratch[#scratch + 1] = path
    return path
end

local function exists(path)
    local file = io.open(path, 'rb')
    if file then file:close() end
    return file ~= nil
end

-- The interpreter running this file (busted run as `lua5.1 busted ...` or through its #! line).
local function interpreter()
    local lowest = 0
    while arg[lowest - 1] do lowest = lowest - 1 end
    return arg[lowest]
end

local function quoted(text)
    return "'" .. text:gsub("'", "'\\''") .. "'"
end

-- Runs Lua code in a child interpreter with VANTOR_UPDATE_GOLDEN=1 and this package.cpath; the
-- code's arguments are `...`. Returns what it printed.
local function run_updating(code, ...)
    local script = scratch_file('.lua')
    local file = assert(io.open(script, 'w'))
    file:write(code)
    file:close()
    local command = {'VANTOR_UPDATE_GOLDEN=1', 'LUA_CPATH=' .. quoted(package.cpath),
                     quoted(interpreter()), quoted(script)}
    for _, argument in ipairs({...}) do command[#command + 1] = quoted(tostring(argument)) end
    local child = assert(io.popen(table.concat(command, ' ') .. ' 2>&1'))
    local printed = child:read('*a')
    child:close()
    return printed
end

-- The child's drawing: a 16x8 frame of one colour, compared with the golden given.
local draw_and_compare = [[
local path, r, g, b, a = ...
local context = assert(require('vantor.headless').open(16, 8))
local gl = require 'gl'
gl.ClearColor(r / 255, g / 255, b / 255, a / 255)
gl.Clear('COLOR_BUFFER_BIT')
print(context:compare(path, 0, {alpha = a ~= '255'}))
]]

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
        assert.is_true(context:is_current())
        fill(0, 0, 16, 8, 10, 20, 30)
        assert.are.same({10, 20, 30, 255}, {context:pixel(15, 7)})
    end)

    it('starts cleared: colour 0, depth 1 and stencil 0', function()
        assert.are.same({0, 0, 0, 0}, {context:pixel(15, 7)})
        local depth, stencil = {}, {}
        gl.ReadPixels(0, 0, 16, 8, 'DEPTH_COMPONENT', depth)
        gl.ReadPixels(0, 0, 16, 8, 'STENCIL_INDEX', stencil)
        for i = 1, 16 * 8 do
            assert.are.same({1, 0}, {depth[i], stencil[i]})
        end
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
        local golden = scratch_file('.png')
        assert.is_true(context:save(golden))
        assert.are.same({0, 0}, {context:compare(golden)})
        assert.are.same({0, 0}, {context:compare(golden, 0)})
        assert.is_false(exists(golden:gsub('%.png$', '.diff.png')))
    end)

    it('counts the pixels differing by more than the tolerance in a channel', function()
        fill(0, 0, 16, 8, 100, 100, 100)
        local golden = scratch_file('.png')
        assert(context:save(golden))
        fill(0, 0, 2, 1, 103, 100, 100) -- two pixels 3 off in red
        fill(8, 4, 1, 1, 100, 100, 90)  -- one 10 off in blue
        local options = {diff = false}
        assert.are.same({3, 10}, counted(context:compare(golden, 0, options)))
        assert.are.same({3, 10}, counted(context:compare(golden, 2, options)))
        local differing, largest, note = context:compare(golden, 3, options)
        assert.are.same({1, 10}, {differing, largest})
        assert.are.equal('1 pixel differs from ' .. golden .. ' by more than 3 (by up to 10)', note)
        assert.are.same({0, 10}, counted(context:compare(golden, 10, options)))
    end)

    it('saves and compares opaque frames unless asked for alpha', function()
        fill(0, 0, 16, 8, 40, 80, 120, 0)
        fill(0, 0, 4, 4, 40, 80, 120, 128)
        assert.are.same({40, 80, 120, 0}, {context:pixel(15, 7)}) -- GL's alpha
        local opaque, with_alpha = scratch_file('.png'), scratch_file('.png')
        assert(context:save(opaque))
        assert(context:save(with_alpha, {alpha = true}))
        local cases = { -- golden, options, differing pixels, largest difference
            {opaque, nil, 0, 0},
            {with_alpha, nil, 0, 0},
            {with_alpha, {alpha = true}, 0, 0},
            {opaque, {alpha = true}, 16 * 8, 255}, -- the frame's alpha against the saved 255
        }
        for i, case in ipairs(cases) do
            local options = case[2] or {}
            options.diff = false
            assert.are.same({case[3], case[4]}, counted(context:compare(case[1], 0, options)), i)
        end
    end)

    it('writes a difference image on a mismatch and removes it after a match', function()
        fill(0, 0, 16, 8, 100, 100, 100)
        local golden = scratch_file('.png')
        local beside = golden:gsub('%.png$', '.diff.png')
        scratch[#scratch + 1] = beside
        local elsewhere = scratch_file('.png')
        assert(context:save(golden))
        fill(5, 3, 2, 1, 0, 200, 0)

        local cases = { -- options, where the difference image goes
            {nil, beside},
            {{diff = true}, beside},
            {{diff = elsewhere}, elsewhere},
            {{diff = false}, nil},
        }
        for i, case in ipairs(cases) do
            local differing, largest, note = context:compare(golden, 0, case[1])
            assert.are.same({2, 100}, {differing, largest}, i)
            if case[2] then
                assert.are.equal('2 pixels differ from ' .. golden .. ' by more than 0 (by up to ' ..
                                 '100); they are red in ' .. case[2], note, i)
                assert.is_true(exists(case[2]), i)
            else
                assert.is_nil(note:find('red in'), i)
            end
        end

        -- The differing pixels red over the frame in grey, dimmed to a third: grey 100 is 33.
        local expected = assert(headless.open(16, 8))
        fill(0, 0, 16, 8, 33, 33, 33)
        fill(5, 3, 2, 1, 255, 0, 0)
        assert.are.same({0, 0}, {expected:compare(beside, 0, {alpha = true, diff = false})})
        expected:close()

        -- A match removes what the mismatch left.
        fill(0, 0, 16, 8, 100, 100, 100)
        assert.are.same({0, 0}, {context:compare(golden)})
        assert.is_false(exists(beside))
        assert.are.same({0, 0}, {context:compare(golden, 0, {diff = elsewhere})})
        assert.is_false(exists(elsewhere))
    end)

    it('writes, updates and keeps the golden image with VANTOR_UPDATE_GOLDEN=1', function()
        local golden = scratch_file('.png')
        local beside = golden:gsub('%.png$', '.diff.png')
        scratch[#scratch + 1] = beside
        os.remove(golden)

        -- The first golden: missing, then written.
        local differing, message = context:compare(golden)
        assert.is_nil(differing)
        assert.are.equal('cannot read ' .. golden .. ': No such file or directory ' ..
                         '(VANTOR_UPDATE_GOLDEN=1 writes it)', message)
        assert.are.equal('0\t0\twrote ' .. golden .. '\n',
                         run_updating(draw_and_compare, golden, 10, 20, 30, 255))
        fill(0, 0, 16, 8, 10, 20, 30)
        assert.are.same({0, 0}, {context:compare(golden)})

        -- A changed drawing fails and leaves its difference image; updating takes the new drawing
        -- and removes the difference image.
        fill(0, 0, 16, 8, 10, 20, 90)
        assert.are.same({16 * 8, 60}, counted(context:compare(golden)))
        assert.is_true(exists(beside))
        assert.are.equal('0\t0\twrote ' .. golden .. '\n',
                         run_updating(draw_and_compare, golden, 10, 20, 90, 255))
        assert.is_false(exists(beside))
        assert.are.same({0, 0}, {context:compare(golden)})

        -- Written as save writes: opaque unless asked for alpha.
        run_updating(draw_and_compare, golden, 10, 20, 90, 64)
        assert.are.same({16 * 8, 255 - 64}, counted(context:compare(golden, 0, {alpha = true})))

        -- Missing directories are made, as mkdir -p makes them.
        local top = os.tmpname() .. '.d'
        local nested = top .. '/new/golden.png'
        for _, path in ipairs({nested, top .. '/new', top}) do scratch[#scratch + 1] = path end
        assert.are.equal('0\t0\twrote ' .. nested .. '\n',
                         run_updating(draw_and_compare, nested, 10, 20, 30, 255))
        fill(0, 0, 16, 8, 10, 20, 30)
        assert.are.same({0, 0}, {context:compare(nested)})

        -- A golden that cannot be written: a file stands where a directory should.
        local file = scratch_file()
        assert.are.equal('nil\tcannot write ' .. file .. '/new/golden.png: cannot make directory ' ..
                         file .. '/new: Not a directory\n',
                         run_updating(draw_and_compare, file .. '/new/golden.png', 0, 0, 0, 255))
    end)

    it('reports a golden image it cannot use', function()
        local other_size = scratch_file('.png')
        assert(context:save(other_size))
        local small = assert(headless.open(4, 4))
        local differing, message = small:compare(other_size, 2)
        assert.is_nil(differing)
        assert.are.equal(other_size .. ' is 16x8, the frame 4x4', message)
        small:close()

        local not_png = scratch_file('.png')
        local file = assert(io.open(not_png, 'w'))
        file:write('text')
        file:close()
        differing, message = context:compare(not_png)
        assert.is_nil(differing)
        assert.are.equal('cannot read ' .. not_png .. ': not a readable PNG file', message)

        local saved, save_message = context:save('/nonexistent/directory/frame.png')
        assert.is_nil(saved)
        assert.truthy(save_message:find('/nonexistent/directory/frame.png', 1, true))
    end)

    it('keeps several contexts open, each with its own frame', function()
        fill(0, 0, 16, 8, 255, 0, 0)
        local second = assert(headless.open(4, 2))
        assert.is_true(second:is_current())
        assert.is_false(context:is_current())
        assert.are.same({0, 0, 4, 2}, {gl.Get('VIEWPORT')})
        fill(0, 0, 4, 2, 0, 255, 0)

        -- Each reads its own frame and leaves the current context current.
        assert.are.same({255, 0, 0, 255}, {context:pixel(15, 7)})
        assert.are.same({255, 0, 0, 255, 255, 0, 0, 255}, context:read(0, 0, 2, 1))
        assert.is_true(second:is_current())
        local golden = scratch_file('.png')
        assert(context:save(golden))
        assert.are.same({0, 0}, {context:compare(golden)})
        assert.is_true(second:is_current())

        -- make_current selects where gl draws.
        assert.is_true(context:make_current())
        assert.is_true(context:is_current())
        assert.is_false(second:is_current())
        fill(0, 0, 1, 1, 0, 0, 255)
        assert.are.same({0, 0, 255, 255}, {context:pixel(0, 0)})
        assert.are.same({0, 255, 0, 255}, {second:pixel(0, 0)})

        -- Closing a context that is not current leaves the current one alone.
        second:close()
        assert.is_true(context:is_current())
        assert.are.same({0, 0, 16, 8}, {gl.Get('VIEWPORT')})
    end)

    it('lets gl.ArrayElement see the arrays of the context made current', function()
        -- The second context's vertex array holds 2 vertices, the first's 100. What the first
        -- holds must not let an element of the second's past its end through, whatever a script
        -- does to the functions the modules leave in the registry.
        local registry, removed = debug.getregistry(), {}
        for key, value in pairs(registry) do
            if type(key) == 'string' and key:match('^vantor%.') and type(value) == 'function' then
                removed[key] = value
            end
        end
        for key in pairs(removed) do registry[key] = nil end
        local second = assert(headless.open(4, 2))
        gl.VertexPointer({0, 0, 0, 1, 1, 1}, 3)
        gl.EnableClientState('VERTEX_ARRAY')
        assert.is_true(context:make_current())
        local long = {}
        for i = 1, 300 do long[i] = 0 end
        gl.VertexPointer(long, 3)
        gl.EnableClientState('VERTEX_ARRAY')
        gl.Begin('POINTS') gl.ArrayElement(50) gl.End()
        assert.is_true(second:make_current())
        gl.Begin('POINTS')
        local ok = pcall(gl.ArrayElement, 50)
        gl.End()
        assert.is_false(ok)
        gl.DisableClientState('VERTEX_ARRAY')
        second:close()
        gl.DisableClientState('VERTEX_ARRAY')
        for key, value in pairs(removed) do registry[key] = value end
    end)

    it('makes the context that was current before current again when the current one closes',
       function()
        local cases = { -- what happens to the second and the third context, in order
            {'close third', 'second'},
            {'close second', 'close third', 'first'},  -- the second closed: the one before it
            {'close second', 'collect third', 'first'},
            {'select first', 'close first', 'none'}, -- then none of these is current
        }
        for i, case in ipairs(cases) do
            local opened = {first = context}
            opened.second = assert(headless.open(2, 2))
            opened.third = assert(headless.open(3, 3))
            local expected = case[#case]
            for step = 1, #case - 1 do
                local action, name = assert(case[step]:match('^(%S+) (%S+)$'))
                if action == 'close' then
                    opened[name]:close()
                elseif action == 'collect' then
                    opened[name] = nil
                    collectgarbage()
                    collectgarbage()
                elseif action == 'select' then
                    opened[name]:make_current()
                end
            end
            for _, name in ipairs({'first', 'second', 'third'}) do
                local open = opened[name] and tostring(opened[name]) ~= 'vantor.headless context (closed)'
                assert.are.equal(name == expected, open and opened[name]:is_current() or false,
                                 i .. ' ' .. name)
                if open and name ~= 'first' then opened[name]:close() end
            end
            if expected == 'none' then context = assert(headless.open(16, 8)) end
            context:make_current()
            assert.are.same({0, 0, 16, 8}, {gl.Get('VIEWPORT')}, i)
        end
    end)

    it('closes a context that is collected unclosed, and a closed one refuses work', function()
        local before = assert(headless.open(4, 4))
        before:close()
        before:close() -- closing twice is harmless
        assert.are.equal('vantor.headless context (closed)', tostring(before))
        for _, method in ipairs({'pixel', 'size', 'make_current', 'is_current', 'save'}) do
            assert.has_error(function() before[method](before, 0, 0) end,
                             'the headless context is closed')
        end
        assert.is_true(context:is_current())

        -- Unclosed, current, collected: the context before it is current again.
        local unclosed = assert(headless.open(4, 4))
        fill(0, 0, 4, 4, 1, 2, 3)
        unclosed = nil
        collectgarbage()
        collectgarbage()
        assert.is_true(context:is_current())
        assert.are.same({0, 0, 16, 8}, {gl.Get('VIEWPORT')})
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
        local options = { -- for compare; save takes alpha only
            {'x', 'table expected, got string'},
            {{alpha = 1}, "options.alpha: a boolean expected"},
            {{diff = 1}, "options.diff: a path or a boolean expected"},
            {{alhpa = true}, "unknown option 'alhpa' (alpha or diff expected)"},
            {{true}, "options: fields alpha or diff expected"},
        }
        for _, case in ipairs(options) do
            local ok, message = pcall(context.compare, context, 'x.png', 0, case[1])
            assert.is_false(ok)
            assert.truthy(message:find(case[2], 1, true), message)
        end
        local ok, message = pcall(context.save, context, 'x.png', {diff = 'y.png'})
        assert.is_false(ok)
        assert.truthy(message:find("unknown option 'diff' (alpha expected)", 1, true), message)
        assert.has_error(function() context.pixel({}, 0, 0) end)
    end)
end)
