// What each of the window's ten actions writes for the service's answer,
// built without any widget so that the command-line client prints the same.
// The list texts are the list pattern over an empty text; their items are
// given on their own too, for the command-line client's plain lists, which
// put one item on a line. The literal names of states and verdicts come from
// the registered contract.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "regional_display.h"
#include "tavrik/TavrikWebservice.h"

// A credit or discount credit in decimal, without grouping.
QString creditText(std::int32_t credit);

// The verdict in words, the line "Ids : " and the identifiers given to the
// messages: the first on the "Ids : " line, each further one after a blank
// line. WarningMessage and Id are not shown.
QString sendResultText(const tavrik::ReturnSmsResult& result, QStringView lineBreak);
// The verdict in words, and the identifiers, each as sendResultText shows it.
QString sendVerdictText(const tavrik::ReturnSmsResult& result);
QStringList sendIdItems(const tavrik::ReturnSmsResult& result);

// "result : " and the state's literal name, for each state.
QString deliveryStatesText(const tavrik::ArrayOfSmsStatus& states, QStringView lineBreak);
QStringList deliveryStateItems(const tavrik::ArrayOfSmsStatus& states);

// "status : ", the state's name, "   id : " and the identifier, on one line.
QString deliveryWithClientIdText(const tavrik::GetSmsDeliveryWithClientIdModel& delivery);

// The text of each received message; an entry without a record shows
// "(no message record)".
QString receivedMessagesText(const tavrik::ArrayOfGetReceiveSmsModel& received, QStringView lineBreak);
QStringList receivedMessageItems(const tavrik::ArrayOfGetReceiveSmsModel& received);

// The reset's answer: -1 for true, 0 for false.
QString visitedStatusResetText(bool reset);

// The expiry as a local date and time the region's way, or "No expiry date"
// when the service gave none. Throws what the conversion to local time throws.
QString panelExpiryText(const tavrik::DateTimeValue* expiry, const RegionalSettings& region);

// Each sender number exactly as it came.
QString senderNumbersText(const tavrik::ArrayOfString& numbers, QStringView lineBreak);
QStringList senderNumberItems(const tavrik::ArrayOfString& numbers);

// The result record a call must have given: its absence ends the action with
// the error "The service's answer holds no result".
[[noreturn]] void throwNoResult();
template <typename Record> const Record& requireResult(const std::unique_ptr<Record>& record) {
    if (!record) throwNoResult();
    return *record;
}
