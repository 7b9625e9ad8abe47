/*
 * Spawns a program with its standard streams redirected, then collects its output and how it
 * ended. The constructor keeps the pipes' reading ends; readLine takes output while the child
 * runs, and wait drains the rest before reaping. The reaped_ flag is shared so that a pid whose
 * status was already taken is neither signalled nor waited for again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace {

std::string drain(int fd) {
    std::string text;
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    return text;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const ChildOptions& options) {
    int out[2] = {-1, -1}, err[2];
    // Close-on-exec keeps the pipes' own descriptors out of the child; the dup2 copies on 1 and 2
    // lack the flag and survive.
    if (::pipe2(err, O_CLOEXEC) != 0 || (options.output.empty() && ::pipe2(out, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.output.empty())
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, options.input.c_str(), O_RDONLY, 0);
    // Closed before the spawn, so even the child's first write finds no reader.
    if (options.closeOutput && out[0] >= 0) {
        ::close(out[0]);
        out[0] = -1;
    }
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a writing end, drain would never see end of file.
    if (out[1] >= 0) ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    ::close(err_);
}

std::string Child::readLine() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void Child::signal(int number) const {
    if (!reaped_) ::kill(pid_, number);
}

bool Child::ended() {
    if (reaped_) return true;
    // WNOHANG gives 0 while the child runs, leaving reaped_ false.
    reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
}

Finished Child::wait() {
    Finished f;
    f.out = drain(out_);
    f.err = drain(err_);
    if (!reaped_) ::waitpid(pid_, &status_, 0);
    reaped_ = true;
    // Exit status 3 gives code 3, signal 0; death by SIGTERM gives code -1, signal 15.
    f.code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    f.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    return f;
}
