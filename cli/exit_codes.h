// The exit codes of tavrik, one per kind of failure, so that a script can
// tell them apart. The table is what --help and the manual page list.
#pragma once

#include <array>
#include <exception>
#include <string_view>

enum class ExitCode : int {
    success = 0,
    failure = 1,        // a local failure: a file, the configuration, the terminal
    usage = 2,          // the command line is wrong
    remoteFault = 3,    // the service answered with a SOAP fault
    transport = 4,      // an HTTP status or a transport failure: no answer to read
    unreadable = 5,     // an answer that cannot be read
    description = 6,    // the service description cannot be loaded or used
    sendRefused = 7,    // a send's verdict is neither Successful nor Warning
    interrupted = 130,  // stopped by Ctrl-C between batches
};

struct ExitCodeRow {
    ExitCode code;
    std::string_view meaning;
};

inline constexpr std::array<ExitCodeRow, 9> kExitCodes{{
    {ExitCode::success, "success"},
    {ExitCode::failure, "a local failure: a file, the configuration file, the terminal"},
    {ExitCode::usage, "a usage error: unknown option, missing or invalid argument"},
    {ExitCode::remoteFault, "the service answered with a SOAP fault"},
    {ExitCode::transport, "an HTTP error status or a transport failure (no answer, or the answer was lost)"},
    {ExitCode::unreadable, "the service's answer cannot be read"},
    {ExitCode::description, "the service description cannot be loaded or names no usable endpoint"},
    {ExitCode::sendRefused, "a send was refused: its verdict is neither Successful nor Warning"},
    {ExitCode::interrupted, "interrupted by Ctrl-C between batches"},
}};

inline int toInt(ExitCode code) { return static_cast<int>(code); }

// A short name of the code's kind, for --json's error object: "usage",
// "fault", "transport" and so on.
std::string_view exitKind(ExitCode code);

// The code for an error that ended a call. watch: whether the request had
// been handed to the HTTP client, and the answer's status; descriptionMode: the endpoint comes from a
// description, so a plain error before sending concerns the description.
struct CallWatch;
ExitCode exitCodeOf(const std::exception& error, const CallWatch& watch, bool descriptionMode);
