-- The runner's --strict and --trace modes. Every function of the gl table is replaced, in place,
-- by a wrapper, so package.loaded.gl and any later local copy see the wrappers too.
--
--   strict: outside Begin/End a stale GL error is cleared before each call and GL's error state
--           is read after it; an error is raised at the caller's line as "gl.Enable: INVALID_ENUM".
--           Between Begin and End asking GL for its error is itself an error, so nothing is
--           checked there; gl.End's check reports what the calls since gl.Begin left.
--   trace:  each call is written as one line, arguments as the script gave them, then its results
--           ("gl.GenLists(1) -> 1") or the Lua error it raised.
--
-- Called with the gl table, the two flags, a function writing one line to standard error and a
-- function giving the value of a constant string as the library reads it (nil if none).
local gl, strict, trace, write_line, constant_value = ...

local error, ipairs, next, pairs, pcall = error, ipairs, next, pairs, pcall
local select, tostring, type, unpack = select, tostring, type, unpack
local concat, format, gsub = table.concat, string.format, string.gsub

local get_error = gl.GetError
local highest_primitive = 9 -- POLYGON: glBegin takes 0 (POINTS) to 9
local stale_error_reads = 16 -- a lost context reports an error forever

local inside_begin = false

local function clear_stale_errors()
    for _ = 1, stale_error_reads do
        if get_error() == 'NO_ERROR' then return end
    end
end

-- Trace formatting -------------------------------------------------------------------------------

local shown_elements = 16
local shown_depth = 3

local escapes = {['\\'] = '\\\\', ["'"] = "\\'", ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t'}
local function quote(text)
    return "'" .. gsub(text, "[%c\\']", function(c)
        return escapes[c] or format('\\%03d', c:byte())
    end) .. "'"
end

local show

local function show_table(t, depth)
    if depth >= shown_depth then return '{...}' end
    local length = #t
    local parts = {}
    for i = 1, length < shown_elements and length or shown_elements do
        parts[i] = show(t[i], depth + 1)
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

local function show_list(count, ...)
    local parts = {}
    for i = 1, count do parts[i] = show((select(i, ...)), 0) end
    return concat(parts, ', ')
end

-- Wrappers ---------------------------------------------------------------------------------------

-- Whether a gl.Begin(mode) call is about to open a Begin/End block: the mode is one glBegin takes
-- and no block is open (a nested gl.Begin is a GL error inside the open block).
local function begin_opens(mode)
    if inside_begin then return false end
    if type(mode) ~= 'string' and type(mode) ~= 'number' then return false end
    local value = constant_value(tostring(mode))
    return value ~= nil and value <= highest_primitive
end

local function pack(...)
    return {n = select('#', ...), ...}
end

-- Errors are raised from the wrapper itself (level 2 is the script's line), so its results are
-- packed rather than passed on in a tail call, which would hide that line.
local function wrap(name, original)
    local label = 'gl.' .. name
    local is_begin, is_end = name == 'Begin', name == 'End'
    local checked = strict and name ~= 'GetError'

    return function(...)
        local call_text = trace and label .. '(' .. show_list(select('#', ...), ...) .. ')'
        local checks = checked and not inside_begin
        local opens_block, closes_block = false, false
        if checked then
            if is_begin and begin_opens((...)) then
                clear_stale_errors()
                opens_block = true
                checks = false
            elseif is_end then
                closes_block = inside_begin
                if not inside_begin then clear_stale_errors() end
                inside_begin = false
                checks = true
            elseif checks then
                clear_stale_errors()
            end
        end

        local results = pack(pcall(original, ...))
        if opens_block and results[1] then inside_begin = true end
        if trace then
            if not results[1] then
                write_line(call_text .. ' -> error: ' .. tostring(results[2]))
            elseif results.n > 1 then
                write_line(call_text .. ' -> ' .. show_list(results.n - 1, unpack(results, 2, results.n)))
            else
                write_line(call_text)
            end
        end
        if not results[1] then
            -- The library's message has no position here, its caller being pcall.
            if type(results[2]) == 'string' then error(results[2], 2) end
            error(results[2], 0)
        end
        if checks then
            local code = get_error()
            if code ~= 'NO_ERROR' then
                if closes_block then
                    error(label .. ': ' .. code .. ' (from gl.End or a call since gl.Begin)', 2)
                end
                error(label .. ': ' .. code, 2)
            end
        end
        return unpack(results, 2, results.n)
    end
end

local names = {}
for name, value in pairs(gl) do
    if type(value) == 'function' then names[#names + 1] = name end
end
for _, name in ipairs(names) do gl[name] = wrap(name, gl[name]) end
