-- vantor.ffi_lists: what vantor.ffi's primitives do while a display list is compiled, as the C
-- functions do (commands/client_array_hooks.h). Mesa 22.3 crashes playing a list back in
-- FEEDBACK or SELECT mode where one of its vertex lists holds several primitives of some
-- sequences of modes, so each primitive compiled into a list (End, DrawArrays, DrawElements,
-- Rect) is followed by a glCallLists of no names, which compiles to nothing but ends Mesa's
-- vertex list.
local ffi = require 'ffi'
local arguments = require 'vantor.ffi_arguments'
local C = require 'vantor.ffi_gl'

local list_index, unsigned_byte = arguments.value('LIST_INDEX'), arguments.value('UNSIGNED_BYTE')
local integer = ffi.new('GLint[1]')
local no_names = ffi.new('uint8_t[1]')

local lists = {}

function lists.close_compiled_primitive()
    integer[0] = 0
    C.glGetIntegerv(list_index, integer)
    if integer[0] ~= 0 then C.glCallLists(0, unsigned_byte, no_names) end
end

return lists
