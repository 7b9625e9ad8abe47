/*
 * Removes a known prefix, then checks that ten digits starting with 9 remain.
 */
#include "provider/recipient_number.h"

#include <array>

namespace tavrik::sandbox {

std::optional<std::string> normalizeMobileNumber(std::string_view text) {
    constexpr std::array<std::string_view, 4> prefixes{"+98", "0098", "98", "0"};
    std::string_view national = text;
    if (national.size() != 10) {
        bool matched = false;
        // Length and prefix must both fit, so the order of the prefixes does not matter:
        // 00989121234567 has 14 characters and fits only 0098. Ten characters are taken as having
        // no prefix.
        for (const auto prefix : prefixes) {
            if (national.size() == prefix.size() + 10 && national.substr(0, prefix.size()) == prefix) {
                national.remove_prefix(prefix.size());
                matched = true;
                break;
            }
        }
        if (!matched) return std::nullopt;
    }
    if (national.front() != '9') return std::nullopt;
    for (const char c : national) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::string(national);
}

}  // namespace tavrik::sandbox
