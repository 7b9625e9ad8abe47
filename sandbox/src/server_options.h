#pragma once
// What the command line of tavrik-sandbox chooses.
#include "http/settings.h"
#include "provider/sms_provider.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavrik::sandbox {

// The HTTP face's settings, and what the provider and its state start from.
struct ServerOptions : HttpSettings {
    std::string accountsFile;  // empty: the demo account
    // How long a sent message stays InQueue before it settles (--settle).
    std::chrono::milliseconds settle = defaultSettleTime;
    std::string stateFile;       // empty: state in memory only
    std::string adminToken;      // --admin-token; empty: see adminTokenFile
    std::string adminTokenFile;  // --admin-token-file, read by chooseAdminToken
    // Serve the admin API beyond this machine without https or a token kept
    // out of the command line (--insecure-admin).
    bool insecureAdmin = false;
    bool help = false;
    bool version = false;
    // Sent messages remembered per account, oldest forgotten first.
    std::size_t historyLimit = SmsProvider::defaultHistoryLimit;
    // And the bytes of them (--history-bytes).
    std::size_t historyBytes = defaultHistoryBytes;
};

// Throws std::invalid_argument with a message for the user.
ServerOptions parseCommandLine(const std::vector<std::string>& arguments);

// The operator page's token: --admin-token's, else the content of
// --admin-token-file (one trailing line break dropped), else ENVIRONMENT
// (TAVRIK_SANDBOX_ADMIN_TOKEN's value, or null), else empty for a random one.
// The file and the variable keep the token out of the process list. Throws
// std::invalid_argument for a variable of the wrong form and
// std::runtime_error for a file that cannot be read or holds no token;
// neither message quotes the token.
std::string chooseAdminToken(const ServerOptions& options, const char* environment);

// Why the admin API is not served, when the options say it is not: on an
// address beyond this machine it needs https and a token kept out of the
// process list (from the file or the variable), unless --insecure-admin.
std::optional<std::string> adminRefusal(const ServerOptions& options, bool tokenKeptOutOfProcessList);

std::string usageText();
std::string versionText();

}  // namespace tavrik::sandbox
