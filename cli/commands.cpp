/*
 * Checks arguments for the command groups and holds the tables of options and commands. Each table
 * is built on first use and then kept until the program ends, so the references and pointers
 * handed out stay valid. Lookup by name walks the same table that lists the commands.
 */
#include <charconv>

#include "cli_errors.h"
#include "command.h"

void requireNoOperands(const ParsedOptions& options) {
    if (!options.operands.empty()) throw UsageError("unexpected argument '" + options.operands.front() + "'");
}

std::int64_t integerArgument(std::string_view text, std::string_view what) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a minus sign but no plus sign or leading blank, and stops at the first
    // character that does not fit. So "-5" passes, while "12x" fails because stop is short of the
    // end, and a number beyond 64 bits fails through error.
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageError(std::string(what) + " '" + std::string(text) + "' is not a whole number in the 64-bit range");
    return value;
}

const std::vector<OptionRow>& globalOptions() {
    static const std::vector<OptionRow> table{
        {"wsdl", "URL|FILE", "the provider's service description (description mode)"},
        {"address", "URL", "post to this endpoint address (fixed-address mode)"},
        {"namespace", "URI", "the service namespace"},
        {"profile", "NAME", "the profile to use from the configuration file"},
        {"config", "FILE", "the configuration file (default: ~/.config/tavrik/config)"},
        {"user", "NAME", "the account's user name"},
        {"password-stdin", "", "read the password from the first line of standard input"},
        {"json", "", "print one JSON document per call"},
        {"ids-as-strings", "", "with --json, write 64-bit identifiers as JSON strings"},
        {"connect-timeout", "SECONDS", "give up a connection attempt after this long"},
        {"timeout", "SECONDS", "give up an exchange that has not ended after this long"},
        {"no-cache", "", "fetch the description whole, without the copy kept from earlier runs"},
        {"retries", "N", "try a failed read-only call again up to N times (0 to 10; default 0)"},
        {"trace", "",
         "write each call's HTTP exchange to standard error, the password hidden, and the description "
         "fetch in one line"},
        {"trace-bodies", "", "--trace, with the description's exchanges written whole too"},
        {"quiet", "", "no summary, progress or notes on standard error; results and errors still come"},
        {"help", "", "show the help (also -h)"},
    };
    return table;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = [] {
        std::vector<Command> table = accountCommands();
        // The elements of an initializer list are const, so auto copies each group, and the
        // commands are then moved out of that copy. The order here is the order of the help.
        for (auto group : {sendCommands(), resumeCommands(), deliveryCommands()})
            for (Command& command : group) table.push_back(std::move(command));
        return table;
    }();
    return all;
}

const Command* findCommand(std::string_view name) {
    // The name must match exactly, case included; an unknown one gives null, which the caller must
    // check.
    for (const Command& command : commands())
        if (command.name == name) return &command;
    return nullptr;
}
