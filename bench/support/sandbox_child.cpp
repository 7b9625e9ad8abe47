/*
 * Builds the command line, the binary and its fixed arguments first and the caller's options after
 * them, and leaves starting, waiting for the address and stopping to the ListeningChild base.
 */
#include "support/sandbox_child.h"

namespace tavrik::bench {

namespace {

std::vector<std::string> sandboxArguments(const std::string& binary, const std::vector<std::string>& options) {
    std::vector<std::string> argv{binary, "--port", "0", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

}  // namespace

SandboxChild::SandboxChild(const std::string& binary, const std::vector<std::string>& options,
                           const std::vector<std::string>& env, const std::string& errorFile)
        : ListeningChild(sandboxArguments(binary, options), env, errorFile) {}

}  // namespace tavrik::bench
