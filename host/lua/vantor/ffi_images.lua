-- vantor.ffi_images: vantor.ffi's pixel-rectangle and texture-image functions, with the pixel
-- storage, transfer and map settings they are read and written under. Those that take
-- or give an image move its values between the Lua table and an array of floats in compiled
-- loops, and hand the array to the C function's array form (vantor.constants.array_forms),
-- which does everything else as the C function does: checks, errors, the pixel-store reading
-- and the GL call with its guards. The copies and settings, which take no image, are Lua over
-- the ffi.
--
-- Re-entry: any allocation may run a finalizer that calls gl. An array and its description are
-- taken by one call at a time (made, or the one spare a call gave back), so a call inside
-- another makes its own; they are taken before the table is read, and nothing allocates from
-- there to the array form's GL call. A pack command's form allocates a larger array itself
-- where GL may write more than the one handed holds.
local ffi = require 'ffi'
local constants = require 'vantor.constants'
local arguments = require 'vantor.ffi_arguments'
local C = require 'vantor.ffi_gl'

local pcall, rawget, rawset, select, type = pcall, rawget, rawset, select, type
local number, constant, value = arguments.number, arguments.constant, arguments.value
local element, to_int, to_ubyte = arguments.element, arguments.to_int, arguments.to_ubyte
local argument_error = arguments.argument_error
local string_argument_error = arguments.string_argument_error
local new_table = require 'table.new'

local forms = constants.array_forms()
assert(type(forms) == 'table', "vantor.ffi needs the gl table of the same build")
local c_gl = require 'gl'

local description_type = ffi.typeof([[struct {
    float *values;
    double capacity, count, rows, row_length, allocated, complete;
}]])
local float_array = ffi.typeof('float[?]')
local uint32_pointer = ffi.typeof('uint32_t *')

-- Spares --------------------------------------------------------------------------------------

-- The largest array kept between calls, in floats (4 MiB); a larger one is made for its call.
local kept_floats = 1048576

local spare, spare_capacity = nil, 0
local spare_description = nil

-- An array of at least max(count, 1) floats and its capacity, or nil when it cannot be had.
local function take_array(count)
    if count < 1 then count = 1 end
    local array = spare
    if array ~= nil and spare_capacity >= count then
        spare = nil
        return array, spare_capacity
    end
    local ok, made = pcall(float_array, count)
    if not ok then return nil end
    return made, count
end

local function give_back(array, capacity, description)
    if capacity <= kept_floats and (spare == nil or capacity >= spare_capacity) then
        spare, spare_capacity = array, capacity
    end
    spare_description = description
end

-- A description, or nil when it cannot be had.
local function take_description()
    local description = spare_description
    if description ~= nil then
        spare_description = nil
        return description
    end
    local ok, made = pcall(description_type)
    if not ok then return nil end
    return made
end

-- Images from tables --------------------------------------------------------------------------

-- Whether `t` is a row-table image: every element from 1 to #t a table, and at least one.
local function is_row_image(t, n)
    if n == 0 then return false end
    for r = 1, n do
        if type(rawget(t, r)) ~= 'table' then return false end
    end
    return true
end

-- Fills a description of `t` (a row-table image when `rows_form`, else flat) with its values as
-- `convert` reads them; false when the arrays cannot be had. A row-table image holds rows x
-- row 1's length values: each row's elements up to that length, nil ones read as 0.
local function describe_image(t, rows_form, convert)
    local n = #t
    local rows, row_length, count = 0, 0, n
    if rows_form and is_row_image(t, n) then
        rows, row_length = n, #rawget(t, 1)
        count = rows * row_length
    end
    local description = take_description()
    if description == nil then return false end
    local array, capacity = take_array(count)
    if array == nil then return false end
    if rows == 0 then
        for i = 1, n do array[i - 1] = convert(rawget(t, i)) end
    else
        for r = 1, rows do
            local row, at = rawget(t, r), (r - 1) * row_length - 1
            for c = 1, row_length do array[at + c] = convert(rawget(row, c)) end
        end
    end
    description.values, description.capacity, description.count = array, capacity, count
    description.rows, description.row_length, description.allocated = rows, row_length, 0
    return description, array, capacity
end

local function as_ubyte(v) return to_ubyte(element(v)) end

local images = {}

-- Each image argument that is a table is read by the form; anything else goes to the C
-- function, which raises its error (as it does where the arrays cannot be had). DrawPixels and
-- TexImage take a flat image and a row-table image (or a flat one) fourth.
local function fourth_image_function(name, rows_form)
    local form, c_function = forms[name], c_gl[name]
    return function(a, b, c, pixels)
        if type(pixels) ~= 'table' then return c_function(a, b, c, pixels) end
        local description, array, capacity = describe_image(pixels, rows_form, element)
        if not description then return c_function(a, b, c, pixels) end
        form(a, b, c, description)
        give_back(array, capacity, description)
    end
end
images.DrawPixels = fourth_image_function('DrawPixels', false)
images.TexImage = fourth_image_function('TexImage', true)

function images.TexSubImage(level, format, pixels, ...)
    if type(pixels) ~= 'table' then return c_gl.TexSubImage(level, format, pixels, ...) end
    local description, array, capacity = describe_image(pixels, true, element)
    if not description then return c_gl.TexSubImage(level, format, pixels, ...) end
    forms.TexSubImage(level, format, description, ...)
    give_back(array, capacity, description)
end

-- Each byte is read as the C function reads it, into a float that holds it exactly.
function images.Bitmap(x_origin, y_origin, x_move, y_move, bitmap)
    if type(bitmap) ~= 'table' then
        return c_gl.Bitmap(x_origin, y_origin, x_move, y_move, bitmap)
    end
    local description, array, capacity = describe_image(bitmap, true, as_ubyte)
    if not description then return c_gl.Bitmap(x_origin, y_origin, x_move, y_move, bitmap) end
    forms.Bitmap(x_origin, y_origin, x_move, y_move, description)
    give_back(array, capacity, description)
end

-- Images into tables --------------------------------------------------------------------------

-- What ReadPixels fills its array with first: a value that still holds it was not written.
local unwritten = 0x7FA5A5A5

-- Stores what GL wrote: every value where the form found that GL wrote them all.
local function store_read_back(pixels, array, count, complete)
    if complete ~= 0 then
        for i = 1, count do rawset(pixels, i, array[i - 1]) end
        return
    end
    local bits = ffi.cast(uint32_pointer, array)
    for i = 1, count do
        if bits[i - 1] ~= unwritten then rawset(pixels, i, array[i - 1]) end
    end
end

local function make_table(array, count)
    local result = new_table(count, 0)
    for i = 1, count do result[i] = array[i - 1] end
    return result
end

-- A description of the spare array (or a new one) for a pack command's form, which sets its
-- count to what GL may write and, where the array is smaller, replaces it by one of its own
-- (`allocated`), which is freed once its values are stored. Nil when none can be had. The
-- description is made for the call, before the form reads GL's state, as the C function makes
-- its result's maker first: a finalizer due runs then, and the call reads the state it leaves.
local function describe_room()
    local ok, description = pcall(description_type)
    if not ok then return nil end
    local array, capacity = take_array(1)
    if array == nil then return nil end
    description.values, description.capacity, description.count = array, capacity, 0
    description.rows, description.row_length, description.allocated = 0, 0, 0
    description.complete = 0
    return description, array, capacity
end

-- After a pack command: the form's own array is freed, and a spare of its size made for the next
-- call where it is one that is kept.
local function done_packing(description, array, capacity)
    give_back(array, capacity, spare_description)
    if description.allocated ~= 0 then
        local count = description.count
        C.free(description.values)
        description.values = nil
        if count <= kept_floats then
            local ok, made = pcall(float_array, count)
            if ok then give_back(made, count, spare_description) end
        end
    end
end

-- The form is called from here, so that its errors carry the script's position.
function images.ReadPixels(x, y, width, height, format, pixels)
    if type(pixels) ~= 'table' then
        return c_gl.ReadPixels(x, y, width, height, format, pixels)
    end
    local description, array, capacity = describe_room()
    if description == nil then argument_error('ReadPixels') end
    forms.ReadPixels(x, y, width, height, format, description)
    local stored = pcall(store_read_back, pixels, description.values, description.count,
        description.complete)
    done_packing(description, array, capacity)
    if not stored then argument_error('ReadPixels') end
end

function images.GetTexImage(target, level, format)
    local description, array, capacity = describe_room()
    if description == nil then argument_error('GetTexImage') end
    forms.GetTexImage(target, level, format, description)
    local made, result = pcall(make_table, description.values, description.count)
    done_packing(description, array, capacity)
    if not made then argument_error('GetTexImage') end
    return result
end

-- Pixel storage, transfer and maps ------------------------------------------------------------

-- A constant name, then a number or a boolean; both reach GL as a float (true 1, false 0).
local function number_or_boolean_setter(name, entry)
    return function(parameter, given)
        local parsed = constant(parameter)
        if parsed == nil then argument_error(name) end
        if not parsed then string_argument_error(name) end
        local x = number(given)
        if x == nil then
            if given == true then
                x = 1
            elseif given == false then
                x = 0
            else
                argument_error(name)
            end
        end
        entry(parsed, x)
    end
end

-- The pixel-store names handed to GL are OpenGL 1.1's and the image settings; GL is handed NONE
-- for any other (Mesa's PACK_INVERT_MESA and the compressed block sizes lay pixels out in ways
-- the arrays are not sized for), which it refuses as any name it does not know.
local function set_pixel_store(parameter, x)
    if not ((parameter >= 0x0CF0 and parameter <= 0x0CF5) or
        (parameter >= 0x0D00 and parameter <= 0x0D05) or
        (parameter >= 0x806B and parameter <= 0x806E)) then
        parameter = 0
    end
    C.glPixelStoref(parameter, x)
end

images.PixelStore = number_or_boolean_setter('PixelStore', set_pixel_store)
images.PixelTransfer = number_or_boolean_setter('PixelTransfer', C.glPixelTransferf)

-- The table's length is the map size; its bounds are GL's to check.
function images.PixelMap(map, values)
    local parsed = constant(map)
    if parsed == nil or type(values) ~= 'table' then argument_error('PixelMap') end
    if not parsed then string_argument_error('PixelMap') end
    local n = #values
    if n > 2147483647 then argument_error('PixelMap') end
    local ok, array = pcall(float_array, n > 0 and n or 1)
    if not ok then argument_error('PixelMap') end
    for i = 1, n do array[i - 1] = element(rawget(values, i)) end
    C.glPixelMapfv(parsed, n, array)
end

-- The copies ----------------------------------------------------------------------------------

local read_buffer = value('READ_BUFFER')
local texture_1d, texture_2d = value('TEXTURE_1D'), value('TEXTURE_2D')
local integer = ffi.new('GLint[1]')

-- Mesa's arithmetic overflows (and writes past its own blocks) for a rectangle of 2^30 pixels
-- across, or one whose far edge passes the largest integer. No window is near that large, so
-- such a copy is not asked of GL; negative sizes still reach GL for its error.
local largest_copied = 268435456
local largest_int = 2147483647

function images.CopyPixels(x, y, width, height, kind)
    x, y, width, height = number(x), number(y), number(width), number(height)
    if x == nil or y == nil or width == nil or height == nil then argument_error('CopyPixels') end
    local parsed = constant(kind)
    if parsed == nil then argument_error('CopyPixels') end
    if not parsed then string_argument_error('CopyPixels') end
    x, y, width, height = to_int(x), to_int(y), to_int(width), to_int(height)
    if width >= largest_copied or height >= largest_copied or
        (width > 0 and x > largest_int - width) or (height > 0 and y > largest_int - height) then
        return
    end
    C.glCopyPixels(x, y, width, height, parsed)
end

-- Mesa crashes copying from a read buffer of NONE, where GL would only refuse the copy: no call
-- is made then (nor where GL answers no query, between Begin and End).
function images.CopyTexImage(level, internal_format, border, x, y, width, height)
    level = number(level)
    if level == nil then argument_error('CopyTexImage') end
    local parsed = constant(internal_format)
    if parsed == nil then argument_error('CopyTexImage') end
    border, x, y, width = number(border), number(x), number(y), number(width)
    if border == nil or x == nil or y == nil or width == nil then
        argument_error('CopyTexImage')
    end
    if not parsed then string_argument_error('CopyTexImage') end
    integer[0] = 0
    C.glGetIntegerv(read_buffer, integer)
    if integer[0] == 0 then return end
    -- A seventh argument that is a number is the height of a two-dimensional image.
    height = number(height)
    if height ~= nil then
        C.glCopyTexImage2D(texture_2d, to_int(level), parsed, to_int(x), to_int(y), to_int(width),
            to_int(height), to_int(border))
    else
        C.glCopyTexImage1D(texture_1d, to_int(level), parsed, to_int(x), to_int(y), to_int(width),
            to_int(border))
    end
end

-- Level, x, y, xoffset and width come first, yoffset and height last; any of them may be left
-- out (giving 0), but every one given must be a number.
local copied = {0, 0, 0, 0, 0, 0, 0}

function images.CopyTexSubImage(...)
    local n = select('#', ...)
    for i = 1, n do
        local given = number((select(i, ...)))
        if given == nil then argument_error('CopyTexSubImage') end
        if i <= 7 then copied[i] = to_int(given) end
    end
    for i = n + 1, 7 do copied[i] = 0 end
    local level, x, y, xoffset, width = copied[1], copied[2], copied[3], copied[4], copied[5]
    if n > 6 then
        C.glCopyTexSubImage2D(texture_2d, level, xoffset, copied[6], x, y, width, copied[7])
    else
        C.glCopyTexSubImage1D(texture_1d, level, xoffset, x, y, width)
    end
end

return images
