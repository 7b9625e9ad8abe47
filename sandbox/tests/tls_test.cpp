// https: the certificate and key are checked at start, and a client that
// never finishes its handshake is cut off at the read deadline.
#include "manual_clock.h"
#include "raw_connection.h"
#include "running_server.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// The key pairs are made once for the suite, since generating RSA keys is slow, and the process id
// in the directory name keeps parallel runs apart.
class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        directory_ = std::filesystem::temp_directory_path() / ("tavrik-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        // Two unrelated pairs are needed so that a valid certificate can be matched with a valid
        // key that is not its own.
        for (const char* name : {"first", "second"}) {
            const std::string command =
                "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 -keyout " +
                path(std::string(name) + "-key.pem") + " -out " + path(std::string(name) + "-cert.pem") +
                " >/dev/null 2>&1";
            // The output of openssl is discarded, so the command itself is printed when it fails;
            // ASSERT then leaves the function before the next pair is tried.
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(directory_); }

    static std::string path(const std::string& name) { return (directory_ / name).string(); }

    // The names are joined to the suite directory without a check that they exist, which lets a
    // test pass a missing file on purpose.
    static HttpSettings https(const std::string& certificate, const std::string& key) {
        HttpSettings options = RunningServer::quietOnAnyPort();
        options.certificateFile = path(certificate);
        options.keyFile = path(key);
        return options;
    }

    ManualClock clock;
    static inline std::filesystem::path directory_;
};

TEST_F(Tls, ACertificateOrKeyThatCannotServeStopsTheStartSayingWhich) {
    SmsProvider provider({testAccount("alice", 1)}, clock);
    SoapEndpoint endpoint(provider, TAVRIK_SERVICE_NAMESPACE);
    const struct {
        const char* certificate;
        const char* key;
    } cases[] = {
        {"first-cert.pem", "second-key.pem"},  // a key of another certificate
        {"missing.pem", "first-key.pem"},
        {"first-cert.pem", "missing.pem"},
        {"first-key.pem", "first-key.pem"},  // a key where the certificate belongs
    };
    for (const auto& pair : cases) {
        try {
            // Construction alone has to throw; reaching the next line means that the pair was
            // accepted.
            HttpServer server(endpoint, https(pair.certificate, pair.key));
            ADD_FAILURE() << pair.certificate << " with " << pair.key << " was taken";
        } catch (const std::runtime_error& error) {
            // The whole message is compared, so both paths must be named whichever of the two
            // files is at fault.
            EXPECT_EQ(std::string(error.what()),
                      "cannot use the certificate '" + path(pair.certificate) + "' and key '" + path(pair.key) + "'");
        }
    }
}

TEST_F(Tls, AHandshakeNeverFinishedIsCutOffAtTheReadDeadline) {
    HttpSettings options = https("first-cert.pem", "first-key.pem");
    options.readDeadline = 300ms;
    // The manual clock is not advanced in this test, so the 300 ms deadline has to pass in real
    // time.
    RunningServer server({testAccount("alice", 1)}, clock, options);
    EXPECT_NE(server.baseUrl().rfind("https://", 0), std::string::npos);

    RawConnection silent(server.port());
    const auto start = std::chrono::steady_clock::now();
    // A closed connection becomes readable too; the empty text read next shows that the server
    // sent no bytes before closing.
    EXPECT_TRUE(silent.readableWithin(5s)) << "the connection was not closed";
    EXPECT_EQ(silent.receiveAll(1s), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Timing starts after the connection is open, when the server may already be counting, so the
    // lower bound sits 50 ms under the deadline.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 3s);
}

}  // namespace
