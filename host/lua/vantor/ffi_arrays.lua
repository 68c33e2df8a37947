-- vantor.ffi_arrays: vantor.ffi's functions that share what is kept for a GL context between
-- calls, as commands/vertex_arrays.cpp and commands/client_array_hooks.h keep it: the client
-- arrays handed to GL (held, as cdata, by the context's record of vantor.ffi_contexts), and the
-- reading of the enabled arrays that Begin takes for ArrayElement, kept until a call that may
-- change client-array state makes it stale. Returns its functions by name.
--
-- An array let go of (no pointer of GL's and no pushed client-attribute level can reach it) stays
-- the spare of its kind, weakly, until the collector takes it: a pointer call whose array would
-- be as large refills the spare instead of making a new array.
--
-- Re-entry: any allocation may run a finalizer that calls gl, switches or closes a context. So
-- arrays are built before the record is looked up, the record is looked up after the last
-- allocation, and between GL's answers that a check reads and the GL call the check allows
-- nothing allocates: pointers are read as two 32-bit halves, GL's version and extensions through
-- vantor.constants, the record's own tables are made before it is returned.
local ffi = require 'ffi'
local constants = require 'vantor.constants'
local arguments = require 'vantor.ffi_arguments'
local contexts = require 'vantor.ffi_contexts'
local C = require 'vantor.ffi_gl'
local lists = require 'vantor.ffi_lists'
local compiling_list, close_compiled_primitive = lists.compiling_list, lists.close_compiled_primitive

local floor, huge, min, max = math.floor, math.huge, math.min, math.max
local pcall, rawget, type = pcall, rawget, type
local number, constant, value = arguments.number, arguments.constant, arguments.value
local element, to_int, to_uint = arguments.element, arguments.to_int, arguments.to_uint
local argument_error = arguments.argument_error
local string_argument_error = arguments.string_argument_error
local new_table = require 'table.new'

local version_1_4 = ffi.cast('int (*)(void *)', constants.version_1_4)
local has_extension = ffi.cast('int (*)(void *, const char *)', constants.has_extension)
local get_string = ffi.cast('void *', C.glGetString)

local VERTEX, NORMAL, COLOR, INDEX, TEXTURE_COORD, EDGE_FLAG = 1, 2, 3, 4, 5, 6
local kinds = {}
for k, row in ipairs({{'VERTEX_ARRAY', 'VERTEX_ARRAY_SIZE', 0}, {'NORMAL_ARRAY', nil, 3},
    {'COLOR_ARRAY', 'COLOR_ARRAY_SIZE', 0}, {'INDEX_ARRAY', nil, 1},
    {'TEXTURE_COORD_ARRAY', 'TEXTURE_COORD_ARRAY_SIZE', 0}, {'EDGE_FLAG_ARRAY', nil, 1}}) do
    kinds[k] = {array = value(row[1]), pointer = value(row[1] .. '_POINTER'),
        size_name = row[2] and value(row[2]) or 0, fixed_size = row[3]}
end
local client_attrib_stack_depth = value('CLIENT_ATTRIB_STACK_DEPTH')
local selection_buffer_pointer = value('SELECTION_BUFFER_POINTER')
local feedback_buffer_pointer = value('FEEDBACK_BUFFER_POINTER')
local unsigned_int, gl_float, gl_double = value('UNSIGNED_INT'), value('FLOAT'), value('DOUBLE')

-- Arrays of later GL that no function sets but a joined name can give: nothing is held for them,
-- and enabling one hands GL NONE, which it refuses as any value it does not know.
local fog_coord_array, secondary_color_array, point_size_array = 0x8457, 0x845E, 0x8B9C
local function enableable(array)
    if array == fog_coord_array or array == secondary_color_array or
        array == point_size_array then
        return 0
    end
    return array
end

local function is_client_array_capability(capability)
    return capability >= kinds[VERTEX].array and (capability <= kinds[EDGE_FLAG].array or
        capability == fog_coord_array or capability == secondary_color_array or
        capability == point_size_array)
end

-- Asking GL ------------------------------------------------------------------------------------

local integer = ffi.new('GLint[1]')
local pointer_slot = ffi.new('void *[1]')
local pointer_halves = ffi.cast('uint32_t *', pointer_slot)
local high = 4294967296

-- GL's pointer `name` as a number (0 for null), or false when GL answers no query.
local function gl_pointer(name)
    pointer_halves[0], pointer_halves[1] = 0xFFFFFFFF, 0xFFFFFFFF
    C.glGetPointerv(name, pointer_slot)
    local low, upper = pointer_halves[0], pointer_halves[1]
    if low == 0xFFFFFFFF and upper == 0xFFFFFFFF then return false end
    return low + upper * high
end

-- The address of a cdata array as a number.
local function address_of(array)
    pointer_slot[0] = array
    return pointer_halves[0] + pointer_halves[1] * high
end

-- GL_CLIENT_ATTRIB_STACK_DEPTH, or -1 when GL answers no query (between Begin and End, where GL
-- records INVALID_OPERATION): the first query of every check.
local function client_stack_depth()
    integer[0] = -1
    C.glGetIntegerv(client_attrib_stack_depth, integer)
    return integer[0]
end

-- Records --------------------------------------------------------------------------------------

-- With no context current: a stand-in that holds nothing (GL keeps no array then).
local no_context = {stand_in = true, held = {}, primitive_arrays = {}}
local bound -- the record found last, whose primitive End closes

-- The record of the current context with its tables made, or the stand-in. A context newly
-- current takes its reading of the arrays again.
local function current_record()
    while true do
        local record = contexts.current()
        if record == nil then
            no_context.primitive_open, no_context.arrays_known = false, false
            return no_context
        end
        if record.held ~= nil then
            if record ~= bound then
                bound = record
                record.arrays_known, record.primitive_open = false, false
            end
            return record
        end
        -- Making the tables allocates: then the record is looked up again.
        record.held = {{}, {}, {}, {}, {}, {}}
        record.primitive_arrays = {any_enabled = false, vertices_enabled = false, readable = huge}
        record.arrays_known, record.primitive_open, record.compiling = false, false, false
    end
end

-- The values held at `address` for the kind, or 0.
local function held_values(record, k, address)
    local held = record.held[k]
    if held == nil then return 0 end
    for i = 1, #held do
        local entry = held[i]
        if entry and entry.address == address then return entry.values end
    end
    return 0
end

local pointers = {0, 0, 0, 0, 0, 0}

local function read_pointers()
    for k = 1, 6 do pointers[k] = gl_pointer(kinds[k].pointer) end
end

-- The entry of each kind let go of last, while the collector leaves it: nothing reaches its array
-- any more, so a pointer call may take the two for its new array. The slots are made here, so
-- that letting go of an entry allocates nothing.
local spares = setmetatable({false, false, false, false, false, false}, {__mode = 'v'})

-- With the client-attribute stack empty: lets go of every held array GL's pointers do not reach.
local function release_unreachable(record)
    for k = 1, 6 do
        local held = record.held[k]
        if held ~= nil then
            local kept = 0
            for i = 1, #held do
                local entry = held[i]
                if entry and entry.address == pointers[k] then
                    kept = kept + 1
                    held[kept] = entry
                elseif entry then
                    spares[k] = entry
                end
            end
            for i = #held, kept + 1, -1 do held[i] = nil end
        end
    end
end

-- Lets go of what no pointer can reach when nothing is pushed; false when GL answers no query.
local function settle_held_arrays(record)
    local depth = client_stack_depth()
    if depth < 0 then return false end
    if depth == 0 then
        read_pointers()
        release_unreachable(record)
    end
    return true
end

-- What a draw may read: fills `result` (any_enabled, vertices_enabled, readable: elements
-- [0, readable) of every enabled array, or anything where none is); false when GL answers no
-- query. The texture-coordinate array is the client-active unit's.
local function readable_elements(record, result)
    result.any_enabled, result.vertices_enabled, result.readable = false, false, huge
    local depth = client_stack_depth()
    if depth < 0 then return false end
    read_pointers()
    if depth == 0 then release_unreachable(record) end
    -- While a list is compiled, Mesa can report an array as disabled that its draws go on
    -- reading: every array GL points at counts then.
    local compiling = compiling_list()
    for k = 1, 6 do
        local kind = kinds[k]
        local enabled = C.glIsEnabled(kind.array) ~= 0
        if k == VERTEX and enabled then result.vertices_enabled = true end
        if enabled or (compiling and pointers[k] ~= 0) then
            integer[0] = kind.fixed_size
            if kind.size_name ~= 0 then C.glGetIntegerv(kind.size_name, integer) end
            local size = integer[0]
            local values = held_values(record, k, pointers[k])
            -- A size that counts no values makes no element whole.
            local elements = size > 0 and floor(values / size) or 0
            result.any_enabled = true
            if elements < result.readable then result.readable = elements end
        end
    end
    -- Asked only where GL knows them, so that the question records no error.
    local known = version_1_4(get_string) ~= 0
    local fog_coords = (known or has_extension(get_string, 'GL_EXT_fog_coord') ~= 0) and
        C.glIsEnabled(fog_coord_array) ~= 0
    local secondary_colors = (known or
        has_extension(get_string, 'GL_EXT_secondary_color') ~= 0) and
        C.glIsEnabled(secondary_color_array) ~= 0
    if fog_coords or secondary_colors then
        result.any_enabled, result.readable = true, 0
    end
    return true
end

-- Whether GL stays within the held values when it reads elements [first, stop).
local function covers(arrays, first, stop)
    if stop <= first or not arrays.any_enabled then return true end
    return first >= 0 and stop <= arrays.readable
end

local functions = {}

-- The hooks: calls that may change client-array state make the reading stale -----------------

local function arrays_changed()
    current_record().arrays_known = false
end

local one_constant = arguments.one_constant

function functions.Begin(mode)
    mode = one_constant('Begin', mode)
    local record = current_record()
    if not record.arrays_known then
        record.arrays_known = readable_elements(record, record.primitive_arrays)
        record.compiling = record.arrays_known and compiling_list()
    end
    record.primitive_open = true
    C.glBegin(mode)
end

-- The record this Lua state found last is the one its Begin found, unless another context was
-- made current since, whose record is bound anew at its next lookup.
function functions.End()
    if bound ~= nil then bound.primitive_open = false end
    C.glEnd()
    close_compiled_primitive()
end

function functions.Enable(capability)
    local parsed = one_constant('Enable', capability)
    if is_client_array_capability(parsed) then
        arrays_changed()
        parsed = enableable(parsed)
    end
    C.glEnable(parsed)
end

function functions.Disable(capability)
    local parsed = one_constant('Disable', capability)
    if is_client_array_capability(parsed) then arrays_changed() end
    C.glDisable(parsed)
end

function functions.EnableClientState(array)
    local parsed = one_constant('EnableClientState', array)
    arrays_changed()
    C.glEnableClientState(enableable(parsed))
end

function functions.DisableClientState(array)
    local parsed = one_constant('DisableClientState', array)
    arrays_changed()
    C.glDisableClientState(parsed)
end

-- A pop that empties the client-attribute stack leaves only the current pointers reachable.
function functions.PopClientAttrib()
    local record = current_record()
    record.arrays_known = false
    C.glPopClientAttrib()
    settle_held_arrays(record)
end

function functions.PopAttrib()
    arrays_changed()
    C.glPopAttrib()
end

-- The list number is converted to a signed integer whose bits GL reads as the name.
function functions.NewList(list, mode)
    local x = number(list)
    if x == nil then argument_error('NewList') end
    local parsed = constant(mode)
    if parsed == nil then argument_error('NewList') end
    if not parsed then string_argument_error('NewList') end
    local name = to_int(x)
    if name < 0 then name = name + high end
    arrays_changed()
    C.glNewList(name, parsed)
end

function functions.EndList()
    local record = current_record()
    record.arrays_known, record.compiling = false, false
    C.glEndList()
end

function functions.CallList(list)
    local x = number(list)
    if x == nil then argument_error('CallList') end
    local name = to_uint(x)
    arrays_changed()
    C.glCallList(name)
end

-- The names go to GL as floats, one per table entry.
function functions.CallLists(lists)
    if type(lists) ~= 'table' then argument_error('CallLists') end
    local n = #lists
    local ok, names = pcall(ffi.new, 'GLfloat[?]', max(n, 1))
    if not ok or n > 2147483647 then argument_error('CallLists') end
    for i = 1, n do names[i - 1] = element(rawget(lists, i)) end
    arrays_changed()
    C.glCallLists(n, gl_float, names)
end

-- The pointer functions -----------------------------------------------------------------------

-- Fill `data` from the table: one value per element, or `m` values from each of its row tables
-- (shorter rows give 0 for their missing values, longer ones are cut). They allocate nothing.
local function fill_flat(data, t, n, convert)
    for i = 1, n do data[i - 1] = convert(rawget(t, i)) end
end

local function fill_row(data, at, row, m, convert)
    local length = #row
    for c = 1, m do
        data[at + c - 1] = c <= length and convert(rawget(row, c)) or 0
    end
end

-- A new array of `count` values (at least one) for the kind, and the entry to hold it with where
-- it is the spare's: the spare is taken out of its slot where its array has room for exactly as
-- many, else a zero-filled array is made; nil when it cannot be had.
local function new_array(k, type_name, count)
    count = max(count, 1)
    local spare = spares[k]
    if spare and spare.room == count then
        spares[k] = false
        return spare.array, spare
    end
    local ok, data = pcall(ffi.new, type_name, count)
    if not ok then return nil end
    return data
end

-- The table read as one value per element into a new array: the array, its values and its
-- entry (new_array); nil when it cannot be had.
local function read_flat(t, k, type_name, convert)
    local n = #t
    local data, entry = new_array(k, type_name, n)
    if data == nil then return nil end
    fill_flat(data, t, n, convert)
    return data, n, entry
end

-- The table read as one row table per element, with the first row's length: the array, its
-- values, its entry and the row length; false where it is no row table, nil where the array
-- cannot be had.
local function read_rows(t, k, type_name, convert)
    local n = #t
    local first = rawget(t, 1)
    if type(first) ~= 'table' then return false end
    local m = #first
    local count = n * m
    local data, entry = new_array(k, type_name, count)
    if data == nil then return nil end
    for r = 1, n do
        local row = rawget(t, r)
        if type(row) ~= 'table' then return false end
        fill_row(data, (r - 1) * m, row, m, convert)
    end
    return data, count, entry, m
end

local function as_double(v) return element(v) end
local function as_boolean(v) return (v ~= nil and v ~= false) and 1 or 0 end

-- Hands GL the new array and holds it, with `entry` where the array is a spare's, if GL points
-- at it afterwards. With no context current GL keeps no array, so none is handed to it. An array
-- GL does not take is reached by nothing: it is the kind's spare again.
local function hand_to_gl(k, set, data, values, entry, size)
    local address = address_of(data)
    if entry then
        entry.values = values
    else
        entry = {array = data, address = address, values = values, room = max(values, 1)}
    end
    local record, held, slot
    repeat
        record = current_record()
        if record.stand_in then
            spares[k] = entry
            return
        end
        -- Room to hold it is made first, so that nothing allocates once GL has it.
        held = record.held[k]
        slot = #held + 1
        held[slot] = false
    until contexts.current() == record and record.held ~= nil
    set(size, data)
    record.arrays_known = false
    -- A refused array gives its slot back, or leaves it false where a finalizer has held more
    -- after it (a hole would hide them); settling takes such slots out.
    if gl_pointer(kinds[k].pointer) == address then
        held[slot] = entry
    else
        if slot == #held then held[slot] = nil end
        spares[k] = entry
    end
    settle_held_arrays(record)
end

-- How a pointer function reads its table: 'sized' (flat with argument 2 as the size when it is
-- a number, else rows), 'rows_or_flat', 'flat'.
local function pointer_function(name, k, form, type_name, convert, set)
    return function(t, second)
        if type(t) ~= 'table' then argument_error(name) end
        local size = kinds[k].fixed_size
        local data, values, entry, row_length
        local sized_number = form == 'sized' and number(second)
        if form == 'flat' or sized_number then
            if sized_number then size = to_int(sized_number) end
            data, values, entry = read_flat(t, k, type_name, convert)
        else
            data, values, entry, row_length = read_rows(t, k, type_name, convert)
            if data == false and form == 'rows_or_flat' then
                data, values, entry = read_flat(t, k, type_name, convert)
            end
            if form == 'sized' then size = min(row_length or 0, 2147483647) end
        end
        -- A table not of the required shape, or an array that cannot be had, raises the
        -- argument error with nothing held and nothing handed to GL.
        if not data then argument_error(name) end
        hand_to_gl(k, set, data, values, entry, size)
    end
end

functions.VertexPointer = pointer_function('VertexPointer', VERTEX, 'sized', 'GLdouble[?]',
    as_double, function(size, data) C.glVertexPointer(size, gl_double, 0, data) end)
functions.NormalPointer = pointer_function('NormalPointer', NORMAL, 'rows_or_flat',
    'GLdouble[?]', as_double, function(_, data) C.glNormalPointer(gl_double, 0, data) end)
functions.ColorPointer = pointer_function('ColorPointer', COLOR, 'sized', 'GLdouble[?]',
    as_double, function(size, data) C.glColorPointer(size, gl_double, 0, data) end)
functions.IndexPointer = pointer_function('IndexPointer', INDEX, 'flat', 'GLdouble[?]',
    as_double, function(_, data) C.glIndexPointer(gl_double, 0, data) end)
functions.TexCoordPointer = pointer_function('TexCoordPointer', TEXTURE_COORD, 'sized',
    'GLdouble[?]', as_double,
    function(size, data) C.glTexCoordPointer(size, gl_double, 0, data) end)
functions.EdgeFlagPointer = pointer_function('EdgeFlagPointer', EDGE_FLAG, 'flat',
    'GLboolean[?]', as_boolean, function(_, data) C.glEdgeFlagPointer(0, data) end)

-- The draws raise their argument error, before GL is called, where GL would read past the
-- values held for an enabled array ------------------------------------------------------------

local readings = {any_enabled = false, vertices_enabled = false, readable = huge}

-- Between Begin and End ArrayElement checks against the reading Begin took. Where that is stale
-- or the primitive was opened another way, GL answers no query: no call is made.
function functions.ArrayElement(index)
    local x = number(index)
    if x == nil then argument_error('ArrayElement') end
    local element_index = to_int(x)
    local record = current_record()
    local arrays = readings
    if record.primitive_open and record.arrays_known then
        arrays = record.primitive_arrays
    elseif not readable_elements(record, readings) then
        return
    end
    if not covers(arrays, element_index, element_index + 1) then argument_error('ArrayElement') end
    -- Mesa records uninitialised values for the attributes after a primitive's last vertex in a
    -- list it compiles, so an element without a vertex is not compiled into one.
    if record.primitive_open and record.compiling and not arrays.vertices_enabled then return end
    C.glArrayElement(element_index)
end

function functions.DrawArrays(mode, first, count)
    local parsed = constant(mode)
    first = parsed ~= nil and number(first) or nil
    count = first ~= nil and number(count) or nil
    if count == nil then argument_error('DrawArrays') end
    if not parsed then string_argument_error('DrawArrays') end
    first, count = to_int(first), to_int(count)
    -- Between Begin and End GL refuses the draw; the query has recorded the same error.
    if not readable_elements(current_record(), readings) then return end
    if not covers(readings, first, first + count) then argument_error('DrawArrays') end
    -- A negative first element with no array enabled draws nothing, and Mesa can fault on it.
    if first < 0 and count > 0 then return end
    C.glDrawArrays(parsed, first, count)
    close_compiled_primitive()
end

function functions.DrawElements(mode, indices)
    local parsed = constant(mode)
    if parsed == nil or type(indices) ~= 'table' then argument_error('DrawElements') end
    if not parsed then string_argument_error('DrawElements') end
    local n = #indices
    local ok, data = pcall(ffi.new, 'GLuint[?]', max(n, 1))
    if not ok or n > 2147483647 then argument_error('DrawElements') end
    local stop = 0
    for i = 1, n do
        local index = to_uint(element(rawget(indices, i)))
        data[i - 1] = index
        if index + 1 > stop then stop = index + 1 end
    end
    if not readable_elements(current_record(), readings) then return end
    if not covers(readings, 0, stop) then argument_error('DrawElements') end
    C.glDrawElements(parsed, n, unsigned_int, data)
    close_compiled_primitive()
end

-- GetPointer ---------------------------------------------------------------------------------

-- The values held where GL's pointer `name` points (0 where nothing is held there) and the
-- array holding them; false where the pointer is null or GL answers no query.
local function pointed(record, name)
    local address = gl_pointer(name)
    if address == false or address == 0 then return false end
    for k = 1, 6 do
        if kinds[k].pointer == name then
            local held = record.held[k]
            for i = 1, held and #held or 0 do
                local entry = held[i]
                if entry and entry.address == address then return entry.values, entry.array end
            end
        end
    end
    return 0
end

local c_get_pointer = require('gl').GetPointer

-- No result where GL's pointer is null (or GL answers no query); the argument error where the
-- count asks for more values than are held at GL's pointer. The selection and feedback buffers
-- are the C functions'.
function functions.GetPointer(name, count)
    local parsed = constant(name)
    local x = parsed ~= nil and number(count) or nil
    if x == nil then argument_error('GetPointer') end
    local wanted = to_int(x)
    if not parsed then string_argument_error('GetPointer') end
    if parsed == selection_buffer_pointer or parsed == feedback_buffer_pointer then
        return c_get_pointer(name, count)
    end
    settle_held_arrays(current_record())
    if wanted < 0 then wanted = 0 end
    local values = pointed(current_record(), parsed)
    if values == false then return end
    if values < wanted then argument_error('GetPointer') end
    local ok, result = pcall(new_table, wanted, 0)
    if not ok then argument_error('GetPointer') end
    -- Making the table may have run a finalizer that changed the arrays: look again.
    local array
    values, array = pointed(current_record(), parsed)
    if values == false then return end
    if values < wanted then argument_error('GetPointer') end
    for i = 1, wanted do result[i] = array[i - 1] end
    return result
end

return functions
