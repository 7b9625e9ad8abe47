/*
 * Turns the contract's enumerators into their wire names and back, with one constant table per
 * enumeration in which a name's position is the enumerator's numeric value. Writing a name is an
 * index into the table; reading one is a linear search whose index is cast back. Tables and
 * enumerations therefore have to keep the same order and length. The views handed out point at
 * string literals, so they stay valid for the whole run.
 */
#include "contract/enum_literals.h"

#include "util/text.h"

#include <array>
#include <cstddef>

namespace tavrik::sandbox {
namespace {

constexpr std::array<std::string_view, 2> sendTypeNames{"Normal", "Flash"};

// A verdict inserted in the middle of SmsReturn needs its name at the same place here, or the
// later ones go out under a neighbour's name. One name too many does not compile; one too few
// does, and leaves an empty last entry.
constexpr std::array<std::string_view, 15> smsReturnNames{"Successful",
                                                          "UnknownError",
                                                          "InsufficientCredit",
                                                          "ForbiddenHours",
                                                          "Filtered",
                                                          "NoFilters",
                                                          "PrivateNumberIsDisable",
                                                          "ArgumentIsNullOrIncorrect",
                                                          "MessageBodyIsNullOrEmpty",
                                                          "PrivateNumberIsIncorrect",
                                                          "ReceptionNumberIsIncorrect",
                                                          "SentTypeIsIncorrect",
                                                          "Warning",
                                                          "PanelIsBlocked",
                                                          "SiteUpdating"};

// Both NotDeliverd and NotDelivered occur, and texts are matched to the letter, so respelling an
// entry changes what is written and what is recognised.
constexpr std::array<std::string_view, 18> smsStatusNames{"NotFound",
                                                          "DoNotSend",
                                                          "InQueue",
                                                          "Sent",
                                                          "InsufficientCredit",
                                                          "Block",
                                                          "NotDeliverdSmsAdvertisingBlock",
                                                          "NotDeliverdBlackList",
                                                          "NotDeliverdDelay",
                                                          "NotDeliverdCanceled",
                                                          "NotDeliverdNoViber",
                                                          "NotDeliverdFiltering",
                                                          "WaitingForRecheckInOprator",
                                                          "OpratorFault",
                                                          "NotDeliveredBlocked",
                                                          "SendedButStatusNotUpdated",
                                                          "NotDeliveredDuplicate",
                                                          "NotDeliveredBlockPanel"};

}  // namespace

// at() throws std::out_of_range for a number cast to the enumeration from outside its range, where
// [] would read past the table.
std::string_view literalName(SendType value) { return sendTypeNames.at(static_cast<std::size_t>(value)); }
std::string_view literalName(SmsReturn value) { return smsReturnNames.at(static_cast<std::size_t>(value)); }
std::string_view literalName(SmsStatus value) { return smsStatusNames.at(static_cast<std::size_t>(value)); }

// " flash " is trimmed, matches entry 1 apart from case and gives SendType::Flash.
std::optional<SendType> parseSendType(std::string_view text) {
    const std::string_view trimmed = trimBlanks(text);
    for (std::size_t i = 0; i < sendTypeNames.size(); ++i) {
        if (equalsIgnoringAsciiCase(trimmed, sendTypeNames[i])) return static_cast<SendType>(i);
    }
    return std::nullopt;
}

namespace {

// Enum appears only in the return type, so callers must name it; Names is deduced, as the two
// arrays differ in length. Among the states "Sent" is index 3 and gives SmsStatus::Sent, while
// "sent" gives no value.
template <typename Enum, typename Names> std::optional<Enum> exactly(const Names& names, std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<SmsReturn> parseSmsReturn(std::string_view text) { return exactly<SmsReturn>(smsReturnNames, text); }
std::optional<SmsStatus> parseSmsStatus(std::string_view text) { return exactly<SmsStatus>(smsStatusNames, text); }

}  // namespace tavrik::sandbox
