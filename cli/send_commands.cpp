// Sending: one text to many numbers (send, GroupSms) and one text per
// number (send-each, PtpSms), from the command line, files or standard
// input, checked whole before anything is sent, then sent in batches.
#include <algorithm>
#include <limits>
#include <memory>

#include "cli_errors.h"
#include "command.h"
#include "date_times.h"
#include "delimited_text.h"
#include "input/input_file.h"
#include "input/recipient_list.h"
#include "input/text_check.h"
#include "send/batch_send.h"
#include "send/send_start.h"
#include "text_lines.h"
#include "window_texts.h"

namespace {

// These names are looked up as plain strings in the functions below, so a renamed row needs the
// same change there. The help for batch states the value of kDefaultBatchSize in words and has to
// be kept in step with it.
const std::vector<OptionRow> kCommonSendOptions{
    {"from", "NUMBER", "the sender number (default: the profile's from)"},
    {"flash", "", "send as flash messages"},
    {"at", "DATE-TIME", "send at this time, ISO 8601 (local time without an offset); default: now"},
    {"batch", "N", "recipients per request (default 1000)"},
    {"skip", "N", "leave out the first N recipients (to go on after a stopped send without a journal)"},
    {"journal", "FILE", "keep the send's journal in FILE (default: one under $XDG_STATE_HOME/tavrik/sends/)"},
    {"no-journal", "", "keep no journal, even for a send of many batches"},
    {"dry-run", "", "check the input and print the batches, parts and requests; send nothing"},
    {"allow-duplicates", "", "send a number (send-each: a number and text) given twice as often as given"},
    {"max-input", "BYTES", "read input files up to this size (default 67108864, 64 MiB)"},
};

// The list is taken by value and extended, so that a command's own options come before the shared
// ones.
std::vector<OptionRow> withCommonOptions(std::vector<OptionRow> own) {
    own.insert(own.end(), kCommonSendOptions.begin(), kCommonSendOptions.end());
    return own;
}

// Reads a whole number of at least `least`, or gives the fallback when the option is absent.
std::size_t countArgument(const ParsedOptions& options, std::string_view name, std::size_t fallback,
                          std::size_t least) {
    const auto text = options.value(name);
    if (!text) return fallback;
    const std::int64_t value = integerArgument(*text, "--" + std::string(name));
    // Compared while still signed: -1 is refused here, whereas as a size_t it would be a huge
    // count and pass.
    if (value < std::int64_t(least))
        throw UsageError("--" + std::string(name) + " must be at least " + std::to_string(least));
    return std::size_t(value);
}

// What both sends share, read from the command line before anything is sent.
std::shared_ptr<PreparedSend> sendSettings(const ParsedOptions& options, std::string_view operation) {
    // Held by a shared pointer because the work returned in the end runs after this preparation
    // and still needs the send.
    auto send = std::make_shared<PreparedSend>();
    SendSpec& s = send->spec;
    s.operation = std::string(operation);
    send->from = options.value("from");
    if (send->from) checkSendableText(*send->from, "--from");
    s.flash = options.has("flash");
    // An absent --at leaves the text empty, which the requests read as "now".
    if (const auto at = options.value("at")) s.at = dateTimeArgument(*at, "at")->text();
    // At least 1, since the number of batches is found by dividing by this value; --skip may be 0.
    s.batchSize = countArgument(options, "batch", kDefaultBatchSize, 1);
    s.skipped = countArgument(options, "skip", 0, 0);
    send->journalPath = options.value("journal");
    if (send->journalPath && options.has("no-journal")) throw UsageError("give either --journal or --no-journal");
    return send;
}

// A count beyond the end empties the list rather than running past it, and an empty list stays
// empty, so an optional list such as the identifiers can be passed as it is.
template <class T> void dropFirst(std::vector<T>& values, std::size_t count) {
    values.erase(values.begin(), values.begin() + std::ptrdiff_t(std::min(count, values.size())));
}

// Picks the values at the indices, in the order of the indices. An empty list means that the
// values were not given and stays empty; otherwise it must be long enough for every index.
template <class T> std::vector<T> kept(const std::vector<T>& values, const std::vector<std::size_t>& indices) {
    if (values.empty()) return {};
    std::vector<T> out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.push_back(values[i]);
    return out;
}

// An input file's bytes, checked for what a request can carry, without a
// byte-order mark.
std::string checkedInput(const std::string& path, Io& io, const ParsedOptions& options, std::string_view what) {
    std::string bytes = readInputFile(path, io, options, what);
    // The name is for the error message, where "-" would tell the user little.
    const std::string name = path == "-" ? "standard input" : path;
    checkSendableText(bytes, name);
    return std::string(withoutByteOrderMark(bytes));
}

// Your own identifiers must be unique in a send with a journal, since the
// provider is asked for each message by its identifier.
void requireUniqueIdentifiers(const std::vector<std::int64_t>& ids) {
    // Sorting a copy puts equal identifiers side by side and leaves the real list matched to its
    // recipients: 7, 3, 7 becomes 3, 7, 7, and 7 is reported. An empty list passes, as the journal
    // then gets reserved identifiers.
    std::vector<std::int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        throw UsageError("the identifier " + std::to_string(*twice) +
                         " is given twice; a send with a journal needs one identifier per message");
}

// The rest of the preparation both sends share: --skip, the journal's
// choice, the dry run.
Work finishPreparation(const std::shared_ptr<PreparedSend>& send, const ParsedOptions& options, Io& io) {
    SendSpec& s = send->spec;
    // The skip is taken from the list after empty entries and duplicates were left out, the same
    // list whose positions the summary reports; skipping earlier would make its --skip advice
    // point elsewhere. The three lists are cut alike, so that one index still means one message.
    dropFirst(s.numbers, s.skipped);
    dropFirst(s.texts, s.skipped);
    dropFirst(s.yourIds, s.skipped);
    if (s.numbers.empty()) throw UsageError("no recipients to send to");
    // Decided on what is left after the skip: with batches of 1000, 1000 recipients keep no
    // journal by default and 1001 do. An explicit --journal keeps one for a single batch too.
    send->journal = send->journalPath.has_value() || (!options.has("no-journal") && s.numbers.size() > s.batchSize);
    if (send->journal) requireUniqueIdentifiers(s.yourIds);
    // The dry run comes after the checks, so it reports the same input errors as a real send. The
    // null work tells the caller that nothing is left to run; neither a sender nor a journal is
    // needed for it.
    if (options.has("dry-run")) {
        printDryRun(io.out, s, options.has("json"));
        return nullptr;
    }
    return sendWork(send);
}

// --- send -------------------------------------------------------------------

std::vector<InputEntry> recipientEntries(const ParsedOptions& options, Io& io, std::string& bytes,
                                         std::string& placeName) {
    // The entries returned are views into `bytes`, which the caller owns and must keep unchanged
    // while it uses them. `placeName` is what messages call an entry's place.
    const auto to = options.value("to");
    const auto file = options.value("to-file");
    // Equal means both given or neither, and each is an error.
    if (to.has_value() == file.has_value()) throw UsageError("give the recipients with either --to or --to-file");
    std::vector<InputEntry> entries;
    if (to) {
        checkSendableText(*to, "--to");
        bytes = *to;
        placeName = "item";
        std::size_t place = 1, at = 0;
        // An empty item keeps its place: "a,,b" gives places 1, 2 and 3 with the second empty, so
        // that a message about "b" says item 3. A comma at the end gives one last empty item.
        for (;;) {
            const std::size_t comma = bytes.find(',', at);
            // Without another comma the length is npos - at, which substr cuts to the rest of the
            // text.
            entries.push_back({std::string_view(bytes).substr(at, comma - at), place++});
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        return entries;
    }
    bytes = checkedInput(*file, io, options, "recipients");
    placeName = "line";
    std::size_t place = 1;
    for (std::string_view line : splitLines(bytes)) entries.push_back({line, place++});
    return entries;
}

// Takes the text from exactly one of the two sources and refuses an empty one, also when a file
// held nothing but a line break.
std::string messageText(const ParsedOptions& options, Io& io) {
    const auto text = options.value("text");
    const auto file = options.value("text-file");
    if (text.has_value() == file.has_value()) throw UsageError("give the text with either --text or --text-file");
    std::string bytes;
    if (text) {
        checkSendableText(*text, "--text");
        bytes = *text;
    } else {
        bytes = checkedInput(*file, io, options, "the text");
        // The file's last line break ends the file, not the message.
        if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
        // The order matters for a CR LF ending: "Hi\r\n" loses the line feed, then the carriage
        // return. Just one line break goes, so "Hi\n\n" keeps its first.
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    }
    if (bytes.empty()) throw UsageError("the text is empty");
    return bytes;
}

// Your own identifiers: a list of one per recipient, or consecutive numbers.
tavrik::ArrayOfLong yourIdentifiers(const ParsedOptions& options, std::size_t count) {
    // Gives either an empty list, when neither option is used, or exactly `count` identifiers in
    // the recipients' order.
    const auto list = options.value("client-ids");
    const auto from = options.value("client-ids-from");
    if (list && from) throw UsageError("give either --client-ids or --client-ids-from");
    tavrik::ArrayOfLong ids;
    if (list) {
        for (const std::string& id : Split(*list, ",")) ids.push_back(integerArgument(id, "--client-ids entry"));
        // The count includes duplicate recipients, which are removed later: a user lists one
        // identifier for each number given, without working out which numbers will be dropped.
        if (ids.size() != count)
            throw UsageError("--client-ids has " + counted(ids.size(), "identifier", "identifiers") + " for " +
                             counted(count, "recipient", "recipients"));
    } else if (from) {
        const std::int64_t first = integerArgument(*from, "--client-ids-from");
        // The last is first + count - 1, which must stay in the 64-bit range.
        if (count != 0 && first > std::numeric_limits<std::int64_t>::max() - std::int64_t(count - 1))
            throw UsageError("--client-ids-from " + *from + " for " + counted(count, "recipient", "recipients") +
                             " goes past 9223372036854775807, the largest identifier");
        for (std::size_t i = 0; i < count; ++i) ids.push_back(first + std::int64_t(i));
    }
    return ids;
}

// Prepares one text for many numbers: the recipients are read and checked, identifiers are matched
// to them, duplicates are left out, and numbers and identifiers are then reduced by the same
// indices.
Work groupSendWork(const ParsedOptions& options, Io& io) {
    auto send = sendSettings(options, "GroupSms");
    SendSpec& s = send->spec;
    // Declared before the entries, which point into these bytes, and kept until the function ends.
    std::string bytes, placeName;
    const std::vector<InputEntry> entries = recipientEntries(options, io, bytes, placeName);
    CheckedNumbers checked = checkNumbers(entries, placeName);
    // Must come before duplicates are removed, so that each identifier belongs to the number it
    // was given for. If the second of three numbers is a repeat, identifiers 10, 11, 12 leave 10
    // and 12.
    const tavrik::ArrayOfLong ids = yourIdentifiers(options, checked.numbers.size());
    std::vector<std::size_t> places;
    // The checked numbers can be fewer than the entries, so checked.entries leads back to the
    // place where each one stood in the input.
    for (std::size_t entry : checked.entries) places.push_back(entries[entry].place);
    std::vector<Repeat> repeats;
    const std::vector<std::size_t> keep =
        firstOfEach(checked.numbers, places, options.has("allow-duplicates"), repeats);
    reportLeftOut(notesOf(options, io), placeName, checked.emptyPlaces, repeats);
    s.numbers = kept(checked.numbers, keep);
    s.yourIds = kept(ids, keep);
    s.text = messageText(options, io);
    return finishPreparation(send, options, io);
}

// --- send-each --------------------------------------------------------------

char delimiterFor(const ParsedOptions& options, const std::string& path, std::string_view bytes) {
    // An explicit --format decides first, then the file's name, then its first line. An absent
    // format equals neither "csv" nor "tsv" and falls through to the name.
    const auto format = options.value("format");
    if (format == "csv") return ',';
    if (format == "tsv") return '\t';
    if (format) throw UsageError("--format is csv or tsv");
    if (path.size() > 4 && path.substr(path.size() - 4) == ".tsv") return '\t';
    if (path.size() > 4 && path.substr(path.size() - 4) == ".csv") return ',';
    // Standard input or another name: tabs in the first line make it TSV.
    const std::string_view firstLine = bytes.substr(0, bytes.find('\n'));
    return firstLine.find('\t') != std::string_view::npos ? '\t' : ',';
}

// Prepares one text per number. The records are checked for their shape first, then the numbers,
// then duplicates; what remains is copied into numbers, texts and identifiers in the same order,
// so that an index means the same message in each.
Work pointToPointWork(const ParsedOptions& options, Io& io) {
    auto send = sendSettings(options, "PtpSms");
    SendSpec& s = send->spec;
    const auto path = options.value("file");
    if (!path) throw UsageError("give the numbers and texts with --file (- for standard input)");
    const std::string bytes = checkedInput(*path, io, options, "the numbers and texts");
    std::vector<Record> records = readDelimited(bytes, delimiterFor(options, *path, bytes));
    // With a header, the first message is record 2 of the file. The header is erased below, so
    // index 0 is then reported as record 2, matching what the user sees in the file.
    const std::size_t first = options.has("header") ? 2 : 1;
    if (options.has("header") && !records.empty()) records.erase(records.begin());
    std::vector<InputEntry> numbers;
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const std::string where = "record " + std::to_string(i + first);
        // Checked before any field is read: r[0] and r[1] are sure to exist from here on, and r[2]
        // when there are three.
        if (r.size() < 2 || r.size() > 3)
            throw UsageError(where + " has " + counted(r.size(), "field", "fields") +
                             "; each record is NUMBER, TEXT and an optional identifier");
        if (r[1].empty()) throw UsageError(where + " has an empty text");
        numbers.push_back({r[0], i + first});
        if (r.size() == 3) ids.push_back(integerArgument(trimBlanks(r[2]), where + " identifier"));
    }
    // Identifiers are looked up by record index below, which works only if no record lacks one:
    // with a gap at record 2, the third record's identifier would sit at the second index.
    if (!ids.empty() && ids.size() != records.size())
        throw UsageError("either every record has an identifier or none has");
    CheckedNumbers checked = checkNumbers(numbers, "record");
    // A record is a duplicate when both its number and its text repeat one before.
    std::vector<std::string> keys;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < checked.numbers.size(); ++i) {
        // Number and text form one key, so the same number with two different texts gives two
        // messages, while an exact repeat is found by comparing one string.
        keys.push_back(checked.numbers[i] + '\n' + records[checked.entries[i]][1]);
        places.push_back(numbers[checked.entries[i]].place);
    }
    std::vector<Repeat> repeats;
    const std::vector<std::size_t> keep = firstOfEach(keys, places, options.has("allow-duplicates"), repeats);
    reportLeftOut(notesOf(options, io), "record", checked.emptyPlaces, repeats);
    // Two steps lead back to the record: keep holds indices into the checked numbers, and
    // checked.entries turns these into record indices. If the first of three records has an empty
    // number and is left out, checked.entries is 1, 2, and k = 0 leads to record index 1.
    for (std::size_t k : keep) {
        const std::size_t record = checked.entries[k];
        s.numbers.push_back(checked.numbers[k]);
        s.texts.push_back(records[record][1]);
        if (!ids.empty()) s.yourIds.push_back(ids[record]);
    }
    return finishPreparation(send, options, io);
}

}  // namespace

// Ties each command's name, operation, help and options to the function that prepares it. That
// function returns the work to run, or null after a dry run. An option it reads needs its row here
// or among the common ones.
std::vector<Command> sendCommands() {
    return {
        {"send", "GroupSms", "", "sends one text to many numbers",
         "Recipients come from --to (comma-separated) or --to-file (one number a line, - for standard input); the "
         "text from --text or --text-file. Numbers are trimmed, empty lines left out and a number given twice sent "
         "once; anything but a phone number stops the send before a request. Each batch prints the verdict in "
         "words and the identifiers given to the messages; the summary goes to standard error. A send of more than "
         "one batch keeps a journal, so that 'tavrik resume' can go on with exactly the rest.",
         withCommonOptions({
             {"to", "NUMBERS", "comma-separated recipient numbers"},
             {"to-file", "FILE", "recipient numbers, one a line; - for standard input"},
             {"text", "TEXT", "the message text"},
             {"text-file", "FILE", "the message text from a file; - for standard input"},
             {"client-ids", "IDS", "your own identifiers, comma-separated, one per recipient"},
             {"client-ids-from", "N", "your own identifiers N, N+1, ... for the recipients in order"},
         }),
         groupSendWork},
        {"send-each", "PtpSms", "", "sends each number its own text",
         "Records of NUMBER, TEXT and an optional identifier of your own, from a CSV or TSV file or standard input "
         "(--file -). Fields with the delimiter, quotes or line breaks are quoted as in CSV. The checks, batches "
         "and journal are those of send; a record is a duplicate when its number and text both repeat.",
         withCommonOptions({
             {"file", "FILE", "the records; - for standard input"},
             {"format", "csv|tsv", "the file's format (default: by its name, else tabs in the first line mean tsv)"},
             {"header", "", "the first record is a header, not a message"},
         }),
         pointToPointWork},
    };
}
