#include "app.h"

#include <algorithm>
#include <ostream>

#include "cache/description_cache.h"
#include "cli_errors.h"
#include "command.h"
#include "config_file.h"
#include "credentials.h"
#include "error_report.h"
#include "json_writer.h"
#include "network/retry.h"
#include "network/time_limits.h"
#include "output.h"
#include "provider.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/invoker.h"
#include "trace.h"

namespace {

constexpr const char* kVersion = TAVRIK_VERSION;

struct CommandLine {
    const Command* command = nullptr;
    std::vector<std::string> rest;  // everything but the command's name
    bool help = false, version = false;
};

UsageError unknownCommand(const std::string& name) {
    std::vector<std::string_view> names{"help"};
    for (const Command& command : commands()) names.push_back(command.name);
    return UsageError("unknown command '" + name + "'" + didYouMean(name, names, ""));
}

// The global options before the command are parsed first, with their values,
// so that a value is never taken for the command and an unknown or refused
// option is reported as such. --help and --version there are the program's
// own; "--" ends them, and the next argument is the command.
CommandLine splitCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (line.command) {
            line.rest.push_back(argument);
            continue;
        }
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (argument == "help") {
                line.help = true;
                continue;
            }
            line.command = findCommand(argument);
            if (!line.command) throw unknownCommand(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else {
            const OptionRow& row = knownOption(argument, globalOptions());
            line.rest.push_back(argument);
            if (!row.valueName.empty() && argument.find('=') == std::string::npos) {
                if (i + 1 == arguments.size()) throw missingValue(row);
                line.rest.push_back(arguments[++i]);
            }
        }
    }
    return line;
}

std::vector<OptionRow> optionsOf(const Command& command) {
    std::vector<OptionRow> table = command.options;
    table.insert(table.end(), globalOptions().begin(), globalOptions().end());
    return table;
}

const Profile* chooseProfile(const ParsedOptions& options, const Io& io, const std::optional<ConfigFile>& config) {
    std::optional<std::string> name = options.value("profile");
    if (!name) name = io.env("TAVRIK_PROFILE");
    if (!name) return config ? config->find("default") : nullptr;
    if (!config) throw UsageError("profile '" + *name + "' asked for, but there is no configuration file");
    const Profile* profile = config->find(*name);
    if (!profile) throw UsageError("no profile [" + *name + "] in " + config->path);
    return profile;
}

std::optional<ConfigFile> readConfiguration(const ParsedOptions& options, const Io& io) {
    if (const auto path = options.value("config")) {
        auto file = readConfigFile(*path);
        if (!file) throw LocalError("no configuration file " + *path);
        return file;
    }
    return readConfigFile(defaultConfigPath(io.env("XDG_CONFIG_HOME"), io.env("HOME")));
}

// The contract is registered once a process; a later run in the same
// process cannot move it to another namespace.
void registerContract(const std::string& serviceNamespace) {
    tavrik::RegisterTavrikWebservice(serviceNamespace);
    const std::string& registered = tavrik::registeredServiceNamespace();
    if (registered != serviceNamespace) throw LocalError("this process already speaks the namespace " + registered);
}

// A command's code once what it wrote has reached standard output: output
// that cannot be written (a full disk, a closed pipe) is a failure, never a
// success.
int finishOutput(Io& io, ExitCode code) {
    io.out.flush();
    if (io.out || code == ExitCode::failure) return toInt(code);
    io.err << "tavrik: standard output cannot be written\n";
    return toInt(ExitCode::failure);
}

// A failure's one line on standard error and, under --json, its object as
// the last line on standard output.
int reportFailure(Io& io, const std::string& message, ExitCode code, bool json) {
    io.out.flush();
    io.err << "tavrik: " << message << '\n';
    if (code == ExitCode::usage) io.err << "Run 'tavrik --help' for the commands and their options.\n";
    if (json) {
        JsonWriter doc;
        doc.beginObject().key("error").string(message).key("kind").string(exitKind(code));
        printDocument(io.out, doc.key("exit").integer(toInt(code)).endObject().text());
        io.out.flush();
    }
    return toInt(code);
}

int runCommand(const Command& command, const std::vector<std::string>& rest, Io& io, bool& json) {
    const std::vector<OptionRow> table = optionsOf(command);
    // A command line that cannot be parsed still asked for JSON when --json
    // stands before any "--".
    json = std::find(rest.begin(), std::find(rest.begin(), rest.end(), "--"), "--json") != rest.end();
    ParsedOptions options = parseOptions(rest, table);
    json = options.has("json");
    JsonWriter::setIdentifiersAsStrings(options.has("ids-as-strings"));
    if (options.has("help")) {
        io.out << commandHelp(command);
        return toInt(ExitCode::success);
    }
    if (command.adopt) command.adopt(options, io);
    const Work work = command.prepare(options, io);
    if (!work) return finishOutput(io, ExitCode::success);
    const std::optional<ConfigFile> config = readConfiguration(options, io);
    const Profile* profile = chooseProfile(options, io, config);
    ProviderChoice provider = chooseProvider(options, io, profile);
    const tavrik::AuthenticationModel security = readCredentials(options, io, profile);
    const Redactor redactor(security.Password());

    const NetworkLimits limits = chooseNetworkLimits(options, io, profile);

    // Declared before the invoker, which holds it until it goes.
    DescriptionCache cache(options.has("no-cache") ? std::string()
                                                   : defaultCacheFolder(io.env("XDG_CACHE_HOME"), io.env("HOME")));

    tavrik::Invoker invoker;
    configureProvider(invoker, provider);
    invoker.setDescriptionStore(&cache);
    applyNetworkLimits(invoker, limits);
    CallWatch watch;
    invoker.setBeforeSend([&watch](const std::string&, std::string&) { watch.requestSent = true; });
    const bool trace = options.has("trace") || options.has("trace-bodies");
    watchExchanges(invoker, watch.statusLine, trace ? &io.err : nullptr, redactor);
    watchDescriptionFetches(invoker, watch, trace ? &io.err : nullptr, redactor, options.has("trace-bodies"));
    tavrik::ITavrikWebservice service(invoker);
    const bool descriptionMode = !provider.descriptionLocation.empty();
    CommandContext context{io, options, provider, service, security, profile, watch, descriptionMode, redactor};
    const RetrySafety safety = retrySafetyOf(command.operation);
    for (int retry = 1;; ++retry) {
        try {
            // In description mode the namespace may be the description's, so
            // the contract is registered once the description is at hand; the
            // credentials are checked as a call would check them first, since
            // nothing is fetched for a request that cannot be sent.
            tavrik::requireSendable(security.Username(), "security.Username");
            tavrik::requireSendable(security.Password(), "security.Password");
            learnNamespace(invoker, provider);
            registerContract(provider.serviceNamespace);
            return finishOutput(io, work(context));
        } catch (const std::exception& error) {
            const std::string message = errorMessage(error, redactor, watch, descriptionMode);
            // A read-only command prints only once its call has returned, so
            // a failed attempt has written nothing to take back.
            if (retry <= limits.retries && worthRetrying(error, safety, watch)) {
                const auto wait = retryPause(retry, pauseJitter());
                // A note: the last attempt's failure, when it comes, is the error.
                context.notes() << "tavrik: " << message << "; trying again in " << secondsText(wait) << " (retry "
                                << retry << " of " << limits.retries << ")\n";
                if (io.pause) io.pause(wait);
                watch = CallWatch{};
                continue;
            }
            return reportFailure(io, message, exitCodeOf(error, watch, descriptionMode), json);
        }
    }
}

}  // namespace

int runTavrik(const std::vector<std::string>& arguments, Io& io) {
    bool json = false;
    JsonWriter::setIdentifiersAsStrings(false);
    try {
        const CommandLine line = splitCommandLine(arguments);
        if (line.version && !line.command) {
            io.out << "tavrik " << kVersion << '\n';
            return toInt(ExitCode::success);
        }
        if (line.help && line.command) {
            io.out << commandHelp(*line.command);
            return toInt(ExitCode::success);
        }
        if (line.help) {
            io.out << mainHelp();
            return toInt(ExitCode::success);
        }
        if (!line.command) throw UsageError("no command given");
        return runCommand(*line.command, line.rest, io, json);
    } catch (const std::exception& error) {
        return reportFailure(io, errorMessage(error, Redactor({})), exitCodeOf(error, CallWatch{}, false), json);
    }
}
