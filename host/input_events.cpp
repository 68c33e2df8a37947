/*
 * Turns the text of a replayed event into an InputEvent, and an InputEvent into the name and
 * arguments of the Lua callback it calls. parse_event strips an optional frame prefix, looks the
 * kind up in a table and hands the rest to the parser for that kind's arguments. The same table
 * supplies the forms quoted in error messages and the callback names, and describe_call joins name
 * and arguments into one readable call.
 */
#include "host/input_events.h"

#include <cstdio>

namespace vantor::host {

namespace {

constexpr int max_frame = 1000000;
constexpr int max_coordinate = 1000000;
constexpr int max_side = 16384;

struct KindName {
    InputEvent::Kind kind;
    const char* name;
    const char* form;  // what follows the kind, for messages
};

// The entries stand in the order of the Kind enumerators, because callback_name uses the
// enumerator's value as an index: motion is 3 and must stay the fourth entry. A kind added to one
// has to be added to the other at the same place.
constexpr KindName kinds[] = {
    {InputEvent::Kind::key, "key",
     "key:K, K one character or a key's name (LEFT, F1, ESCAPE, ...)"},
    {InputEvent::Kind::key_up, "key_up",
     "key_up:K, K one character or a key's name (LEFT, F1, ESCAPE, ...)"},
    {InputEvent::Kind::mouse, "mouse",
     "mouse:BUTTON:STATE:X:Y, BUTTON LEFT, MIDDLE, RIGHT, WHEEL_UP or WHEEL_DOWN, STATE DOWN or "
     "UP"},
    {InputEvent::Kind::motion, "motion", "motion:X:Y"},
    {InputEvent::Kind::passive_motion, "passive_motion", "passive_motion:X:Y"},
    {InputEvent::Kind::reshape, "reshape", "reshape:WIDTH:HEIGHT, each 0 to 16384"},
    {InputEvent::Kind::modifiers, "modifiers",
     "modifiers:none or modifiers:M+..., M shift, ctrl or alt"},
};

// Empty parts are kept, so "4::5" split at ':' gives "4", "" and "5", and an empty text gives one
// empty part. The callers rely on this to reject missing fields.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A decimal integer, with a '-' where `negative_allowed`, of magnitude at most `highest`.
bool parse_integer(const std::string& text, bool negative_allowed, int highest, int* value) {
    std::size_t at = negative_allowed && !text.empty() && text[0] == '-' ? 1 : 0;
    // A lone '-' or an empty text has no digits left and fails. The limit of seven digits, leading
    // zeros included, keeps magnitude below 10000000, so the loop can't overflow an int before the
    // result is compared with highest.
    if (at == text.size() || text.size() - at > 7) return false;
    int magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        magnitude = magnitude * 10 + (text[at] - '0');
    }
    if (magnitude > highest) return false;
    *value = text[0] == '-' ? -magnitude : magnitude;
    return true;
}

bool parse_position(const std::string& x, const std::string& y, InputEvent* event) {
    return parse_integer(x, true, max_coordinate, &event->x) &&
           parse_integer(y, true, max_coordinate, &event->y);
}

bool parse_key(const std::string& key, InputEvent* event) {
    // The range from space to '~' is printable ASCII, so a control character or a non-ASCII byte
    // fails. Longer texts must match a listed name exactly, case included: "F1" passes, "f1"
    // doesn't.
    if (key.size() == 1 && key[0] >= ' ' && key[0] <= '~') {
        event->name = key;
        return true;
    }
    for (const std::string& name : key_names()) {
        if (key == name) {
            event->name = key;
            return true;
        }
    }
    return false;
}

bool parse_modifiers(const std::string& list, Modifiers* modifiers) {
    *modifiers = Modifiers();
    if (list == "none") return true;
    // "shift+ctrl" sets two flags, and a repeated name sets the same flag again. "shift+" leaves
    // an empty last part, which matches nothing and fails, as does "none" inside a longer list.
    for (const std::string& name : split(list, '+')) {
        bool* held = name == "shift"  ? &modifiers->shift
                     : name == "ctrl" ? &modifiers->ctrl
                     : name == "alt"  ? &modifiers->alt
                                      : nullptr;
        if (held == nullptr) return false;
        *held = true;
    }
    return true;
}

// The arguments after KIND: (what the text holds after its first ':').
bool parse_arguments(const std::string& arguments, InputEvent* event) {
    using Kind = InputEvent::Kind;
    // Keys and modifiers return before the split at ':', so a key's text reaches parse_key whole
    // and the default case of the switch is left with motion and passive_motion.
    if (event->kind == Kind::key || event->kind == Kind::key_up) {
        event->at_pointer = true;
        return parse_key(arguments, event);
    }
    if (event->kind == Kind::modifiers) return parse_modifiers(arguments, &event->modifiers);
    const std::vector<std::string> parts = split(arguments, ':');
    switch (event->kind) {
        case Kind::mouse:
            if (parts.size() != 4) return false;
            if (parts[0] != "LEFT" && parts[0] != "MIDDLE" && parts[0] != "RIGHT" &&
                parts[0] != "WHEEL_UP" && parts[0] != "WHEEL_DOWN") {
                return false;
            }
            if (parts[1] != "DOWN" && parts[1] != "UP") return false;
            event->name = parts[0];
            event->down = parts[1] == "DOWN";
            return parse_position(parts[2], parts[3], event);
        case Kind::reshape:
            return parts.size() == 2 && parse_integer(parts[0], false, max_side, &event->x) &&
                   parse_integer(parts[1], false, max_side, &event->y);
        default:
            return parts.size() == 2 && parse_position(parts[0], parts[1], event);
    }
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The "%.14g" form leaves out a zero fraction, so 4.0 prints as 4, the way Lua 5.1 prints its
// numbers.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", value);
    return text;
}

}  // namespace

const std::vector<std::string>& key_names() {
    static const std::vector<std::string> names = {
        "LEFT", "RIGHT",     "UP",     "DOWN", "F1",  "F2",      "F3",        "F4",     "F5",
        "F6",   "F7",        "F8",     "F9",   "F10", "F11",     "F12",       "ESCAPE", "RETURN",
        "TAB",  "BACKSPACE", "DELETE", "HOME", "END", "PAGE_UP", "PAGE_DOWN", "INSERT"};
    return names;
}

bool parse_event(const std::string& text, InputEvent* event, std::string* error) {
    *event = InputEvent();
    event->held_modifiers = true;
    event->text = text;
    std::string rest = text;
    const std::size_t at = text.find('@');
    const std::size_t colon = text.find(':');
    // An '@' ends a frame number only ahead of the first ':', so "key:@" is the '@' key. With no
    // ':' colon is npos, larger than any position, and the prefix is still read. For "12@key:a",
    // at is 2, the frame becomes 12 and rest is "key:a".
    if (at != std::string::npos && at < colon) {
        if (!parse_integer(text.substr(0, at), false, max_frame, &event->frame) ||
            event->frame < 1) {
            *error = "bad event '" + text + "' (N@ needs a frame N from 1 to " +
                     std::to_string(max_frame) + ")";
            return false;
        }
        rest = text.substr(at + 1);
    }
    const std::size_t separator = rest.find(':');
    const std::string kind = rest.substr(0, separator);
    for (const KindName& known : kinds) {
        if (kind != known.name) continue;
        event->kind = known.kind;
        // The npos test has to come first: npos + 1 wraps to 0, and the kind's own name would be
        // parsed as its arguments.
        if (separator == std::string::npos || !parse_arguments(rest.substr(separator + 1), event)) {
            *error = "bad event '" + text + "' (expected " + known.form + ")";
            return false;
        }
        return true;
    }
    *error = "bad event '" + text +
             "' (expected [N@]KIND:..., KIND key, key_up, mouse, motion, passive_motion, reshape "
             "or modifiers)";
    return false;
}

const char* callback_name(InputEvent::Kind kind) {
    return kind == InputEvent::Kind::modifiers ? nullptr : kinds[static_cast<int>(kind)].name;
}

std::vector<CallbackArgument> callback_arguments(const InputEvent& event) {
    const double x = event.x, y = event.y;
    switch (event.kind) {
        case InputEvent::Kind::key:
        case InputEvent::Kind::key_up:
            return {event.name, x, y};
        case InputEvent::Kind::mouse:
            return {event.name, std::string(event.down ? "DOWN" : "UP"), x, y};
        case InputEvent::Kind::modifiers:
            return {};
        default:
            return {x, y};
    }
}

// A mouse press gives mouse('LEFT', 'DOWN', 4, 5); a modifiers event, which has no callback and no
// arguments, gives modifiers().
std::string describe_call(const InputEvent& event) {
    const char* name = callback_name(event.kind);
    std::string text = name ? name : "modifiers";
    text += '(';
    bool first = true;
    for (const CallbackArgument& argument : callback_arguments(event)) {
        if (!first) text += ", ";
        first = false;
        text += std::holds_alternative<double>(argument) ? number_text(std::get<double>(argument))
                                                         : quoted(std::get<std::string>(argument));
    }
    return text + ')';
}

}  // namespace vantor::host
