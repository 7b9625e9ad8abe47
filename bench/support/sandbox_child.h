#pragma once
// The sandbox program as a child process on an ephemeral port, so that what
// it costs (its resident memory, its threads) is its own.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tavrik::bench {

class SandboxChild {
public:
    // Starts `binary --port 0 --quiet` with `options`, and waits for its
    // "listening on URL" line; throws std::runtime_error with its first line
    // when it stops instead. Its standard error goes to `errorFile`.
    SandboxChild(const std::string& binary, const std::vector<std::string>& options,
                 const std::vector<std::string>& env, const std::string& errorFile = {});
    ~SandboxChild();
    SandboxChild(const SandboxChild&) = delete;
    SandboxChild& operator=(const SandboxChild&) = delete;

    // For example http://127.0.0.1:40123
    const std::string& base() const { return base_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace tavrik::bench
