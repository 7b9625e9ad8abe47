/*
 * Prints the plan of a dry run, or builds the work that starts a real send. The work settles the
 * sender first, so that a missing one ends it before a journal exists. If a journal is kept, it is
 * then completed and created, and only after that does the sending begin with all messages
 * pending. The prepared send is shared with the work and changed in place: the identifiers
 * reserved for the journal are the ones the requests carry.
 */
#include "send/send_start.h"
#include "text_lines.h"

#include <filesystem>
#include <ostream>

#include "cli_errors.h"
#include "input/message_parts.h"
#include "journal/journal_files.h"
#include "journal/own_identifiers.h"
#include "json_writer.h"
#include "output.h"
#include "provider.h"
#include "send/send_requests.h"

namespace {

// An explicit --from wins over the profile's from.
std::string senderOf(const PreparedSend& send, const CommandContext& c) {
    if (send.from) return *send.from;
    if (c.profile)
        if (auto from = c.profile->value("from")) return *from;
    throw UsageError("no sender number: give --from or use a profile with a from");
}

// A description in a local file is kept by its full path, so that a resume
// from another folder finds it.
std::string descriptionLocation(const std::string& location) {
    // An empty location and one with "://" pass unchanged; "service.wsdl" read in /home/me becomes
    // /home/me/service.wsdl.
    if (location.empty() || location.find("://") != std::string::npos) return location;
    return std::filesystem::absolute(location).string();
}

// Fills in what is known only now (provider, account, profile, time, identifiers) and creates the
// journal from the spec. All of it must be set before Journal::create, which is given the finished
// spec.
std::unique_ptr<Journal> writeJournal(CommandContext& c, PreparedSend& send) {
    SendSpec& spec = send.spec;
    spec.wsdl = descriptionLocation(c.provider.descriptionLocation);
    spec.address = c.provider.address;
    spec.serviceNamespace = c.provider.serviceNamespace;
    spec.user = c.security.Username();
    if (c.profile) spec.profile = c.profile->name;
    if (const auto config = c.options.value("config")) spec.config = std::filesystem::absolute(*config).string();
    spec.created = utcNow();
    std::string path;
    if (send.journalPath) {
        path = *send.journalPath;
    } else {
        // Only the default folder is made here; the folder of a --journal path is left to the
        // user.
        makePrivateFolder(journalFolder(c.io));
    }
    // Reconciliation finds each message by its own identifier.
    if (spec.yourIds.empty()) {
        // One identifier per message is taken from a consecutive block: 3 messages starting at 500
        // get 500, 501 and 502.
        const std::int64_t first = reserveIdentifiers(stateFolder(c.io), spec.numbers.size());
        for (std::size_t i = 0; i < spec.numbers.size(); ++i) spec.yourIds.push_back(first + std::int64_t(i));
    }
    // The default path is built from the first identifier, so it has to wait until the identifiers
    // are there.
    if (path.empty()) path = newJournalPath(journalFolder(c.io), spec.yourIds.front());
    try {
        return Journal::create(path, spec);
    } catch (const JournalError& error) {
        throw LocalError(error.what());
    }
}

}  // namespace

void printDryRun(std::ostream& out, const SendSpec& spec, bool json) {
    const std::size_t total = spec.numbers.size();
    // Division rounded up: 2500 recipients in batches of 1000 give 3499 / 1000 = 3. The batch size
    // must be at least 1, which the option's check ensures.
    const std::size_t batches = (total + spec.batchSize - 1) / spec.batchSize;
    std::size_t parts = 0;
    std::vector<std::size_t> partsEach;
    // GroupSms has one text for all, so partsEach holds one entry, multiplied by the recipients: 2
    // parts for 2500 recipients are 5000. Otherwise each message has its own entry and the entries
    // are added up.
    if (spec.operation == "GroupSms") {
        partsEach.push_back(smsParts(spec.text));
        parts = partsEach.front() * total;
    } else {
        for (const std::string& text : spec.texts) partsEach.push_back(smsParts(text));
        for (std::size_t n : partsEach) parts += n;
    }
    if (json) {
        JsonWriter doc;
        doc.beginObject().key("operation").string(spec.operation).key("dryRun").beginObject();
        doc.key("recipients").integer(std::int64_t(total)).key("requests").integer(std::int64_t(batches));
        doc.key("parts").integer(std::int64_t(parts)).key("partsPerText").beginArray();
        for (std::size_t n : partsEach) doc.integer(std::int64_t(n));
        doc.endArray().key("batches").beginArray();
        for (std::size_t b = 0; b < batches; ++b) {
            const std::size_t first = b * spec.batchSize, end = std::min(first + spec.batchSize, total);
            doc.beginObject()
                .key("batch")
                .integer(std::int64_t(b + 1))
                .key("first")
                .integer(std::int64_t(spec.skipped + first + 1))
                .key("recipients")
                .integer(std::int64_t(end - first))
                .endObject();
        }
        printDocument(out, doc.endArray().endObject().endObject().text());
        return;
    }
    for (std::size_t b = 0; b < batches; ++b) {
        // The end is exclusive and cut to the total: the third batch of 2500 runs from 2000 to
        // 2500 and is shown as recipients 2001 to 2500 (500).
        const std::size_t first = b * spec.batchSize, end = std::min(first + spec.batchSize, total);
        out << "batch " << b + 1 << " of " << batches << ": recipients " << spec.skipped + first + 1 << " to "
            << spec.skipped + end << " (" << end - first << ")\n";
    }
    if (spec.operation == "GroupSms")
        out << "text: " << partsEach.front() << (partsEach.front() == 1 ? " part" : " parts") << " a message\n";
    else
        for (std::size_t i = 0; i < partsEach.size(); ++i)
            out << "record " << spec.skipped + i + 1 << ": " << partsEach[i] << (partsEach[i] == 1 ? " part" : " parts")
                << '\n';
    out << counted(total, "recipient", "recipients") << ", " << counted(parts, "part", "parts") << ", "
        << counted(batches, "request", "requests") << "; nothing was sent (--dry-run)\n";
}

Work sendWork(const std::shared_ptr<PreparedSend>& send) {
    // Capturing the shared pointer keeps the spec alive for the references that the job and the
    // request function take to it.
    return [send](CommandContext& c) {
        send->spec.sender = senderOf(*send, c);
        std::unique_ptr<Journal> journal;
        if (send->journal) {
            journal = writeJournal(c, *send);
            c.notes() << "tavrik: journal " << journal->path() << '\n';
        }
        SendProgress progress = pendingProgress(send->spec.numbers.size());
        // Without a journal, get() gives null, which the job takes as a send without one.
        SendJob job{send->spec, progress, journal.get()};
        return sendInBatches(c, job, requestsOf(c, send->spec));
    };
}
