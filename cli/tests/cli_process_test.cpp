// tavrik as the program itself, in a child process: its version and help, a
// namespace chosen at run time against the sandbox started as a child with
// --port 0, and its help beside the README's "From a script" section.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "app.h"
#include "child_process.h"
#include "command.h"
#include "scripted_answers.h"

namespace {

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
    ASSERT_EQ(examples.size(), 4u);
    const std::string help = mainHelp();
    for (const std::string& example : examples)
        EXPECT_NE(help.find("\n  " + example + "\n"), std::string::npos) << example;
}

// The README's pipeline of a send into delivery, run by the shell with
// Debian's jq: identifiers past 2^53 reach the delivery request exactly.
TEST(TavrikProgram, TheReadmePipelineKeepsSixtyFourBitIdentifiersThroughJq) {
    const std::string text = readFile(README_FILE);
    const std::size_t at = text.find("    tavrik send --from 10001370");
    ASSERT_NE(at, std::string::npos);
    std::string pipeline = text.substr(at + 4, text.find('\n', at) - at - 4);
    ASSERT_NE(pipeline.find("| jq "), std::string::npos) << pipeline;
    for (std::size_t pos = 0; (pos = pipeline.find("tavrik ", pos)) != std::string::npos;) {
        pipeline.replace(pos, 7, std::string(TAVRIK_BINARY) + " ");
        pos += std::string(TAVRIK_BINARY).size() + 1;
    }
    // Both past 2^53, and both rounded to other numbers in range by a double.
    const std::string ids = "<long>1234567890123456789</long><long>9007199254740993</long>";
    const tavrik::test::ScriptedReply delivery =
        xmlAnswer(200, "OK",
                  soapEnvelope("<GetSmsDeliveryResponse xmlns=\"" + std::string(tavrik::settings::serviceNamespace) +
                               "\"><GetSmsDeliveryResult><SmsStatus>Sent"
                               "</SmsStatus><SmsStatus>Sent</SmsStatus>"
                               "</GetSmsDeliveryResult></GetSmsDeliveryResponse>"));
    for (const bool asStrings : {true, false}) {
        tavrik::test::LoopbackServer server;
        server.enqueue(groupSmsAnswer("Successful", ids));
        server.enqueue(delivery);
        std::string line = pipeline;
        if (!asStrings) line.replace(line.find(" --ids-as-strings"), 17, "");
        const std::vector<std::string> env{"TAVRIK_USERNAME=demo", "TAVRIK_PASSWORD=pw",
                                           "TAVRIK_ADDRESS=" + server.url("/TavrikWebservice.svc")};
        Finished run = Child({"/bin/sh", "-c", line}, env).wait();
        EXPECT_EQ(run.code, 0) << run.err;
        ASSERT_EQ(server.requestCount(), 2u) << run.err;
        const bool exact = server.request(1).body.find(ids) != std::string::npos;
        // Without the strings, jq rounds them: the case shows the test can tell.
        EXPECT_EQ(exact, asStrings) << server.request(1).body;
    }
}

}  // namespace
