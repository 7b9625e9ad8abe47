// One subcommand: its name, the operation it calls, its operands and options,
// and the work it does. A command first checks its command line and reads its
// inputs (prepare); the work then runs once the provider and the credentials
// are set, so that a mistake on the command line costs no password prompt
// and no request.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "config_file.h"
#include "error_report.h"
#include "exit_codes.h"
#include "io.h"
#include "notes.h"
#include "options.h"
#include "tavrik/TavrikWebservice.h"
#include "trace.h"

struct ProviderChoice;

struct CommandContext {
    Io& io;
    const ParsedOptions& options;
    const ProviderChoice& provider;
    tavrik::ITavrikWebservice& service;
    const tavrik::AuthenticationModel& security;
    const Profile* profile;
    CallWatch& watch;
    bool descriptionMode;
    const Redactor& redactor;

    bool json() const { return options.has("json"); }
    // Standard error for what is neither a result nor an error (--quiet drops it).
    std::ostream& notes() const { return notesOf(options, io); }
};

using Work = std::function<ExitCode(CommandContext&)>;

struct Command {
    std::string_view name;
    std::string_view operation;  // the service operation it calls
    std::string_view operands;   // for the usage line, e.g. "ID..."
    std::string_view summary;    // one line
    std::string_view details;    // the rest of its help, may be empty
    std::vector<OptionRow> options;
    // Throws UsageError or LocalError; reads standard input when its data is
    // to come from there. A null Work means the command is done (a dry run):
    // no provider, credentials or request are needed.
    std::function<Work(const ParsedOptions& options, Io& io)> prepare;
    // When set, runs before prepare and may add options the command takes
    // from elsewhere (resume: the provider and account of the journal).
    std::function<void(ParsedOptions& options, Io& io)> adopt = nullptr;
};

// Helpers the command groups share. Each throws UsageError.
void requireNoOperands(const ParsedOptions& options);
// A decimal 64-bit integer; `what` names it in the message.
std::int64_t integerArgument(std::string_view text, std::string_view what);

// The options every command takes.
const std::vector<OptionRow>& globalOptions();

// Every command, in the order tavrik --help lists them.
const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);

// The command groups' tables, joined by commands().
std::vector<Command> accountCommands();
std::vector<Command> sendCommands();
std::vector<Command> deliveryCommands();
std::vector<Command> resumeCommands();
