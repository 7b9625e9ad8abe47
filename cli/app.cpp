#include "app.h"

#include <ostream>

#include "cli_errors.h"
#include "command.h"
#include "config_file.h"
#include "credentials.h"
#include "error_report.h"
#include "provider.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/invoker.h"
#include "trace.h"

namespace {

constexpr const char* kVersion = TAVRIK_VERSION;

struct CommandLine {
    const Command* command = nullptr;
    std::vector<std::string> rest;  // everything but the command's name
    bool help = false, version = false;
};

// The command is the first argument that is neither an option nor the value
// of a global option; --help and --version before it are the program's own.
CommandLine splitCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!line.command && (argument.empty() || argument[0] != '-')) {
            if (argument == "help") {
                line.help = true;
                continue;
            }
            line.command = findCommand(argument);
            if (!line.command) throw UsageError("unknown command '" + argument + "'");
            continue;
        }
        if (!line.command) {
            if (argument == "--version") {
                line.version = true;
                continue;
            }
            if (argument == "--help" || argument == "-h") {
                line.help = true;
                continue;
            }
            const OptionRow* row = argument.rfind("--", 0) == 0 && argument.find('=') == std::string::npos
                                       ? findOption(globalOptions(), argument.substr(2))
                                       : nullptr;
            if (row && !row->valueName.empty() && i + 1 < arguments.size()) {
                line.rest.push_back(argument);
                line.rest.push_back(arguments[++i]);
                continue;
            }
        }
        line.rest.push_back(argument);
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

int runCommand(const Command& command, const std::vector<std::string>& rest, Io& io) {
    const std::vector<OptionRow> table = optionsOf(command);
    ParsedOptions options = parseOptions(rest, table);
    if (options.has("help")) {
        io.out << commandHelp(command);
        return toInt(ExitCode::success);
    }
    if (command.adopt) command.adopt(options, io);
    const Work work = command.prepare(options, io);
    if (!work) return finishOutput(io, ExitCode::success);
    const std::optional<ConfigFile> config = readConfiguration(options, io);
    const Profile* profile = chooseProfile(options, io, config);
    const ProviderChoice provider = chooseProvider(options, io, profile);
    registerContract(provider.serviceNamespace);
    const tavrik::AuthenticationModel security = readCredentials(options, io, profile);
    const Redactor redactor(security.Password());

    tavrik::Invoker invoker;
    configureProvider(invoker, provider);
    CallWatch watch;
    invoker.setBeforeSend([&watch](const std::string&, std::string&) { watch.requestSent = true; });
    if (options.has("trace")) traceExchanges(invoker, io.err, redactor);
    tavrik::ITavrikWebservice service(invoker);
    const bool descriptionMode = !provider.descriptionLocation.empty();
    CommandContext context{io, options, provider, service, security, profile, watch, descriptionMode, redactor};
    try {
        return finishOutput(io, work(context));
    } catch (const std::exception& error) {
        io.out.flush();
        io.err << "tavrik: " << errorMessage(error, redactor) << '\n';
        return toInt(exitCodeOf(error, watch.requestSent, descriptionMode));
    }
}

}  // namespace

int runTavrik(const std::vector<std::string>& arguments, Io& io) {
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
        return runCommand(*line.command, line.rest, io);
    } catch (const UsageError& error) {
        io.err << "tavrik: " << error.what() << "\nRun 'tavrik --help' for the commands and their options.\n";
        return toInt(ExitCode::usage);
    } catch (const std::exception& error) {
        io.err << "tavrik: " << errorMessage(error, Redactor({})) << '\n';
        return toInt(exitCodeOf(error, false, false));
    }
}
