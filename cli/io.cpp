/*
 * Builds the Io of a real run from the process's streams, environment and terminal. The
 * environment, the secret prompt and the pause are functions, so a caller can put others in their
 * place. The prompt is the one that changes the terminal, and a scoped object restores the echo
 * even when reading throws.
 */
#include "io.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli_errors.h"

namespace {

// Echo off on standard input for its lifetime, and back on however it ends.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops what was typed ahead. When standard input is no terminal, active_ stays
        // false and the destructor changes nothing.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

std::string readSecretFromTerminal(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    {
        EchoOff quiet;
        if (!std::getline(std::cin, line)) throw LocalError("no password was typed");
    }
    // The Enter that ended the line was not echoed, so the cursor still stands behind the prompt.
    std::cerr << '\n';
    return line;
}

}  // namespace

Io processIo() {
    Io io{std::cin, std::cout, std::cerr, false, false, {}, {}};
    io.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    io.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    io.env = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    io.readSecret = readSecretFromTerminal;
    io.pause = [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); };
    return io;
}
