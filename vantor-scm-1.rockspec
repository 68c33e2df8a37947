-- LuaRocks builds vantor with its CMake build and installs gl.so, vantor/headless.so,
-- vantor/constants.so and the Lua modules vantor/strict.lua, vantor/trace.lua, ... as modules,
-- vantor-run in the tree's bin/, and the plugin vantor.so and libvantor-host.so beside the
-- modules, where the installed runner looks for it. The header, vantorConfig.cmake and vantor.pc
-- for host programs, and the man page, stay in the rock's directory
-- (luarocks show --rock-dir vantor): include/, share/cmake/vantor/, share/pkgconfig/, share/man/.
--   luarocks make vantor-scm-1.rockspec               (or --local, or --tree DIR)
-- For a LuaRocks that runs LuaJIT, add VANTOR_LUA=luajit.
rockspec_format = "3.0"
package = "vantor"
version = "scm-1"
source = {
   url = "git+file://.",
}
description = {
   summary = "The fixed-function OpenGL 1.1 interface for Lua 5.1 and LuaJIT",
   license = "MIT",
   detailed = [[
      gl.so gives stand-alone interpreters require "gl": the OpenGL 1.1 functions plus
      gluPerspective and gluLookAt as the table gl, for a process with a current GL context.
      vantor.headless opens such a context with no display, reads pixels back, saves PNGs and
      compares frames with golden images. vantor.image loads and saves PNG files as the gl
      functions' images. vantor.strict and vantor.trace turn GL errors and
      unknown constant names into Lua errors and trace every call. vantor-run runs scripts
      headless or in a window, with those modes and animation. Host programs open gl and the
      modules in their own Lua state with vantor_open (<vantor/vantor.h>, libvantor-host).
   ]],
}
dependencies = {
   "lua >= 5.1, < 5.2",
}
external_dependencies = {
   GL = { header = "GL/gl.h" },
   GLU = { header = "GL/glu.h" },
   EGL = { header = "EGL/egl.h" },
   PNG = { header = "png.h" },
}
build = {
   type = "cmake",
   variables = {
      CMAKE_BUILD_TYPE = "Release",
      CMAKE_INSTALL_PREFIX = "$(PREFIX)",
      CMAKE_INSTALL_BINDIR = "$(BINDIR)",
      CMAKE_INSTALL_DOCDIR = "$(PREFIX)/doc",
      VANTOR_INSTALL_LUA_CMOD_DIR = "$(LIBDIR)",
      VANTOR_INSTALL_LUA_LMOD_DIR = "$(LUADIR)",
      VANTOR_INSTALL_PLUGIN_DIR = "$(LIBDIR)/vantor",
      -- Out of $(LIBDIR), whose files LuaRocks moves to the tree's lib/lua/5.1/ as modules; the
      -- package files name that directory from the rock's own (tree/lib/luarocks/rocks-5.1/
      -- vantor/scm-1/).
      VANTOR_INSTALL_CMAKE_DIR = "share/cmake/vantor",
      VANTOR_INSTALL_PKGCONFIG_DIR = "share/pkgconfig",
      VANTOR_PACKAGE_PLUGIN_DIR = "../../../../lua/5.1/vantor",
      -- From the tree's bin/ to where LuaRocks puts the rock's lib/vantor/.
      VANTOR_RUNNER_PLUGIN_PATH = "../lib/lua/5.1/vantor/vantor.so",
      VANTOR_TESTS = "OFF",
      VANTOR_BENCH = "OFF",
   },
}
