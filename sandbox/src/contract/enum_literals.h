#pragma once
// The enumerations of the contract and their literal names on the wire.
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

enum class SendType { Normal, Flash };

enum class SmsReturn {
    Successful,
    UnknownError,
    InsufficientCredit,
    ForbiddenHours,
    Filtered,
    NoFilters,
    PrivateNumberIsDisable,
    ArgumentIsNullOrIncorrect,
    MessageBodyIsNullOrEmpty,
    PrivateNumberIsIncorrect,
    ReceptionNumberIsIncorrect,
    SentTypeIsIncorrect,
    Warning,
    PanelIsBlocked,
    SiteUpdating
};

enum class SmsStatus {
    NotFound,
    DoNotSend,
    InQueue,
    Sent,
    InsufficientCredit,
    Block,
    NotDeliverdSmsAdvertisingBlock,
    NotDeliverdBlackList,
    NotDeliverdDelay,
    NotDeliverdCanceled,
    NotDeliverdNoViber,
    NotDeliverdFiltering,
    WaitingForRecheckInOprator,
    OpratorFault,
    NotDeliveredBlocked,
    SendedButStatusNotUpdated,
    NotDeliveredDuplicate,
    NotDeliveredBlockPanel
};

std::string_view literalName(SendType value);
std::string_view literalName(SmsReturn value);
std::string_view literalName(SmsStatus value);

// Send types are read leniently: surrounding blanks and the case of ASCII
// letters are disregarded. No value for a text that names no literal.
std::optional<SendType> parseSendType(std::string_view text);

// Verdicts and delivery states by their exact literal names.
std::optional<SmsReturn> parseSmsReturn(std::string_view text);
std::optional<SmsStatus> parseSmsStatus(std::string_view text);

}  // namespace tavrik::sandbox
