#pragma once
// The sandbox program as a child process on an ephemeral port, so that what
// it costs (its resident memory, its threads) is its own.
#include <string>
#include <vector>

#include "support/listening_child.h"

namespace tavrik::bench {

class SandboxChild : public ListeningChild {
public:
    // Starts `binary --port 0 --quiet` with `options`, and waits for its
    // "listening on URL" line; throws std::runtime_error with its first line
    // when it stops instead. Its standard error goes to `errorFile`.
    SandboxChild(const std::string& binary, const std::vector<std::string>& options,
                 const std::vector<std::string>& env, const std::string& errorFile = {});
};

}  // namespace tavrik::bench
