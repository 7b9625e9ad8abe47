#include "json_documents.h"

#include "date_times.h"
#include "json_writer.h"

void beginCallDocument(JsonWriter& json, const std::string& operation) {
    json.beginObject().key("operation").string(operation).key("result");
}

void writeSendResult(JsonWriter& json, const tavrik::ReturnSmsResult* result) {
    if (!result) {
        json.null();
        return;
    }
    json.beginObject().key("Status").string(tavrik::LiteralName(result->Status()));
    // Members the service left out stay out: an empty TavIds is one the
    // service sent empty.
    if (result->TavIds_Specified()) {
        json.key("TavIds");
        writeIntegers(json, result->TavIds());
    }
    if (result->Id_Specified()) json.key("Id").string(result->Id());
    if (result->WarningMessage_Specified()) json.key("WarningMessage").string(result->WarningMessage());
    json.endObject();
}

void writeDeliveryWithClientId(JsonWriter& json, const tavrik::GetSmsDeliveryWithClientIdModel* delivery) {
    if (!delivery) {
        json.null();
        return;
    }
    json.beginObject()
        .key("SmsStatus")
        .string(tavrik::LiteralName(delivery->SmsStatus()))
        .key("TavrikId")
        .identifier(delivery->TavrikId())
        .endObject();
}

void writeReceivedMessages(JsonWriter& json, const tavrik::ArrayOfGetReceiveSmsModel& received) {
    json.beginArray();
    for (const auto& message : received) {
        if (!message) {
            json.null();
            continue;
        }
        json.beginObject();
        // The texts the service left out stay out.
        if (message->Message__Specified()) json.key("Message").string(message->Message_());
        json.key("SenderNumber").integer(message->SenderNumber());
        if (message->ReceiveNumber_Specified()) json.key("ReceiveNumber").string(message->ReceiveNumber());
        json.key("Id").integer(message->Id());
        json.key("ReceiveDate");
        writeDateTime(json, message->ReceiveDate());
        json.key("IsRelayed").boolean(message->IsRelayed());
        json.endObject();
    }
    json.endArray();
}

void writeDateTime(JsonWriter& json, const tavrik::DateTimeValue* value) {
    if (value)
        json.string(isoDateTimeText(*value));
    else
        json.null();
}

void writeStrings(JsonWriter& json, const tavrik::ArrayOfString& values) {
    json.beginArray();
    for (const std::string& value : values) json.string(value);
    json.endArray();
}

void writeIntegers(JsonWriter& json, const tavrik::ArrayOfLong& values) {
    json.beginArray();
    for (std::int64_t value : values) json.identifier(value);
    json.endArray();
}

void writeDeliveryStates(JsonWriter& json, const tavrik::ArrayOfSmsStatus& states) {
    json.beginArray();
    for (tavrik::SmsStatus state : states) json.string(tavrik::LiteralName(state));
    json.endArray();
}
