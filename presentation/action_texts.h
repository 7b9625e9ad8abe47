// What each of the window's ten actions writes for the service's answer,
// built without any widget so that the command-line client prints the same.
// The list texts are the list pattern over an empty text; their items are
// given on their own too, for the command-line client's plain lists, which
// put one item on a line. Texts are UTF-8. The literal names of states and verdicts come from
// the registered contract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regional_display.h"
#include "tavrik/TavrikWebservice.h"

// A credit or discount credit in decimal, without grouping.
std::string creditText(std::int32_t credit);

// The verdict in words, the line "Ids : " and the identifiers given to the
// messages: the first on the "Ids : " line, each further one after a blank
// line. WarningMessage and Id are not shown.
std::string sendResultText(const tavrik::ReturnSmsResult& result, std::string_view lineBreak);
// The verdict in words, and the identifiers, each as sendResultText shows it.
std::string sendVerdictText(const tavrik::ReturnSmsResult& result);
std::vector<std::string> sendIdItems(const tavrik::ReturnSmsResult& result);

// "result : " and the state's literal name, for each state.
std::string deliveryStatesText(const tavrik::ArrayOfSmsStatus& states, std::string_view lineBreak);
std::vector<std::string> deliveryStateItems(const tavrik::ArrayOfSmsStatus& states);

// "status : ", the state's name, "   id : " and the identifier, on one line.
std::string deliveryWithClientIdText(const tavrik::GetSmsDeliveryWithClientIdModel& delivery);

// The text of each received message; an entry without a record shows
// "(no message record)".
std::string receivedMessagesText(const tavrik::ArrayOfGetReceiveSmsModel& received, std::string_view lineBreak);
std::vector<std::string> receivedMessageItems(const tavrik::ArrayOfGetReceiveSmsModel& received);

// The reset's answer: -1 for true, 0 for false.
std::string visitedStatusResetText(bool reset);

// The expiry as a local date and time the region's way, or "No expiry date"
// when the service gave none. Throws what the conversion to local time throws.
std::string panelExpiryText(const tavrik::DateTimeValue* expiry, const RegionalSettings& region);

// Each sender number exactly as it came.
std::string senderNumbersText(const tavrik::ArrayOfString& numbers, std::string_view lineBreak);
std::vector<std::string> senderNumberItems(const tavrik::ArrayOfString& numbers);

// The result record a call must have given: its absence ends the action with
// the error "The service's answer holds no result".
[[noreturn]] void throwNoResult();
template <typename Record> const Record& requireResult(const std::unique_ptr<Record>& record) {
    if (!record) throwNoResult();
    return *record;
}
