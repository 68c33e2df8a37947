// What the gl table leaves in the registry for other modules: the function through which
// vantor.headless, after closing a context, lets the gl table free what it held for contexts now
// closed, and the image commands' array forms.
#pragma once

struct lua_State;

namespace vantor {

inline constexpr char contexts_closed_key[] = "vantor.contexts_closed";
int contexts_closed(lua_State* L);

// The registry table of the image commands' array forms (module/commands.h), for vantor.ffi.
inline constexpr char array_forms_key[] = "vantor.array_forms";

}  // namespace vantor
