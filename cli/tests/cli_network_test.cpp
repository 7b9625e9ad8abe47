// The network limits of tavrik against loopback servers that count what
// they see: a read-only call is tried again, up to --retries, only for a
// failure a moment may mend; a send or a reset is sent exactly once
// whatever --retries says; --timeout bounds a server that never answers;
// and the values come from the option, the environment or the profile.
#include <gtest/gtest.h>

#include <fstream>

#include "network/retry.h"
#include "scripted_answers.h"
#include "soap/wsdl_document.h"

namespace {

using tavrik::test::ScriptedReply;
using namespace std::chrono_literals;

const std::string kNs = tavrik::settings::serviceNamespace;

ScriptedReply creditAnswer() {
    return xmlAnswer(200, "OK",
                     soapEnvelope("<GetCreditResponse xmlns=\"" + kNs +
                                  "\"><GetCreditResult>5</GetCreditResult></GetCreditResponse>"));
}

ScriptedReply status(int code, const std::string& reason) {
    return ScriptedReply::answer(code, reason, {{"Content-Type", "text/html"}}, "<html>" + reason + "</html>");
}

ScriptedReply fault() {
    return xmlAnswer(500, "Internal Server Error",
                     soapEnvelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>Wrong account</faultstring>"
                                  "</s:Fault>"));
}

class Network : public AgainstLoopback {
protected:
    Network() : AgainstLoopback("pw") {}

    // The server fails the first `failures` exchanges with `failure`, then
    // answers `success`.
    void failFirst(int failures, const ScriptedReply& failure, const ScriptedReply& success) {
        for (int i = 0; i < failures; ++i) server.enqueue(failure);
        server.setDefaultReply(success);
    }
};

TEST_F(Network, AReadOnlyCallIsTriedAgainUpToRetriesTimes) {
    const struct {
        const char* name;
        int failures;
        const char* retries;
        int code;
        std::size_t requests;
    } cases[] = {
        {"no retries asked", 1, "0", 4, 1},
        {"one failure, one retry", 1, "1", 0, 2},
        {"two failures, three retries", 2, "3", 0, 3},
        {"three failures, two retries", 3, "2", 4, 3},
        {"the most retries", 10, "10", 0, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavrik::test::LoopbackServer fresh;
        tavrik.env["TAVRIK_ADDRESS"] = fresh.url("/TavrikWebservice.svc");
        for (int i = 0; i < c.failures; ++i) fresh.enqueue(status(503, "Service Unavailable"));
        fresh.setDefaultReply(creditAnswer());
        tavrik.pauses.clear();
        const RunResult r = tavrik.run({"--retries", c.retries, "credit"});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(fresh.requestCount(), c.requests);
        EXPECT_EQ(tavrik.pauses.size(), c.requests - 1);
        if (c.code == 0) EXPECT_EQ(r.out, "5\n");
        EXPECT_EQ(countOf(r.err, "Service Unavailable (503)"),
                  std::size_t(c.failures < int(c.requests) ? c.failures : c.requests))
            << r.err;
    }
}

// Which failures earn another attempt: those a moment may mend, never the
// provider's own answer.
TEST_F(Network, OnlyFailuresThatAMomentMayMendAreTriedAgain) {
    const struct {
        const char* name;
        ScriptedReply failure;
        std::size_t requests;
    } cases[] = {
        {"503", status(503, "Service Unavailable"), 2},
        {"502", status(502, "Bad Gateway"), 2},
        {"504", status(504, "Gateway Timeout"), 2},
        {"429", status(429, "Too Many Requests"), 2},
        {"a reset connection", ScriptedReply::reset(), 2},
        {"an answer cut off", ScriptedReply::closeMidBody("<s:Envelope>"), 2},
        {"a SOAP fault", fault(), 1},
        {"404", status(404, "Not Found"), 1},
        {"500 with HTML", status(500, "Internal Server Error"), 1},
        {"an unreadable answer", xmlAnswer(200, "OK", "<notxml"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavrik::test::LoopbackServer fresh;
        tavrik.env["TAVRIK_ADDRESS"] = fresh.url("/TavrikWebservice.svc");
        fresh.enqueue(c.failure);
        fresh.setDefaultReply(creditAnswer());
        const RunResult r = tavrik.run({"credit", "--retries", "3"});
        EXPECT_EQ(fresh.requestCount(), c.requests) << r.err;
        EXPECT_EQ(r.code == 0, c.requests == 2) << r.err;
    }
}

// A connection refused is retried: nothing reached the provider.
TEST_F(Network, ARefusedConnectionIsTriedAgain) {
    tavrik.env["TAVRIK_ADDRESS"] =
        "http://127.0.0.1:" + std::to_string(tavrik::test::LoopbackServer::unusedPort()) + "/TavrikWebservice.svc";
    const RunResult r = tavrik.run({"credit", "--retries", "2"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(tavrik.pauses.size(), 2u);
    EXPECT_EQ(countOf(r.err, "trying again in"), 2u) << r.err;
}

// A send, a reset of the visited mark, and the inbox after its answer was
// lost are sent exactly once: the provider may have acted on them.
TEST_F(Network, ACallThatMayHaveActedIsSentExactlyOnce) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        ScriptedReply failure;
        std::size_t requests;
    } cases[] = {
        {"send, 503",
         {"send", "--from", "10001370", "--to", "09120000001", "--text", "x"},
         status(503, "Service Unavailable"),
         1},
        {"send, reset",
         {"send", "--from", "10001370", "--to", "09120000001", "--text", "x"},
         ScriptedReply::reset(),
         1},
        {"send-each, 503", {"send-each", "--from", "10001370", "--file", "-"}, status(503, "Service Unavailable"), 1},
        {"inbox-reset, 503", {"inbox-reset"}, status(503, "Service Unavailable"), 1},
        {"inbox, answer cut off", {"inbox"}, ScriptedReply::closeMidBody("<s:Envelope>"), 1},
        {"inbox, 502", {"inbox"}, status(502, "Bad Gateway"), 1},
        {"inbox, 503", {"inbox"}, status(503, "Service Unavailable"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavrik::test::LoopbackServer fresh;
        tavrik.env["TAVRIK_ADDRESS"] = fresh.url("/TavrikWebservice.svc");
        fresh.enqueue(c.failure);
        std::vector<std::string> arguments{"--retries", "5"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        tavrik.run(arguments, "09120000001,hello\n");
        EXPECT_EQ(fresh.requestCount(), c.requests);
    }
}

// The description's GET changes nothing at the provider: a fetch that
// failed is tried again for a command that may be tried again at all.
TEST_F(Network, AFailedDescriptionFetchIsTriedAgainForReadOnlyCommands) {
    tavrik.env.erase("TAVRIK_ADDRESS");
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::size_t requests;
    } cases[] = {
        {{"credit"}, 0, 3},
        {{"send", "--from", "10001370", "--to", "09120000001", "--text", "x"}, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        tavrik::test::LoopbackServer fresh;
        tavrik.env["TAVRIK_WSDL"] = fresh.url("/TavrikWebservice.svc?wsdl");
        fresh.enqueue(status(503, "Service Unavailable"));
        fresh.enqueue(xmlAnswer(200, "OK", tavrik::sandbox::wsdlDocument(kNs, fresh.url("/svc"))));
        fresh.enqueue(creditAnswer());
        std::vector<std::string> arguments{"--retries", "2"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = tavrik.run(arguments);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(fresh.requestCount(), c.requests);
    }
}

// A server that takes the request and never answers is left after --timeout.
TEST_F(Network, TheTimeoutBoundsAStalledServer) {
    server.enqueue(ScriptedReply::stall());
    const RunResult r = tavrik.run({"credit", "--timeout", "0.5"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("the exchange did not end within 500 milliseconds"), std::string::npos) << r.err;
}

// The option first, then the environment, then the profile.
TEST_F(Network, TheLimitsComeFromTheOptionTheEnvironmentOrTheProfile) {
    const std::filesystem::path config = tavrik.home() / "config";
    std::ofstream(config) << "[default]\ntimeout = 0.7\nretries = 1\n";
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::optional<std::string> environment;
        const char* within;
        std::size_t requests;
    } cases[] = {
        {"the profile", {}, std::nullopt, "within 700 milliseconds", 2},
        {"the environment", {}, "0.6", "within 600 milliseconds", 2},
        {"the option", {"--timeout", "0.5", "--retries", "0"}, "0.6", "within 500 milliseconds", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tavrik::test::LoopbackServer fresh;
        tavrik.env["TAVRIK_ADDRESS"] = fresh.url("/TavrikWebservice.svc");
        fresh.setDefaultReply(ScriptedReply::stall());
        if (c.environment) tavrik.env["TAVRIK_TIMEOUT"] = *c.environment;
        std::vector<std::string> arguments{"--config", config.string(), "credit"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult r = tavrik.run(arguments);
        EXPECT_EQ(r.code, 4);
        EXPECT_NE(r.err.find(c.within), std::string::npos) << r.err;
        EXPECT_EQ(fresh.requestCount(), c.requests);
    }
}

TEST_F(Network, ALimitThatIsNoNumberIsAUsageError) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--timeout", "0", "credit"}, "--timeout '0' is not a number of seconds above 0 and at most 86400"},
        {{"--timeout", "-1", "credit"}, "--timeout '-1' is not a number of seconds above 0 and at most 86400"},
        {{"--timeout", "1.2345", "credit"}, "--timeout '1.2345' is not a number of seconds above 0 and at most 86400"},
        {{"--timeout", "86401", "credit"}, "--timeout '86401' is not a number of seconds above 0 and at most 86400"},
        {{"--connect-timeout", "soon", "credit"},
         "--connect-timeout 'soon' is not a number of seconds above 0 and at most 86400"},
        {{"--retries", "11", "credit"}, "--retries '11' is not a whole number from 0 to 10"},
        {{"--retries", "1x", "credit"}, "--retries '1x' is not a whole number from 0 to 10"},
    };
    for (const auto& c : cases) {
        const RunResult r = tavrik.run(c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tavrik: " + c.message);
    }
    tavrik.env["TAVRIK_RETRIES"] = "many";
    const std::string err = tavrik.run({"credit"}).err;
    EXPECT_EQ(err.substr(0, err.find('\n')), "tavrik: TAVRIK_RETRIES 'many' is not a whole number from 0 to 10");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(RetryPauses, DoubleFromHalfASecondUpToEightWithAtMostHalfTakenOff) {
    const struct {
        int retry;
        long longest;
    } cases[] = {{1, 500}, {2, 1000}, {3, 2000}, {4, 4000}, {5, 8000}, {6, 8000}, {10, 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retry);
        EXPECT_EQ(retryPause(c.retry, 0.0).count(), c.longest);
        EXPECT_EQ(retryPause(c.retry, 0.5).count(), c.longest * 3 / 4);
        EXPECT_GE(retryPause(c.retry, 0.9999).count(), c.longest / 2);
    }
    EXPECT_EQ(secondsText(std::chrono::milliseconds(370)), "0.37 s");
    EXPECT_EQ(secondsText(std::chrono::milliseconds(8000)), "8.00 s");
}

}  // namespace
