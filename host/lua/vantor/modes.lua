-- vantor.modes: what vantor.strict and vantor.trace share. The first of them required replaces
-- every function of the gl table, in place, by a wrapper that runs the modes turned on around the
-- call; requiring the other turns its mode on in the same wrappers. package.loaded.gl and any
-- later local copy of a function see the wrappers too.
--
-- Outside Begin/End each wrapper reads GL's error state before the call (an error left from
-- before is no error of this call) and after it. Between Begin and End asking GL for its error is
-- itself an error, so nothing is read there; gl.End's reading covers the block. A gl.Begin
-- recorded into a display list (gl.NewList(n, 'COMPILE')) opens no block; calling the list does,
-- and calling one that holds the gl.End closes it.
--
-- For hosts and the runner:
--   modes.finish()       raises an error if the script ended inside Begin/End or with a list
--                        open (strict only; does nothing otherwise)
--   modes.frame(i, t)    writes a line marking the start of frame i (trace only)
--   modes.write(line)    where trace writes its lines: standard error; a host may replace it
local constants = require 'vantor.constants'

local error, ipairs, pairs, pcall, rawget = error, ipairs, pairs, pcall, rawget
local select, tonumber, tostring, type, unpack = select, tonumber, tostring, type, unpack
local concat, format, gsub = table.concat, string.format, string.gsub
local getinfo = debug.getinfo
local constant_value = constants.value

local modes = {}

local strict, trace -- the hooks of the modes turned on, nil while off
local gl -- the table whose functions are wrapped

local highest_primitive = 9 -- POLYGON: glBegin takes 0 (POINTS) to 9
local compile_only = constant_value('COMPILE')
local stale_error_reads = 16 -- a lost context reports an error forever

-- What the wrappers know of GL's state.
local block -- the position of the call that opened the block now open, or nil
local block_opener -- that call's function: 'gl.Begin', 'gl.CallList' or 'gl.CallLists'
local list -- {position =, compiling =, name =, leaves =} for the list gl.NewList opened, or nil
local unread_error -- an error trace read from GL and the script has yet to read, or nil
-- Per list name, what calling the list leaves of a block: 'open' when its last gl.Begin or gl.End
-- is a gl.Begin, 'closed' when it is a gl.End; nil for a list of neither.
local list_leaves = {}
local list_base = 0 -- gl.ListBase's, added to the names gl.CallLists calls

local own_source = getinfo(1, 'S').source
-- The sources of vantor's Lua modules (this one's directory): vantor.glu calls gl too.
local modules_source = own_source:match('^(@.*[/\\])[^/\\]*$') or own_source

-- "chunk:line" of the function `level` levels above the caller, or, where that is a function of
-- vantor's Lua modules, of the first one above it that is not; nil where there is none.
local function position(level)
    level = level + 2
    local info = getinfo(level, 'Sl')
    while info and (info.what == 'tail' or info.source:sub(1, #modules_source) == modules_source) do
        level = level + 1
        info = getinfo(level, 'Sl')
    end
    if info and info.currentline and info.currentline > 0 then
        return info.short_src .. ':' .. info.currentline
    end
end

-- A message with the position in front, as Lua's errors have it.
local function at(where, message)
    return where and where .. ': ' .. message or message
end

local escapes = {['\\'] = '\\\\', ["'"] = "\\'", ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t'}

-- A string as a Lua literal in single quotes.
function modes.quote(text)
    return "'" .. gsub(text, "[%c\\']", function(c)
        return escapes[c] or format('\\%03d', c:byte())
    end) .. "'"
end

local stderr = io and io.stderr
modes.write = function(line)
    if stderr then
        stderr:write(line, '\n')
    else
        print(line)
    end
end

-- GL's error state --------------------------------------------------------------------------------

local get_error -- the library's gl.GetError

-- Reads the errors GL holds from before a call. Strict drops them; trace keeps the first for the
-- script's next gl.GetError.
local function take_stale_errors()
    for _ = 1, stale_error_reads do
        local code = get_error()
        if code == 'NO_ERROR' then return end
        if not strict then unread_error = unread_error or code end
    end
end

-- The wrappers ----------------------------------------------------------------------------------

-- The list name a number argument stands for, 0 for none (names are whole and positive).
local function list_name(value)
    local number = tonumber(value)
    if not number or number ~= number or number < 1 then return 0 end
    return number - number % 1
end

-- What a call of the function leaves of a block when GL runs it: 'open', 'closed' or nil (no
-- change). A nested gl.Begin, or a gl.End with no block, changes nothing either: GL refuses them.
local leaves_of = {
    Begin = function(mode)
        local value = type(mode) == 'string' and constant_value(mode)
        return value and value <= highest_primitive and 'open' or nil
    end,
    End = function() return 'closed' end,
    CallList = function(name) return list_leaves[list_name(name)] end,
    CallLists = function(names)
        if type(names) ~= 'table' then return nil end
        local leaves
        for i = 1, #names do
            leaves = list_leaves[list_name(rawget(names, i)) + list_base] or leaves
        end
        return leaves
    end,
}

-- What the wrappers learn of lists from a call GL took without an error, outside a block.
local function follow_lists(name, ...)
    if name == 'NewList' then
        local number, mode = ...
        list = {position = position(2) or '?', name = list_name(number),
                compiling = constant_value(tostring(mode)) == compile_only}
    elseif name == 'EndList' and list then
        list_leaves[list.name] = list.leaves
        list = nil
    elseif name == 'ListBase' and not (list and list.compiling) then
        list_base = list_name(...)
    elseif name == 'DeleteLists' then
        local first, range = list_name((...)), tonumber((select(2, ...))) or 0
        for listed in pairs(list_leaves) do
            if listed >= first and listed < first + range then list_leaves[listed] = nil end
        end
    end
end

local function pack(...)
    return {n = select('#', ...), ...}
end

-- gl.GetError gives an error trace has read from GL first; strict does not check it.
local function get_error_wrapper(original)
    return function(...)
        local call_text = trace and trace.call_text('gl.GetError', select('#', ...), ...)
        local code
        if unread_error then
            code, unread_error = unread_error, nil
        else
            code = original(...)
        end
        if trace then trace.traced(call_text, {n = 2, true, code}) end
        return code
    end
end

-- Errors are raised by the wrapper itself, at the caller's line; debug.traceback leaves the
-- wrapper's frame out (see below).
local function wrap(name, original)
    if name == 'GetError' then return get_error_wrapper(original) end
    local label = 'gl.' .. name
    local block_change = leaves_of[name]
    local lists_change = name == 'NewList' or name == 'EndList' or name == 'ListBase' or
        name == 'DeleteLists'

    return function(...)
        local count = select('#', ...)
        local call_text = trace and trace.call_text(label, count, ...)
        local refusal = strict and strict.refusal(name, count, ...)
        if refusal then
            refusal = label .. ': ' .. refusal
            if trace then trace.traced(call_text, {n = 2, false, refusal}) end
            error(at(position(1), refusal), 0)
        end

        local leaves = block_change and block_change(...)
        local runs = not (list and list.compiling) -- GL runs the call now
        local opens = runs and leaves == 'open' and not block
        local closes = runs and leaves == 'closed' and block ~= nil
        if not block then take_stale_errors() end

        local results = pack(pcall(original, ...))
        local ok = results[1]
        if ok and opens then block, block_opener = position(1) or '?', label end
        if ok and closes then block = nil end
        if ok and leaves and list then list.leaves = leaves end
        local code -- the GL error the call left
        if not block then
            code = get_error()
            if code == 'NO_ERROR' then code = nil end
            if ok and not code and lists_change then follow_lists(name, ...) end
        end

        if trace then trace.traced(call_text, results, code) end
        if code and not strict then unread_error = unread_error or code end
        if not ok then
            local message = results[2]
            if type(message) ~= 'string' then error(message, 0) end
            -- The library's message has no position here, its caller being pcall.
            if strict then message = message .. strict.explanation(name, message, count, ...) end
            error(at(position(1), message), 0)
        end
        if code and strict then
            if closes then code = code .. ' (from gl.End or a call since gl.Begin)' end
            error(at(position(1), label .. ': ' .. code), 0)
        end
        return unpack(results, 2, results.n)
    end
end

local wrapped = setmetatable({}, {__mode = 'k'}) -- the wrappers made, as keys

local function is_wrapper(value)
    if wrapped[value] then return true end
    -- A wrapper of another copy of this module (package.loaded emptied and required again).
    local info = getinfo(value, 'S')
    return info.source == own_source
end

-- debug.traceback without the frames of the wrappers: a line of this file and the line of the
-- error call above it.
local original_traceback = debug.traceback
local own_frame = '\t' .. getinfo(1, 'S').short_src .. ':'

local function without_own_frames(text)
    if type(text) ~= 'string' or not text:find(own_frame, 1, true) then return text end
    local lines = {}
    for line in (text .. '\n'):gmatch('(.-)\n') do
        if line:sub(1, #own_frame) == own_frame then
            if lines[#lines] == "\t[C]: in function 'error'" then lines[#lines] = nil end
        else
            lines[#lines + 1] = line
        end
    end
    return concat(lines, '\n')
end

local function traceback(...)
    local count = select('#', ...)
    -- With no message at all the text starts at "stack traceback:", with '' at a new line.
    if count == 0 then return without_own_frames(original_traceback('', 2):sub(2)) end
    if type((...)) == 'thread' then return without_own_frames(original_traceback(...)) end
    local message, level = ...
    -- One level more for this function's own frame.
    local text = original_traceback(message, (tonumber(level) or 1) + 1)
    return without_own_frames(text)
end

local function install()
    local found = rawget(_G, 'gl')
    if type(found) ~= 'table' then found = package.loaded.gl end
    if type(found) ~= 'table' then
        error('vantor.modes: no gl table to wrap: load the library first (require "gl")', 0)
    end
    gl = found
    local names = {}
    for key, value in pairs(gl) do
        if type(value) == 'function' and not is_wrapper(value) then names[#names + 1] = key end
    end
    get_error = get_error or rawget(gl, 'GetError')
    for _, key in ipairs(names) do
        if key == 'GetError' then get_error = gl[key] end
        local wrapper = wrap(key, gl[key])
        wrapped[wrapper] = true
        gl[key] = wrapper
    end
    if debug.traceback ~= traceback then
        original_traceback = debug.traceback
        debug.traceback = traceback
    end
end

-- Turns mode `which` ('strict' or 'trace') on with its hooks (then modes[which]); returns the gl
-- table.
function modes.enable(which, hooks)
    if which == 'strict' then strict = hooks else trace = hooks end
    modes[which] = hooks
    install()
    return gl
end

function modes.finish()
    if not strict then return end
    if block then error(block .. ': ' .. block_opener .. ': the script ended before gl.End', 0) end
    if list then error(list.position .. ': gl.NewList: the script ended before gl.EndList', 0) end
end

function modes.frame(i, t)
    if trace then modes.write(format('-- frame %d (t = %.14g)', i, t)) end
end

return modes
