-- vantor.glu against GL: picking, projection, the selection and feedback decoders, constants, the
-- shapes' geometry, normals, texture coordinates and winding, and the mipmap levels.
--   busted --cpath='build/lua/?.so' --lpath='host/lua/?.lua;build/lua/?.lua' tests/lua/glu_test.lua
local headless = require 'vantor.headless'
local gl, glu  -- require "gl" needs a current context: loaded in before_each

local size = 64

local function length(x, y, z)
    return math.sqrt(x * x + y * y + (z or 0) ^ 2)
end

local function assert_close(expected, actual, tolerance, what)
    if math.abs(expected - actual) > tolerance then
        error(string.format('%s: expected %.9g, got %.9g', what, expected, actual), 2)
    end
end

-- The values of a feedback (or selection) buffer after the render mode returns to RENDER.
local function feedback_of(feedback_type, draw, buffer_size)
    gl.FeedbackBuffer(buffer_size or 4096, feedback_type)
    gl.RenderMode('FEEDBACK')
    draw()
    return gl.RenderMode('RENDER')
end

local function select_hits(draw)
    gl.SelectBuffer(256)
    gl.RenderMode('SELECT')
    gl.InitNames()
    draw()
    return glu.hits(nil, gl.RenderMode('RENDER'))
end

describe('vantor.glu', function()
    local context

    before_each(function()
        context = assert(headless.open(size, size))
        gl = require 'gl'
        glu = require 'vantor.glu'
    end)

    after_each(function()
        context:close()
    end)

    it('leaves gl its functions', function()
        local count = 0
        for _ in pairs(gl) do count = count + 1 end
        assert.are.equal(#require 'vantor.functions', count)
        assert.are.equal(glu, require 'vantor.glu')
    end)

    -- Each call and the end of its message after the function's name: "(argument 2: ...)".
    it('raises the argument error at the caller', function()
        for _, case in ipairs {
            {"glu.Sphere('one', 8, 8)",
             "(argument 1: the string 'one', where a number is expected)"},
            {"glu.Sphere(1, 8, 8, 'WIRE')",
             "(argument 4: the string 'WIRE', where a draw style FILL, LINE, SILHOUETTE or POINT"
              .. " is expected)"},
            {"glu.Sphere(1, 8, 8, 5)",
             "(argument 4: the number 5, where a draw style FILL, LINE, SILHOUETTE or POINT, or"
              .. " a table of settings is expected)"},
            {"glu.Cylinder(1, 1, 1, 0, 1)",
             "(argument 4: the number 0, where a count of at least 1 is expected)"},
            {"glu.Sphere(1, 0/0, 8)",
             "(argument 2: the number nan, where a count of at least 1 is expected)"},
            {"glu.Cylinder(1, 1, 1, 8, 0/0)",
             "(argument 5: the number nan, where a count of at least 1 is expected)"},
            {"glu.WireTorus(0.3, 1, 0/0, 8)",
             "(argument 3: the number nan, where a finite count is expected)"},
            {"glu.Disk(0, 1, 8, 1, {normals = 'ROUGH'})",
             "(argument 5: field normals: the string 'ROUGH', where SMOOTH, FLAT or NONE is"
              .. " expected)"},
            {"glu.PartialDisk(0, 1, 8, 1, 0, 90, {draw = 'WIRE', texture = 1})",
             "(argument 7: field draw: the string 'WIRE', where FILL, LINE, SILHOUETTE or POINT"
              .. " is expected)"},
            {"glu.Disk(0, 1, 8, 1, {orientation = 'OUT'})",
             "(argument 5: field orientation: the string 'OUT', where OUTSIDE or INSIDE is"
              .. " expected)"},
            {"glu.Disk(0, 1, 8, 1, {texture = 1})",
             "(argument 5: field texture: the number 1, where a boolean is expected)"},
            {"glu.SolidTorus(1, 2, 8)", "(argument 4: nil, where a number is expected)"},
            {"glu.Ortho2D(0, 1, 0, {})",
             "(argument 4: a table, where a number is expected)"},
            {"glu.SolidTeapot('big')",
             "(argument 1: the string 'big', where a number is expected)"},
            {"glu.WireTeapot({})", "(argument 1: a table, where a number is expected)"},
            {"glu.SolidSphere(1, 300, 300)",
             "(argument 2: the counts 300 and 300 make 89702 vertices, more than the 65535"
              .. " freeglut can draw)"},
            {"glu.WireCube({})", "(argument 1: a table, where a number is expected)"},
            {"glu.PickMatrix(1, 2, 3, 4, {0, 0, 64})",
             "(argument 5: a table of 3 values, where a table of 4 numbers is expected)"},
            {"glu.PickMatrix(1, 2, 3, 4, {0, 0, 'wide', 64})",
             "(argument 5: a table whose value 3 is the string 'wide', where a table of 4"
              .. " numbers is expected)"},
            {"glu.Project(1, 2, 3, {})",
             "(argument 4: a table of 0 values, where a table of 16 numbers is expected)"},
            {"glu.UnProject(1, 2, 3, nil, nil, 'viewport')",
             "(argument 6: the string 'viewport', where a table of 4 numbers is expected)"},
            {"glu.hits({1, 0, 0}, 1)",
             "(argument 1: a table of 3 values, where a selection buffer of 1 hit record is"
              .. " expected)"},
            {"glu.hits({-3, 0, 0}, -1)",
             "(argument 1: a table whose hit record 1 has a name count of the number -3, where a"
              .. " whole count from 0 up is expected)"},
            {"glu.hits({0.5, 0, 0, 7}, 1)",
             "(argument 1: a table whose hit record 1 has a name count of the number 0.5, where"
              .. " a whole count from 0 up is expected)"},
            {"glu.hits('buffer', 1)",
             "(argument 1: the string 'buffer', where a table or nil is expected)"},
            {"glu.hits({})",
             "(argument 2: nil, where a number is expected)"},
            {"glu.feedback({}, 0, '5D')",
             "(argument 3: the string '5D', where a feedback type 2D, 3D, 3D_COLOR,"
              .. " 3D_COLOR_TEXTURE, 4D_COLOR_TEXTURE or nil is expected)"},
            {"glu.feedback({}, 2, '3D')",
             "(argument 2: the number 2, where a count of at most 0 (the values of argument 1)"
              .. " is expected)"},
            {"glu.feedback({7, 0}, 2, '3D')",
             "(argument 1: a table whose value 1 is the number 7, where a token is expected)"},
            {"glu.feedback({0x0701, 1, 2}, 3, '3D')",
             "(argument 1: a table whose POINT_TOKEN at value 1 runs past value 3 (the count),"
              .. " where a whole item is expected)"},
            {"glu.feedback(nil, 100, '2D')",
             "(argument 2: the number 100, where a count of at most 0 (the size of the buffer GL"
              .. " holds) is expected)"},
            {"glu.Build2DMipmaps(3, 'RGBX', {{1, 1, 1}})",
             "(argument 2: the string 'RGBX', where a pixel format (RGB, RGBA, LUMINANCE, ...)"
              .. " is expected)"},
            {"glu.Build2DMipmaps(3, 'RGB', {1, 1, 1})",
             "(argument 3: a table whose row 1 is the number 1, where a table of rows of RGB"
              .. " pixels is expected)"},
            {"glu.Build2DMipmaps(3, 'RGB', {{1, 1, 1}, 'row'})",
             "(argument 3: a table whose row 2 is the string 'row', where a table of rows of RGB"
              .. " pixels is expected)"},
            {"glu.Build2DMipmaps(3, 'RGB', {{1, 1}})",
             "(argument 3: a table whose row 1 holds 2 values, where a table of rows of RGB"
              .. " pixels is expected)"},
            {"glu.Build2DMipmaps('RGBA8', 'RGB', {{1, 1, 1}})",
             "(argument 1: the string 'RGBA8', where a number is expected)"},
            {"glu.Build2DMipmaps(0, 'RGB', {{1, 1, 1}})",
             "(argument 1: the number 0, where an internal format of at least 1 is expected)"},
        } do
            local call, explanation = case[1], case[2]
            local name = call:match('^glu%.(%w+)')
            local ok, message = pcall(loadstring('local glu = ... ' .. call, '=script'), glu)
            assert.is_false(ok, call)
            assert.are.equal("script:1: incorrect argument to function 'glu." .. name .. "' "
                             .. explanation, message)
        end
    end)

    describe('value and name', function()
        it('read constants as the gl functions do', function()
            for _, case in ipairs {
                {'DEPTH_TEST', 0x0B71},
                {'COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT', 0x4100},
                {'POLYGON_TOKEN', 0x0703},
                {'NO_SUCH_NAME', nil},
            } do
                assert.are.equal(case[2], glu.value(case[1]), case[1])
            end
            assert.are.equal('DEPTH_TEST', glu.name(0x0B71))
            assert.are.equal('PASS_THROUGH_TOKEN', glu.name(glu.value('PASS_THROUGH_TOKEN')))
            assert.is_nil(glu.name(0.5))
        end)
    end)

    describe('Ortho2D', function()
        it('is Ortho with near -1 and far 1', function()
            gl.MatrixMode('PROJECTION')
            gl.Ortho(-3, 5, -2, 7, -1, 1)
            local expected = gl.GetArray('PROJECTION_MATRIX')
            gl.LoadIdentity()
            glu.Ortho2D(-3, 5, -2, 7)
            assert.are.same(expected, gl.GetArray('PROJECTION_MATRIX'))
            gl.LoadIdentity()
            glu.Ortho2D('-3', '5', '-2', '7') -- numeric strings, as gl reads them
            assert.are.same(expected, gl.GetArray('PROJECTION_MATRIX'))
        end)

        it('maps window pixels to their own coordinates', function()
            gl.MatrixMode('PROJECTION')
            glu.Ortho2D(0, size, 0, size)
            gl.Clear('COLOR_BUFFER_BIT')
            gl.Begin('POINTS') gl.Vertex(20.5, 41.5) gl.End()
            assert.are.same({255, 255, 255, 255}, {context:pixel(20, 41)})
            assert.are.same({0, 0, 0, 0}, {context:pixel(21, 41)})
        end)
    end)

    describe('PickMatrix', function()
        -- Three squares side by side at depth 0, and a fourth in front of the first, over a
        -- projection of x and y from 0 to 64 and z from -1 to 1 (window depth (1 - z) / 2).
        local function scene()
            for name, square in ipairs {{4, 0}, {24, 0}, {44, 0}, {4, 0.5}} do
                local x, z = square[1], square[2]
                gl.LoadName(name)
                gl.Begin('QUADS')
                gl.Vertex(x, 8, z) gl.Vertex(x + 16, 8, z)
                gl.Vertex(x + 16, 24, z) gl.Vertex(x, 24, z)
                gl.End()
            end
        end

        local function pick(x, y, viewport)
            return select_hits(function()
                gl.MatrixMode('PROJECTION')
                gl.LoadIdentity()
                glu.PickMatrix(x, y, 2, 2, viewport)
                gl.Ortho(0, size, 0, size, -1, 1)
                gl.MatrixMode('MODELVIEW')
                gl.PushName(0)
                scene()
            end)
        end

        local function names_and_depths(hits)
            local found = {}
            for _, hit in ipairs(hits) do
                found[#found + 1] = {hit.names[1], hit.near, hit.far}
            end
            table.sort(found, function(a, b) return a[1] < b[1] end)
            return found
        end

        it('finds the objects under a point', function()
            for _, case in ipairs {
                {30, 16, {{2, 0.5}}},
                {50, 10, {{3, 0.5}}},
                {10, 20, {{1, 0.5}, {4, 0.25}}},
                {22, 16, {}},            -- between two squares
                {30, 40, {}},            -- above them
            } do
                local found = names_and_depths(pick(case[1], case[2]))
                assert.are.equal(#case[3], #found, 'hits at ' .. case[1] .. ', ' .. case[2])
                for i, expected in ipairs(case[3]) do
                    assert.are.equal(expected[1], found[i][1])
                    assert_close(expected[2], found[i][2], 1e-6, 'near')
                    assert_close(expected[2], found[i][3], 1e-6, 'far')
                end
            end
        end)

        it('uses the viewport it is given, or the current one', function()
            gl.Viewport(0, 0, size / 2, size / 2)
            -- (30, 16) in the 64 x 64 viewport is on square 2; in the current one it is at
            -- (60, 32) of the scene: above everything.
            assert.are.equal(2, pick(30, 16, {0, 0, size, size})[1].names[1])
            assert.are.same({}, pick(30, 16))
            assert.are.equal(3, pick(26, 8)[1].names[1])
        end)

        it('leaves the matrix alone for an empty region', function()
            gl.MatrixMode('PROJECTION')
            gl.Ortho(0, 2, 0, 2, -1, 1)
            local before = gl.GetArray('PROJECTION_MATRIX')
            glu.PickMatrix(10, 10, 0, 5)
            glu.PickMatrix(10, 10, 5, -1)
            assert.are.same(before, gl.GetArray('PROJECTION_MATRIX'))
        end)
    end)

    describe('Project and UnProject', function()
        local setups = {
            {'perspective', {0, 0, size, size}, function()
                gl.Perspective(60, 1, 0.5, 20)
            end, function()
                gl.LookAt(1, 2, 5, 0, 0, 0, 0, 1, 0)
            end},
            {'orthographic, offset viewport', {8, 4, 48, 40}, function()
                gl.Ortho(-3, 2, -1, 4, -5, 5)
            end, function()
                gl.Rotate(30, 1, 2, 3)
                gl.Translate(0.5, -0.25, 1)
            end},
            {'frustum, scaled', {0, 0, size, size}, function()
                gl.Frustum(-1, 1, -1, 1, 1, 10)
            end, function()
                gl.Translate(0, 0, -4)
                gl.Scale(2, 0.5, 1)
            end},
        }
        local points = {{0, 0, 0}, {0.5, -0.3, 0.2}, {-0.7, 0.4, -0.6}, {0.9, 0.8, 0.1}}

        local function set_up(setup)
            local viewport, projection, model = setup[2], setup[3], setup[4]
            gl.Viewport(viewport[1], viewport[2], viewport[3], viewport[4])
            gl.MatrixMode('PROJECTION')
            gl.LoadIdentity()
            projection()
            gl.MatrixMode('MODELVIEW')
            gl.LoadIdentity()
            model()
        end

        it('project where GL puts the vertices, and invert each other', function()
            for _, setup in ipairs(setups) do
                set_up(setup)
                for _, p in ipairs(points) do
                    local what = setup[1] .. ' (' .. table.concat(p, ', ') .. ')'
                    local count = feedback_of('3D', function()
                        gl.Begin('POINTS') gl.Vertex(p) gl.End()
                    end)
                    local vertex = glu.feedback(nil, count)[1].vertices[1]
                    local x, y, z = glu.Project(p[1], p[2], p[3])
                    assert_close(vertex.x, x, 1e-3, what .. ' x')
                    assert_close(vertex.y, y, 1e-3, what .. ' y')
                    assert_close(vertex.z, z, 1e-5, what .. ' z')
                    local ox, oy, oz = glu.UnProject(x, y, z)
                    assert_close(p[1], ox, 1e-9, what .. ' back x')
                    assert_close(p[2], oy, 1e-9, what .. ' back y')
                    assert_close(p[3], oz, 1e-9, what .. ' back z')
                end
            end
        end)

        it('take matrices and a viewport instead of the current ones', function()
            for _, setup in ipairs(setups) do
                set_up(setup)
                local model = gl.GetArray('MODELVIEW_MATRIX')
                local projection = gl.GetArray('PROJECTION_MATRIX')
                local expected = {glu.Project(0.5, -0.3, 0.2)}
                local expected_back = {glu.UnProject(10, 20, 0.5)}
                gl.LoadIdentity()
                gl.MatrixMode('PROJECTION')
                gl.LoadIdentity()
                gl.Viewport(0, 0, 1, 1)
                assert.are.same(expected, {glu.Project(0.5, -0.3, 0.2, model, projection,
                                                       setup[2])})
                assert.are.same(expected_back, {glu.UnProject(10, 20, 0.5, model, projection,
                                                              setup[2])})
            end
        end)

        it('agree with the pixels GL draws', function()
            set_up(setups[1])
            gl.Enable('DEPTH_TEST')
            gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
            gl.Begin('POINTS') gl.Vertex(0.5, -0.3, 0.2) gl.End()
            local x, y = glu.Project(0.5, -0.3, 0.2)
            assert.are.same({255, 255, 255, 255}, {context:pixel(math.floor(x), math.floor(y))})

            -- The depth read back under a pixel unprojects onto the drawn plane z = -0.5.
            gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
            gl.Begin('QUADS')
            gl.Vertex(-9, -9, -0.5) gl.Vertex(9, -9, -0.5)
            gl.Vertex(9, 9, -0.5) gl.Vertex(-9, 9, -0.5)
            gl.End()
            for _, pixel in ipairs {{10, 20}, {40, 33}, {50, 12}} do
                local depth = {}
                gl.ReadPixels(pixel[1], pixel[2], 1, 1, 'DEPTH_COMPONENT', depth)
                assert.is_true(depth[1] < 1)
                local _, _, z = glu.UnProject(pixel[1] + 0.5, pixel[2] + 0.5, depth[1])
                assert_close(-0.5, z, 1e-3, 'z under pixel ' .. pixel[1] .. ', ' .. pixel[2])
            end
        end)

        it('answer nil where there is no answer', function()
            gl.MatrixMode('PROJECTION')
            gl.Perspective(60, 1, 0.5, 20)
            assert.is_nil(glu.Project(1, 1, 0))          -- in the eye's plane
            gl.MatrixMode('MODELVIEW')
            gl.Scale(1, 0, 1)
            assert.is_nil(glu.UnProject(10, 10, 0.5))     -- a singular matrix
        end)
    end)

    describe('hits', function()
        it('decodes hit records', function()
            local buffer = {2, 0, 4294967295, 5, 6, 0, 2147483648, 4294967295, 1, 0, 0, 9}
            local hits = glu.hits(buffer, 3)
            assert.are.same({near = 0, far = 1, names = {5, 6}}, hits[1])
            assert.are.same({}, hits[2].names)
            assert_close(0.5, hits[2].near, 1e-9, 'near')
            assert.are.same({near = 0, far = 0, names = {9}}, hits[3])
            assert.are.same({}, glu.hits(buffer, 0))
        end)

        it('reads the buffer GL wrote into', function()
            local hits = select_hits(function()
                gl.PushName(7)
                gl.PushName(8)
                gl.Rect(-0.5, -0.5, 0.5, 0.5)
                gl.PopName()
                gl.Begin('TRIANGLES') gl.Vertex(0, 0, -0.5) gl.Vertex(1, 0, 0) gl.Vertex(0, 1, 0.5)
                gl.End()
            end)
            assert.are.equal(2, #hits)
            assert.are.same({7, 8}, hits[1].names)
            assert_close(0.5, hits[1].near, 1e-6, 'near')
            assert_close(0.5, hits[1].far, 1e-6, 'far')
            assert.are.same({7}, hits[2].names)
            assert_close(0.25, hits[2].near, 1e-6, 'near')
            assert_close(0.75, hits[2].far, 1e-6, 'far')
        end)

        it('keeps the whole records of an overflowed buffer', function()
            gl.SelectBuffer(6)
            gl.RenderMode('SELECT')
            gl.InitNames()
            gl.PushName(1)
            gl.Rect(-0.5, -0.5, 0.5, 0.5)
            gl.LoadName(2)
            gl.Rect(-0.5, -0.5, 0.5, 0.5)
            local count = gl.RenderMode('RENDER')
            assert.are.equal(-1, count)
            local hits = glu.hits(nil, count)
            assert.are.equal(1, #hits)
            assert.are.same({1}, hits[1].names)
        end)
    end)

    describe('feedback', function()
        local function triangle()
            gl.Color(1, 0.5, 0.25, 0.75)
            gl.TexCoord(0.5, 0.25, 0, 1)
            gl.Begin('TRIANGLES')
            gl.Vertex(-0.5, -0.5, 0.25) gl.Vertex(0.5, -0.5, 0.25) gl.Vertex(0, 0.5, 0.25)
            gl.End()
        end

        it('gives each vertex the fields of the feedback type', function()
            local window_z = (1 + 0.25) / 2
            for _, case in ipairs {
                {'2D', {x = 16, y = 16}},
                {'3D', {x = 16, y = 16, z = window_z}},
                {'3D_COLOR', {x = 16, y = 16, z = window_z, color = {1, 0.5, 0.25, 0.75}}},
                {'3D_COLOR_TEXTURE', {x = 16, y = 16, z = window_z, color = {1, 0.5, 0.25, 0.75},
                                      texcoord = {0.5, 0.25, 0, 1}}},
                {'4D_COLOR_TEXTURE', {x = 16, y = 16, z = window_z, w = 1,
                                      color = {1, 0.5, 0.25, 0.75}, texcoord = {0.5, 0.25, 0, 1}}},
            } do
                local count = feedback_of(case[1], triangle)
                local values = gl.GetPointer('FEEDBACK_BUFFER_POINTER', count)
                for _, items in ipairs {glu.feedback(nil, count, case[1]),
                                        glu.feedback(nil, count),
                                        glu.feedback(values, count, case[1])} do
                    assert.are.equal(1, #items, case[1])
                    assert.are.equal('POLYGON_TOKEN', items[1].token)
                    assert.are.equal(3, #items[1].vertices)
                    assert.are.same(case[2], items[1].vertices[1], case[1])
                    assert.are.same({x = 48, y = 16}, {x = items[1].vertices[2].x,
                                                       y = items[1].vertices[2].y})
                end
            end
        end)

        it('names every token and keeps pass-through values', function()
            local count = feedback_of('2D', function()
                gl.PassThrough(1.5)
                gl.Begin('POINTS') gl.Vertex(0, 0) gl.End()
                gl.Begin('LINE_STRIP')
                gl.Vertex(0, 0) gl.Vertex(0.5, 0) gl.Vertex(0.5, 0.5)
                gl.End()
                gl.Begin('QUADS')
                gl.Vertex(0, 0) gl.Vertex(0.5, 0) gl.Vertex(0.5, 0.5) gl.Vertex(0, 0.5)
                gl.End()
                gl.RasterPos(0, 0)
                gl.Bitmap(0, 0, 0, 0, {{0}})
                gl.DrawPixels(1, 1, 'RGB', {1, 1, 1})
                gl.CopyPixels(0, 0, 1, 1, 'COLOR')
                gl.PassThrough(2)
            end)
            local tokens = {}
            for _, item in ipairs(glu.feedback(nil, count, '2D')) do
                tokens[#tokens + 1] = item.token
                if item.token == 'PASS_THROUGH_TOKEN' then
                    tokens[#tokens] = tokens[#tokens] .. ' ' .. item.value
                    assert.is_nil(item.vertices)
                else
                    local vertices = #item.vertices
                    tokens[#tokens] = tokens[#tokens] .. ' ' .. vertices
                end
            end
            assert.are.same({'PASS_THROUGH_TOKEN 1.5', 'POINT_TOKEN 1', 'LINE_TOKEN 2',
                             'LINE_TOKEN 2', 'POLYGON_TOKEN 3', 'POLYGON_TOKEN 3',
                             'BITMAP_TOKEN 1', 'DRAW_PIXEL_TOKEN 1', 'COPY_PIXEL_TOKEN 1',
                             'PASS_THROUGH_TOKEN 2'}, tokens)
        end)

        it('decodes the tokens Mesa does not write', function()
            local reset = glu.value('LINE_RESET_TOKEN')
            assert.are.same({{token = 'LINE_RESET_TOKEN',
                              vertices = {{x = 1, y = 2}, {x = 3, y = 4}}}},
                            glu.feedback({reset, 1, 2, 3, 4}, 5, '2D'))
        end)

        it('keeps the whole items of an overflowed buffer', function()
            local count = feedback_of('2D', function()
                gl.PassThrough(1)
                gl.PassThrough(2)
                gl.Begin('POINTS') gl.Vertex(0, 0) gl.End()
            end, 5)
            assert.are.equal(-1, count)
            local items = glu.feedback(nil, count, '2D')
            assert.are.same({{token = 'PASS_THROUGH_TOKEN', value = 1},
                             {token = 'PASS_THROUGH_TOKEN', value = 2}}, items)
        end)

        it('refuses a buffer cut inside an item', function()
            local ok = pcall(glu.feedback, {glu.value('POINT_TOKEN'), 1}, 2, '2D')
            assert.is_false(ok)
            ok = pcall(glu.feedback, {12345}, 1, '2D')
            assert.is_false(ok)
        end)
    end)

    describe('shapes', function()
        -- Every vertex a shape sends, in object coordinates, as GL processes it: the position
        -- from feedback, the normal from GL's lighting (the colour of a white diffuse surface
        -- under a white light along +axis minus that along -axis), the texture coordinates from
        -- feedback; and the polygons, lists of those vertices in GL's order.
        local function capture(draw, rotation)
            gl.MatrixMode('PROJECTION')
            gl.LoadIdentity()
            gl.Ortho(-2, 2, -2, 2, -2, 2)
            gl.MatrixMode('MODELVIEW')
            gl.LoadIdentity()
            gl.Enable('LIGHTING')
            gl.Enable('LIGHT0')
            gl.LightModel('LIGHT_MODEL_AMBIENT', {0, 0, 0, 1})
            gl.Light('LIGHT0', 'DIFFUSE', {1, 1, 1, 1})
            gl.Light('LIGHT0', 'SPECULAR', {0, 0, 0, 1})
            gl.Material('FRONT_AND_BACK', 'AMBIENT', {0, 0, 0, 1})
            gl.Material('FRONT_AND_BACK', 'DIFFUSE', {1, 1, 1, 1})
            gl.Material('FRONT_AND_BACK', 'SPECULAR', {0, 0, 0, 1})
            local passes = {}
            for axis = 1, 3 do
                for _, sign in ipairs {1, -1} do
                    local direction = {0, 0, 0, 0}
                    direction[axis] = sign
                    gl.LoadIdentity()
                    gl.Light('LIGHT0', 'POSITION', direction)
                    gl.Rotate(unpack(rotation))
                    local count = feedback_of('3D_COLOR_TEXTURE', draw, 20000)
                    assert.is_true(count > 0)
                    passes[#passes + 1] = glu.feedback(nil, count, '3D_COLOR_TEXTURE')
                end
            end
            local m = gl.GetArray('MODELVIEW_MATRIX') -- a rotation: its inverse is its transpose
            local function to_object(x, y, z)
                return m[1] * x + m[2] * y + m[3] * z, m[5] * x + m[6] * y + m[7] * z,
                       m[9] * x + m[10] * y + m[11] * z
            end
            local vertices, polygons = {}, {}
            for i, item in ipairs(passes[1]) do
                local polygon = {}
                for v, vertex in ipairs(item.vertices) do
                    local eye_normal = {}
                    for axis = 1, 3 do
                        eye_normal[axis] = passes[2 * axis - 1][i].vertices[v].color[1]
                                           - passes[2 * axis][i].vertices[v].color[1]
                    end
                    local nx, ny, nz = to_object(eye_normal[1], eye_normal[2], eye_normal[3])
                    local px, py, pz = to_object(vertex.x / 16 - 2, vertex.y / 16 - 2,
                                                 2 - 4 * vertex.z)
                    vertices[#vertices + 1] = {x = px, y = py, z = pz, nx = nx, ny = ny, nz = nz,
                                               s = vertex.texcoord[1], t = vertex.texcoord[2]}
                    polygon[v] = vertices[#vertices]
                end
                polygons[#polygons + 1] = polygon
            end
            return vertices, polygons, passes[1]
        end

        local tolerance = 2e-3
        local function near(a, b) return math.abs(a - b) <= tolerance end
        -- The angle around z from +y towards +x, from 0 to 1 turn.
        local function turn(x, y) return (math.atan2(x, y) / (2 * math.pi)) % 1 end
        local function same_turn(a, b) return near(a, b) or near(math.abs(a - b), 1) end

        local cases = {
            {'Sphere', function() glu.Sphere(1.5, 12, 6) end, function(v)
                return near(length(v.x, v.y, v.z), 1.5)
                    and near(v.nx, v.x / 1.5) and near(v.ny, v.y / 1.5) and near(v.nz, v.z / 1.5)
                    and near(v.t, 1 - math.acos(math.max(-1, math.min(1, v.z / 1.5))) / math.pi)
                    and (length(v.x, v.y) < 1e-3 or same_turn(1 - v.s, turn(v.x, v.y)))
            end},
            {'Sphere INSIDE', function()
                glu.Sphere(1.5, 12, 6, {orientation = 'INSIDE'})
            end, function(v)
                return near(v.nx, -v.x / 1.5) and near(v.ny, -v.y / 1.5) and near(v.nz, -v.z / 1.5)
            end},
            {'Sphere FLAT', function()
                gl.Normal(0, 0, 1)
                glu.Sphere(1.5, 12, 6, {normals = 'FLAT'})
            end, function(v)
                -- The normal of a face it bounds or, on the first vertex of a pair, the one
                -- before it: less than two stacks (60 degrees) away.
                return near(length(v.nx, v.ny, v.nz), 1)
                    and (v.nx * v.x + v.ny * v.y + v.nz * v.z) / 1.5 > math.cos(math.pi / 3)
            end},
            {'Cylinder', function() glu.Cylinder(1, 0.5, 1.5, 12, 3) end, function(v)
                local ring = length(v.x, v.y)
                local slope = math.sqrt(0.5 ^ 2 + 1.5 ^ 2)
                return v.z > -tolerance and v.z < 1.5 + tolerance
                    and near(ring, 1 - 0.5 * v.z / 1.5) and near(v.nz, 0.5 / slope)
                    and near(v.nx, 1.5 / slope * v.x / ring)
                    and near(v.ny, 1.5 / slope * v.y / ring)
                    and near(v.t, v.z / 1.5) and same_turn(1 - v.s, turn(v.x, v.y))
            end},
            {'Disk', function() glu.Disk(0.5, 1.5, 12, 3) end, function(v)
                local ring = length(v.x, v.y)
                return near(v.z, 0) and ring > 0.5 - tolerance and ring < 1.5 + tolerance
                    and near(v.nx, 0) and near(v.ny, 0) and near(v.nz, 1)
                    and near(v.s, 0.5 + v.x / 3) and near(v.t, 0.5 + v.y / 3)
            end},
            {'Disk INSIDE', function()
                glu.Disk(0, 1.5, 12, 3, {orientation = 'INSIDE'})
            end, function(v)
                return near(v.nz, -1) and length(v.x, v.y) < 1.5 + tolerance
            end},
            {'PartialDisk', function() glu.PartialDisk(0.5, 1.5, 12, 3, 30, 120) end, function(v)
                local degrees = turn(v.x, v.y) * 360
                return near(v.nz, 1) and degrees > 30 - 0.1 and degrees < 150 + 0.1
                    and near(v.s, 0.5 + v.x / 3) and near(v.t, 0.5 + v.y / 3)
            end},
            -- The GLUT shapes, as freeglut's, give no texture coordinates: the current one stays.
            {'SolidTorus', function()
                gl.TexCoord(0.25, 0.75)
                glu.SolidTorus(0.3, 1.2, 8, 16)
            end, function(v)
                local ring = length(v.x, v.y)
                local cx, cy = 1.2 * v.x / ring, 1.2 * v.y / ring
                return near(v.nx, (v.x - cx) / 0.3) and near(v.ny, (v.y - cy) / 0.3)
                    and near(v.nz, v.z / 0.3) and v.s == 0.25 and v.t == 0.75
            end},
            {'SolidCube', function()
                gl.TexCoord(0.25, 0.75)
                glu.SolidCube(1.6)
            end, function(v)
                local along = v.nx * v.x + v.ny * v.y + v.nz * v.z
                local largest = math.max(math.abs(v.x), math.abs(v.y), math.abs(v.z))
                local axis = math.max(math.abs(v.nx), math.abs(v.ny), math.abs(v.nz))
                return near(axis, 1) and near(length(v.nx, v.ny, v.nz), 1) and near(along, 0.8)
                    and near(largest, 0.8) and v.s == 0.25 and v.t == 0.75
            end},
            {'normals NONE, texture false', function()
                gl.Normal(0, 0, 1)
                gl.TexCoord(0.25, 0.75)
                glu.Sphere(1.5, 8, 4, {normals = 'NONE', texture = false})
            end, function(v)
                -- The current normal stays; it is rotated with the sphere.
                return near(v.nx, 0) and near(v.ny, 0) and near(v.nz, 1)
                    and v.s == 0.25 and v.t == 0.75
            end},
        }

        it('send normals, texture coordinates and positions of their geometry', function()
            for _, case in ipairs(cases) do
                local vertices = capture(case[2], {35, 1, 1, 0.3})
                assert.is_true(#vertices > 0)
                for _, v in ipairs(vertices) do
                    if not case[3](v) then
                        error(string.format('%s: vertex (%.4f %.4f %.4f) normal (%.4f %.4f %.4f)'
                                            .. ' texcoord (%.4f %.4f)', case[1], v.x, v.y, v.z,
                                            v.nx, v.ny, v.nz, v.s, v.t))
                    end
                end
            end
        end)

        it('face front where their normals point', function()
            for _, case in ipairs(cases) do
                if case[1] ~= 'normals NONE, texture false' then
                    -- The counter-clockwise (front) side of each polygon, by the right-hand rule,
                    -- is the side of its vertices' normals.
                    local _, polygons = capture(case[2], {35, 1, 1, 0.3})
                    local checked = 0
                    for _, polygon in ipairs(polygons) do
                        local a, b, c = polygon[1], polygon[2], polygon[3]
                        local ux, uy, uz = b.x - a.x, b.y - a.y, b.z - a.z
                        local vx, vy, vz = c.x - a.x, c.y - a.y, c.z - a.z
                        local fx, fy, fz = uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx
                        if length(fx, fy, fz) > 1e-3 then
                            local along = 0
                            for _, v in ipairs(polygon) do
                                along = along + fx * v.nx + fy * v.ny + fz * v.nz
                            end
                            assert.is_true(along > 0, case[1])
                            checked = checked + 1
                        end
                    end
                    assert.is_true(checked > 0, case[1])
                end
            end
        end)

        it('draw lines and points in the other draw styles', function()
            for _, case in ipairs {
                {"Sphere(1, 8, 4, 'LINE')", 'LINE', 3 * 8 + 8 * 4},
                {"Sphere(1, 8, 4, 'SILHOUETTE')", 'LINE', 3 * 8 + 8 * 4},
                {"Sphere(1, 8, 4, 'POINT')", 'POINT', 5 * 8},
                {"Cylinder(1, 1, 1, 8, 4, 'LINE')", 'LINE', 5 * 8 + 8 * 4},
                {"Cylinder(1, 1, 1, 8, 4, 'SILHOUETTE')", 'LINE', 2 * 8 + 8 * 4},
                {"Cylinder(1, 1, 1, 8, 4, 'POINT')", 'POINT', 5 * 8},
                {"Disk(0.5, 1, 8, 2, 'LINE')", 'LINE', 3 * 8 + 8 * 2},
                {"Disk(0.5, 1, 8, 2, 'SILHOUETTE')", 'LINE', 2 * 8},
                {"Disk(0, 1, 8, 2, 'SILHOUETTE')", 'LINE', 2 * 8}, -- the inner edge of radius 0 too
                {"PartialDisk(0.5, 1, 8, 2, 0, 90, 'LINE')", 'LINE', 3 * 8 + 9 * 2},
                {"PartialDisk(0.5, 1, 8, 2, 0, 90, 'SILHOUETTE')", 'LINE', 2 * 8 + 2 * 2},
                {"PartialDisk(0.5, 1, 8, 2, 0, 90, 'POINT')", 'POINT', 3 * 9},
                {'WireCube(1)', 'LINE', 6 * 4},
            } do
                local draw = assert(loadstring('local glu = ... glu.' .. case[1]))
                local count = feedback_of('2D', function() draw(glu) end, 20000)
                local counts = {}
                for _, item in ipairs(glu.feedback(nil, count, '2D')) do
                    local kind = item.token:match('^(%u+)_')
                    counts[kind] = (counts[kind] or 0) + 1
                end
                assert.are.same({[case[2]] = case[3]}, counts, case[1])
            end
        end)

        it('draw at most 239 divisions each way', function()
            -- libGLU's limit on slices and on a sphere's stacks; test_glu_quadrics holds the
            -- slices to GLU's.
            local function items(call)
                local draw = assert(loadstring('local glu = ... glu.' .. call))
                local count = feedback_of('2D', function() draw(glu) end, 100000)
                assert.is_true(count > 0, call)
                return glu.feedback(nil, count, '2D')
            end
            for _, case in ipairs {
                {'Sphere(1, 8, math.huge)', 'Sphere(1, 8, 239)'},
                {'Cylinder(1, 1, 1, 8, 1e9)', 'Cylinder(1, 1, 1, 8, 239)'},
                {"Disk(0.5, 1, 8, math.huge, 'LINE')", "Disk(0.5, 1, 8, 239, 'LINE')"},
                {"PartialDisk(0.5, 1, 8, 1e9, 0, 90, 'POINT')",
                 "PartialDisk(0.5, 1, 8, 239, 0, 90, 'POINT')"},
            } do
                assert.are.same(items(case[2]), items(case[1]), case[1])
            end
        end)

        it('draw no teapot of a NaN or infinite size', function()
            -- GL would drop NaN vertices itself: what reaches gl.Begin is looked at.
            local begin, modes = gl.Begin, {}
            finally(function() gl.Begin = begin end)
            gl.Begin = function(mode) modes[#modes + 1] = mode end
            for _, size in ipairs {0 / 0, math.huge, -1e39} do
                glu.SolidTeapot(size)
                glu.WireTeapot(size)
                assert.are.same({}, modes, tostring(size))
            end
            glu.SolidTeapot(1e38)
            assert.are.same({'TRIANGLES'}, modes)
        end)

        it('take GLUT counts that freeglut can draw', function()
            -- freeglut numbers a shape's vertices in 16 bits.
            for _, case in ipairs {
                {'SolidTorus(0.3, 1, math.huge, 8)',
                 'argument 3: the number inf, where a finite count is expected'},
                {'WireCone(1, 1, 8, -math.huge)',
                 'argument 4: the number -inf, where a finite count is expected'},
                {'SolidSphere(1, 300, 300)', 'argument 2: the counts 300 and 300 make 89702'
                 .. ' vertices, more than the 65535 freeglut can draw'},
                {'WireCylinder(1, 1, 65535, 1)', 'argument 3: the counts 65535 and 1 make 262142'
                 .. ' vertices, more than the 65535 freeglut can draw'},
                {"SolidCube('big')", "argument 1: the string 'big', where a number is expected"},
                {'SolidSierpinskiSponge(13, {0, 0, 0}, 1)',
                 'argument 1: more than the 12 levels freeglut can draw'},
                {'WireSierpinskiSponge(1, 0, 1)',
                 'argument 2: the number 0, where a table is expected'},
                {"WireSierpinskiSponge(1, {'x', 0, 0}, 1)",
                 "argument 2: the string 'x', where a number is expected"},
                {'WireSierpinskiSponge(1, {0, 0}, 1)',
                 'argument 2: nil, where a number is expected'},
            } do
                local ok, message = pcall(assert(loadstring('local glu = ... glu.' .. case[1])),
                                          glu)
                assert.is_false(ok, case[1])
                assert.are.equal("incorrect argument to function 'glu."
                                 .. case[1]:match('^%w+') .. "' (" .. case[2] .. ')',
                                 message:gsub('^[^:]*:%d+: ', ''), case[1])
            end
        end)

        it('draw the wire torus in lines and restore the polygon mode', function()
            local count = feedback_of('2D', function() glu.WireTorus(0.1, 0.5, 6, 8) end, 20000)
            local lines = 0
            for _, item in ipairs(glu.feedback(nil, count, '2D')) do
                assert.is_not_nil(item.token:match('^LINE'))
                lines = lines + 1
            end
            assert.is_true(lines >= 6 * 8 * 2, 'edges of the torus: ' .. lines)
            assert.are.same({'FILL', 'FILL'}, {gl.GetConst('POLYGON_MODE')})
        end)

        it('keep at most about 32 MB of what they have drawn', function()
            -- 2^20 vertex values; without a bound on their size these spheres held 100 MB in
            -- Lua 5.1 and 50 MB in LuaJIT.
            collectgarbage('collect')
            local before = collectgarbage('count')
            for i = 1, 32 do glu.Sphere(1 + i / 64, 100, 100) end
            collectgarbage('collect')
            local held = (collectgarbage('count') - before) / 1024
            assert.is_true(held < 32, string.format('%.1f MB held', held))
        end)

        it('light and texture a sphere in a rendered scene', function()
            -- A sphere lit from the viewer with a texture black for s < 0.5 and white above,
            -- seen from +y: the white half is on the right (+x, where s falls from 1), bright at
            -- the centre and dark at the rim.
            gl.Viewport(0, 0, size, size)
            gl.MatrixMode('PROJECTION')
            gl.Ortho(-1, 1, -1, 1, -2, 2)
            gl.MatrixMode('MODELVIEW')
            gl.Rotate(90, 1, 0, 0) -- +y towards the viewer
            gl.Enable('DEPTH_TEST')
            gl.Enable('LIGHTING')
            gl.Enable('LIGHT0')
            gl.LightModel('LIGHT_MODEL_AMBIENT', {0, 0, 0, 1})
            gl.PushMatrix()
            gl.LoadIdentity()
            gl.Light('LIGHT0', 'POSITION', {0, 0, 1, 0})
            gl.PopMatrix()
            gl.Material('FRONT', 'DIFFUSE', {1, 1, 1, 1})
            gl.Material('FRONT', 'AMBIENT', {0, 0, 0, 1})
            gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')
            gl.TexParameter('TEXTURE_2D', 'TEXTURE_MAG_FILTER', 'NEAREST')
            gl.TexImage(0, 3, 'RGB', {{0, 0, 0, 1, 1, 1}})
            gl.Enable('TEXTURE_2D')
            gl.Enable('CULL_FACE')
            gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')
            glu.Sphere(0.9, 32, 32)
            local centre = context:pixel(size / 2 + 3, size / 2)
            local rim = context:pixel(size / 2 + 27, size / 2) -- n.l = 0.35 there
            local left = context:pixel(size / 2 - 4, size / 2)
            assert.is_true(centre > 240, 'the lit centre: ' .. centre)
            assert.is_true(rim > 60 and rim < 120, 'the rim: ' .. rim)
            assert.is_true(left < 10, 'the black half: ' .. left)
        end)
    end)

    describe('Build2DMipmaps', function()
        local components_of = {LUMINANCE = 1, LUMINANCE_ALPHA = 2, RGB = 3, RGBA = 4}

        -- A row-table image of width x height pixels, k values each.
        local function image(width, height, k)
            local rows = {}
            for j = 1, height do
                local row = {}
                for i = 1, width * k do row[i] = ((i * 7 + j * 13) % 17) / 16 end
                rows[j] = row
            end
            return rows
        end

        local function level_size(level)
            return gl.GetTexLevelParameter('TEXTURE_2D', level, 'TEXTURE_WIDTH'),
                   gl.GetTexLevelParameter('TEXTURE_2D', level, 'TEXTURE_HEIGHT')
        end

        -- Checks that every level is the box average of the one before, down to 1 x 1.
        local function check_levels(width, height, read_format)
            local k = components_of[read_format]
            local level = 0
            local parent = gl.GetTexImage('TEXTURE_2D', 0, read_format)
            while width > 1 or height > 1 do
                level = level + 1
                local w, h = math.max(math.floor(width / 2), 1), math.max(math.floor(height / 2), 1)
                assert.are.same({w, h}, {level_size(level)})
                local child = gl.GetTexImage('TEXTURE_2D', level, read_format)
                local dx, dy = width > 1 and 1 or 0, height > 1 and 1 or 0
                for j = 0, h - 1 do
                    for i = 0, w - 1 do
                        for c = 1, k do
                            local sum, n = 0, 0
                            for y = j * (dy + 1), j * (dy + 1) + dy do
                                for x = i * (dx + 1), i * (dx + 1) + dx do
                                    sum, n = sum + parent[(y * width + x) * k + c], n + 1
                                end
                            end
                            assert_close(sum / n, child[(j * w + i) * k + c], 1.01 / 255,
                                         'level ' .. level .. ' pixel ' .. i .. ', ' .. j)
                        end
                    end
                end
                parent, width, height = child, w, h
            end
            assert.are.same({0, 0}, {level_size(level + 1)})
        end

        it('makes each level the average of its parent', function()
            for _, case in ipairs {
                {8, 8, 3, 'RGB', 'RGB'},
                {16, 4, 4, 'RGBA', 'RGBA'},
                {1, 8, 1, 'LUMINANCE', 'LUMINANCE'},
                {4, 4, 2, 'LUMINANCE_ALPHA', 'LUMINANCE_ALPHA'},
                {4, 2, 4, 'RGB', 'RGBA'},      -- internal RGBA from RGB pixels
                {8, 4, 3, 'RGBA', 'RGB'},      -- internal RGB from RGBA pixels
            } do
                local width, height, components, format, read_format = unpack(case)
                gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])
                local rows = image(width, height, components_of[format])
                glu.Build2DMipmaps(components, format, rows)
                assert.are.equal('NO_ERROR', gl.GetError())
                assert.are.same({width, height}, {level_size(0)})
                -- Level 0 holds the image in the components both formats share.
                local texels = gl.GetTexImage('TEXTURE_2D', 0, read_format)
                local k, read_k = components_of[format], components_of[read_format]
                for j = 1, height do
                    for i = 0, width - 1 do
                        for c = 1, math.min(k, read_k) do
                            assert_close(rows[j][i * k + c],
                                         texels[((j - 1) * width + i) * read_k + c], 0.51 / 255,
                                         'level 0')
                        end
                    end
                end
                check_levels(width, height, read_format)
            end
        end)

        it('scales sides that are not powers of two first', function()
            for _, case in ipairs {
                {3, 5, 4, 4},
                {6, 12, 8, 16},
                {5, 1, 4, 1},
                {7, 2, 8, 2},
            } do
                local width, height, scaled_width, scaled_height = unpack(case)
                gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])
                local rows = image(width, height, 1)
                glu.Build2DMipmaps(1, 'LUMINANCE', rows)
                assert.are.same({scaled_width, scaled_height}, {level_size(0)})
                check_levels(scaled_width, scaled_height, 'LUMINANCE')
            end
        end)

        it('averages each scaled pixel over its area of the image', function()
            for _, case in ipairs {
                {{{0, 120, 240}}, {{0, 80, 160, 240}}},
                {{{0, 120, 240}, {240, 120, 0}}, {{0, 80, 160, 240}, {240, 160, 80, 0}}},
                {{{0, 50, 100, 150, 200}}, {{10, 70, 130, 190}}},
                {{{0}, {120}, {240}}, {{0}, {80}, {160}, {240}}},
            } do
                local rows = {}
                for j, row in ipairs(case[1]) do
                    rows[j] = {}
                    for i, v in ipairs(row) do rows[j][i] = v / 255 end
                end
                glu.Build2DMipmaps(1, 'LUMINANCE', rows)
                local texels, expected = gl.GetTexImage('TEXTURE_2D', 0, 'LUMINANCE'), {}
                for _, row in ipairs(case[2]) do
                    for _, v in ipairs(row) do expected[#expected + 1] = v end
                end
                for i, v in ipairs(texels) do texels[i] = math.floor(v * 255 + 0.5) end
                assert.are.same(expected, texels)
            end
        end)

        it('keeps the mean of an image it shrinks', function()
            local rows = image(5, 5, 1)
            local sum = 0
            for _, row in ipairs(rows) do
                for _, value in ipairs(row) do sum = sum + value end
            end
            glu.Build2DMipmaps(1, 'LUMINANCE', rows)
            assert.are.same({4, 4}, {level_size(0)})
            assert_close(sum / 25, gl.GetTexImage('TEXTURE_2D', 2, 'LUMINANCE')[1], 0.5 / 255,
                         'the 1 x 1 level')
        end)

        it('loads with the default unpack settings and restores them', function()
            gl.PixelStore('UNPACK_ROW_LENGTH', 3)
            gl.PixelStore('UNPACK_SKIP_PIXELS', 1)
            gl.PixelStore('UNPACK_ALIGNMENT', 1)
            glu.Build2DMipmaps(3, 'RGB', image(4, 4, 3))
            check_levels(4, 4, 'RGB')
            assert.are.equal(3, gl.Get('UNPACK_ROW_LENGTH'))
            assert.are.equal(1, gl.Get('UNPACK_SKIP_PIXELS'))
            assert.are.equal(1, gl.Get('UNPACK_ALIGNMENT'))
        end)

        it('leaves the unpack settings and the client attribute stack as they were', function()
            local rows = image(4, 4, 3)
            for _, case in ipairs {
                {what = 'refused by glu', rows = {rows[1], 5},
                 message = "incorrect argument to function 'glu.Build2DMipmaps' (argument 3: a "
                           .. 'table whose row 2 is the number 5, where a table of rows of RGB '
                           .. 'pixels is expected)'},
                -- An error raised by a gl call inside, as a wrapper put into gl may raise.
                {what = 'gl.TexImage raising', raising = 'TexImage', message = 'refused'},
                {what = 'gl.TexSubImage raising', raising = 'TexSubImage', components = 4,
                 message = 'refused'},
                {what = 'no room on the stack', pushes = gl.Get('MAX_CLIENT_ATTRIB_STACK_DEPTH')},
            } do
                gl.PixelStore('UNPACK_ALIGNMENT', 1)
                gl.PixelStore('UNPACK_ROW_LENGTH', 3)
                local pushes = case.pushes or 0
                for _ = 1, pushes do gl.PushClientAttrib('CLIENT_PIXEL_STORE_BIT') end
                local original = case.raising and gl[case.raising]
                if original then gl[case.raising] = function() error('refused', 0) end end
                local ok, message = pcall(glu.Build2DMipmaps, case.components or 3, 'RGB',
                                          case.rows or rows)
                if original then gl[case.raising] = original end
                assert.are.equal(case.message, message, case.what)
                assert.are.equal(case.message == nil, ok, case.what)
                assert.are.same({pushes, 1, 3, 'NO_ERROR'},
                                {gl.Get('CLIENT_ATTRIB_STACK_DEPTH'), gl.Get('UNPACK_ALIGNMENT'),
                                 gl.Get('UNPACK_ROW_LENGTH'), gl.GetError()}, case.what)
                for _ = 1, pushes do gl.PopClientAttrib() end
            end
        end)

        it('makes a texture complete for mipmapped filtering', function()
            gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'LINEAR_MIPMAP_LINEAR')
            local red = {}
            for j = 1, 8 do
                red[j] = {}
                for i = 0, 7 do
                    red[j][i * 3 + 1], red[j][i * 3 + 2], red[j][i * 3 + 3] = 1, 0, 0
                end
            end
            glu.Build2DMipmaps(3, 'RGB', red)
            gl.Enable('TEXTURE_2D')
            gl.Begin('QUADS') -- a quarter of the window: the texture is minified
            gl.TexCoord(0, 0) gl.Vertex(-1, -1) gl.TexCoord(8, 0) gl.Vertex(-0.5, -1)
            gl.TexCoord(8, 8) gl.Vertex(-0.5, -0.5) gl.TexCoord(0, 8) gl.Vertex(-1, -0.5)
            gl.End()
            assert.are.same({255, 0, 0, 255}, {context:pixel(4, 4)})
        end)
    end)
end)
