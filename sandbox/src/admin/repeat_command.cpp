/*
 * Turns a service operation and its fields into a tavrik command line for a shell. The operation
 * picks the subcommand, and the arguments come from a flat list of path and value pairs, where a
 * repeated path forms a list. Field values pass through shellQuoted(), so blanks and quotes in a
 * message stay within one argument.
 */
#include "admin/repeat_command.h"

#include <map>

namespace tavrik::sandbox {
namespace {

// Keeps the order of the fields, which PtpSms needs to pair numbers, texts and ids by index.
std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>>& fields,
                                  const std::string& path) {
    std::vector<std::string> values;
    for (const auto& [name, value] : fields)
        if (name == path) values.push_back(value);
    return values;
}

// An absent field and an empty one look the same here, and flag() leaves out both.
std::string first(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& path) {
    const auto values = valuesOf(fields, path);
    return values.empty() ? std::string() : values.front();
}

std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
    return out;
}

// A CSV field in double quotes, quotes doubled.
std::string csvQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Inside single quotes a shell expands nothing, but a single quote cannot be escaped there. So it
// closes the quotes, adds an escaped one and reopens them: it's becomes 'it'\''s'. Empty text
// becomes '' to remain an argument.
std::string shellQuoted(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '/' || c == ':' || c == ',' || c == '+' || c == '@' || c == '=';
        if (!safe) plain = false;
    }
    if (plain) return text;
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string repeatCommand(const std::string& operation, const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& endpointUrl) {
    static const std::map<std::string, std::string> plain{
        {"GetCredit", "credit"},          {"GetDiscountCredit", "discount-credit"},
        {"GetPanelExpireDate", "expiry"}, {"GetSenderNumbers", "senders"},
        {"GetServertime", "time"},
    };
    std::string command = "tavrik --address " + shellQuoted(endpointUrl);
    const std::string user = first(fields, "security/Username");
    if (!user.empty()) command += " --user " + shellQuoted(user);
    const auto flag = [&](const char* option, const std::string& value) {
        if (!value.empty()) command += std::string(" ") + option + " " + shellQuoted(value);
    };
    const auto sendOptions = [&] {
        flag("--from", first(fields, "model/SenderNumber"));
        const std::string type = first(fields, "model/SendType");
        if (type == "Flash") command += " --flash";
        flag("--at", first(fields, "model/SendOn"));
    };

    if (const auto found = plain.find(operation); found != plain.end()) return command + " " + found->second;
    if (operation == "GroupSms") {
        command += " send";
        sendOptions();
        // Numbers 100 and 200 give --to 100,200, unquoted because the comma counts as plain.
        flag("--to", joined(valuesOf(fields, "model/Numbers/string")));
        flag("--text", first(fields, "model/Message"));
        flag("--client-ids", joined(valuesOf(fields, "model/YourMessageId/long")));
        return command;
    }
    if (operation == "PtpSms") {
        const auto numbers = valuesOf(fields, "model/Numbers/string");
        const auto texts = valuesOf(fields, "model/Message/string");
        const auto ids = valuesOf(fields, "model/YourMessageId/long");
        std::string records;
        // The numbers decide how many records there are: a missing text becomes an empty quoted
        // field, a missing id drops the third column. Number 100, text hi and id 7 give
        // 100,"hi",7.
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            std::string record = numbers[i] + "," + csvQuoted(i < texts.size() ? texts[i] : std::string());
            if (i < ids.size()) record += "," + ids[i];
            records += " " + shellQuoted(record);
        }
        // printf repeats its format for each argument, so every record ends in a newline before
        // the pipe hands it to --file -.
        std::string pipe = "printf '%s\\n'" + records + " | ";
        command += " send-each --format csv --file -";
        sendOptions();
        return pipe + command;
    }
    if (operation == "GetSmsDelivery") {
        command += " delivery";
        for (const auto& id : valuesOf(fields, "tavIds/long")) command += " " + shellQuoted(id);
        return command;
    }
    if (operation == "GetSmsDeliveryWithClientId")
        return command + " client-delivery " + shellQuoted(first(fields, "yourId"));
    if (operation == "GetReceiveSms" || operation == "ResetReceiveSmsVisitedStatus") {
        command += operation == "GetReceiveSms" ? " inbox" : " inbox-reset";
        flag("--since", first(fields, "startDate"));
        flag("--until", first(fields, "endDate"));
        return command;
    }
    // An operation with no matching subcommand gives an empty string, not a partial command.
    return {};
}

}  // namespace tavrik::sandbox
