/*
 * Cuts the list into consecutive half-open ranges and hands them to the caller's send function one
 * after another. A verdict that comes back makes the range sent or refused, and the loop goes on
 * to the next. An exception is sorted by whether the request can have reached the service, and it
 * ends the loop. Outcomes are added up in recipients for the summary, while the exit code comes
 * from the first failure, an interrupt or the refused count. The context's requestSent flag
 * carries state between these steps: it is cleared before a request and read after a failure.
 */
#include "batch_send.h"

#include <algorithm>

#include "error_report.h"
#include "interrupt.h"
#include "json_documents.h"
#include "json_writer.h"
#include "output.h"
#include "progress_bar.h"
#include "tavrik/errors.h"
#include "window_texts.h"

namespace {

enum class Outcome { sent, refused, unknown, notSent };

// The words are the "outcome" values of the JSON documents, so a program that reads those depends
// on their spelling. The empty string is left for a value outside the enum.
const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::sent:
            return "sent";
        case Outcome::refused:
            return "refused";
        case Outcome::unknown:
            return "unknown";
        case Outcome::notSent:
            return "not sent";
    }
    return "";
}

// Failures of libcurl that leave nothing sent: the proxy or the host was not
// found, the connection or the TLS handshake failed.
bool failedBeforeSending(int curlCode) {
    for (int code : {5, 6, 7, 35, 60})
        if (curlCode == code) return true;
    return false;
}

// Whether a failed batch may have reached the service. A fault or a client
// error status is the service refusing it; a failure before the request was
// handed over sent nothing; anything else after that lost the answer.
Outcome outcomeOfFailure(const std::exception& error, bool requestSent) {
    // This test comes first because without a request the kind of error no longer matters.
    if (!requestSent) return Outcome::notSent;
    if (dynamic_cast<const tavrik::RemoteFault*>(&error)) return Outcome::notSent;
    if (const auto* http = dynamic_cast<const tavrik::HttpError*>(&error)) {
        const int number = http->number();
        // number() holds a libcurl code below 100 and an HTTP status from there on: 7 (no
        // connection) and 404 give notSent, while 28 (a timeout) and 503 fall through to unknown.
        if (number < 100 ? failedBeforeSending(number) : number >= 400 && number < 500) return Outcome::notSent;
    }
    return Outcome::unknown;
}

bool accepted(tavrik::SmsReturn verdict) {
    return verdict == tavrik::SmsReturn::Successful || verdict == tavrik::SmsReturn::Warning;
}

// Counts recipients, not batches: one refused batch of 1000 adds 1000 to refused.
struct Tally {
    std::size_t sent = 0, refused = 0, unknown = 0, notSent = 0;

    void add(Outcome outcome, std::size_t count) {
        switch (outcome) {
            case Outcome::sent:
                sent += count;
                break;
            case Outcome::refused:
                refused += count;
                break;
            case Outcome::unknown:
                unknown += count;
                break;
            case Outcome::notSent:
                notSent += count;
                break;
        }
    }
};

// Both ends are included, and positions count from 1.
std::string range(std::size_t first, std::size_t last) {
    return first == last ? "recipient " + std::to_string(first)
                         : "recipients " + std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

ExitCode sendInBatches(CommandContext& c, const BatchPlan& plan, const SendBatch& send) {
    std::ostream& err = c.io.err;
    // Rounds up, so a short last batch counts: 2500 recipients by 1000 give 3499 / 1000 = 3.
    // batchSize must be at least 1, and a total of 0 gives no batches and skips the loop.
    const std::size_t batches = (plan.total + plan.batchSize - 1) / plan.batchSize;
    InterruptWatch interrupt;
    // A trace writes to standard error too, where a bar would be mixed into it.
    ProgressBar bar(err, c.io.errIsTerminal && batches > 1 && !c.options.has("trace"), plan.total);
    Tally tally;
    ExitCode failure = ExitCode::success;
    bool interrupted = false;
    std::size_t begin = 0;
    for (std::size_t batch = 1; begin < plan.total; ++batch) {
        // Looked at only before a batch starts, so a request under way is finished and counted. An
        // interrupt during the last batch changes nothing, as the loop has then ended.
        if (interrupt.requested()) {
            interrupted = true;
            break;
        }
        const std::size_t end = std::min(begin + plan.batchSize, plan.total);
        // Positions are those of the whole input: with 500 skipped, the third batch of 1000 out of
        // 2500 has begin 2000 and end 2500, and is shown as 2501 to 3000.
        const std::size_t firstShown = plan.skipped + begin + 1, lastShown = plan.skipped + end;
        // Begun before the send so that an answer and an error share the same opening keys.
        JsonWriter json;
        json.beginObject()
            .key("operation")
            .string(plan.operation)
            .key("batch")
            .integer(std::int64_t(batch))
            .key("batches")
            .integer(std::int64_t(batches))
            .key("first")
            .integer(std::int64_t(firstShown))
            .key("recipients")
            .integer(std::int64_t(end - begin));
        Outcome outcome = Outcome::sent;
        // The flag may still be true from the batch before; left so, a failure to connect now
        // would pass for a lost answer.
        c.watch.requestSent = false;
        try {
            const std::unique_ptr<tavrik::ReturnSmsResult> result = send(begin, end);
            const tavrik::ReturnSmsResult& answer = requireResult(result);
            // A refusal is an answer, not a failure: failure stays success and the next batch is
            // still sent.
            outcome = accepted(answer.Status()) ? Outcome::sent : Outcome::refused;
            // Standard output may be the same terminal as the bar.
            bar.clear();
            if (c.json()) {
                json.key("outcome").string(outcomeName(outcome)).key("result");
                writeSendResult(json, &answer);
                printDocument(c.io.out, json.endObject().text());
            } else {
                printText(c.io.out, sendResultText(answer, kLf));
            }
        } catch (const std::exception& error) {
            outcome = outcomeOfFailure(error, c.watch.requestSent);
            failure = exitCodeOf(error, c.watch.requestSent, c.descriptionMode);
            const std::string message = errorMessage(error, c.redactor);
            bar.clear();
            err << "tavrik: " << message << '\n';
            // A single batch that was plainly not sent needs no second line, but a lost answer is
            // always explained.
            if (batches > 1 || outcome == Outcome::unknown)
                err << "tavrik: batch " << batch << " of " << batches << " (" << range(firstShown, lastShown) << "): "
                    << (outcome == Outcome::unknown
                            ? "the answer was lost, so it is not known whether they were sent; they are not sent "
                              "again"
                            : "not sent")
                    << '\n';
            if (c.json()) {
                json.key("outcome").string(outcomeName(outcome)).key("error").string(message);
                printDocument(c.io.out, json.endObject().text());
            }
        }
        // Hands over this batch's result before the next request, which may take long.
        c.io.out.flush();
        tally.add(outcome, end - begin);
        begin = end;
        bar.update(begin);
        if (failure != ExitCode::success) break;
    }
    // Recipients of batches that were never tried. With them the four counts add up to plan.total;
    // after a full run this adds 0.
    tally.add(Outcome::notSent, plan.total - begin);
    bar.clear();

    err << "tavrik: " << plan.total << " recipients in " << batches << (batches == 1 ? " batch: " : " batches: ")
        << tally.sent << " sent, " << tally.refused << " refused, " << tally.unknown << " unknown, " << tally.notSent
        << " not sent" << (interrupted ? " (interrupted)" : "") << '\n';
    if (begin < plan.total)
        err << "tavrik: " << range(plan.skipped + begin + 1, plan.skipped + plan.total)
            << " were not sent; to send them, run the same command with --skip " << plan.skipped + begin << '\n';
    if (c.json()) {
        JsonWriter json;
        json.beginObject().key("summary").beginObject();
        json.key("recipients").integer(std::int64_t(plan.total)).key("batches").integer(std::int64_t(batches));
        json.key("sent").integer(std::int64_t(tally.sent)).key("refused").integer(std::int64_t(tally.refused));
        json.key("unknown").integer(std::int64_t(tally.unknown)).key("notSent").integer(std::int64_t(tally.notSent));
        json.key("interrupted").boolean(interrupted).endObject().endObject();
        printDocument(c.io.out, json.text());
    }
    // A failure outranks earlier refusals and an interrupt outranks refusals, so a refused batch
    // sets the exit code only when the loop ran to its end.
    if (failure != ExitCode::success) return failure;
    if (interrupted) return ExitCode::interrupted;
    return tally.refused ? ExitCode::sendRefused : ExitCode::success;
}
