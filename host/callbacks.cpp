/*
 * Turns input events into calls of the script's global functions. Lua's modifiers() holds a
 * pointer into the heap-allocated object, so delivery sets that field before a call and resets it
 * after. Held modifiers and the last pointer position carry over between events, so delivery order
 * matters.
 */
#include "host/callbacks.h"

#include <memory>

#include "host/lua_script.h"

namespace vantor::host {

namespace {

// modifiers(): {shift = , ctrl = , alt = }, each a boolean; upvalue 1 points at the Modifiers.
int push_modifiers(lua_State* L) {
    const auto* modifiers = static_cast<const Modifiers*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_createtable(L, 0, 3);
    lua_pushboolean(L, modifiers->shift);
    lua_setfield(L, -2, "shift");
    lua_pushboolean(L, modifiers->ctrl);
    lua_setfield(L, -2, "ctrl");
    lua_pushboolean(L, modifiers->alt);
    lua_setfield(L, -2, "alt");
    return 1;
}

int set_modifiers_function(lua_State* L) {
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, push_modifiers, 1);
    lua_setglobal(L, "modifiers");
    return 0;
}

}  // namespace

std::unique_ptr<Callbacks> Callbacks::install(lua_State* L, std::string* error) {
    std::unique_ptr<Callbacks> callbacks(new Callbacks(L));
    // The protected call passes the address as a light userdata, its only argument, and turns a
    // Lua error into a status.
    if (lua_cpcall(L, set_modifiers_function, &callbacks->current_) != 0) {
        const char* text = lua_tostring(L, -1);
        *error = text ? text : "(no message)";
        lua_pop(L, 1);
        return nullptr;
    }
    return callbacks;
}

bool Callbacks::deliver(const InputEvent& given, std::string* message) {
    if (given.kind == InputEvent::Kind::modifiers) {
        held_ = given.modifiers;
        return true;
    }
    InputEvent event = given;
    if (event.held_modifiers) event.modifiers = held_;
    // After a motion to (10, 20), a key with at_pointer set gets x 10, y 20, even if the script
    // defines no motion function: the position is stored before that check.
    if (event.at_pointer) {
        event.x = pointer_x_;
        event.y = pointer_y_;
    } else if (event.kind != InputEvent::Kind::reshape) {
        pointer_x_ = event.x;
        pointer_y_ = event.y;
    }
    const char* name = callback_name(event.kind);
    if (!has_global_function(L_, name)) return true;
    current_ = event.modifiers;
    const bool ran = call_global(L_, name, callback_arguments(event), message);
    // Reset on failure too, so modifiers() called outside a callback sees defaults.
    current_ = Modifiers();
    if (!ran) *message = describe_call(event) + ": " + *message;
    return ran;
}

}  // namespace vantor::host
