// The three entry points vantor.so exports to its host.
#pragma once

class Lua;

__attribute__((visibility("default"))) int luaopen_opengl(Lua* lua);
extern "C" __attribute__((visibility("default"))) void init_plugin(Lua* lua);
extern "C" __attribute__((visibility("default"))) void vantor_init(Lua* lua);
