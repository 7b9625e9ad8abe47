// Options by a small table: each option is a row with its name, the name of
// its value (none for a switch) and its help line. Long options only, as
// --name VALUE or --name=VALUE; -h is --help; "--" ends the options.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionRow {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // empty for a switch
    std::string_view help;
};

struct ParsedOptions {
    // Each option given, with its values in order (a switch has one empty value).
    std::map<std::string, std::vector<std::string>, std::less<>> given;
    std::vector<std::string> operands;

    bool has(std::string_view name) const { return given.find(name) != given.end(); }
    // The last value given, if the option was given.
    std::optional<std::string> value(std::string_view name) const;
};

// Throws UsageError for an unknown option, a missing value or a value given
// to a switch. A password option is refused with the ways that are accepted.
ParsedOptions parseOptions(std::span<const std::string> arguments, std::span<const OptionRow> table);

// The row of an option argument ("--name", "--name=VALUE", "-x"). Throws
// UsageError for a password option and for an unknown one, naming only the
// option, never a value given with it.
const OptionRow& knownOption(std::string_view argument, std::span<const OptionRow> table);

// "--name needs a value (VALUE)".
class UsageError;
UsageError missingValue(const OptionRow& row);

// "; did you mean PREFIXNAME?" for the name closest to `given` within two
// edits, or empty.
std::string didYouMean(std::string_view given, std::span<const std::string_view> names, std::string_view prefix);

// The option's row, or null.
const OptionRow* findOption(std::span<const OptionRow> table, std::string_view name);

// The help lines of a table: "  --name VALUE   help", aligned.
std::string optionHelp(std::span<const OptionRow> table);
