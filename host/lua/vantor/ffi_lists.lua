-- vantor.ffi_lists: whether a display list is compiled, and what vantor.ffi's primitives do
-- while one is, as the C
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

-- Whether GL is compiling a display list.
function lists.compiling_list()
    integer[0] = 0
    C.glGetIntegerv(list_index, integer)
    return integer[0] ~= 0
end

function lists.close_compiled_primitive()
    if lists.compiling_list() then C.glCallLists(0, unsigned_byte, no_names) end
end

return lists
