// tavrik as the program itself, in a child process: its version and help, a
// namespace chosen at run time against the sandbox started as a child with
// --port 0, and its help beside the README's "From a script" section.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "app.h"
#include "command.h"

extern char** environ;

namespace {

struct Finished {
    int code = -1;
    std::string out, err;
};

// A child process with its standard output and error on pipes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // One line of standard output.
    std::string readLine() {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    Finished wait() {
        Finished f;
        f.out = drain(out_);
        f.err = drain(err_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return f;
    }

private:
    static std::string drain(int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
        return text;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

TEST(TavrikProgram, PrintsItsVersionAndHelpAndRefusesAPasswordOption) {
    Finished version = Child({TAVRIK_BINARY, "--version"}).wait();
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("tavrik ", 0), 0u);
    Finished help = Child({TAVRIK_BINARY, "--help"}).wait();
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, mainHelp());
    for (const Command& command : commands()) {
        EXPECT_NE(help.out.find("  " + std::string(command.name) + "  "), std::string::npos) << command.name;
        Finished own = Child({TAVRIK_BINARY, std::string(command.name), "--help"}).wait();
        EXPECT_EQ(own.code, 0);
        EXPECT_EQ(own.out, commandHelp(command));
    }
    Finished password = Child({TAVRIK_BINARY, "credit", "--password", "Seen-By-All"}).wait();
    EXPECT_EQ(password.code, 2);
    EXPECT_EQ((password.out + password.err).find("Seen-By-All"), std::string::npos);
    EXPECT_EQ(Child({TAVRIK_BINARY}).wait().code, 2);
}

TEST(TavrikProgram, SpeaksTheNamespaceChosenAtRunTimeToTheSandboxChild) {
    Child sandbox({SANDBOX_BINARY, "--port", "0", "--quiet", "--namespace", "urn:elsewhere"});
    const std::string line = sandbox.readLine();
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << line;
    const std::string wsdl = line.substr(13) + "/TavrikWebservice.svc?wsdl";
    const std::vector<std::string> env{
        "TAVRIK_USERNAME=demo", std::string("TAVRIK_PASSWORD=") + TAVRIK_SANDBOX_DEMO_PASSWORD, "TAVRIK_WSDL=" + wsdl};
    Finished chosen = Child({TAVRIK_BINARY, "--namespace", "urn:elsewhere", "credit"}, env).wait();
    EXPECT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "10000\n");
    // The build's namespace is not the sandbox's: the sandbox answers with a fault.
    Finished built = Child({TAVRIK_BINARY, "credit"}, env).wait();
    EXPECT_EQ(built.code, 3) << built.err;
    EXPECT_EQ(built.err.rfind("tavrik: ", 0), 0u);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The manual page and the bash completion know every command and option.
TEST(TavrikProgram, TheManualPageAndTheCompletionNameEveryCommandAndOption) {
    const std::string page = readFile(PACKAGING_DIR "/man/tavrik.1.scd");
    const std::string completion = readFile(PACKAGING_DIR "/completion/tavrik");
    ASSERT_FALSE(page.empty());
    const std::size_t list = completion.find("local commands=\"");
    ASSERT_NE(list, std::string::npos);
    const std::string listed = " " + completion.substr(list + 16, completion.find('"', list + 16) - list - 16) + " ";
    for (const Command& command : commands()) {
        EXPECT_NE(page.find("*" + std::string(command.name) + "*"), std::string::npos) << command.name;
        EXPECT_NE(listed.find(" " + std::string(command.name) + " "), std::string::npos) << command.name;
        std::vector<OptionRow> options = command.options;
        options.insert(options.end(), globalOptions().begin(), globalOptions().end());
        for (const OptionRow& option : options) {
            const std::string name = "--" + std::string(option.name);
            EXPECT_NE(page.find("*" + name + "*"), std::string::npos) << name;
            EXPECT_NE(completion.find(name), std::string::npos) << name;
        }
    }
}

// The README's examples are the ones tavrik --help shows, each a command
// line that tavrik accepts.
TEST(TavrikProgram, TheHelpShowsTheReadmesScriptExamples) {
    const std::string text = readFile(README_FILE);
    const std::size_t section = text.find("\n## From a script\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t end = text.find("\n## ", section + 1);
    std::istringstream lines(text.substr(section, end - section));
    std::vector<std::string> examples;
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("    ", 0) == 0 && l.find("tavrik ") != std::string::npos && l.find('#') != 4)
            examples.push_back(l.substr(4));
    ASSERT_EQ(examples.size(), 3u);
    const std::string help = mainHelp();
    for (const std::string& example : examples)
        EXPECT_NE(help.find("\n  " + example + "\n"), std::string::npos) << example;
}

}  // namespace
