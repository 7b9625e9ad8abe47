// The help texts. The examples are the README's "From a script" section.
#include <algorithm>

#include "app.h"
#include "command.h"

namespace {

constexpr const char* kExamples =
    "  tavrik --profile production credit --json | jq .result\n"
    "  grep -v '^#' numbers.txt | tavrik send --from 10001370 --to-file - --text-file notice.txt --batch 500\n"
    "  tavrik sends && tavrik resume --json | jq -c .summary\n"
    "  tavrik send --from 10001370 --to 09121234567 --text Hello --json --ids-as-strings | jq -r '.result.TavIds[]?' "
    "| tavrik delivery -\n";

// Writes one line for each row of kExitCodes, so a new row shows up in the help by itself. The
// code is padded to five columns: "0" gets four blanks and "130" two. The subtraction is unsigned,
// so a code may have at most five characters.
std::string exitCodeHelp() {
    std::string out;
    for (const ExitCodeRow& row : kExitCodes) {
        const std::string code = std::to_string(toInt(row.code));
        out += "  " + code + std::string(5 - code.size(), ' ') + std::string(row.meaning) + "\n";
    }
    return out;
}

// Adds the row to a copy, so mainHelp lists --version while commandHelp, which uses
// globalOptions() directly, does not get it from here.
std::vector<OptionRow> withVersion() {
    std::vector<OptionRow> table = globalOptions();
    table.push_back({"version", "", "show the version"});
    return table;
}

// The text in lines of at most 78 characters, broken at blanks.
std::string wrapped(std::string_view text) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last word has no blank after it; find then gives npos, and min turns that into the
        // end of the text. Below, at becomes size + 1, which ends the loop.
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, blank - at);
        // The 1 is the blank before the word: a line of 70 takes a word of 7 (78) but not one of 8
        // (79). A word longer than 78 is not cut; it gets a line of its own.
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        at = blank + 1;
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

}  // namespace

std::string mainHelp() {
    std::string out =
        "Usage: tavrik [OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Calls the operations of the TavrikWebservice SMS service from a terminal or a script.\n"
        "\n"
        "Commands:\n";
    // The longest name sets the column, so it has to be known before the first line is written.
    // That name is followed by three blanks, a shorter one by more.
    std::size_t width = 0;
    for (const Command& command : commands()) width = std::max(width, command.name.size());
    for (const Command& command : commands())
        out += "  " + std::string(command.name) + std::string(width - command.name.size() + 3, ' ') +
               std::string(command.summary) + "\n";
    out +=
        "\n"
        "Options:\n" +
        optionHelp(withVersion()) +
        "\n"
        "The provider: --wsdl or --address, else TAVRIK_WSDL or TAVRIK_ADDRESS, else the profile's wsdl or\n"
        "address, else the sandbox on this machine. The namespace: --namespace, TAVRIK_NAMESPACE, the profile's,\n"
        "else the description's (in description mode), else the build's.\n"
        "The user name: --user, TAVRIK_USERNAME, the profile's user. The password is never taken from the\n"
        "command line: TAVRIK_PASSWORD, --password-stdin, the profile's password (only from a file of mode\n"
        "0600), or a prompt without echo on a terminal. Profiles: [NAME] blocks of key = value lines in\n"
        "~/.config/tavrik/config (wsdl, address, namespace, user, password, from); --profile NAME or\n"
        "TAVRIK_PROFILE picks one, else [default] when there is one.\n"
        "\n"
        "Exit codes:\n" +
        exitCodeHelp() +
        "\n"
        "Examples:\n" +
        kExamples +
        "\n"
        "Run 'tavrik COMMAND --help' or 'tavrik help COMMAND' for the options of a command.\n";
    return out;
}

std::string commandHelp(const Command& command) {
    std::string out = "Usage: tavrik " + std::string(command.name) + " [OPTIONS]";
    if (!command.operands.empty()) out += " " + std::string(command.operands);
    std::string summary(command.summary);
    // Only an ASCII small letter is raised; a summary that starts with anything else stays as it
    // is.
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] = char(summary[0] - 'a' + 'A');
    // A command without an operation of the service gets its summary alone, ended with a full
    // stop.
    out += "\n\n" + wrapped(command.operation.empty()
                                ? summary + "."
                                : summary + ", through the service's " + std::string(command.operation) + ".");
    if (!command.details.empty()) out += "\n" + wrapped(command.details);
    if (!command.options.empty()) out += "\nOptions:\n" + optionHelp(command.options);
    out += "\nCommon options:\n" + optionHelp(globalOptions());
    return out;
}
