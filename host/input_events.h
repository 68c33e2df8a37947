// The keyboard, mouse and window events a script's GLUT-style callbacks receive: their form, the
// text form --event gives them in, and the callback each one calls.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace vantor::host {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct InputEvent {
    enum class Kind { key, key_up, mouse, motion, passive_motion, reshape, modifiers };
    Kind kind = Kind::key;
    std::string name;             // key: the character or the key's name; mouse: the button
    bool down = true;             // mouse: the button's state
    int x = 0;                    // reshape: the width
    int y = 0;                    // reshape: the height
    bool at_pointer = false;      // key, key_up: x, y are wherever the pointer was last
    Modifiers modifiers;          // held during the event; what a modifiers event sets
    bool held_modifiers = false;  // modifiers are the last modifiers event's (replayed events)
    int frame = 1;                // replayed: the frame it comes before
    std::string text;             // replayed: the --event text it was read from
};

// The names of the keys that are not one printable character.
const std::vector<std::string>& key_names();

// Reads an --event EVENT, [N@]KIND:ARGUMENTS (see run_help). A key or key_up takes the rest of
// the text literally: one character is that key (so key:: is ':'), more must be a key's name; its
// position is the pointer's. The modifiers held are the last modifiers event's. On failure returns
// false and sets *error to one line naming the text.
bool parse_event(const std::string& text, InputEvent* event, std::string* error);

// The global Lua function the event calls; null for a modifiers event, which calls none.
const char* callback_name(InputEvent::Kind kind);

using CallbackArgument = std::variant<double, std::string>;

// The callback's arguments, GLUT's: key(key, x, y), mouse(button, state, x, y), motion(x, y),
// passive_motion(x, y), reshape(width, height).
std::vector<CallbackArgument> callback_arguments(const InputEvent& event);

// The call as Lua would write it, for messages: key('r', 4, 5).
std::string describe_call(const InputEvent& event);

}  // namespace vantor::host
