// The command line of tavrik-sandbox.
#include "server_options.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;

namespace {

TEST(ServerOptions, ReadsEveryOption) {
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
    EXPECT_EQ(options.historyLimit, 10u);
    EXPECT_EQ(options.certificateFile, "c.pem");
    EXPECT_EQ(options.keyFile, "k.pem");
    EXPECT_FALSE(options.version);
    EXPECT_EQ(options.settle, std::chrono::seconds(0));
    EXPECT_EQ(options.stateFile, "s.db");
    EXPECT_EQ(options.adminToken, "abcdefghijklmnop-_09");
    EXPECT_EQ(parseCommandLine({}).settle, std::chrono::seconds(5));

    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    EXPECT_EQ(versionText(), "tavrik-sandbox " TAVRIK_SANDBOX_VERSION "\n");
}

TEST(ServerOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> refused{
        {"--port", "65536"},        {"--port", "x"},
        {"--threads", "0"},         {"--threads", "many"},
        {"--history", "0"},         {"--history"},
        {"--cert", "c.pem"},        {"--frobnicate"},
        {"--settle", "-1"},         {"--settle", "86401"},
        {"--admin-token", "short"}, {"--admin-token", "spaces are not allowed"},
    };
    for (const auto& arguments : refused)
        EXPECT_THROW(parseCommandLine(arguments), std::invalid_argument) << arguments.front();
}

}  // namespace
