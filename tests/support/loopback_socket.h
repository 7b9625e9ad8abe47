// Sockets shared by the loopback test servers.
#pragma once

namespace tavrik::test {

// A socket listening on 127.0.0.1 on a port the system picks; sets *port.
// Throws std::runtime_error when the system refuses.
int listenOnLoopback(int* port, bool listening = true);

// A pipe whose read end becomes readable, for every poller, once stop() runs.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    int fd() const noexcept { return fds_[0]; }
    void stop() noexcept;

private:
    int fds_[2] = {-1, -1};
};

}  // namespace tavrik::test
