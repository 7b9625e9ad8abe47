/*
 * Parses arguments against a table of OptionRow and builds the error and help texts from the same
 * rows. parseOptions() walks the arguments once, sorting them into operands and options;
 * knownOption() finds the row for each option or throws, with a suggestion from didYouMean() when
 * a name is close. Values are kept as text and are not interpreted here. Rows are returned by
 * reference or pointer into the caller's table, which must outlive their use.
 */
#include "options.h"

#include <algorithm>

#include "cli_errors.h"

// With "--timeout 2 --timeout 5" this gives "5". A switch that was given yields an empty string,
// not nullopt.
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

namespace {

// The number of single-character edits between two short words.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs the previous round's
            // value as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string didYouMean(std::string_view given, std::span<const std::string_view> names, std::string_view prefix) {
    std::string_view best;
    std::size_t bestDistance = 3;  // more edits than two is no longer a typing slip
    for (std::string_view name : names) {
        const std::size_t distance = editDistance(given, name);
        // Strictly less, so among equally close names the first in the list wins.
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    if (best.empty()) return {};
    return "; did you mean " + std::string(prefix) + std::string(best) + "?";
}

UsageError missingValue(const OptionRow& row) {
    return UsageError("--" + std::string(row.name) + " needs a value (" + std::string(row.valueName) + ")");
}

const OptionRow& knownOption(std::string_view argument, std::span<const OptionRow> table) {
    // A short option other than -h is never one of ours; only its letter is
    // named, since what follows it may be a value (a password, say).
    const bool isLong = argument.rfind("--", 0) == 0;
    // In "--name=VALUE" the '=' is at 6, so four characters are taken from position 2. Without '='
    // find() gives npos, and the huge count left after subtracting 2 is cut at the end of the
    // text.
    const std::string_view name = isLong ? argument.substr(2, argument.find('=') - 2) : argument.substr(1, 1);
    // Tested before the table lookup, so a row named "password" would not make the option
    // acceptable.
    if ((isLong && name == "password") || (!isLong && name == "p"))
        throw UsageError(
            "a password is never taken from the command line, where other users can see it; use "
            "TAVRIK_PASSWORD, --password-stdin, a profile's password or the prompt");
    if (!isLong) throw UsageError("unknown option -" + std::string(name));
    const OptionRow* row = findOption(table, name);
    if (row) return *row;
    std::vector<std::string_view> names;
    for (const OptionRow& each : table) names.push_back(each.name);
    throw UsageError("unknown option --" + std::string(name) + didYouMean(name, names, "--"));
}

ParsedOptions parseOptions(std::span<const std::string> arguments, std::span<const OptionRow> table) {
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument are operands; after "--" so is everything else, even
        // text that starts with a dash.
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
        const OptionRow& row = knownOption(argument, table);
        const std::string name(row.name);
        const std::size_t equals = argument.find('=');
        // Creates the entry before a value is known; if a throw follows, `parsed` is discarded
        // with it.
        std::vector<std::string>& values = parsed.given[name];
        if (row.valueName.empty()) {
            // The test is for the sign itself, so a switch written as "--quiet=" is refused too.
            if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
            values.emplace_back();
        } else if (equals != std::string::npos) {
            // Splits at the first '=' only: "--name=a=b" gives "a=b", and "--name=" gives an empty
            // value that still counts as given.
            values.push_back(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, even "--" or another option's
            // name; advancing i keeps the loop from reading it again.
            values.push_back(arguments[++i]);
        } else {
            throw missingValue(row);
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
    // A first pass finds the widest left column, so the subtraction below cannot go under zero.
    // With a width of 10, a text of 6 gets 7 spaces.
    for (const OptionRow& row : table) width = std::max(width, left(row).size());
    std::string out;
    for (const OptionRow& row : table) {
        const std::string l = left(row);
        out += "  " + l + std::string(width - l.size() + 3, ' ') + std::string(row.help) + "\n";
    }
    return out;
}
