/*
 * Reports how a send ended, working from the state of each message in the progress. The states are
 * counted once, and the same counts feed the text and the JSON summary, so the two agree.
 * Positions are kept from 0 within this send and shown from 1 over the whole list, with the
 * skipped recipients added. The way to go on depends on the journal: a resume command with one, a
 * --skip number without.
 */
#include "send/send_summary.h"
#include "text_lines.h"

#include <map>
#include <ostream>

#include "json_writer.h"
#include "output.h"
#include "send/batch_send.h"

namespace {

// Refused recipients listed on standard error before "...": the journal and
// --json hold them all.
constexpr std::size_t kRefusedShown = 20;

// The map keeps the verdicts sorted by name, so their order does not depend on which was met
// first. verdicts is read by the same index as states, and only for refused messages.
std::map<std::string, std::size_t> refusedByVerdict(const SendProgress& progress) {
    std::map<std::string, std::size_t> counts;
    for (std::size_t i = 0; i < progress.states.size(); ++i)
        if (progress.states[i] == MessageState::refused) ++counts[progress.verdicts[i]];
    return counts;
}

// Without a journal, what is left is a tail of the list: the first message
// not sent and everything after it.
std::size_t firstNotSent(const SendProgress& progress) {
    // Only pending counts as not sent; a message in flight is passed over, since its answer is
    // unknown and sending it again could deliver it twice. The list's size is returned when
    // nothing is pending.
    for (std::size_t i = 0; i < progress.states.size(); ++i)
        if (progress.states[i] == MessageState::pending) return i;
    return progress.states.size();
}

// Writes one document holding the counts, the refused recipients in full and the way to go on.
// "batches" is worked out from the recipients and the batch size, while "requests" is what this
// run really made, so the two can differ, for instance after a batch was split or tried again.
void writeJsonSummary(std::ostream& out, const SendSpec& spec, const SendProgress& progress, const Journal* journal,
                      const SendStop& stop, const SendCounts& counts, bool json) {
    const std::size_t total = progress.states.size();
    JsonWriter doc;
    doc.beginObject().key("summary").beginObject();
    doc.key("recipients").integer(std::int64_t(total));
    doc.key("batches").integer(std::int64_t((total + spec.batchSize - 1) / spec.batchSize));
    doc.key("sent").integer(std::int64_t(counts.sent)).key("refused").integer(std::int64_t(counts.refused));
    doc.key("unknown").integer(std::int64_t(counts.unknown)).key("notSent").integer(std::int64_t(counts.notSent));
    doc.key("interrupted").boolean(stop.interrupted);
    doc.key("requests").integer(std::int64_t(stop.requests));
    doc.key("refusedBy").beginObject();
    for (const auto& [verdict, count] : refusedByVerdict(progress)) doc.key(verdict).integer(std::int64_t(count));
    doc.endObject().key("refusedRecipients").beginArray();
    for (std::size_t i = 0; i < total; ++i)
        if (progress.states[i] == MessageState::refused)
            doc.beginObject()
                .key("position")
                .integer(std::int64_t(spec.skipped + i + 1))
                .key("number")
                .string(spec.numbers[i])
                .key("verdict")
                .string(progress.verdicts[i])
                .endObject();
    doc.endArray();
    // "stoppedBy", "journal", "resume" and "skip" are left out when they do not apply; a reader of
    // the document must expect them to be absent.
    if (!stop.verdict.empty()) doc.key("stoppedBy").string(stop.verdict);
    if (journal) doc.key("journal").string(journal->path());
    if (counts.unknown + counts.notSent != 0) {
        if (journal)
            doc.key("resume").string(resumeCommand(journal->path(), json));
        else
            doc.key("skip").integer(std::int64_t(spec.skipped + firstNotSent(progress)));
    }
    printDocument(out, doc.endObject().endObject().text());
}

}  // namespace

// Both ends are included, and both must already count from 1.
std::string recipientRange(std::size_t first, std::size_t last) {
    return first == last ? "recipient " + std::to_string(first)
                         : "recipients " + std::to_string(first) + " to " + std::to_string(last);
}

// Each state falls into one count, so the four add up to the number of messages. A message still
// in flight at the end is one whose answer never came, hence unknown.
SendCounts countsOf(const SendProgress& progress) {
    SendCounts counts;
    for (MessageState state : progress.states) {
        switch (state) {
            case MessageState::sent:
                ++counts.sent;
                break;
            case MessageState::refused:
                ++counts.refused;
                break;
            case MessageState::inFlight:
                ++counts.unknown;
                break;
            case MessageState::pending:
                ++counts.notSent;
                break;
        }
    }
    return counts;
}

// Prints the counts first, then the refused recipients, the reason for stopping and the way to go
// on; the JSON document comes last.
void printSendSummary(CommandContext& c, const SendSpec& spec, const SendProgress& progress, const Journal* journal,
                      const SendStop& stop) {
    // What stopped the send is an error and always said; the counts, the
    // refused recipients and how to go on are notes (--quiet drops them, and
    // --json's summary document holds them all).
    std::ostream& err = c.notes();
    const SendCounts counts = countsOf(progress);
    const std::size_t total = progress.states.size();
    const std::size_t batches = (total + spec.batchSize - 1) / spec.batchSize;
    err << "tavrik: " << counted(total, "recipient", "recipients") << " in " << counted(batches, "batch", "batches")
        << ": " << counts.sent << " sent, " << counts.refused << " refused";
    const auto byVerdict = refusedByVerdict(progress);
    if (!byVerdict.empty()) {
        err << " (";
        bool first = true;
        for (const auto& [verdict, count] : byVerdict) {
            err << (first ? "" : ", ") << verdict << " " << count;
            first = false;
        }
        err << ")";
    }
    err << ", " << counts.unknown << " unknown, " << counts.notSent << " not sent"
        << (stop.interrupted ? " (interrupted)" : "") << '\n';

    std::size_t shown = 0;
    for (std::size_t i = 0; i < total; ++i) {
        if (progress.states[i] != MessageState::refused) continue;
        // The count is compared before it is raised, so 20 refused recipients are listed in full
        // and the 21st prints the "..." line in its place.
        if (shown++ == kRefusedShown) {
            err << "tavrik: ... (every refused recipient is in " << (journal ? "the journal and " : "") << "--json)\n";
            break;
        }
        err << "tavrik: refused: recipient " << spec.skipped + i + 1 << " (" << spec.numbers[i]
            << "): " << progress.verdicts[i] << '\n';
    }
    if (!stop.verdict.empty())
        c.io.err << "tavrik: stopped: the verdict " << stop.verdict << " refuses every batch alike\n";
    if (stop.outputLost) c.io.err << "tavrik: stopped: standard output cannot be written\n";
    if (journal) err << "tavrik: journal: " << journal->path() << '\n';
    // Refused messages do not count here: a send that only has sent and refused ones is finished,
    // with nothing to go on with.
    if (counts.unknown + counts.notSent != 0) {
        if (journal) {
            err << "tavrik: to go on (messages whose answer was lost are first asked after): "
                << resumeCommand(journal->path(), c.json()) << '\n';
        } else {
            const std::size_t first = firstNotSent(progress);
            // When the only messages left are unknown, the index equals the total and no --skip is
            // offered. Otherwise, with 1000 skipped and index 500 of 2000, recipients 1501 to 3000
            // are named and --skip 1500 starts at the first of them.
            if (first < total)
                err << "tavrik: " << recipientRange(spec.skipped + first + 1, spec.skipped + total)
                    << " were not sent; to send them, run the same command with --skip " << spec.skipped + first
                    << '\n';
        }
    }
    // After a write error on standard output, another document there would be lost too, so it is
    // not tried.
    if (c.json() && !stop.outputLost) writeJsonSummary(c.io.out, spec, progress, journal, stop, counts, c.json());
}
