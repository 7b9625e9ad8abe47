// A program run as a child process, with its standard output and error on
// pipes (or standard output sent to a file), for the tests that need the
// program itself: its exit code, a signal, a pipe closed under it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Finished {
    int code = -1;   // the exit code, -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    std::string out, err;
};

struct ChildOptions {
    std::string input = "/dev/null";  // standard input's file
    std::string output;               // standard output's file; empty: a pipe
    bool closeOutput = false;         // a pipe whose reading end is closed at once
};

class Child {
public:
    // The environment holds PATH, HOME=/nonexistent and LANG, then `extraEnv`.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
          const ChildOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // One line of standard output.
    std::string readLine();
    void signal(int number) const;
    // Waits for the end, reading what is left on the pipes.
    Finished wait();
    // Whether it has ended (without reading the pipes); its status then goes to wait().
    bool ended();

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};
