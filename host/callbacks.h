// The script's GLUT-style callbacks: the global functions key, key_up, mouse, motion,
// passive_motion and reshape, called for input events, and the global modifiers() they read.
#pragma once

#include <lua.hpp>
#include <memory>
#include <string>

#include "host/input_events.h"

namespace vantor::host {

class Callbacks {
  public:
    // Sets the global modifiers() of L, which reads this object: it must outlive L's use of it.
    // Returns null and sets *error if Lua fails.
    static std::unique_ptr<Callbacks> install(lua_State* L, std::string* error);

    Callbacks(const Callbacks&) = delete;
    Callbacks& operator=(const Callbacks&) = delete;

    // Calls the event's callback, if the script defines it (a modifiers event calls none: it
    // sets the modifiers of the replayed events after it). A key without a position of its own
    // gets the pointer's last one. On an error returns false with *message the callback's call
    // and Lua's message with its traceback.
    bool deliver(const InputEvent& event, std::string* message);

  private:
    explicit Callbacks(lua_State* L) : L_(L) {}

    lua_State* L_;
    Modifiers current_;  // what modifiers() returns: those of the event being delivered
    Modifiers held_;     // those of the last modifiers event
    int pointer_x_ = 0;
    int pointer_y_ = 0;
};

}  // namespace vantor::host
