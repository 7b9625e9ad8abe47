#include "exit_codes.h"

#include "cli_errors.h"
#include "error_report.h"
#include "tavrik/errors.h"

ExitCode exitCodeOf(const std::exception& error, const CallWatch& watch, bool descriptionMode) {
    const bool requestSent = watch.requestSent;
    if (dynamic_cast<const UsageError*>(&error)) return ExitCode::usage;
    // A value the request cannot carry is refused before anything is fetched or sent.
    if (dynamic_cast<const LocalError*>(&error) || dynamic_cast<const tavrik::UnsendableValue*>(&error))
        return ExitCode::failure;
    if (dynamic_cast<const tavrik::RemoteFault*>(&error)) return ExitCode::remoteFault;
    if (dynamic_cast<const tavrik::HttpError*>(&error) || underErrorStatus(error, watch) ||
        dynamic_cast<const tavrik::SilentError*>(&error))
        return ExitCode::transport;
    if (dynamic_cast<const tavrik::Error*>(&error)) {
        // Once the request is on its way, the library's plain errors are about
        // the answer (its Content-Type, its XML, its values); before, in
        // description mode, they are about the description.
        if (requestSent) return ExitCode::unreadable;
        if (descriptionMode) return ExitCode::description;
    }
    return ExitCode::failure;
}

std::string_view exitKind(ExitCode code) {
    switch (code) {
        case ExitCode::success:
            return "success";
        case ExitCode::failure:
            return "local";
        case ExitCode::usage:
            return "usage";
        case ExitCode::remoteFault:
            return "fault";
        case ExitCode::transport:
            return "transport";
        case ExitCode::unreadable:
            return "unreadable";
        case ExitCode::description:
            return "description";
        case ExitCode::sendRefused:
            return "refused";
        case ExitCode::interrupted:
            return "interrupted";
    }
    return "local";
}
