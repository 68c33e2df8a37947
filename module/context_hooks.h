// The registry function through which vantor.headless, after closing a context, lets the gl
// table free what it held for contexts now closed.
#pragma once

struct lua_State;

namespace vantor {

inline constexpr char contexts_closed_key[] = "vantor.contexts_closed";
int contexts_closed(lua_State* L);

}  // namespace vantor
