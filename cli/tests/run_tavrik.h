// Runs tavrik in the test's process with string streams and an environment
// of the test's own (HOME in a fresh temporary folder, so no configuration
// file of the machine is read), and gives what it wrote and its exit code.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

struct RunResult {
    int code = -1;
    std::string out, err;
};

class TavrikRunner {
public:
    TavrikRunner();
    ~TavrikRunner();

    std::map<std::string, std::string> env;
    bool inIsTerminal = false;
    bool errIsTerminal = false;
    // Answers the password prompt; counts the prompts.
    std::string typedPassword;
    int prompts = 0;
    // The pauses before retries, recorded instead of waited.
    std::vector<std::chrono::milliseconds> pauses;
    // When set, standard error goes through it (and is not collected).
    std::streambuf* errBuffer = nullptr;
    // When set, standard output goes through it (and is not collected).
    std::streambuf* outBuffer = nullptr;

    RunResult run(const std::vector<std::string>& arguments, const std::string& input = {});

    const std::filesystem::path& home() const { return home_; }

private:
    std::filesystem::path home_;
};

// Occurrences of `needle` in `text`.
std::size_t countOf(const std::string& text, const std::string& needle);
