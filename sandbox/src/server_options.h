#pragma once
// What the command line of tavrik-sandbox chooses.
#include "http/settings.h"
#include "provider/sms_provider.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tavrik::sandbox {

// The HTTP face's settings, and what the provider and its state start from.
struct ServerOptions : HttpSettings {
    std::string accountsFile;  // empty: the demo account
    // How long a sent message stays InQueue before it settles (--settle).
    std::chrono::milliseconds settle = defaultSettleTime;
    std::string stateFile;   // empty: state in memory only
    std::string adminToken;  // empty: a random one made at start-up
    bool help = false;
    bool version = false;
    // Sent messages remembered per account, oldest forgotten first.
    std::size_t historyLimit = SmsProvider::defaultHistoryLimit;
};

// Throws std::invalid_argument with a message for the user.
ServerOptions parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();

}  // namespace tavrik::sandbox
