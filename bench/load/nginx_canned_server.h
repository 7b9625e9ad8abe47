#pragma once
// nginx answering every POST to one path with the same canned bytes, as a
// further column beside the canned server of the sandbox's own library:
// started as a child of the benchmark on a free loopback port, from a
// configuration written to a temporary folder that also holds its pid file,
// logs and temporary files, so that it needs no root and touches nothing of
// the system's nginx.
#include <sys/types.h>

#include <string>

namespace tavrik::bench {

class NginxCannedServer {
public:
    // Throws std::runtime_error, saying why, when nginx is missing, the
    // reply cannot be written into its configuration, or it does not start.
    NginxCannedServer(const std::string& reply, const std::string& path, int workers);
    // Stops nginx by its process id and removes the folder.
    ~NginxCannedServer();
    NginxCannedServer(const NginxCannedServer&) = delete;
    NginxCannedServer& operator=(const NginxCannedServer&) = delete;

    std::string url() const;

private:
    void start(const std::string& reply, int workers);

    std::string folder_;
    std::string path_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tavrik::bench
