#pragma once
// What the command line of tavrik-sandbox chooses.
#include "provider/sms_provider.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tavrik::sandbox {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = TAVRIK_PROVIDER_PORT;  // 0: an ephemeral port
    std::string certificateFile;      // both set: https
    std::string keyFile;
    std::string accountsFile;  // empty: the demo account
    std::string serviceNamespace = TAVRIK_SERVICE_NAMESPACE;
    // How long a sent message stays InQueue before it settles (--settle).
    std::chrono::milliseconds settle = defaultSettleTime;
    std::string stateFile;   // empty: state in memory only
    std::string adminToken;  // empty: a random one made at start-up
    bool quiet = false;
    bool help = false;
    bool version = false;
    // Each connection holds one worker while it is open, so this bounds the
    // connections served at once; others wait for a free worker.
    int workerThreads = 128;
    // Sent messages remembered per account, oldest forgotten first.
    std::size_t historyLimit = SmsProvider::defaultHistoryLimit;
    // The request head must arrive whole within the read deadline, and so
    // must the body after it, so that a client trickling bytes gives its
    // worker back instead of holding it.
    std::chrono::milliseconds readDeadline{10000};
    // An idle kept-alive connection is closed after this long.
    std::chrono::milliseconds idleTimeout{5000};
};

// Throws std::invalid_argument with a message for the user.
ServerOptions parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();

}  // namespace tavrik::sandbox
