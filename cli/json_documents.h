// The JSON documents of --json, one per call, each on one line. Their field
// names are stable (the manual page lists them):
//   "operation"  the service operation called, e.g. "GetCredit"
//   "result"     the service's answer: a number, a string, true/false, an
//                array, an object or null; records keep the service's own
//                member names (Status, TavIds, Id, WarningMessage,
//                SmsStatus, TavrikId, Message, SenderNumber, ReceiveNumber,
//                ReceiveDate, IsRelayed); a member the service left out
//                stays out, one it marked nil is null, an empty text is ""
//   "tavIds", "yourId"  what a delivery query asked for
// Send documents add "batch", "batches", "first" (the 1-based position of the
// batch's first recipient), "recipients" and "outcome" ("sent", "refused",
// "unknown", "not sent"), and "error" when no verdict came back; the summary
// document holds "summary". 64-bit integers are JSON numbers in full;
// date-times are ISO 8601 texts with their offset.
#pragma once

#include <cstdint>
#include <string>

#include "tavrik/TavrikWebservice.h"

class JsonWriter;

// {"operation":NAME,"result":
void beginCallDocument(JsonWriter& json, const std::string& operation);

void writeSendResult(JsonWriter& json, const tavrik::ReturnSmsResult* result);
void writeDeliveryWithClientId(JsonWriter& json, const tavrik::GetSmsDeliveryWithClientIdModel* delivery);
void writeReceivedMessages(JsonWriter& json, const tavrik::ArrayOfGetReceiveSmsModel& received);
void writeDateTime(JsonWriter& json, const tavrik::DateTimeValue* value);
void writeStrings(JsonWriter& json, const tavrik::ArrayOfString& values);
void writeIntegers(JsonWriter& json, const tavrik::ArrayOfLong& values);
void writeDeliveryStates(JsonWriter& json, const tavrik::ArrayOfSmsStatus& states);
