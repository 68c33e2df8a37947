-- require "vantor.trace": each gl call on one line (through vantor.modes' write, standard error
-- by default), the arguments as the script gave them, then "->" and its results, the Lua error
-- it raised, or the GL error it left:
--
--   gl.GenLists(1) -> 1
--   gl.Enable('TEXTURE_ENV') -> GL error INVALID_ENUM
--
-- A GL error read for the trace stays the script's: its next gl.GetError() returns it. Tables
-- show up to 16 values and three levels, read raw (no metamethod runs). Returns the gl table.
local modes = require 'vantor.modes'

local next, rawget, select, tostring, type = next, rawget, select, tostring, type
local concat, format = table.concat, string.format
local quote = modes.quote

local shown_elements = 16
local shown_depth = 3

local show

local function show_table(t, depth)
    if depth >= shown_depth then return '{...}' end
    local length = #t -- the raw length: tables have no __len in Lua 5.1
    local parts = {}
    for i = 1, length < shown_elements and length or shown_elements do
        parts[i] = show(rawget(t, i), depth + 1)
    end
    if length > shown_elements then
        parts[#parts + 1] = format('... (%d values)', length)
    elseif length == 0 and next(t) ~= nil then
        parts[1] = '...'
    end
    return '{' .. concat(parts, ', ') .. '}'
end

show = function(value, depth)
    local kind = type(value)
    if kind == 'string' then return quote(value) end
    if kind == 'number' then return format('%.14g', value) end
    if kind == 'table' then return show_table(value, depth) end
    if kind == 'nil' or kind == 'boolean' then return tostring(value) end
    return kind
end

local function show_list(first, last, values)
    local parts = {}
    for i = first, last do parts[#parts + 1] = show(values[i], 0) end
    return concat(parts, ', ')
end

local trace = {}

-- The call as the script made it, formatted before the call (which may fill its tables).
function trace.call_text(label, count, ...)
    return label .. '(' .. show_list(1, count, {...}) .. ')'
end

-- Writes the call's line. results: {n =, ok, values or message...}; gl_error: the GL error it
-- left, or nil.
function trace.traced(call_text, results, gl_error)
    local line = call_text
    if not results[1] then
        line = line .. ' -> error: ' .. tostring(results[2])
    elseif results.n > 1 then
        line = line .. ' -> ' .. show_list(2, results.n, results)
        if gl_error then line = line .. ', GL error ' .. gl_error end
    elseif gl_error then
        line = line .. ' -> GL error ' .. gl_error
    end
    modes.write(line)
end

return modes.enable('trace', trace)
