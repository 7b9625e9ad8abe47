/*
 * Turns the command-line words into a ServerOptions, then settles which admin token applies and
 * whether the admin API may be served. The calls build on each other: parseCommandLine checks the
 * options and how they combine, chooseAdminToken relies on its check of the command-line token,
 * and adminRefusal relies on a certificate coming with its key. Bad input surfaces as an exception
 * whose text is meant for the user. No state is kept between calls, and the only file read here is
 * the admin token file.
 */
#include "server_options.h"

#include "http/host_check.h"
#include "http/listener.h"
#include "util/regular_file.h"
#include "util/text.h"

#include <stdexcept>

namespace tavrik::sandbox {

// The port, thread, history and namespace defaults come from the constants themselves, so the text
// follows when they change. The host address, the settle time of 5 and the description of the I/O
// thread default are plain text and have to be edited by hand. The leading std::string makes each
// + a string concatenation.
std::string usageText() {
    return std::string(
               "Usage: tavrik-sandbox [options]\n"
               "A local stand-in for the TavrikWebservice SOAP service.\n\n"
               "  --host ADDRESS        address to listen on (default 127.0.0.1)\n"
               "  --port PORT           TCP port, 0 for an ephemeral one (default ") +
           std::to_string(TAVRIK_PROVIDER_PORT) +
           ")\n"
           "  --cert FILE           PEM certificate: serve https (needs --key)\n"
           "  --key FILE            PEM private key of the certificate\n"
           "  --accounts FILE       accounts file replacing the built-in demo account\n"
           "  --namespace URI       service namespace (default " TAVRIK_SERVICE_NAMESPACE
           ")\n"
           "  --settle SECONDS      time a sent message stays InQueue before it settles (default 5)\n"
           "  --state FILE          keep the state in this SQLite file; a new one is seeded from the accounts\n"
           "  --admin-token-file FILE  the operator page's token, read from FILE\n"
           "  --admin-token TOKEN   the token itself, seen by every user in the process list\n"
           "                        (default: $TAVRIK_SANDBOX_ADMIN_TOKEN, else a new random one, printed)\n"
           "  --insecure-admin      serve the admin API on an address beyond this machine even over\n"
           "                        http or with a token from the command line\n"
           "  --allowed-host NAME   answer requests for this host name too (repeatable)\n"
           "  --quiet               no request log on standard error\n"
           "  --threads N           workers answering the requests that may wait on the disk (sends and\n"
           "                        changes with --state, admin changes); the rest are answered where\n"
           "                        their connections are read (default " +
           std::to_string(ServerOptions{}.workerThreads) +
           ")\n"
           "  --io-threads N        threads that read and write the connections and answer what cannot\n"
           "                        wait (default: one a core, at most " +
           std::to_string(mostIoThreads) +
           ")\n"
           "  --history N           sent messages remembered per account (default " +
           std::to_string(SmsProvider::defaultHistoryLimit) +
           ")\n"
           "  --history-bytes N     bytes of sent messages (texts and 256 a record) remembered per account\n"
           "                        (default " +
           std::to_string(defaultHistoryBytes) +
           ")\n"
           "  --version             show the version\n"
           "  -h, --help            show this text\n\n"
           "Prints \"listening on URL\" once it accepts connections; stops on SIGINT or SIGTERM.\n";
}

std::string versionText() { return "tavrik-sandbox " TAVRIK_SANDBOX_VERSION "\n"; }

namespace {

// Both bounds are inclusive, and callers rely on them when they cast the result to a narrower
// type. For example, --port 70000 throws "--port needs a number from 0 to 65535" before any cast
// to int.
std::int64_t numberOption(const std::string& option, const std::string& text, std::int64_t low, std::int64_t high) {
    const auto number = parseInt64(text);
    // The empty case is tested first because dereferencing an optional without a value is
    // undefined.
    if (!number || *number < low || *number > high)
        throw std::invalid_argument(option + " needs a number from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return *number;
}

// Lengths 16 and 256 both pass, and an empty token fails on length. The ranges are spelled out so
// that the result does not depend on the locale.
bool plausibleAdminToken(const std::string& token) {
    if (token.size() < 16 || token.size() > 256) return false;
    for (const char c : token) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

// Shared by the error messages for all three token sources. It has to change together with
// plausibleAdminToken, which enforces the same rule.
const char* const adminTokenRule = "16 to 256 characters from A-Z, a-z, 0-9, '-', '_'";

}  // namespace

// Expects the arguments without the program name, which would be rejected as an unknown option. A
// repeated option replaces its earlier value, except --allowed-host, which accumulates. --help and
// --version only set flags, so a mistake later on the line still throws.
ServerOptions parseCommandLine(const std::vector<std::string>& arguments) {
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next word and advances i, so the loop's own increment then steps past it: for
        // {"--port", "8080"} i goes from 0 to 1 here and to 2 in the loop. The word is taken
        // whatever it looks like, even when it starts with "--". The argument reference still
        // names the option after i has moved.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw std::invalid_argument(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--host") {
            options.host = value();
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--port") {
            options.port = static_cast<int>(numberOption(argument, value(), 0, 65535));
        } else if (argument == "--threads") {
            options.workerThreads = static_cast<int>(numberOption(argument, value(), 1, 4096));
        } else if (argument == "--io-threads") {
            options.ioThreads = static_cast<int>(numberOption(argument, value(), 1, 256));
        } else if (argument == "--history") {
            options.historyLimit = static_cast<std::size_t>(numberOption(argument, value(), 1, 100000000));
        } else if (argument == "--history-bytes") {
            // The upper bound is 2^40, or 1099511627776. The shift starts from a 64-bit one
            // because shifting a 32-bit int that far is undefined.
            options.historyBytes =
                static_cast<std::size_t>(numberOption(argument, value(), 1024, std::int64_t{1} << 40));
        } else if (argument == "--cert") {
            options.certificateFile = value();
        } else if (argument == "--key") {
            options.keyFile = value();
        } else if (argument == "--accounts") {
            options.accountsFile = value();
        } else if (argument == "--namespace") {
            options.serviceNamespace = value();
        } else if (argument == "--settle") {
            // Whole seconds up to one day, widened to the field's milliseconds: 5 is stored as
            // 5000.
            options.settle = std::chrono::seconds(numberOption(argument, value(), 0, 86400));
        } else if (argument == "--state") {
            options.stateFile = value();
        } else if (argument == "--admin-token") {
            options.adminToken = value();
            // Checking here also rejects an empty value, which would otherwise look as if the
            // option had not been given and let another token source take over.
            if (!plausibleAdminToken(options.adminToken))
                throw std::invalid_argument(std::string("--admin-token needs ") + adminTokenRule);
        } else if (argument == "--admin-token-file") {
            options.adminTokenFile = value();
        } else if (argument == "--insecure-admin") {
            options.insecureAdmin = true;
        } else if (argument == "--allowed-host") {
            const std::string& name = value();
            if (name.empty() || name.find_first_of(" /\t") != std::string::npos)
                throw std::invalid_argument("--allowed-host needs a host name, e.g. sandbox.example");
            options.allowedHosts.push_back(name);
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else {
            throw std::invalid_argument("unknown option '" + argument + "'");
        }
    }
    // True when exactly one of the two is set. It runs after the loop so that the options may come
    // in either order.
    if (options.certificateFile.empty() != options.keyFile.empty())
        throw std::invalid_argument("--cert and --key go together");
    if (!options.adminToken.empty() && !options.adminTokenFile.empty())
        throw std::invalid_argument("--admin-token and --admin-token-file exclude each other");
    return options;
}

// The first source that is present decides, and a bad one throws instead of falling through to the
// next. The command-line token is returned unchecked because parseCommandLine has already tested
// its form.
std::string chooseAdminToken(const ServerOptions& options, const char* environment) {
    if (!options.adminToken.empty()) return options.adminToken;
    if (!options.adminTokenFile.empty()) {
        std::string token = readRegularFile(options.adminTokenFile, "admin token file");
        // An editor or `echo` ends the file with a line break.
        if (token.ends_with('\n')) token.pop_back();
        // Removed after the line feed, so that a CR LF ending loses both characters. Only one line
        // break is dropped: a second one stays in the token and fails the check below.
        if (token.ends_with('\r')) token.pop_back();
        if (!plausibleAdminToken(token))
            throw std::runtime_error("admin token file '" + options.adminTokenFile + "' needs one line of " +
                                     adminTokenRule);
        return token;
    }
    // A variable that is set but empty counts as not set.
    if (environment != nullptr && *environment != '\0') {
        if (!plausibleAdminToken(environment))
            throw std::invalid_argument(std::string("TAVRIK_SANDBOX_ADMIN_TOKEN needs ") + adminTokenRule);
        return environment;
    }
    return {};
}

// An empty result means the admin API may be served. A loopback host or --insecure-admin settles
// that at once; otherwise both https and a token kept out of the process list are required. The
// caller has to say where the token came from, since the options alone do not show whether the
// environment supplied it.
std::optional<std::string> adminRefusal(const ServerOptions& options, bool tokenKeptOutOfProcessList) {
    if (isLoopbackHost(options.host) || options.insecureAdmin) return std::nullopt;
    // The certificate alone is enough to test, because parseCommandLine refuses one without a key.
    const bool https = !options.certificateFile.empty();
    if (https && tokenKeptOutOfProcessList) return std::nullopt;
    const char* keptToken = "a token from --admin-token-file or TAVRIK_SANDBOX_ADMIN_TOKEN";
    // At least one requirement is unmet here, so the last branch means that only the token is at
    // issue. With https on and a token from the command line, the text names just the token
    // sources.
    const std::string missing = !https && !tokenKeptOutOfProcessList
                                    ? std::string("https (--cert, --key) and ") + keptToken
                                : !https ? std::string("https (--cert, --key)")
                                         : std::string(keptToken);
    return "the admin API and the operator page are off on " + options.host + ": beyond this machine they need " +
           missing + " (or --insecure-admin)";
}

}  // namespace tavrik::sandbox
