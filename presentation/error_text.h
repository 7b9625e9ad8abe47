// The text shown for an error that ended an action: in the window's error
// box, and after "tavrik: " on the command-line client's standard error.
// Messages are UTF-8; a byte that is not part of a well-formed character is
// shown as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Messages longer than this many UTF-16 units are cut: a fault string or a
// quoted value may be megabytes long, and showing it whole takes minutes.
inline constexpr std::size_t kErrorMessageCap = 4000;

// The message unchanged up to kErrorMessageCap units; a longer one is cut
// there (never inside a character) and ends in an ellipsis.
std::string boundedMessage(std::string_view message);

// The bounded message, with a period appended when the message was not cut,
// is not empty and its last character's code is above that of the period.
std::string errorBoxText(std::string_view message);

// Shown for an exception that carries no message of its own.
std::string unknownErrorMessage();
