#include "server_options.h"

#include "text_util.h"

#include <stdexcept>

namespace tavrik::sandbox {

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
           "  --quiet               no request log on standard error\n"
           "  --help                show this text\n\n"
           "Prints \"listening on URL\" once it accepts connections; stops on SIGINT or SIGTERM.\n";
}

ServerOptions parseCommandLine(const std::vector<std::string>& arguments) {
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw std::invalid_argument(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--host") {
            options.host = value();
        } else if (argument == "--port") {
            const auto port = parseInt64(value());
            if (!port || *port < 0 || *port > 65535)
                throw std::invalid_argument("--port needs a number from 0 to 65535");
            options.port = static_cast<int>(*port);
        } else if (argument == "--cert") {
            options.certificateFile = value();
        } else if (argument == "--key") {
            options.keyFile = value();
        } else if (argument == "--accounts") {
            options.accountsFile = value();
        } else if (argument == "--namespace") {
            options.serviceNamespace = value();
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else {
            throw std::invalid_argument("unknown option '" + argument + "'");
        }
    }
    if (options.certificateFile.empty() != options.keyFile.empty())
        throw std::invalid_argument("--cert and --key go together");
    return options;
}

}  // namespace tavrik::sandbox
