#pragma once
// A server program as a child process on an ephemeral port: started, then
// waited for until it prints "listening on URL" as its first line.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tavrik::bench {

class ListeningChild {
public:
    // Starts argv with exactly `env` and reads its first line; throws
    // std::runtime_error with that line when it is not "listening on URL".
    // Its standard error goes to `errorFile` (empty: inherited).
    ListeningChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& errorFile = {});
    ~ListeningChild();
    ListeningChild(const ListeningChild&) = delete;
    ListeningChild& operator=(const ListeningChild&) = delete;

    // For example http://127.0.0.1:40123
    const std::string& base() const { return base_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace tavrik::bench
