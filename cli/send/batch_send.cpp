#include "send/batch_send.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>

#include "error_report.h"
#include "interrupt.h"
#include "json_documents.h"
#include "json_writer.h"
#include "output.h"
#include "progress_bar.h"
#include "send/pipe_guard.h"
#include "send/send_summary.h"
#include "send/verdicts.h"
#include "tavrik/errors.h"
#include "window_texts.h"

namespace {

// Failures of libcurl that leave nothing sent: the proxy or the host was not
// found, the connection or the TLS handshake failed.
bool failedBeforeSending(int curlCode) {
    for (int code : {5, 6, 7, 35, 60})
        if (curlCode == code) return true;
    return false;
}

// Whether a failed request may have reached the service. A fault or a
// client error status is the service refusing it; a failure before the
// request was handed over sent nothing; anything else after that lost the
// answer.
bool mayHaveBeenSent(const std::exception& error, bool requestSent) {
    if (!requestSent) return false;
    if (dynamic_cast<const tavrik::RemoteFault*>(&error)) return false;
    if (const auto* http = dynamic_cast<const tavrik::HttpError*>(&error)) {
        const int number = http->number();
        if (number < 100 ? failedBeforeSending(number) : number >= 400 && number < 500) return false;
    }
    return true;
}

std::string shellQuoted(const std::string& text) {
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+=:,@%").find(c) != std::string_view::npos;
    });
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The batches of a send: the next pending messages in order, up to the
// batch size, or the halves of a batch being split, which come first.
class BatchQueue {
public:
    BatchQueue(const SendProgress& progress, std::size_t size) : progress_(progress), size_(size) {}

    bool next(std::vector<std::int64_t>& batch) {
        if (!halves_.empty()) {
            batch = std::move(halves_.front());
            halves_.pop_front();
            return true;
        }
        batch.clear();
        for (; cursor_ < progress_.states.size() && batch.size() < size_; ++cursor_)
            if (progress_.states[cursor_] == MessageState::pending) batch.push_back(std::int64_t(cursor_));
        return !batch.empty();
    }

    void split(const std::vector<std::int64_t>& batch) {
        const auto middle = batch.begin() + std::ptrdiff_t(batch.size() / 2);
        halves_.emplace_front(middle, batch.end());
        halves_.emplace_front(batch.begin(), middle);
    }

    // A batch taken but not sent yet, which comes after those being split.
    void putBack(std::vector<std::int64_t> batch) { halves_.push_back(std::move(batch)); }

private:
    const SendProgress& progress_;
    std::size_t size_;
    std::size_t cursor_ = 0;
    std::deque<std::vector<std::int64_t>> halves_;
};

// Waits, in short steps so that Ctrl-C is seen; false when it came.
bool pause(std::chrono::seconds length, const InterruptWatch& interrupt) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
        if (interrupt.requested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::size_t settled(const SendProgress& progress) {
    return std::size_t(std::count_if(progress.states.begin(), progress.states.end(), [](MessageState s) {
        return s == MessageState::sent || s == MessageState::refused;
    }));
}

class BatchSender {
public:
    BatchSender(CommandContext& c, SendJob& job, const SendBatch& send)
            : c_(c),
              job_(job),
              send_(send),
              queue_(job.progress, job.spec.batchSize),
              batches_((job.spec.numbers.size() + job.spec.batchSize - 1) / job.spec.batchSize),
              bar_(c.io.err, c.io.errIsTerminal && batches_ > 1 && !c.options.has("trace") && !quiet(c.options),
                   job.spec.numbers.size()),
              settled_(settled(job.progress)) {}

    ExitCode run() {
        bar_.update(settled_);
        Marked current;
        while (failure_ == ExitCode::success && stop_.verdict.empty() && takeNext(current)) {
            if (interrupt_.requested()) {
                stop_.interrupted = true;
                giveBack(current);
                break;
            }
            // The next batch is marked now, so that its mark is written while
            // this one is on the wire.
            markAhead();
            sendOne(std::move(current));
            c_.io.out.flush();
            if (!c_.io.out) {
                stop_.outputLost = true;
                failure_ = ExitCode::failure;
            }
            bar_.update(settled_);
        }
        if (ahead_) giveBack(*ahead_);
        bar_.clear();
        try {
            if (job_.journal) job_.journal->flush();
        } catch (const std::exception& error) {
            // The answers not written are asked of the provider at the resume.
            c_.io.err << "tavrik: " << error.what() << '\n';
            if (failure_ == ExitCode::success) failure_ = ExitCode::failure;
        }
        // A write error on the summary itself is the caller's to report.
        printSendSummary(c_, job_.spec, job_.progress, job_.journal, stop_);
        if (failure_ != ExitCode::success) return failure_;
        if (stop_.interrupted) return ExitCode::interrupted;
        return countsOf(job_.progress).refused != 0 || !stop_.verdict.empty() ? ExitCode::sendRefused
                                                                              : ExitCode::success;
    }

private:
    // The batch's number among the planned ones, from its first message.
    std::size_t batchNumber(const std::vector<std::int64_t>& batch) const {
        return std::size_t(batch.front()) / job_.spec.batchSize + 1;
    }

    JsonWriter batchDocument(const std::vector<std::int64_t>& batch) const {
        JsonWriter json;
        json.beginObject()
            .key("operation")
            .string(job_.spec.operation)
            .key("batch")
            .integer(std::int64_t(batchNumber(batch)))
            .key("batches")
            .integer(std::int64_t(batches_))
            .key("first")
            .integer(std::int64_t(job_.spec.skipped + std::size_t(batch.front()) + 1))
            .key("recipients")
            .integer(std::int64_t(batch.size()));
        return json;
    }

    void end(std::int64_t journalBatch, const std::vector<std::int64_t>& batch, BatchEnd how,
             const std::string& verdict, const std::vector<std::int64_t>& tavIds) {
        applyEnd(job_.progress, batch, how, verdict, tavIds);
        if (how != BatchEnd::returned && how != BatchEnd::split) settled_ += batch.size();
        if (job_.journal) job_.journal->recordEnd(journalBatch, how, verdict, tavIds);
    }

    // A batch and its number in the journal.
    struct Marked {
        std::vector<std::int64_t> positions;
        std::int64_t journalBatch = 0;
    };

    Marked mark(std::vector<std::int64_t> positions) {
        Marked marked{std::move(positions), 0};
        if (job_.journal) marked.journalBatch = job_.journal->markInFlight(marked.positions);
        applyInFlight(job_.progress, marked.positions);
        return marked;
    }

    bool takeNext(Marked& next) {
        if (ahead_) {
            next = std::move(*ahead_);
            ahead_.reset();
            return true;
        }
        std::vector<std::int64_t> positions;
        if (!queue_.next(positions)) return false;
        next = mark(std::move(positions));
        return true;
    }

    void markAhead() {
        std::vector<std::int64_t> positions;
        if (!ahead_ && queue_.next(positions)) ahead_ = mark(std::move(positions));
    }

    // A batch marked but not sent is pending again.
    void giveBack(const Marked& marked) { end(marked.journalBatch, marked.positions, BatchEnd::returned, {}, {}); }

    void sendOne(Marked marked) {
        const std::vector<std::int64_t>& batch = marked.positions;
        for (int retry = 1;; ++retry) {
            if (retry > 1) marked = mark(batch);
            const std::int64_t journalBatch = marked.journalBatch;
            try {
                if (job_.journal) job_.journal->awaitMark(journalBatch);
            } catch (const std::exception& error) {
                // Nothing leaves before its batch is in the journal.
                giveBack(marked);
                c_.io.err << "tavrik: " << error.what() << '\n';
                failure_ = ExitCode::failure;
                return;
            }
            ++stop_.requests;
            c_.watch.requestSent = false;
            std::unique_ptr<tavrik::ReturnSmsResult> result;
            try {
                result = send_(batch);
                requireResult(result);
            } catch (const std::exception& error) {
                failed(journalBatch, batch, error);
                return;
            }
            const tavrik::SmsReturn verdict = result->Status();
            const std::string name = tavrik::LiteralName(verdict);
            const VerdictReach reach = reachOf(verdict, job_.spec.operation == "PtpSms");
            const bool refusedAlone = reach == VerdictReach::someMessages && batch.size() == 1;
            printAnswer(batch, *result, reach == VerdictReach::accepted ? "sent" : "refused");
            switch (reach) {
                case VerdictReach::accepted: {
                    std::vector<std::int64_t> ids = result->TavIds();
                    ids.resize(batch.size(), 0);
                    end(journalBatch, batch, BatchEnd::sent, name, ids);
                    return;
                }
                case VerdictReach::someMessages:
                    end(journalBatch, batch, refusedAlone ? BatchEnd::refused : BatchEnd::split, name, {});
                    if (!refusedAlone) {
                        queue_.split(batch);
                        // The halves go first: the batch marked ahead waits for them.
                        if (ahead_) {
                            giveBack(*ahead_);
                            queue_.putBack(std::move(ahead_->positions));
                            ahead_.reset();
                        }
                    }
                    return;
                case VerdictReach::retry: {
                    end(journalBatch, batch, BatchEnd::returned, name, {});
                    const auto wait = siteUpdatingPause(retry);
                    if (!wait) {
                        stop_.verdict = name;
                        return;
                    }
                    bar_.clear();
                    c_.notes() << "tavrik: the service is being updated; trying again in " << wait->count() << " s\n";
                    if (!pause(*wait, interrupt_)) {
                        stop_.interrupted = true;
                        return;
                    }
                    continue;
                }
                case VerdictReach::wholeSend:
                    end(journalBatch, batch, BatchEnd::returned, name, {});
                    stop_.verdict = name;
                    return;
            }
        }
    }

    void printAnswer(const std::vector<std::int64_t>& batch, const tavrik::ReturnSmsResult& answer,
                     const char* outcome) {
        // Standard output may be the same terminal as the bar.
        bar_.clear();
        if (c_.json()) {
            JsonWriter json = batchDocument(batch);
            json.key("outcome").string(outcome).key("result");
            writeSendResult(json, &answer);
            printDocument(c_.io.out, json.endObject().text());
        } else {
            // The first identifier on the "Ids : " line, as the window shows it.
            printText(c_.io.out, sendVerdictText(answer) + "\nIds : " + itemLines(sendIdItems(answer)));
        }
    }

    void failed(std::int64_t journalBatch, const std::vector<std::int64_t>& batch, const std::exception& error) {
        const bool unknown = mayHaveBeenSent(error, c_.watch.requestSent);
        // A lost answer leaves the batch in flight: the journal's resume asks
        // the provider; without a journal it is never sent again.
        if (!unknown) end(journalBatch, batch, BatchEnd::returned, {}, {});
        failure_ = exitCodeOf(error, c_.watch, c_.descriptionMode);
        const std::string message = errorMessage(error, c_.redactor, c_.watch, c_.descriptionMode);
        bar_.clear();
        c_.io.err << "tavrik: " << message << '\n';
        const std::size_t first = job_.spec.skipped + std::size_t(batch.front()) + 1;
        const std::size_t last = job_.spec.skipped + std::size_t(batch.back()) + 1;
        if (batches_ > 1 || unknown)
            c_.io.err << "tavrik: batch " << batchNumber(batch) << " of " << batches_ << " ("
                      << recipientRange(first, last) << "): "
                      << (!unknown       ? "not sent"
                          : job_.journal ? "the answer was lost; the resume asks the provider which of them it holds"
                                         : "the answer was lost, so it is not known whether they were sent; they are "
                                           "not sent again")
                      << '\n';
        if (c_.json()) {
            JsonWriter json = batchDocument(batch);
            json.key("outcome").string(unknown ? "unknown" : "not sent").key("error").string(message);
            printDocument(c_.io.out, json.endObject().text());
        }
    }

    CommandContext& c_;
    SendJob& job_;
    const SendBatch& send_;
    BatchQueue queue_;
    std::size_t batches_;
    InterruptWatch interrupt_;
    BrokenPipeGuard pipeGuard_;
    ProgressBar bar_;
    SendStop stop_;
    ExitCode failure_ = ExitCode::success;
    std::optional<Marked> ahead_;
    std::size_t settled_ = 0;  // messages sent or refused, for the bar
};

}  // namespace

std::string resumeCommand(const std::string& journalPath, bool json) {
    return "tavrik resume " + shellQuoted(journalPath) + (json ? " --json" : "");
}

ExitCode sendInBatches(CommandContext& context, SendJob& job, const SendBatch& send) {
    BatchSender sender(context, job, send);
    return sender.run();
}
