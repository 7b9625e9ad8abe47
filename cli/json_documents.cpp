/*
 * Turns the service's decoded answers into JSON through a JsonWriter the caller owns. The record
 * writers pass their members to member(), which settles whether each becomes null, is left out or
 * gets a value; the list writers emit one array element per entry. Each write function adds
 * exactly one complete value, so it can follow a key or stand inside an array. beginCallDocument()
 * instead leaves its object open with the "result" key waiting, so the caller must write one value
 * next and then end the object.
 */
#include "json_documents.h"

#include "date_times.h"
#include "json_writer.h"
#include "tavrik/nil_mark.h"

namespace {

// One member of a record: null when the service marked it nil, nothing when
// the service left it out (`present` false, for a member the record tells
// absent), else its value through `write`. An empty text stays "".
template <class Write>
void member(JsonWriter& json, const tavrik::Remotable& record, const char* name, bool present, Write write) {
    // The nil mark is tested before `present`, so a marked member comes out as null even where the
    // caller passes a plain true.
    if (tavrik::markedNil(record, name)) {
        json.key(name).null();
        return;
    }
    // The choice to leave a member out has to fall before key(): once a key is written, the text
    // is valid only if a value follows.
    if (!present) return;
    json.key(name);
    write();
}

}  // namespace

void beginCallDocument(JsonWriter& json, const std::string& operation) {
    json.beginObject().key("operation").string(operation).key("result");
}

void writeSendResult(JsonWriter& json, const tavrik::ReturnSmsResult* result) {
    // Null is still one value, so a "result" key written just before is not left without one.
    if (!result) {
        json.null();
        return;
    }
    const tavrik::ReturnSmsResult& r = *result;
    json.beginObject();
    member(json, r, "Status", true, [&] { json.string(tavrik::LiteralName(r.Status())); });
    // An empty TavIds is one the service sent empty.
    member(json, r, "TavIds", r.TavIds_Specified(), [&] { writeIntegers(json, r.TavIds()); });
    member(json, r, "Id", r.Id_Specified(), [&] { json.string(r.Id()); });
    member(json, r, "WarningMessage", r.WarningMessage_Specified(), [&] { json.string(r.WarningMessage()); });
    json.endObject();
}

void writeDeliveryWithClientId(JsonWriter& json, const tavrik::GetSmsDeliveryWithClientIdModel* delivery) {
    if (!delivery) {
        json.null();
        return;
    }
    const tavrik::GetSmsDeliveryWithClientIdModel& d = *delivery;
    json.beginObject();
    member(json, d, "SmsStatus", true, [&] { json.string(tavrik::LiteralName(d.SmsStatus())); });
    member(json, d, "TavrikId", true, [&] { json.identifier(d.TavrikId()); });
    json.endObject();
}

void writeReceivedMessages(JsonWriter& json, const tavrik::ArrayOfGetReceiveSmsModel& received) {
    json.beginArray();
    for (const auto& message : received) {
        // A null entry keeps its place in the array, so positions still match those in the
        // received list.
        if (!message) {
            json.null();
            continue;
        }
        const tavrik::GetReceiveSmsModel& m = *message;
        json.beginObject();
        member(json, m, "Message", m.Message__Specified(), [&] { json.string(m.Message_()); });
        member(json, m, "SenderNumber", true, [&] { json.integer(m.SenderNumber()); });
        member(json, m, "ReceiveNumber", m.ReceiveNumber_Specified(), [&] { json.string(m.ReceiveNumber()); });
        member(json, m, "Id", true, [&] { json.integer(m.Id()); });
        // A date-time the service left out has no value: null.
        member(json, m, "ReceiveDate", true, [&] { writeDateTime(json, m.ReceiveDate()); });
        member(json, m, "IsRelayed", true, [&] { json.boolean(m.IsRelayed()); });
        json.endObject();
    }
    json.endArray();
}

// member() has already written the key when ReceiveDate comes here, so both branches must write a
// value.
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
    // identifier() rather than integer(), so TavIds and plain lists follow the same setting: 12 is
    // written as 12 or as "12".
    for (std::int64_t value : values) json.identifier(value);
    json.endArray();
}

void writeDeliveryStates(JsonWriter& json, const tavrik::ArrayOfSmsStatus& states) {
    json.beginArray();
    for (tavrik::SmsStatus state : states) json.string(tavrik::LiteralName(state));
    json.endArray();
}
