-- A busted helper (--helper), or a script run first (luajit -e "dofile(...)"): require "gl" gives
-- vantor.ffi's table, made over the gl module of package.cpath, so that a suite or a test script
-- runs against it unchanged.
package.preload.gl = function(name)
    local path
    for template in package.cpath:gmatch('[^;]+') do
        local candidate = template:gsub('%?', 'gl')
        local file = io.open(candidate)
        if file then
            file:close()
            path = candidate
            break
        end
    end
    local open = assert(package.loadlib(assert(path, 'gl.so is not on package.cpath'),
        'luaopen_gl'))
    open(name) -- package.loaded.gl and the global gl: the C functions' table
    gl = require 'vantor.ffi'
    return gl
end
