/*
 * Gives each test runner its own home folder and runs one command line through runTavrik, with an
 * Io whose callbacks read and write the runner's public fields, so a test sets them before run and
 * inspects them after.
 */
#include "run_tavrik.h"

#include <unistd.h>

#include <sstream>

#include "app.h"

TavrikRunner::TavrikRunner() {
    // The process id separates test programs running at once, and the object's address separates
    // runners alive in one program.
    home_ = std::filesystem::temp_directory_path() / ("tavrik-cli-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(home_);
    env["HOME"] = home_.string();
}

TavrikRunner::~TavrikRunner() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

RunResult TavrikRunner::run(const std::vector<std::string>& arguments, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    std::ostream errStream(errBuffer ? errBuffer : err.rdbuf());
    std::ostream outStream(outBuffer ? outBuffer : out.rdbuf());
    Io io{in, outStream, errStream, inIsTerminal, errIsTerminal, {}, {}};
    io.env = [this](const std::string& name) -> std::optional<std::string> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
    io.readSecret = [this](const std::string&) {
        ++prompts;
        return typedPassword;
    };
    io.pause = [this](std::chrono::milliseconds length) { pauses.push_back(length); };
    RunResult result;
    result.code = runTavrik(arguments, io);
    result.out = out.str();
    result.err = err.str();
    return result;
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    // Continues behind each match, so "aa" counts twice in "aaaa"; the needle must not be empty,
    // or the search would never advance.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}
