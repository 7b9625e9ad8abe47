#pragma once
// What the command line of tavrik-sandbox chooses.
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
    bool quiet = false;
    bool help = false;
};

// Throws std::invalid_argument with a message for the user.
ServerOptions parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace tavrik::sandbox
