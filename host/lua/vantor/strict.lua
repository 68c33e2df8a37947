-- require "vantor.strict": GL's errors and the names the library skips become Lua errors at the
-- script's line. Returns the gl table.
--
-- - Outside Begin/End a stale GL error is cleared before each call and GL's error state is read
--   after it: "gl.Enable: INVALID_ENUM". gl.End's check reports what the block left. gl.GetError
--   is not checked.
-- - A constant string naming something unknown is refused before the call, also where the
--   library skips the name (in a comma list): "gl.Clear: unknown constant name 'FOO' in
--   'COLOR_BUFFER_BIT,FOO'".
-- - The library's argument errors say which argument was at fault and what was given:
--   "incorrect argument to function 'gl.BindTexture' (argument 2: a table, where a number is
--   expected)".
-- - At the end of a script, require('vantor.modes').finish() raises an error if a gl.Begin has
--   no gl.End or a gl.NewList no gl.EndList (the runner calls it).
local modes = require 'vantor.modes'
local constants = require 'vantor.constants'
local functions = require 'vantor.functions'

local ipairs, select, tonumber, tostring, type = ipairs, select, tonumber, tostring, type
local concat, sort, format, gmatch = table.concat, table.sort, string.format, string.gmatch
local quote = modes.quote
local unknown_name = constants.unknown

-- What a refusal means where every argument is of its kind and no table is at fault.
local notes = {
    ArrayElement = 'no enabled array holds an element at that index',
    DrawArrays = 'the enabled arrays hold fewer elements than the call draws',
    DrawElements = 'an index reaches beyond the enabled arrays',
    GetPointer = 'the array holds fewer values than the count asks for',
    GetTexEnv = "it takes 'TEXTURE_ENV_MODE' or 'TEXTURE_ENV_COLOR'",
    GetTexImage = 'its format is none of RGB, RGBA, LUMINANCE_ALPHA, LUMINANCE, RED, GREEN, '
        .. 'BLUE, ALPHA, BGR_EXT and BGRA_EXT',
    TexImage = 'components below 1, or a table with fewer values than the format needs or of '
        .. 'the wrong shape',
}

local expected = {
    n = 'a number', c = 'a constant name', t = 'a table', b = 'a boolean',
    m = 'a number or a string of binary digits', v = 'a table, a number or a constant name',
    g = 'a table or a constant name', s = 'a table or a number', p = 'a number or a boolean',
}

local function is_number(value)
    return type(value) == 'number' or (type(value) == 'string' and tonumber(value) ~= nil)
end

local fits = {
    n = is_number,
    c = function(value) return type(value) == 'string' end,
    t = function(value) return type(value) == 'table' end,
    b = function(value) return type(value) == 'boolean' end,
    m = function(value) return type(value) == 'number' or type(value) == 'string' end,
    v = function(value) return type(value) == 'table' or type(value) == 'number' or
        type(value) == 'string' end,
    g = function(value) return type(value) == 'table' or type(value) == 'string' end,
    s = function(value) return type(value) == 'table' or is_number(value) end,
    p = function(value) return is_number(value) or type(value) == 'boolean' end,
}

-- A form: {more_than_five =, {kind =, optional =, repeated =}, ...}.
local function parse_form(text)
    local form = {more_than_five = false}
    for token in gmatch(text, '%S+') do
        if token == '>5' then
            form.more_than_five = true
        else
            local kind, mark = token:match('^(.)([?*]?)')
            form[#form + 1] = {kind = kind, optional = mark == '?', repeated = mark == '*'}
        end
    end
    return form
end

-- Per function: its forms, and names = {{position =, kind =}, ...}, the positions that may hold
-- constant names, in order. The forms are those of its row of module/gl_functions.def (whose
-- notation that file describes) up to a '/'.
local signatures = {}
for _, row in ipairs(functions) do
    local name, text = row[1], row[2]:match('^[^/]*')
    local signature = {names = {}}
    local seen = {}
    for alternative in gmatch(text .. '|', '([^|]*)|') do
        local form = parse_form(alternative)
        signature[#signature + 1] = form
        for position, argument in ipairs(form) do
            local kind = argument.kind
            if (kind == 'c' or kind == 'v' or kind == 'g') and not seen[position] then
                seen[position] = true
                signature.names[#signature.names + 1] = {position = position, kind = kind}
            end
        end
    end
    sort(signature.names, function(a, b) return a.position < b.position end)
    signatures[name] = signature
end

local strict = {signatures = signatures}

-- Names are checked before the call -------------------------------------------------------------

local function unknown_name_message(text)
    local unknown = unknown_name(text)
    if not unknown then return nil end
    if unknown == text then
        if text == '' then return 'an empty string where a constant name is expected' end
        return 'unknown constant name ' .. quote(text)
    end
    if unknown == '' then return 'an empty constant name in ' .. quote(text) end
    return 'unknown constant name ' .. quote(unknown) .. ' in ' .. quote(text)
end

-- Why strict refuses the call before it is made, or nil.
function strict.refusal(name, count, ...)
    local signature = signatures[name]
    if not signature then return nil end
    local names = signature.names
    for i = 1, #names do
        local position, kind = names[i].position, names[i].kind
        if position <= count then
            local value = select(position, ...)
            -- A value argument that is numeric is a number; other strings are names.
            if type(value) == 'string' and (kind ~= 'v' or tonumber(value) == nil) then
                local message = unknown_name_message(value)
                if message then return message end
            end
        end
    end
    return nil
end

-- Argument errors say what was wrong --------------------------------------------------------------

local function given(value, present)
    if not present then return 'missing' end
    local kind = type(value)
    if kind == 'string' then
        if #value > 40 then value = value:sub(1, 37) .. '...' end
        return 'the string ' .. quote(value)
    end
    if kind == 'number' then return format('the number %.14g', value) end
    if kind == 'boolean' or kind == 'nil' then return tostring(value) end
    return 'a ' .. kind
end

-- The first position at which the arguments leave the form, and the kind expected there; nil if
-- they fit it.
local function first_misfit(form, count, arguments)
    local last = #form
    if last > 0 and form[last].repeated and count > last then last = count end
    for position = 1, last do
        local argument = form[position] or form[#form]
        local present = position <= count
        if present then
            if not fits[argument.kind](arguments[position]) then return position, argument.kind end
        elseif not (argument.optional or argument.repeated) then
            return position, argument.kind
        end
    end
    return nil
end

-- The forms the library may have read the arguments by.
local function candidate_forms(signature, count)
    for _, form in ipairs(signature) do
        if form.more_than_five and count > 5 then return {form} end
    end
    local candidates = {}
    for _, form in ipairs(signature) do
        if not form.more_than_five then candidates[#candidates + 1] = form end
    end
    return candidates
end

-- "argument 2: a table of 3 values" for each table among the arguments.
local function table_arguments(count, arguments)
    local described = {}
    for position = 1, count do
        local value = arguments[position]
        if type(value) == 'table' then
            described[#described + 1] = format('argument %d: a table of %d value%s', position,
                #value, #value == 1 and '' or 's')
        end
    end
    return described
end

-- The text that follows the library's message: " (argument 2: a table, where a number is
-- expected)", or "" when nothing more is known.
function strict.explanation(name, message, count, ...)
    local signature = signatures[name]
    if not signature or not message:find('^incorrect [%a ]*argument to function') then
        return ''
    end
    local arguments = {...}
    -- The form whose first misfit lies furthest on is the one the call went furthest by.
    local furthest, kinds = 0, {}
    local candidates = candidate_forms(signature, count)
    for _, form in ipairs(candidates) do
        local position, kind = first_misfit(form, count, arguments)
        if not position then
            furthest = nil
            break
        end
        if position > furthest then
            furthest, kinds = position, {kind}
        elseif position == furthest and kinds[#kinds] ~= kind then
            kinds[#kinds + 1] = kind
        end
    end
    if furthest then
        local wanted = {}
        for i, kind in ipairs(kinds) do wanted[i] = expected[kind] end
        return format(' (argument %d: %s, where %s is expected)', furthest,
            given(arguments[furthest], furthest <= count), concat(wanted, ' or '))
    end
    if notes[name] then return ' (' .. notes[name] .. ')' end
    local tables = table_arguments(count, arguments)
    if #tables > 0 and not message:find('string argument', 1, true) then
        return ' (' .. concat(tables, ', ') .. ', too few or of the wrong shape)'
    end
    return ''
end

return modes.enable('strict', strict)
