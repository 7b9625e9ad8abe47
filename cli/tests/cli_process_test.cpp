// tavrik as the program itself, in a child process: its version and help, a
// namespace chosen at run time against the sandbox started as a child with
// --port 0, its help beside the README's "From a script" section, and the
// manual pages and shell completions beside the option tables.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app.h"
#include "child_process.h"
#include "command.h"
#include "completion_shells.h"
#include "scripted_answers.h"
#include "soap/wsdl_document.h"
#include "window_texts.h"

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
    // Without one, the namespace is the description's, not the build's.
    Finished described = Child({TAVRIK_BINARY, "credit"}, env).wait();
    EXPECT_EQ(described.code, 0) << described.err;
    EXPECT_EQ(described.out, "10000\n");
    // The build's namespace is not the sandbox's: the sandbox answers with a fault.
    Finished built = Child({TAVRIK_BINARY, "--namespace", tavrik::settings::serviceNamespace, "credit"}, env).wait();
    EXPECT_EQ(built.code, 3) << built.err;
    EXPECT_EQ(built.err.rfind("tavrik: ", 0), 0u);
}

// The namespace against a loopback server whose description names another
// target namespace than the build's: taken from the description unless one
// is given; a given one is held against it, and in fixed-address mode takes
// the '/' its SOAP actions need. Each run is a process of its own, since a
// process registers the contract in one namespace.
TEST(TavrikProgram, TheNamespaceFollowsTheDescriptionUnlessOneIsGiven) {
    const std::string provider = "http://provider.example/sms/";
    struct Case {
        const char* what;
        std::vector<std::string> arguments, env;
        bool description;  // the server serves its description first
        int code;
        std::string elementNs;  // of the request's operation element; empty: no request
        std::string action;
        std::string err;
    };
    const std::vector<Case> cases{
        {"the description's", {"credit"}, {}, true, 0, provider, provider + "ITavrikWebservice/GetCredit", ""},
        {"one given over the description's",
         {"--namespace", "urn:mine", "credit"},
         {},
         true,
         0,
         "urn:mine",
         provider + "ITavrikWebservice/GetCredit",
         ""},
        {"one given without the description's slash",
         {"credit"},
         {"TAVRIK_NAMESPACE=http://provider.example/sms"},
         true,
         2,
         "",
         "",
         "tavrik: TAVRIK_NAMESPACE 'http://provider.example/sms' differs from the description's namespace '" +
             provider + "' only by its trailing '/'; give '" + provider + "' or leave it out\n"},
        {"fixed address, the slash added",
         {"--address", "@ADDRESS@", "--namespace", "http://provider.example/sms", "credit"},
         {},
         false,
         0,
         provider,
         provider + "ITavrikWebservice/GetCredit",
         ""},
        {"no absolute URI",
         {"--namespace", "provider.example/sms/", "credit"},
         {},
         false,
         2,
         "",
         "",
         "tavrik: --namespace 'provider.example/sms/' is no absolute URI; a namespace begins with its scheme, as in " +
             std::string(tavrik::settings::serviceNamespace) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavrik::test::LoopbackServer server;
        if (c.description)
            server.enqueue(xmlAnswer(200, "OK", tavrik::sandbox::wsdlDocument(provider, server.url("/svc"))));
        server.enqueue(xmlAnswer(200, "OK",
                                 soapEnvelope("<GetCreditResponse xmlns=\"" + provider +
                                              "\"><GetCreditResult>42</GetCreditResult></GetCreditResponse>")));
        std::vector<std::string> argv{TAVRIK_BINARY};
        for (const std::string& argument : c.arguments)
            argv.push_back(argument == "@ADDRESS@" ? server.url("/svc") : argument);
        std::vector<std::string> env{"TAVRIK_USERNAME=demo", "TAVRIK_PASSWORD=pw",
                                     "TAVRIK_WSDL=" + server.url("/svc?wsdl")};
        env.insert(env.end(), c.env.begin(), c.env.end());
        Finished run = Child(argv, env).wait();
        EXPECT_EQ(run.code, c.code) << run.err;
        const std::size_t fetches = c.description ? 1 : 0;
        if (c.elementNs.empty()) {
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
            EXPECT_EQ(server.requestCount(), fetches);
            continue;
        }
        EXPECT_EQ(run.out, "42\n");
        ASSERT_EQ(server.requestCount(), fetches + 1);
        const tavrik::test::RecordedRequest call = server.request(fetches);
        EXPECT_NE(call.body.find("<GetCredit xmlns=\"" + c.elementNs + "\">"), std::string::npos) << call.body;
        EXPECT_EQ(call.header("SOAPAction"), "\"" + c.action + "\"");
    }
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> dashed(const std::vector<OptionRow>& table) {
    std::set<std::string> names;
    for (const OptionRow& row : table) names.insert("--" + std::string(row.name));
    return names;
}

// A command's options with the common ones, as its --help lists them.
std::vector<OptionRow> optionsOf(const Command& command) {
    std::vector<OptionRow> options = command.options;
    options.insert(options.end(), globalOptions().begin(), globalOptions().end());
    return options;
}

std::set<std::string> commandNames() {
    std::set<std::string> names{"help"};
    for (const Command& command : commands()) names.insert(std::string(command.name));
    return names;
}

// The manual page knows every command and option of the table.
TEST(TavrikProgram, TheManualPageNamesEveryCommandAndOption) {
    const std::string page = readFile(PACKAGING_DIR "/man/tavrik.1.scd");
    ASSERT_FALSE(page.empty());
    for (const Command& command : commands()) {
        EXPECT_NE(page.find("*" + std::string(command.name) + "*"), std::string::npos) << command.name;
        for (const std::string& name : dashed(optionsOf(command)))
            EXPECT_NE(page.find("*" + name + "*"), std::string::npos) << name;
    }
}

// Each shell's completion offers, after each command, exactly the options
// the table gives it, and before any command the commands and the common
// options: an option added to the table and not to a completion (or left in
// one) fails here.
TEST(TavrikCompletions, OfferEachCommandExactlyTheOptionsOfTheTable) {
    std::vector<std::string> lines{"tavrik ", "tavrik --"};
    for (const Command& command : commands()) lines.push_back("tavrik " + std::string(command.name) + " --");
    std::set<std::string> atStart = dashed(globalOptions());
    atStart.insert("--version");
    const std::vector<std::pair<std::string, Completions>> shells{
        {"bash", bashCompletions(PACKAGING_DIR "/completion/tavrik", "_tavrik", lines)},
        {"fish", fishCompletions(PACKAGING_DIR "/completion/tavrik.fish", lines)},
        {"zsh", zshCompletions(PACKAGING_DIR "/completion", lines)},
    };
    for (const auto& [shell, offered] : shells) {
        ASSERT_EQ(offered.size(), lines.size()) << shell;
        EXPECT_EQ(wordsAmong(offered[0]), commandNames()) << shell;
        EXPECT_EQ(optionsAmong(offered[1]), atStart) << shell;
        for (std::size_t i = 0; i < commands().size(); ++i)
            EXPECT_EQ(optionsAmong(offered[i + 2]), dashed(optionsOf(commands()[i]))) << shell << ": " << lines[i + 2];
    }
}

// The value of an option is never completed as an option, and a common
// option's value before the command is not taken for the command.
TEST(TavrikCompletions, TakeAnOptionsValueForItsValue) {
    std::vector<std::string> values, commandAfter;
    for (const Command& command : commands())
        for (const OptionRow& row : optionsOf(command))
            if (!row.valueName.empty())
                values.push_back("tavrik " + std::string(command.name) + " --" + std::string(row.name) + " ");
    for (const OptionRow& row : globalOptions())
        if (!row.valueName.empty()) commandAfter.push_back("tavrik --" + std::string(row.name) + " x send --");
    const Completions bash = bashCompletions(PACKAGING_DIR "/completion/tavrik", "_tavrik", values);
    const Completions zsh = zshCompletions(PACKAGING_DIR "/completion", commandAfter);
    const Completions fish = fishCompletions(PACKAGING_DIR "/completion/tavrik.fish", commandAfter);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(optionsAmong(bash[i]), std::set<std::string>{}) << values[i];
    std::vector<std::string> commandLater;
    for (const OptionRow& row : globalOptions())
        if (!row.valueName.empty()) commandLater.push_back("tavrik --" + std::string(row.name) + " x ");
    const Completions bashCommands = bashCompletions(PACKAGING_DIR "/completion/tavrik", "_tavrik", commandLater);
    const std::set<std::string> send = dashed(optionsOf(*findCommand("send")));
    for (std::size_t i = 0; i < commandAfter.size(); ++i) {
        EXPECT_EQ(bashCommands[i], commandNames()) << commandLater[i];
        EXPECT_EQ(optionsAmong(zsh[i]), send) << "zsh: " << commandAfter[i];
        EXPECT_EQ(optionsAmong(fish[i]), send) << "fish: " << commandAfter[i];
    }
    // help completes the commands.
    EXPECT_EQ(bashCompletions(PACKAGING_DIR "/completion/tavrik", "_tavrik", {"tavrik help "})[0], commandNames());
    EXPECT_EQ(fishCompletions(PACKAGING_DIR "/completion/tavrik.fish", {"tavrik help "})[0], commandNames());
}

// tavrik-sandbox's options as its --help lists them, each with whether it
// takes a value: the manual page describes each and its bash completion
// offers exactly these, never as an option's value.
TEST(SandboxCompletion, OffersExactlyTheOptionsOfTheHelpAndTheManualPage) {
    Finished help = Child({SANDBOX_BINARY, "--help"}).wait();
    ASSERT_EQ(help.code, 0);
    static const std::regex row(R"(^  (?:-h, )?(--[a-z][a-z-]*)( [A-Z]+)?(?: |$))");
    std::set<std::string> options;
    std::vector<std::string> values;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, row)) continue;
        options.insert(match[1]);
        if (match[2].matched) values.push_back("tavrik-sandbox " + match[1].str() + " ");
    }
    ASSERT_TRUE(options.count("--port") && options.count("--quiet")) << help.out;
    const std::string page = readFile(PACKAGING_DIR "/man/tavrik-sandbox.1.scd");
    for (const std::string& option : options) EXPECT_NE(page.find("*" + option + "*"), std::string::npos) << option;
    std::vector<std::string> asked{"tavrik-sandbox --"};
    asked.insert(asked.end(), values.begin(), values.end());
    const Completions offered = bashCompletions(PACKAGING_DIR "/completion/tavrik-sandbox", "_tavrik_sandbox", asked);
    EXPECT_EQ(offered[0], options);
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_EQ(optionsAmong(offered[i]), std::set<std::string>{}) << asked[i];
}

// Each plain list reaches a shell's `while read` loop as its items alone,
// one a line: no blank line between them, and a line break or backslash
// inside an item escaped so that printf %b gives the item back.
TEST(TavrikProgram, PlainListsGiveAWhileReadLoopTheItemsAlone) {
    const std::string ns = tavrik::settings::serviceNamespace;
    const auto answer = [&](const std::string& operation, const std::string& result) {
        return xmlAnswer(200, "OK",
                         soapEnvelope("<" + operation + "Response xmlns=\"" + ns + "\"><" + operation + "Result>" +
                                      result + "</" + operation + "Result></" + operation + "Response>"));
    };
    const auto message = [](const std::string& text) {
        return "<GetReceiveSmsModel><Message>" + text + "</Message></GetReceiveSmsModel>";
    };
    struct Case {
        std::string command;
        tavrik::test::ScriptedReply reply;
        std::string loop;  // what the loop prints, each item in brackets
    };
    const std::vector<Case> cases{
        {"inbox", answer("GetReceiveSms", message("one") + message("two&#13;\nlines") + message("a\\b") + message("")),
         "[one]\n[two\\r\\nlines]\n[a\\\\b]\n[]\n"},
        {"senders", answer("GetSenderNumbers", "<string>10001370</string><string>30001370</string>"),
         "[10001370]\n[30001370]\n"},
        {"delivery 1 2", answer("GetSmsDelivery", "<SmsStatus>Sent</SmsStatus><SmsStatus>InQueue</SmsStatus>"),
         "[result : Sent]\n[result : InQueue]\n"},
        {"send --from 1 --to 09121234567,09121234568 --text x",
         groupSmsAnswer("Successful", "<long>7</long><long>8</long>"),
         "[" + SendSmsStatusHandling("Successful") + "]\n[Ids : 7]\n[8]\n"},
    };
    for (const Case& c : cases) {
        tavrik::test::LoopbackServer server;
        server.enqueue(c.reply);
        const std::vector<std::string> env{"TAVRIK_USERNAME=demo", "TAVRIK_PASSWORD=pw",
                                           "TAVRIK_ADDRESS=" + server.url("/TavrikWebservice.svc")};
        const std::string line = std::string(TAVRIK_BINARY) + " --quiet " + c.command +
                                 " | while IFS= read -r item; do printf '[%s]\\n' \"$item\"; done";
        Finished run = Child({"/bin/sh", "-c", line}, env).wait();
        EXPECT_EQ(run.code, 0) << c.command << ": " << run.err;
        EXPECT_EQ(run.out, c.loop) << c.command;
    }
    // printf %b gives an escaped item back as it came.
    Finished back = Child({"/bin/sh", "-c", "printf '%b' 'two\\r\\nlines|a\\\\b'"}).wait();
    EXPECT_EQ(back.out, "two\r\nlines|a\\b");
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
