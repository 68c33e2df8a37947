-- vantor.ffi_contexts: vantor.ffi's record for each GL context, where it keeps what GL may read
-- or write between calls (the arrays it hands GL, as cdata, are held by the record).
--
-- The context is told apart as the C functions tell it (commands/context_state.*): Mesa's
-- current context, else EGL's, else GLX's, asked through vantor.constants' find_context, whose
-- answer comes back in 32-bit halves: no object is made, so no finalizer runs while it is asked.
-- A record is made on first use, and belongs to the context current then, with the EGL and GLX
-- handles it was current with: a new context at the address of one that is gone gets a new
-- record. Records of contexts EGL no longer knows are let go whenever another context is found
-- current than the one before, or a context was closed since (vantor.headless tells
-- vantor.constants' watch of closes, from the registry where the gl table's function was).
--
-- contexts.current() returns the record of the context current now, or nil with none. It
-- allocates only when it makes a record, and then asks again, so that the record it returns is
-- that of the context current when it returns. A caller looks the record up after the last
-- allocation of its call, and hands GL nothing it has not put in that record.
local ffi = require 'ffi'
local constants = require 'vantor.constants'

assert(constants.find_context, "vantor.ffi needs the vantor.constants of the same build")
local identify = ffi.cast('void (*)(uint32_t *)', constants.identify)
local find = ffi.cast('void (*)(uint32_t *)', constants.find_context)
local closes = ffi.cast('uint32_t (*)(void)', constants.closes)
local context_alive = ffi.cast('int (*)(const uint32_t *)', constants.context_alive)

local found = ffi.new('uint32_t[8]')
local high = 4294967296

local contexts = {}

local records = {} -- by identity
local last -- the record found last
local closes_seen = -1 -- closes() when it was found

-- Whether the record's handles are those just found.
local function same_handles(record)
    local handles = record.handles
    return handles[2] == found[2] and handles[3] == found[3] and handles[4] == found[4] and
        handles[5] == found[5] and handles[6] == found[6] and handles[7] == found[7]
end

-- Lets go of the records of contexts EGL no longer knows, but the one of `identity` (nil: none).
local function let_go_of_closed(identity)
    for key, record in pairs(records) do
        if key ~= identity and context_alive(record.handles) == 0 then
            records[key] = nil
            if record == last then last = nil end
        end
    end
end

-- At each close by vantor.headless, the records of contexts EGL no longer knows are let go of
-- at once: a context made later may take a closed one's addresses, which would then find its
-- record alive.
constants.watch_closes(function() let_go_of_closed(nil) end)

function contexts.current()
    -- While the identity is the last one's and no context was closed since, it is that context.
    identify(found)
    local closed = closes()
    if last ~= nil and last.identity == found[0] + found[1] * high and closed == closes_seen then
        return last
    end
    if closed ~= closes_seen then
        closes_seen = closed
        let_go_of_closed(found[0] + found[1] * high)
    end
    while true do
        find(found)
        if last ~= nil and last.identity == found[0] + found[1] * high and same_handles(last) then
            return last
        end
        local identity = found[0] + found[1] * high
        if identity == 0 then return nil end
        let_go_of_closed(identity)
        local record = records[identity]
        if record ~= nil and same_handles(record) then
            last = record
            return record
        end
        -- Making it allocates, and a finalizer may make another context current meanwhile: the
        -- record is filled from a new answer, and the loop asks once more.
        record = {handles = ffi.new('uint32_t[8]')}
        find(found)
        identity = found[0] + found[1] * high
        if identity ~= 0 then
            ffi.copy(record.handles, found, ffi.sizeof(found))
            record.identity = identity
            records[identity] = record
            last = record
        end
    end
end

return contexts
