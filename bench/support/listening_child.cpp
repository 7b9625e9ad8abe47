/*
 * Starts a server with its standard output on a pipe, takes the address from its first line, and
 * stops it on destruction.
 */
#include "support/listening_child.h"

#include <unistd.h>

#include <stdexcept>

#include "support/child_process.h"

namespace tavrik::bench {

ListeningChild::ListeningChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               const std::string& errorFile) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    try {
        pid_ = startChild(argv, env, {{}, out[1], errorFile});
    } catch (...) {
        ::close(out[0]);
        ::close(out[1]);
        throw;
    }
    ::close(out[1]);
    std::string line;
    // This process's write end is closed by now, so a child that exits without a newline ends the
    // loop instead of blocking it.
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) line += c;
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        // The destructor does not run when the constructor throws.
        stopChild(pid_);
        throw std::runtime_error(argv.at(0) + " did not start: " + line);
    }
    base_ = line.substr(prefix.size());
}

ListeningChild::~ListeningChild() { stopChild(pid_); }

}  // namespace tavrik::bench
