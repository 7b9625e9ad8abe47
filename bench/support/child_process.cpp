/*
 * Forks and execs programs, then reaps them. startChild prepares the argument arrays, file names
 * and parent pid before the fork, and becomeChild works from those alone in the child. A failed
 * fork throws, but a failed open or exec shows only as exit status 127 from waitChild. Each
 * started pid has to be reaped, by waitChild or by stopChild, which discards the status.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace tavrik::bench {

namespace {

// The array borrows the strings' own buffers, so `texts` must outlive it unchanged; exec takes the
// closing null as the end of the list.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (const std::string& text : texts) result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// Between fork and exec only async-signal-safe calls are allowed: every
// argument was prepared before the fork.
[[noreturn]] void becomeChild(pid_t parent, char* const* argv, char* const* envp, const char* input, int outputFd,
                              const char* errorFile, bool ownGroup) {
    if (ownGroup) ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the death signal was asked for.
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open(input, O_RDONLY);
    const int out = outputFd >= 0 ? outputFd : ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    if (errorFile != nullptr) {
        const int err = ::open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0) ::_exit(127);
        ::dup2(err, 2);
    }
    ::close_range(3, ~0U, 0);
    ::execvpe(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

pid_t startChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const ChildStreams& streams) {
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    const std::string input = streams.input.empty() ? "/dev/null" : streams.input;
    const char* errorFile = streams.errorFile.empty() ? nullptr : streams.errorFile.c_str();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv.at(0));
    if (pid == 0)
        becomeChild(parent, args.data(), envp.data(), input.c_str(), streams.outputFd, errorFile, streams.ownGroup);
    return pid;
}

int waitChild(pid_t pid) {
    int status = 0;
    // A signal handled during the wait fails it with EINTR, and it starts again; another error,
    // such as a pid already reaped, gives -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stopChild(pid_t pid, int graceMs) {
    ::kill(pid, SIGTERM);
    int status = 0;
    // Polls every 10 ms, so 5000 allows 500 tries; the call that sees the child ended also reaps
    // it.
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A group of its own is killed whole, so that no worker of it stays.
    if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    waitChild(pid);
}

}  // namespace tavrik::bench
