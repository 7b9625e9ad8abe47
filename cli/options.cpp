#include "options.h"

#include <algorithm>

#include "cli_errors.h"

std::optional<std::string> ParsedOptions::value(std::string_view name) const {
    const auto found = given.find(name);
    if (found == given.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

const OptionRow* findOption(std::span<const OptionRow> table, std::string_view name) {
    for (const OptionRow& row : table)
        if (row.name == name) return &row;
    return nullptr;
}

ParsedOptions parseOptions(std::span<const std::string> arguments, std::span<const OptionRow> table) {
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h") {
            parsed.given["help"].emplace_back();
            continue;
        }
        if (argument.rfind("--", 0) != 0) throw UsageError("unknown option " + argument);
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (name == "password")
            throw UsageError(
                "a password is never taken from the command line, where other users can see it; use "
                "TAVRIK_PASSWORD, --password-stdin, a profile's password or the prompt");
        const OptionRow* row = findOption(table, name);
        if (!row) throw UsageError("unknown option --" + name);
        std::vector<std::string>& values = parsed.given[name];
        if (row->valueName.empty()) {
            if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
            values.emplace_back();
        } else if (equals != std::string::npos) {
            values.push_back(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            values.push_back(arguments[++i]);
        } else {
            throw UsageError("--" + name + " needs a value (" + std::string(row->valueName) + ")");
        }
    }
    return parsed;
}

std::string optionHelp(std::span<const OptionRow> table) {
    std::size_t width = 0;
    auto left = [](const OptionRow& row) {
        std::string text = "--" + std::string(row.name);
        if (!row.valueName.empty()) text += " " + std::string(row.valueName);
        return text;
    };
    for (const OptionRow& row : table) width = std::max(width, left(row).size());
    std::string out;
    for (const OptionRow& row : table) {
        const std::string l = left(row);
        out += "  " + l + std::string(width - l.size() + 3, ' ') + std::string(row.help) + "\n";
    }
    return out;
}
