// The account's own values: credit, discount credit, panel expiry, sender
// numbers and the server's time.
#include "command.h"
#include "json_documents.h"
#include "json_writer.h"
#include "output.h"
#include "region/locale_region.h"
#include "window_texts.h"

namespace {

// A command that calls the service once with the credentials alone and
// prints its answer as `text` gives it, or as the operation's JSON document
// with the result `result` writes.
template <class Call, class Text, class Result>
std::function<Work(const ParsedOptions&, Io&)> credentialsOnly(const char* operation, Call call, Text text,
                                                               Result result) {
    // Two stages: the outer lambda is what runCommand calls as prepare, so operands are checked
    // before any configuration or credentials are read; the Work it returns runs later, once the
    // service exists. Both capture by copy because each outlives the call that made it. The
    // operation is copied only as a pointer, so pass a string literal or something that lives as
    // long.
    return [=](const ParsedOptions& options, Io&) -> Work {
        requireNoOperands(options);
        return [=](CommandContext& context) {
            const auto answer = call(context);
            if (context.json()) {
                JsonWriter document;
                beginCallDocument(document, operation);
                result(document, answer);
                printDocument(context.io.out, document.endObject().text());
            } else {
                // Nothing is printed until the call has returned. runCommand's retry loop relies
                // on this: a failed attempt may run this Work again, and earlier output would then
                // appear twice.
                printText(context.io.out, text(answer));
            }
            // Not yet the final exit code: finishOutput flushes the stream and turns this into a
            // failure if the output could not be written.
            return ExitCode::success;
        };
    };
}

void writeInteger(JsonWriter& json, std::int32_t value) { json.integer(value); }

// The region's date display, from the C library's locale.
RegionalSettings readRegion() {
    RegionalSettings region = regionalSettingsFromEnvironment();
    // The format is handed to the library as shared state, not tied to one value, so it stays in
    // force after this function returns.
    tavrik::setRegionalFormat(serviceRegionalFormat(region));
    return region;
}

}  // namespace

// Each row names its operation twice, and the two must agree: the row's own goes to retrySafetyOf,
// while the one given to credentialsOnly labels the JSON document.
std::vector<Command> accountCommands() {
    return {
        {"credit",
         "GetCredit",
         "",
         "the account's credit",
         "",
         {},
         credentialsOnly(
             "GetCredit", [](CommandContext& c) { return c.service.GetCredit(&c.security); }, creditText,
             writeInteger)},
        {"discount-credit",
         "GetDiscountCredit",
         "",
         "the account's discount credit",
         "",
         {},
         credentialsOnly(
             "GetDiscountCredit", [](CommandContext& c) { return c.service.GetDiscountCredit(&c.security); },
             creditText, writeInteger)},
        {"expiry",
         "GetPanelExpireDate",
         "",
         "when the account's panel expires",
         "Prints the local date and time in the region's formats, as date +%x and +%X write them (LC_ALL, "
         "LC_TIME, LANG); --json gives the "
         "ISO 8601 text with its offset.",
         {},
         credentialsOnly(
             "GetPanelExpireDate", [](CommandContext& c) { return c.service.GetPanelExpireDate(&c.security); },
             [](const std::unique_ptr<tavrik::DateTimeValue>& expiry) {
                 // readRegion runs as an argument, so the library's regional format is set before
                 // panelExpiryText starts. The JSON branch below never reads the region.
                 return panelExpiryText(expiry.get(), readRegion());
             },
             [](JsonWriter& json, const std::unique_ptr<tavrik::DateTimeValue>& expiry) {
                 writeDateTime(json, expiry.get());
             })},
        {"senders",
         "GetSenderNumbers",
         "",
         "the sender numbers the account may use",
         "",
         {},
         credentialsOnly(
             "GetSenderNumbers", [](CommandContext& c) { return c.service.GetSenderNumbers(&c.security); },
             [](const tavrik::ArrayOfString& numbers) { return itemLines(senderNumberItems(numbers)); }, writeStrings)},
        {"time",
         "GetServertime",
         "",
         "the service's current time, as its text",
         "",
         {},
         credentialsOnly(
             "GetServertime", [](CommandContext& c) { return c.service.GetServertime(&c.security); },
             [](const std::string& time) { return time; },
             [](JsonWriter& json, const std::string& time) { json.string(time); })},
    };
}
