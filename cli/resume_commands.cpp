// The journals of bulk sends: resume goes on with a stopped send, reconciling
// first what was in flight; sends lists the journals with their state.
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "cli_errors.h"
#include "command.h"
#include "journal/journal.h"
#include "journal/journal_files.h"
#include "json_writer.h"
#include "output.h"
#include "send/batch_send.h"
#include "send/reconcile.h"
#include "send/send_requests.h"
#include "send/send_summary.h"
#include "text_lines.h"

namespace {

// How long after its mark a request in flight is asked after, by default:
// time for a request still on its way when tavrik stopped to arrive.
constexpr double kDefaultSettleSeconds = 5;

// Refused messages count as settled, so a send with refusals but nothing unknown or unsent is
// finished. This agrees with the "done" of stateOf.
bool finished(const SendProgress& progress) {
    const SendCounts counts = countsOf(progress);
    return counts.unknown + counts.notSent == 0;
}

// The journal named on the command line, else the one unfinished journal
// in the default folder.
std::string chosenJournal(const ParsedOptions& options, const Io& io) {
    if (options.operands.size() > 1) throw UsageError("give one journal");
    // A journal named outright is returned unread, even a finished one; adoptJournal reads it and
    // reports what is wrong with it.
    if (!options.operands.empty()) return options.operands.front();
    std::vector<std::string> open;
    for (const std::string& path : journalsIn(journalFolder(io))) {
        SendSpec spec;
        SendProgress progress;
        try {
            Journal::read(path, spec, progress);
        } catch (const JournalError&) {
            // One unreadable journal does not keep the others from being resumed; sends still
            // lists it, with its error.
            continue;
        }
        if (!finished(progress)) open.push_back(path);
    }
    if (open.empty()) throw UsageError("no unfinished send in " + journalFolder(io) + "; give the journal");
    if (open.size() > 1) {
        // With several candidates the choice is left to the user, since resuming the wrong one
        // would send messages.
        std::string list;
        for (const std::string& path : open) list += "\n  " + path;
        throw UsageError("more than one send is unfinished; give the journal of the one to resume:" + list);
    }
    return open.front();
}

// The provider and the account are the journal's: the identifiers belong to
// that account, and another provider would send everything again.
void adoptJournal(ParsedOptions& options, Io& io) {
    const std::string path = chosenJournal(options, io);
    // The choice is written back as the operand because resumeWork opens operands.front(), which
    // would not exist when no journal was named. So this has to run before resumeWork.
    options.operands = {path};
    SendSpec spec;
    SendProgress progress;
    try {
        Journal::read(path, spec, progress);
    } catch (const JournalError& error) {
        throw LocalError(error.what());
    }
    // The option names paired with pointers into spec, which has to outlive this table.
    const std::pair<const char*, const std::string*> kept[] = {
        {"wsdl", &spec.wsdl}, {"address", &spec.address}, {"namespace", &spec.serviceNamespace},
        {"user", &spec.user}, {"profile", &spec.profile}, {"config", &spec.config},
    };
    for (const auto& [name, value] : kept) {
        // Repeating the journal's own value is allowed. A value given where the journal holds an
        // empty one is refused too: --address fails for a send whose journal has only a wsdl.
        const auto given = options.value(name);
        if (given && *given != *value)
            throw UsageError("--" + std::string(name) + " differs from the journal's; a send goes on with its own " +
                             "provider and account");
        // Stored as if given on the command line, which chooseProvider looks at before the
        // environment and the profile, so TAVRIK_WSDL cannot redirect a send whose journal names
        // its provider. Empty values are left unset, so that they do not pass for a choice.
        if (!value->empty()) options.given[name] = {*value};
    }
}

std::chrono::milliseconds settleTime(const ParsedOptions& options) {
    const auto text = options.value("reconcile-after");
    if (!text) return std::chrono::milliseconds(std::int64_t(kDefaultSettleSeconds * 1000));
    // -1 stands for text that is no number; the range check below then refuses it with the same
    // message.
    double seconds = -1;
    try {
        std::size_t used = 0;
        seconds = std::stod(*text, &used);
        // stod stops at the first character it cannot read: "5s" uses 1 of 2 characters and is
        // refused, not taken as 5.
        if (used != text->size()) seconds = -1;
    } catch (const std::exception&) {
        seconds = -1;
    }
    // Written as a negated range so that "nan", which stod accepts, fails as well: its comparisons
    // are both false.
    if (!(seconds >= 0 && seconds <= 3600)) throw UsageError("--reconcile-after takes 0 to 3600 seconds");
    // Rounded to the nearest millisecond: 2.5 gives 2500, 0.0004 gives 0.
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

Work resumeWork(const ParsedOptions& options, Io&) {
    // Read before the journal is opened, so that a bad --reconcile-after fails without touching
    // it.
    const std::chrono::milliseconds settle = settleTime(options);
    std::shared_ptr<Journal> journal;
    try {
        journal = Journal::open(options.operands.front());
    } catch (const JournalError& error) {
        throw LocalError(error.what());
    }
    // The returned work runs after this function has ended, so it shares ownership of the open
    // journal and holds its own copy of the settle time.
    return [journal, settle](CommandContext& c) {
        auto progress = std::make_shared<SendProgress>(journal->progress());
        // Comes before the sending, which takes only messages whose state is pending: reconciling
        // has to settle first which of those in flight are to go again.
        if (!journal->inFlight().empty()) reconcileInFlight(c, *journal, *progress, settle);
        SendJob job{journal->spec(), *progress, journal.get()};
        return sendInBatches(c, job, requestsOf(c, journal->spec()));
    };
}

// Unknown outcomes take precedence: 3 unknown and 10 not sent give "in flight", not "stopped".
std::string stateOf(const SendCounts& counts) {
    if (counts.unknown != 0) return "in flight";
    if (counts.notSent != 0) return "stopped";
    return "done";
}

// Does the whole listing while the work is being built, and so returns a null Work: there is
// nothing left to run.
Work sendsWork(const ParsedOptions& options, Io& io) {
    requireNoOperands(options);
    const std::string folder = journalFolder(io);
    const bool json = options.has("json");
    for (const std::string& path : journalsIn(folder)) {
        SendSpec spec;
        SendProgress progress;
        std::string damage;
        try {
            Journal::read(path, spec, progress);
        } catch (const JournalError& error) {
            // Kept instead of thrown, so that one damaged journal takes one entry and the listing
            // goes on. An empty string means the journal was read.
            damage = error.what();
        }
        // Means nothing for a damaged journal; both forms below print the error and go on before
        // using it.
        const SendCounts counts = countsOf(progress);
        if (json) {
            JsonWriter doc;
            doc.beginObject().key("journal").string(path);
            // A damaged journal's document holds only its path and the error, since spec and
            // progress cannot be relied on.
            if (!damage.empty()) {
                printDocument(io.out, doc.key("error").string(damage).endObject().text());
                continue;
            }
            doc.key("state").string(stateOf(counts)).key("operation").string(spec.operation);
            doc.key("created").string(spec.created).key("user").string(spec.user);
            doc.key("recipients").integer(std::int64_t(spec.numbers.size()));
            doc.key("sent").integer(std::int64_t(counts.sent)).key("refused").integer(std::int64_t(counts.refused));
            doc.key("unknown").integer(std::int64_t(counts.unknown));
            doc.key("notSent").integer(std::int64_t(counts.notSent));
            // Only an unfinished send gets the command that goes on with it; the path in it is
            // quoted for the shell where needed.
            if (stateOf(counts) != "done") doc.key("resume").string(resumeCommand(path, false));
            printDocument(io.out, doc.endObject().text());
            continue;
        }
        if (!damage.empty()) {
            io.out << path << "  unreadable: " << damage << '\n';
            continue;
        }
        io.out << path << "  " << stateOf(counts) << "  " << spec.operation << " by " << spec.user << " at "
               << spec.created << ": " << counted(spec.numbers.size(), "recipient", "recipients") << ", " << counts.sent
               << " sent, " << counts.refused << " refused, " << counts.unknown << " unknown, " << counts.notSent
               << " not sent\n";
    }
    return nullptr;
}

}  // namespace

// resume names adoptJournal after its work function to turn the journal's values into options;
// sends has no such step. The default of 5 in the help text repeats kDefaultSettleSeconds, so the
// two have to change together.
std::vector<Command> resumeCommands() {
    return {
        {"resume",
         "GetSmsDeliveryWithClientId and GroupSms or PtpSms",
         "[JOURNAL]",
         "goes on with a stopped send from its journal",
         "Without JOURNAL, the one unfinished send in the default folder. Requests that were in flight when the "
         "send stopped are reconciled first: GetSmsDeliveryWithClientId tells which of their messages the provider "
         "holds, and only the others are sent again, by the send's own operation (GroupSms or PtpSms). The "
         "provider and account are the journal's.",
         {
             {"reconcile-after", "SECONDS",
              "ask after a request in flight no sooner than this after it left (default 5)"},
         },
         resumeWork,
         adoptJournal},
        {"sends",
         "",
         "",
         "lists the journals of bulk sends with their state",
         "One line per journal in $XDG_STATE_HOME/tavrik/sends/ (else ~/.local/state/tavrik/sends/): done, stopped "
         "(some not sent) or in flight (some answers lost), with the counts; --json gives one document per journal.",
         {},
         sendsWork},
    };
}
