#pragma once
// Programs the benchmarks start beside themselves (the sandbox, the
// command-line client, the curl program, nginx): started with their own
// standard streams, and never left behind when the benchmark ends.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tavrik::bench {

struct ChildStreams {
    std::string input;      // a file for standard input; empty: /dev/null
    int outputFd = -1;      // standard output; -1: /dev/null
    std::string errorFile;  // standard error, truncated; empty: inherited
    bool ownGroup = false;  // a process group of its own, led by the child
};

// Starts argv[0], searched in PATH, with exactly `env`. The child holds no
// descriptor of the benchmark's beyond its three streams, and gets SIGTERM
// when the benchmark's starting thread ends, however it ends (a crash or
// kill -9 included). Throws std::runtime_error when it cannot start.
pid_t startChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const ChildStreams& streams);

// Waits for the child; its exit status, or -1 when a signal ended it.
int waitChild(pid_t pid);

// SIGTERM, then SIGKILL (to its group when it leads one) if it has not
// ended within `graceMs`; then waits for it.
void stopChild(pid_t pid, int graceMs = 5000);

}  // namespace tavrik::bench
