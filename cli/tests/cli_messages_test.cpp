// What tavrik says when a run goes wrong: options are parsed before the
// command, so a refused or unknown option is named as such and a value
// given with it never appears; a URL's user info is refused and never
// repeated; every message is one line, and --json ends with an error object.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "scripted_answers.h"
#include "soap/wsdl_document.h"
#include "tavrik/settings.h"

namespace {

using tavrik::test::ScriptedReply;

const std::string kNs = tavrik::settings::serviceNamespace;

ScriptedReply creditAnswer() {
    return xmlAnswer(200, "OK",
                     soapEnvelope("<GetCreditResponse xmlns=\"" + kNs +
                                  "\"><GetCreditResult>5</GetCreditResult></GetCreditResponse>"));
}

class TavrikMessages : public AgainstLoopback {
protected:
    TavrikMessages() : AgainstLoopback("Env-Secret-Pw") {}

    // Every line of standard error after the first begins "tavrik: " or is
    // the usage hint; no line break inside a message.
    static void expectOneLineEach(const std::string& err, const std::string& what) {
        std::size_t start = 0;
        while (start < err.size()) {
            const std::size_t end = err.find('\n', start);
            const std::string line = err.substr(start, end - start);
            EXPECT_TRUE(line.rfind("tavrik: ", 0) == 0 || line.rfind("Run 'tavrik --help'", 0) == 0)
                << what << ": " << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << what;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
};

constexpr const char* kSecret = "hunter22";
constexpr const char* kPasswordRefusal = "tavrik: a password is never taken from the command line";

TEST_F(TavrikMessages, OptionsBeforeTheCommandAreParsedAndAValueGivenWithAWrongOneNeverShows) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;  // what standard error begins with
    };
    const std::vector<Case> cases{
        {{"--password", kSecret, "credit"}, kPasswordRefusal},
        {{"--password=hunter22", "credit"}, kPasswordRefusal},
        {{"-p", kSecret, "credit"}, kPasswordRefusal},
        {{"-phunter22", "credit"}, kPasswordRefusal},
        {{"credit", "-phunter22"}, kPasswordRefusal},
        {{"credit", "--password", kSecret}, kPasswordRefusal},
        {{"--colour=hunter22", "credit"}, "tavrik: unknown option --colour\n"},
        {{"-xhunter22", "credit"}, "tavrik: unknown option -x\n"},
        {{"-x"}, "tavrik: unknown option -x\n"},
        {{"--from", kSecret, "send"}, "tavrik: unknown option --from\n"},
        {{"--user"}, "tavrik: --user needs a value (NAME)\n"},
        {{"--user", "credit"}, "tavrik: no command given\n"},
        {{"--jsn", "credit"}, "tavrik: unknown option --jsn; did you mean --json?\n"},
        {{"credit", "--trcae"}, "tavrik: unknown option --trcae; did you mean --trace?\n"},
        {{"--json", "credt"}, "tavrik: unknown command 'credt'; did you mean credit?\n"},
        {{"--user", "demo", "quux"}, "tavrik: unknown command 'quux'\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = tavrik.run(c.arguments);
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(r.code, 2) << what << ": " << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << what;
        EXPECT_EQ((r.out + r.err).find(kSecret), std::string::npos) << what;
        expectOneLineEach(r.err, what);
    }
    EXPECT_EQ(server.requestCount(), 0u);
    // A global option's value is its own, and the command follows it.
    server.enqueue(creditAnswer());
    const RunResult r = tavrik.run({"--user", "credit", "credit"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "5\n");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_NE(server.request(0).body.find(">credit<"), std::string::npos);
}

TEST_F(TavrikMessages, AUrlWithUserInfoIsRefusedAndItsSecretNeverShown) {
    const std::string withSecret = "http://demo:hunter22@127.0.0.1:9/svc";
    const std::string shown =
        "the URL http://127.0.0.1:9/svc holds a user name or password; give them with --user "
        "and TAVRIK_PASSWORD instead";
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"credit", "--address", withSecret},
             {"--json", "--address", withSecret, "credit"},
         }) {
        const RunResult r = tavrik.run(arguments);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err.substr(0, 8 + shown.size()), "tavrik: " + shown) << r.err;
        EXPECT_EQ((r.out + r.err).find(kSecret), std::string::npos) << r.out << r.err;
    }
    for (const char* variable : {"TAVRIK_ADDRESS", "TAVRIK_WSDL"}) {
        tavrik.env.erase("TAVRIK_ADDRESS");
        tavrik.env[variable] = withSecret;
        const RunResult r = tavrik.run({"credit"});
        EXPECT_EQ(r.code, 2) << variable;
        EXPECT_NE(r.err.find("http://127.0.0.1:9/svc holds a user name"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(kSecret), std::string::npos) << variable;
    }
    tavrik.env.erase("TAVRIK_WSDL");

    // A description whose endpoint holds user info: refused for that, with
    // the description fetched (and traced) without the secret either.
    tavrik.env.erase("TAVRIK_ADDRESS");
    for (const bool json : {false, true}) {
        server.enqueue(xmlAnswer(200, "OK", tavrik::sandbox::wsdlDocument(kNs, withSecret)));
        std::vector<std::string> arguments{"--trace", "--wsdl", server.url("/svc?wsdl"), "credit"};
        if (json) arguments.push_back("--json");
        const RunResult r = tavrik.run(arguments);
        EXPECT_EQ(r.code, 6) << r.err;
        EXPECT_NE(r.err.find("tavrik: " + shown + "\n"), std::string::npos) << r.err;
        EXPECT_EQ((r.out + r.err).find(kSecret), std::string::npos) << r.out << r.err;
    }
}

TEST_F(TavrikMessages, EveryErrorIsOneLineAndJsonEndsWithItsErrorObject) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::optional<ScriptedReply> reply;
        int code;
        std::string err;  // standard error, whole
        std::string kind;
    };
    const std::filesystem::path notXml = tavrik.home() / "hostname";
    std::ofstream(notXml) << "my-host-name-Content\n";
    const std::filesystem::path broken = tavrik.home() / "broken.wsdl";
    std::ofstream(broken) << "<definitions>\n<b>Broken-Source-Text</definitions>\n";
    const std::vector<Case> cases{
        {"answer not well-formed",
         {"credit"},
         xmlAnswer(200, "OK", soapEnvelope("<x>\n<notxml></x>Source-Text")),
         5,
         "tavrik: cannot read the answer: Opening and ending tag mismatch: notxml line 2 and x (line 2)\n",
         "unreadable"},
        {"description not XML",
         {"credit", "--wsdl", notXml.string()},
         {},
         6,
         "tavrik: cannot read the description: Document is empty (line 1)\n",
         "description"},
        {"description not well-formed",
         {"credit", "--wsdl", broken.string()},
         {},
         6,
         "tavrik: cannot read the description: Opening and ending tag mismatch: b line 2 and definitions (line 2)\n",
         "description"},
        {"error status with an HTML body",
         {"credit"},
         ScriptedReply::answer(500, "Internal Server Error", {{"Content-Type", "text/html"}},
                               "<html><body>Html-Body-Text</body></html>"),
         4,
         "tavrik: Internal Server Error (500), with a text/html body instead of XML\n",
         "transport"},
        {"unknown option", {"credit", "--since", "x"}, {}, 2, "", "usage"},
        {"bad operand", {"delivery", "12x"}, {}, 2, "", "usage"},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            if (c.reply) server.enqueue(*c.reply);
            std::vector<std::string> arguments = c.arguments;
            if (json) arguments.push_back("--json");
            const RunResult r = tavrik.run(arguments);
            EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
            if (!c.err.empty()) EXPECT_EQ(r.err, c.err) << c.what;
            expectOneLineEach(r.err, c.what);
            for (const char* leak : {"Source-Text", "Content\n", "Html-Body-Text"})
                EXPECT_EQ((r.out + r.err).find(leak), std::string::npos) << c.what << ": " << leak;
            if (!json) {
                EXPECT_EQ(r.out, "") << c.what;
                continue;
            }
            // The error object is the last line on standard output.
            const std::string message = r.err.substr(8, r.err.find('\n') - 8);
            const std::string object =
                "{\"error\":\"" + message + "\",\"kind\":\"" + c.kind + "\",\"exit\":" + std::to_string(c.code) + "}\n";
            ASSERT_GE(r.out.size(), object.size()) << c.what;
            EXPECT_EQ(r.out.substr(r.out.size() - object.size()), object) << c.what;
        }
    }
}

// A FIFO without a writer, a terminal or a folder where a file is expected is
// refused at once; a run that waited on one would hang this test.
TEST_F(TavrikMessages, FilesThatCouldBlockAreRefusedNotWaitedOn) {
    const std::string fifo = (tavrik.home() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = tavrik.home().string();
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--config", fifo, "credit"}, "tavrik: " + fifo + " is not a regular file\n"},
        {{"--wsdl", fifo, "credit"}, "tavrik: " + fifo + " is not a regular file\n"},
        {{"--wsdl", "file://" + fifo, "credit"}, "tavrik: " + fifo + " is not a regular file\n"},
        {{"--wsdl", folder, "credit"}, "tavrik: " + folder + " is not a regular file\n"},
        {{"--wsdl", "/dev/zero", "credit"}, "tavrik: /dev/zero is not a regular file\n"},
        {{"send", "--from", "1", "--to", "09121234567", "--text-file", "/dev/zero"},
         "tavrik: /dev/zero is neither a regular file nor a pipe\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = tavrik.run(c.arguments);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TavrikMessages, AFileUrlIsItsPathAndAnEmptyListAsksNothing) {
    const std::filesystem::path description = tavrik.home() / "provider.wsdl";
    std::ofstream(description) << tavrik::sandbox::wsdlDocument(kNs, server.url("/svc"));
    server.enqueue(creditAnswer());
    const RunResult r = tavrik.run({"--wsdl", "file://" + description.string(), "credit"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "5\n");
    EXPECT_EQ(tavrik.run({"--wsdl", "file://elsewhere/x.wsdl", "credit"}).code, 2);

    for (const std::string& input : {std::string(), std::string(" \n\n")}) {
        const RunResult empty = tavrik.run({"delivery", "-"}, input);
        EXPECT_EQ(empty.code, 2);
        EXPECT_EQ(empty.err.substr(0, empty.err.find('\n')), "tavrik: standard input holds no identifier");
    }
    EXPECT_EQ(server.requestCount(), 1u);
}

// Each form RFC 8089 gives a file of this machine names the file, its
// escapes decoded; the forms that name no such file are refused before
// anything is read.
TEST_F(TavrikMessages, EachFileUrlOfThisMachineIsItsPathAndOthersAreRefused) {
    const std::filesystem::path folder = tavrik.home() / "my provider";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "x.wsdl").string();
    std::ofstream(path) << tavrik::sandbox::wsdlDocument(kNs, server.url("/svc"));
    std::string escaped = path;
    escaped.replace(escaped.find(' '), 1, "%20");
    struct Case {
        std::string wsdl;
        int code;
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases{
        {path, 0, ""},
        {"file://" + escaped, 0, ""},
        {"FILE://" + escaped, 0, ""},
        {"file://localhost" + escaped, 0, ""},
        {"file:" + escaped, 0, ""},
        {"file://elsewhere" + escaped, 2, "names another machine; give a file of this one as file:///PATH"},
        {"file:x.wsdl", 2, "has no absolute path"},
        {"file://" + escaped + "?v=1", 2, "has a query or fragment"},
        {"file://" + escaped + "#part", 2, "has a query or fragment"},
        {"file:///srv/x%2.wsdl", 2, "holds a % that is not an escape"},
        {"file:///srv/x%00.wsdl", 2, "holds a % that is not an escape"},
    };
    std::size_t calls = 0;
    for (const Case& c : cases) {
        if (c.code == 0) server.enqueue(creditAnswer());
        const RunResult r = tavrik.run({"--wsdl", c.wsdl, "credit"});
        EXPECT_EQ(r.code, c.code) << c.wsdl << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.wsdl << ": " << r.err;
        if (c.code == 0) {
            EXPECT_EQ(r.out, "5\n") << c.wsdl;
        }
        calls += c.code == 0 ? 1 : 0;
    }
    EXPECT_EQ(server.requestCount(), calls);
}

// A profile's password in a file others may read is refused only when it
// would be used: a password given elsewhere leaves the file's other
// settings usable.
TEST_F(TavrikMessages, AnOpenConfigFileStopsOnlyTheRunThatUsesItsPassword) {
    const std::filesystem::path config = tavrik.home() / "config";
    std::ofstream(config) << "[default]\nuser = demo # the shared account\npassword = File-Secret-1\n";
    ::chmod(config.c_str(), 0644);
    tavrik.env.erase("TAVRIK_USERNAME");
    server.enqueue(creditAnswer());
    const RunResult given = tavrik.run({"--config", config.string(), "credit"});
    EXPECT_EQ(given.code, 0) << given.err;
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_NE(server.request(0).body.find(">demo<"), std::string::npos) << server.request(0).body;
    tavrik.env.erase("TAVRIK_PASSWORD");
    const RunResult used = tavrik.run({"--config", config.string(), "credit"});
    EXPECT_EQ(used.code, 1);
    EXPECT_NE(used.err.find("holds a password but others may read it (mode 0644)"), std::string::npos) << used.err;
    EXPECT_EQ(used.err.find("File-Secret-1"), std::string::npos);
}

}  // namespace
