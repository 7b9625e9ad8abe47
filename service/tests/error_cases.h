// Shared by the table-driven error tests: a text with the message it must
// raise, and the message an action raised.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "tavrik/errors.h"

namespace tavrik {

struct TextAndMessage {
    const char* text;
    const char* message;
};

inline void PrintTo(const TextAndMessage& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// The message of the Error the action raised, "(no error)" when it raised none.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace tavrik
