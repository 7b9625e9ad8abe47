// Following sent messages and reading the inbox: delivery states by the
// service's identifiers or by the caller's own, received messages, and the
// reset of their visited mark.
#include <istream>
#include <memory>

#include "cli_errors.h"
#include "command.h"
#include "date_times.h"
#include "json_documents.h"
#include "json_writer.h"
#include "output.h"
#include "window_texts.h"

namespace {

// A word of standard input: a number, or a number as a JSON string ("12"),
// which is how identifiers pass exactly through readers that hold numbers
// as doubles.
std::int64_t identifierWord(std::string word) {
    // The length check keeps a lone quote from matching as both ends. For "12" in quotes, four
    // characters, the two in the middle remain.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
    return integerArgument(word, "identifier");
}

// The identifiers on the command line; "-" reads more, separated by blanks
// or line breaks, from standard input. Standard input without any is a
// mistake of the pipeline before, not a question to the service.
tavrik::ArrayOfLong identifiers(const ParsedOptions& options, Io& io) {
    if (options.operands.empty()) throw UsageError("give at least one identifier");
    tavrik::ArrayOfLong ids;
    for (const std::string& operand : options.operands) {
        if (operand != "-") {
            ids.push_back(integerArgument(operand, "identifier"));
            continue;
        }
        // readCredentials takes the first line of the same stream as the password, so the two uses
        // would compete for the input.
        if (options.has("password-stdin"))
            throw UsageError("standard input cannot hold both the password and identifiers");
        // Comparing with the earlier count, not with zero, catches empty input even when other
        // operands gave identifiers: with "5 -" before is 1. A second "-" is refused as well,
        // since the first has read the stream to its end.
        const std::size_t before = ids.size();
        for (std::string word; io.in >> word;) ids.push_back(identifierWord(word));
        if (ids.size() == before) throw UsageError("standard input holds no identifier");
    }
    return ids;
}

// The optional bounds of an inbox query, where a null pointer means no limit on that side. The
// pointers are shared because the works below capture a Period by copy, which unique pointers
// would not allow.
struct Period {
    std::shared_ptr<tavrik::DateTimeValue> since, until;
};

// Parses the bounds while the command line is being read, so a bad date-time ends in a UsageError
// that names its option before the service is called.
Period period(const ParsedOptions& options) {
    Period p;
    if (const auto since = options.value("since")) p.since = dateTimeArgument(*since, "since");
    if (const auto until = options.value("until")) p.until = dateTimeArgument(*until, "until");
    return p;
}

const std::vector<OptionRow> kPeriodOptions{
    {"since", "DATE-TIME", "only messages received at or after this time (ISO 8601, local without offset)"},
    {"until", "DATE-TIME", "only messages received at or before this time"},
};

// Identifiers are read now and copied into the returned work, which runs later with a
// CommandContext. Bad operands therefore fail before the call, and the work does not depend on the
// options or on standard input.
Work deliveryWork(const ParsedOptions& options, Io& io) {
    const tavrik::ArrayOfLong ids = identifiers(options, io);
    return [ids](CommandContext& c) {
        // All identifiers go out in one call, in the order given and with duplicates kept.
        const tavrik::ArrayOfSmsStatus states = c.service.GetSmsDelivery(&c.security, ids);
        if (c.json()) {
            JsonWriter json;
            // The document repeats the identifiers asked for beside the result, so a reader can
            // match the two without knowing the command line.
            json.beginObject().key("operation").string("GetSmsDelivery").key("tavIds");
            writeIntegers(json, ids);
            json.key("result");
            writeDeliveryStates(json, states);
            printDocument(c.io.out, json.endObject().text());
        } else {
            printText(c.io.out, itemLines(deliveryStateItems(states)));
        }
        // Success means that the call was answered. The states themselves do not affect the exit
        // code, so a script has to read the output.
        return ExitCode::success;
    };
}

// Takes exactly one identifier, and "-" has no special meaning here: it goes to integerArgument
// like any other word.
Work clientDeliveryWork(const ParsedOptions& options, Io&) {
    if (options.operands.size() != 1) throw UsageError("give one identifier: the one given when sending");
    const std::int64_t yourId = integerArgument(options.operands.front(), "identifier");
    return [yourId](CommandContext& c) {
        const auto delivery = c.service.GetSmsDeliveryWithClientId(&c.security, yourId);
        if (c.json()) {
            JsonWriter json;
            json.beginObject().key("operation").string("GetSmsDeliveryWithClientId").key("yourId").identifier(yourId);
            json.key("result");
            // The JSON branch hands over the bare pointer without checking it, while the text
            // branch passes the result through requireResult first.
            writeDeliveryWithClientId(json, delivery.get());
            printDocument(c.io.out, json.endObject().text());
        } else {
            printText(c.io.out, deliveryWithClientIdText(requireResult(delivery)));
        }
        return ExitCode::success;
    };
}

// Both inbox commands take their limits from options alone, so a stray operand is refused, not
// silently ignored.
Work inboxWork(const ParsedOptions& options, Io&) {
    requireNoOperands(options);
    const Period bounds = period(options);
    return [bounds](CommandContext& c) {
        // By the command's own help this call also marks the messages as read, so running it again
        // is no way to repeat the output; inbox-reset clears the marks. A bound that was not given
        // is passed as null.
        const auto received = c.service.GetReceiveSms(&c.security, bounds.since.get(), bounds.until.get());
        if (c.json()) {
            JsonWriter json;
            // Opens the object and leaves the writer ready for the result value, which must be
            // written next, before endObject.
            beginCallDocument(json, "GetReceiveSms");
            writeReceivedMessages(json, received);
            printDocument(c.io.out, json.endObject().text());
        } else {
            printText(c.io.out, itemLines(receivedMessageItems(received)));
        }
        return ExitCode::success;
    };
}

// Has the same shape as inboxWork and the same bounds, so the options that selected messages for
// inbox select them here too.
Work inboxResetWork(const ParsedOptions& options, Io&) {
    requireNoOperands(options);
    const Period bounds = period(options);
    return [bounds](CommandContext& c) {
        const bool reset = c.service.ResetReceiveSmsVisitedStatus(&c.security, bounds.since.get(), bounds.until.get());
        if (c.json()) {
            JsonWriter json;
            beginCallDocument(json, "ResetReceiveSmsVisitedStatus");
            printDocument(c.io.out, json.boolean(reset).endObject().text());
        } else {
            printText(c.io.out, visitedStatusResetText(reset));
        }
        // A reset that found no mark to clear is still a success; only the printed value tells the
        // two apart.
        return ExitCode::success;
    };
}

}  // namespace

// Each row ends with the function that checks the operands and options and returns the work to
// run. Such a function should refuse bad input itself, since the returned work goes straight to
// the service.
std::vector<Command> deliveryCommands() {
    return {
        {"delivery",
         "GetSmsDelivery",
         "ID...",
         "the delivery state of messages, by the identifiers the service gave",
         "Prints \"result : \" and the state for each identifier, in order. An ID of - reads identifiers from "
         "standard input.",
         {},
         deliveryWork},
        {"client-delivery",
         "GetSmsDeliveryWithClientId",
         "ID",
         "the delivery state of the message sent with your own identifier ID",
         "",
         {},
         clientDeliveryWork},
        {"inbox", "GetReceiveSms", "", "the received messages not read yet; they are then marked read",
         "Prints the text of each message, one a line (a line break in it written \\n); --json gives every member.",
         kPeriodOptions, inboxWork},
        {"inbox-reset", "ResetReceiveSmsVisitedStatus", "", "marks received messages unread again",
         "Prints -1 when a mark was cleared, 0 when there was none to clear.", kPeriodOptions, inboxResetWork},
    };
}
