// Sending: one text to many numbers (send, GroupSms) and one text per
// number (send-each, PtpSms), from the command line, files or standard
// input, in batches.
#include <time.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "batch_send.h"
#include "cli_errors.h"
#include "command.h"
#include "date_times.h"
#include "delimited_text.h"
#include "text_lines.h"
#include "window_texts.h"

namespace {

const std::vector<OptionRow> kCommonSendOptions{
    {"from", "NUMBER", "the sender number (default: the profile's from)"},
    {"flash", "", "send as flash messages"},
    {"at", "DATE-TIME", "send at this time, ISO 8601 (local time without an offset); default: now"},
    {"batch", "N", "recipients per request (default 1000)"},
    {"skip", "N", "leave out the first N recipients (to go on after a stopped send)"},
};

std::vector<OptionRow> withCommonOptions(std::vector<OptionRow> own) {
    own.insert(own.end(), kCommonSendOptions.begin(), kCommonSendOptions.end());
    return own;
}

std::size_t countArgument(const ParsedOptions& options, std::string_view name, std::size_t fallback,
                          std::size_t least) {
    const auto text = options.value(name);
    if (!text) return fallback;
    const std::int64_t value = integerArgument(*text, "--" + std::string(name));
    if (value < std::int64_t(least))
        throw UsageError("--" + std::string(name) + " must be at least " + std::to_string(least));
    return std::size_t(value);
}

// A file's bytes, or standard input's for "-".
std::string readInput(const std::string& path, Io& io, const ParsedOptions& options, std::string_view option) {
    if (path == "-") {
        if (options.has("password-stdin"))
            throw UsageError("standard input cannot hold both the password and " + std::string(option));
        return std::string(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LocalError("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What both sends share, read from the command line before anything is sent.
struct SendSettings {
    std::optional<std::string> from;
    bool flash = false;
    std::shared_ptr<tavrik::DateTimeValue> at;
    std::size_t batchSize = kDefaultBatchSize;
    std::size_t skip = 0;
};

SendSettings sendSettings(const ParsedOptions& options) {
    SendSettings s;
    s.from = options.value("from");
    s.flash = options.has("flash");
    if (const auto at = options.value("at")) s.at = dateTimeArgument(*at, "at");
    s.batchSize = countArgument(options, "batch", kDefaultBatchSize, 1);
    s.skip = countArgument(options, "skip", 0, 0);
    return s;
}

tavrik::LocalDateTime localNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms)};
}

// The members both requests share, for one batch.
void fillShared(tavrik::SmsModelBase& model, const SendSettings& s, const std::string& sender,
                tavrik::ArrayOfString numbers, tavrik::ArrayOfLong yourIds) {
    auto sendOn = std::make_unique<tavrik::DateTimeValue>();
    if (s.at)
        sendOn->takeText(s.at->text());
    else
        sendOn->setFromLocal(localNow());
    model.SetSenderNumber(sender);
    model.SetNumbers(std::move(numbers));
    model.SetSendType(s.flash ? tavrik::OperatorSmsSendType::Flash : tavrik::OperatorSmsSendType::Normal);
    model.SetSendOn(std::move(sendOn));
    if (!yourIds.empty()) model.SetYourMessageId(std::move(yourIds));
}

std::string senderOf(const SendSettings& s, const CommandContext& c) {
    if (s.from) return *s.from;
    if (c.profile)
        if (auto from = c.profile->value("from")) return *from;
    throw UsageError("no sender number: give --from or use a profile with a from");
}

template <class T> std::vector<T> slice(const std::vector<T>& all, std::size_t begin, std::size_t end) {
    if (all.empty()) return {};
    return std::vector<T>(all.begin() + std::ptrdiff_t(begin), all.begin() + std::ptrdiff_t(end));
}

template <class T> void dropFirst(std::vector<T>& values, std::size_t count) {
    values.erase(values.begin(), values.begin() + std::ptrdiff_t(std::min(count, values.size())));
}

// --- send -------------------------------------------------------------------

tavrik::ArrayOfString recipients(const ParsedOptions& options, Io& io) {
    const auto to = options.value("to");
    const auto file = options.value("to-file");
    if (to.has_value() == file.has_value()) throw UsageError("give the recipients with either --to or --to-file");
    if (to) return Split(*to, ",");
    tavrik::ArrayOfString numbers;
    const std::string bytes = readInput(*file, io, options, "recipients");
    for (std::string_view line : splitLines(bytes))
        if (!line.empty()) numbers.emplace_back(line);
    return numbers;
}

std::string messageText(const ParsedOptions& options, Io& io) {
    const auto text = options.value("text");
    const auto file = options.value("text-file");
    if (text.has_value() == file.has_value()) throw UsageError("give the text with either --text or --text-file");
    if (text) return *text;
    std::string bytes = readInput(*file, io, options, "the text");
    // The file's last line break ends the file, not the message.
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return bytes;
}

// Your own identifiers: a list of one per recipient, or consecutive numbers.
tavrik::ArrayOfLong yourIdentifiers(const ParsedOptions& options, std::size_t count) {
    const auto list = options.value("client-ids");
    const auto from = options.value("client-ids-from");
    if (list && from) throw UsageError("give either --client-ids or --client-ids-from");
    tavrik::ArrayOfLong ids;
    if (list) {
        for (const std::string& id : Split(*list, ",")) ids.push_back(integerArgument(id, "--client-ids entry"));
        if (ids.size() != count)
            throw UsageError("--client-ids has " + std::to_string(ids.size()) + " identifiers for " +
                             std::to_string(count) + " recipients");
    } else if (from) {
        const std::int64_t first = integerArgument(*from, "--client-ids-from");
        for (std::size_t i = 0; i < count; ++i) ids.push_back(first + std::int64_t(i));
    }
    return ids;
}

Work groupSendWork(const ParsedOptions& options, Io& io) {
    const SendSettings settings = sendSettings(options);
    auto numbers = std::make_shared<tavrik::ArrayOfString>(recipients(options, io));
    auto ids = std::make_shared<tavrik::ArrayOfLong>(yourIdentifiers(options, numbers->size()));
    const std::string text = messageText(options, io);
    dropFirst(*numbers, settings.skip);
    dropFirst(*ids, settings.skip);
    if (numbers->empty()) throw UsageError("no recipients to send to");
    return [=](CommandContext& c) {
        const std::string sender = senderOf(settings, c);
        const BatchPlan plan{"GroupSms", numbers->size(), settings.batchSize, settings.skip};
        return sendInBatches(c, plan, [&](std::size_t begin, std::size_t end) {
            tavrik::GroupSmsModel model;
            fillShared(model, settings, sender, slice(*numbers, begin, end), slice(*ids, begin, end));
            model.SetMessage_(text);
            return c.service.GroupSms(&c.security, &model);
        });
    };
}

// --- send-each --------------------------------------------------------------

struct Pairs {
    tavrik::ArrayOfString numbers, texts;
    tavrik::ArrayOfLong ids;
};

char delimiterFor(const ParsedOptions& options, const std::string& path, std::string_view bytes) {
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

Pairs readPairs(const ParsedOptions& options, Io& io) {
    const auto path = options.value("file");
    if (!path) throw UsageError("give the numbers and texts with --file (- for standard input)");
    const std::string bytes = readInput(*path, io, options, "the numbers and texts");
    std::vector<Record> records = readDelimited(bytes, delimiterFor(options, *path, bytes));
    if (options.has("header") && !records.empty()) records.erase(records.begin());
    Pairs pairs;
    std::size_t withId = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const std::string where = "record " + std::to_string(i + 1 + (options.has("header") ? 1 : 0));
        if (r.size() < 2 || r.size() > 3)
            throw UsageError(where + " has " + std::to_string(r.size()) +
                             " fields; each record is NUMBER, TEXT and an optional identifier");
        pairs.numbers.push_back(r[0]);
        pairs.texts.push_back(r[1]);
        if (r.size() == 3) {
            pairs.ids.push_back(integerArgument(r[2], where + " identifier"));
            ++withId;
        }
    }
    if (withId != 0 && withId != records.size()) throw UsageError("either every record has an identifier or none has");
    return pairs;
}

Work pointToPointWork(const ParsedOptions& options, Io& io) {
    const SendSettings settings = sendSettings(options);
    auto pairs = std::make_shared<Pairs>(readPairs(options, io));
    dropFirst(pairs->numbers, settings.skip);
    dropFirst(pairs->texts, settings.skip);
    dropFirst(pairs->ids, settings.skip);
    if (pairs->numbers.empty()) throw UsageError("no records to send");
    return [=](CommandContext& c) {
        const std::string sender = senderOf(settings, c);
        const BatchPlan plan{"PtpSms", pairs->numbers.size(), settings.batchSize, settings.skip};
        return sendInBatches(c, plan, [&](std::size_t begin, std::size_t end) {
            tavrik::PtpSmsModel model;
            fillShared(model, settings, sender, slice(pairs->numbers, begin, end), slice(pairs->ids, begin, end));
            model.SetMessage_(slice(pairs->texts, begin, end));
            return c.service.PtpSms(&c.security, &model);
        });
    };
}

}  // namespace

std::vector<Command> sendCommands() {
    return {
        {"send", "GroupSms", "", "sends one text to many numbers",
         "Recipients come from --to (comma-separated) or --to-file (one number a line, - for standard input); the "
         "text from --text or --text-file. Each batch prints the verdict in words and the identifiers given to the "
         "messages; the summary goes to standard error.",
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
         "(--file -). Fields with the delimiter, quotes or line breaks are quoted as in CSV.",
         withCommonOptions({
             {"file", "FILE", "the records; - for standard input"},
             {"format", "csv|tsv", "the file's format (default: by its name, else tabs in the first line mean tsv)"},
             {"header", "", "the first record is a header, not a message"},
         }),
         pointToPointWork},
    };
}
