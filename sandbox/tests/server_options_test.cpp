// The command line of tavrik-sandbox.
#include "server_options.h"
#include "http/host_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tavrik::sandbox;

namespace {

TEST(ServerOptions, ReadsEveryOption) {
    // The certificate and the key are given together because a certificate alone is refused. The
    // admin token has 20 characters, among them the hyphen and the underscore.
    const ServerOptions options = parseCommandLine({"--host",
                                                    "::1",
                                                    "--port",
                                                    "0",
                                                    "--accounts",
                                                    "a.txt",
                                                    "--namespace",
                                                    "urn:x",
                                                    "--quiet",
                                                    "--threads",
                                                    "3",
                                                    "--io-threads",
                                                    "5",
                                                    "--history",
                                                    "10",
                                                    "--cert",
                                                    "c.pem",
                                                    "--key",
                                                    "k.pem",
                                                    "--settle",
                                                    "0",
                                                    "--state",
                                                    "s.db",
                                                    "--admin-token",
                                                    "abcdefghijklmnop-_09"});
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.accountsFile, "a.txt");
    EXPECT_EQ(options.serviceNamespace, "urn:x");
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.workerThreads, 3);
    EXPECT_EQ(options.ioThreads, 5);
    // Zero cannot be given on the command line, where it is refused, so this value marks an option
    // that was left out.
    EXPECT_EQ(parseCommandLine({}).ioThreads, 0);
    EXPECT_EQ(options.historyLimit, 10u);
    EXPECT_EQ(options.certificateFile, "c.pem");
    EXPECT_EQ(options.keyFile, "k.pem");
    EXPECT_FALSE(options.version);
    // Zero is a valid settle time and must stay distinct from leaving the option out, which gives
    // five seconds.
    EXPECT_EQ(options.settle, std::chrono::seconds(0));
    EXPECT_EQ(options.stateFile, "s.db");
    EXPECT_EQ(options.adminToken, "abcdefghijklmnop-_09");
    EXPECT_EQ(parseCommandLine({}).settle, std::chrono::seconds(5));

    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    // The version macro is a string literal, joined with its neighbours at compile time.
    EXPECT_EQ(versionText(), "tavrik-sandbox " TAVRIK_SANDBOX_VERSION "\n");
}

// Each entry is a whole command line. Several sit just past a limit: port 65536 is one above the
// highest port, and 86401 seconds is one more than a day. Others break a rule between options: a
// certificate without its key, or a token given both directly and by file. The token with spaces
// has 22 characters, so its length is fine and the spaces are what refuse it.
TEST(ServerOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> refused{
        {"--port", "65536"},         {"--port", "x"},
        {"--threads", "0"},          {"--threads", "many"},
        {"--io-threads", "0"},       {"--io-threads", "257"},
        {"--history", "0"},          {"--history"},
        {"--cert", "c.pem"},         {"--frobnicate"},
        {"--settle", "-1"},          {"--settle", "86401"},
        {"--admin-token", "short"},  {"--admin-token", "spaces are not allowed"},
        {"--admin-token-file"},      {"--admin-token", "abcdefghijklmnop", "--admin-token-file", "t"},
        {"--history-bytes", "1023"}, {"--allowed-host", ""},
        {"--allowed-host", "a/b"},
    };
    // The first argument labels a failure, so no entry may be empty.
    for (const auto& arguments : refused)
        EXPECT_THROW(parseCommandLine(arguments), std::invalid_argument) << arguments.front();
}

// Within the permitted 16 to 256 characters, so the bad tokens built from it below fail only for
// what is added to them.
const std::string goodToken = "abcdefghijklmnop-_09";

// A token file in the test's temporary folder, holding TEXT.
std::string tokenFile(const std::string& name, const std::string& text) {
    // A second call with the same name replaces the file, which the loops below rely on.
    const auto path = std::filesystem::path(::testing::TempDir()) / name;
    // Binary mode keeps the line breaks exactly as given. The unnamed stream is closed at the end
    // of this statement, so the text is on file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Each call leaves the lower-ranked sources in place where it can, so the result shows which one
// wins. An empty environment value counts the same as a missing one, the null pointer that getenv
// returns: both give an empty token and no error.
TEST(AdminToken, TheOptionThenTheFileThenTheEnvironmentThenNone) {
    const std::string fromFile = "fromTheFile_0123456789";
    const std::string file = tokenFile("token", fromFile + "\n");
    EXPECT_EQ(chooseAdminToken(parseCommandLine({"--admin-token", goodToken}), "fromTheEnvironment_01"), goodToken);
    EXPECT_EQ(chooseAdminToken(parseCommandLine({"--admin-token-file", file}), "fromTheEnvironment_01"), fromFile);
    EXPECT_EQ(chooseAdminToken(parseCommandLine({}), "fromTheEnvironment_01"), "fromTheEnvironment_01");
    EXPECT_EQ(chooseAdminToken(parseCommandLine({}), ""), "");
    EXPECT_EQ(chooseAdminToken(parseCommandLine({}), nullptr), "");
}

// A single closing line break, in either style, is dropped because editors and echo add one.
// Anything beyond that stays part of the token.
TEST(AdminToken, AFileEndsWithAtMostOneLineBreak) {
    const std::vector<std::pair<std::string, std::string>> kept{
        {goodToken, goodToken}, {goodToken + "\n", goodToken}, {goodToken + "\r\n", goodToken}};
    for (const auto& [text, token] : kept)
        EXPECT_EQ(chooseAdminToken(parseCommandLine({"--admin-token-file", tokenFile("kept", text)}), nullptr), token);
}

TEST(AdminToken, RefusesABadTokenWithoutQuotingIt) {
    const std::string secretLooking = "tooShortSecret";
    // In turn: 14 characters, two short of the minimum; a line break left over after one is
    // removed; a leading space; and an empty file. The last is an error, whereas an empty
    // environment value means no token.
    for (const std::string& text : {secretLooking + "\n", goodToken + "\n\n", " " + goodToken, std::string()}) {
        const auto options = parseCommandLine({"--admin-token-file", tokenFile("bad", text)});
        try {
            chooseAdminToken(options, nullptr);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& error) {
            // The message must tell the permitted length without repeating the token, since error
            // output often ends up in logs.
            EXPECT_EQ(std::string(error.what()).find(secretLooking), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("16 to 256"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(chooseAdminToken(parseCommandLine({"--admin-token-file", "/nonexistent/token"}), nullptr),
                 std::runtime_error);
    // The path is a directory here. On Linux opening one for reading can succeed and only the read
    // fails, so checking the open alone would not be enough.
    EXPECT_THROW(chooseAdminToken(parseCommandLine({"--admin-token-file", ::testing::TempDir()}), nullptr),
                 std::runtime_error);
    // A bad token from the environment is reported as invalid_argument, unlike one from a file,
    // which gives runtime_error. Callers that tell them apart depend on this.
    try {
        chooseAdminToken(parseCommandLine({}), "bad token");
        ADD_FAILURE() << "accepted the environment's token";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()).find("bad token"), std::string::npos) << error.what();
    }
}

// The allowed host may be repeated, and the names are kept in the order given. For the token file
// only the path is stored at this point.
TEST(ServerOptions, ReadsTheSharedMachineOptions) {
    const ServerOptions options =
        parseCommandLine({"--history-bytes", "2048", "--allowed-host", "box.example", "--allowed-host", "b.example",
                          "--insecure-admin", "--admin-token-file", "/run/token"});
    EXPECT_EQ(options.historyBytes, 2048u);
    EXPECT_EQ(options.allowedHosts, (std::vector<std::string>{"box.example", "b.example"}));
    EXPECT_TRUE(options.insecureAdmin);
    EXPECT_EQ(options.adminTokenFile, "/run/token");
    EXPECT_EQ(parseCommandLine({}).historyBytes, defaultHistoryBytes);
    EXPECT_FALSE(parseCommandLine({}).insecureAdmin);
}

// A loopback host is served without conditions, and that covers the whole 127 range, such as
// 127.1.2.3. Any other host needs both HTTPS and a kept token, or the insecure switch, which
// replaces both: the row for :: has neither and is served.
TEST(ServerOptions, TheAdminApiBeyondThisMachineNeedsHttpsAndAKeptToken) {
    const struct {
        const char* host;
        bool https;
        bool tokenKept;
        bool insecure;
        bool served;
    } cases[] = {
        {"127.0.0.1", false, false, false, true}, {"127.1.2.3", false, false, false, true},
        {"::1", false, false, false, true},       {"localhost", false, false, false, true},
        {"0.0.0.0", false, false, false, false},  {"0.0.0.0", true, false, false, false},
        {"0.0.0.0", true, false, false, false},   {"0.0.0.0", false, true, false, false},
        {"0.0.0.0", true, true, false, true},     {"192.168.1.5", true, true, false, true},
        {"::", false, false, true, true},
    };
    for (const auto& c : cases) {
        ServerOptions options;
        options.host = c.host;
        // Setting both file names is what counts as HTTPS here.
        if (c.https) options.certificateFile = options.keyFile = "x.pem";
        options.insecureAdmin = c.insecure;
        // An empty result means that the admin API may be served. Otherwise it holds the message,
        // which has to name the switch that lifts the refusal.
        const auto refusal = adminRefusal(options, c.tokenKept);
        EXPECT_EQ(!refusal, c.served) << c.host << " https " << c.https << " token kept " << c.tokenKept;
        if (refusal) EXPECT_NE(refusal->find("--insecure-admin"), std::string::npos);
    }
}

TEST(HostCheck, AnswersTheListeningAddressLocalhostAndTheAllowedNames) {
    // The allowed name is in mixed case and is matched below by box.example:8080, so neither
    // letter case nor the port counts.
    const HostPolicy loopback = hostPolicyFor("127.0.0.1", {"Box.Example"});
    // When listening on every address, any literal IP address is accepted, but a name still has to
    // be localhost or listed, because DNS can point any name at this machine.
    const HostPolicy everywhere = hostPolicyFor("0.0.0.0", {});
    const HostPolicy ipv6 = hostPolicyFor("::1", {});
    const struct {
        const HostPolicy& policy;
        const char* host;
        bool allowed;
    } cases[] = {
        {loopback, "127.0.0.1:1370", true},
        {loopback, "127.0.0.1", true},
        {loopback, "localhost:1370", true},
        {loopback, "LOCALHOST.", true},
        {loopback, "box.example:8080", true},
        {loopback, "attacker.example:1370", false},
        {loopback, "localhost.attacker.example", false},
        {loopback, "127.0.0.2:1370", false},
        {loopback, "", false},
        {loopback, "[::1]:1370", false},
        {everywhere, "192.168.1.5:1370", true},
        {everywhere, "[fe80::1]:1370", true},
        {everywhere, "localhost", true},
        {everywhere, "rebound.example:1370", false},
        {ipv6, "[::1]:1370", true},
        {ipv6, "[::1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hostAllowed(c.policy, c.host, true), c.allowed) << c.host;
    // The empty host was refused in the table with true as the third argument; with false it is
    // allowed.
    EXPECT_TRUE(hostAllowed(loopback, "", false));
    EXPECT_TRUE(isLoopbackHost("127.0.0.1"));
    EXPECT_FALSE(isLoopbackHost("128.0.0.1"));
    EXPECT_FALSE(isLoopbackHost("0.0.0.0"));
    EXPECT_FALSE(isLoopbackHost("::"));
}

}  // namespace
