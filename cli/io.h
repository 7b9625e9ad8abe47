// What one run of tavrik reads and writes: its three standard streams,
// whether they are terminals, the environment, and a prompt that does not
// echo. The program passes its own; tests pass string streams.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool errIsTerminal = false;
    // The value of an environment variable, when it is set.
    std::function<std::optional<std::string>(const std::string& name)> env;
    // Shows the prompt on the terminal and reads one line with echo off.
    std::function<std::string(const std::string& prompt)> readSecret;
    // Waits before a call is tried again.
    std::function<void(std::chrono::milliseconds)> pause;
};

// The process's own streams, environment and terminal.
Io processIo();
