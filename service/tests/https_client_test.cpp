/*
 * Runs HttpClient over TLS against a loopback server whose certificate each case shapes through
 * TlsServerOptions. The option helpers take and return the options by value, so nested calls add
 * one property each. One parameterised suite expects a 200 with the server's own body; the other
 * expects a TransportFailure with a given curl number and a server that answered nothing. The last
 * test counts resumed handshakes for two clients, with and without a common connection.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "http/client.h"
#include "tls_loopback_server.h"

namespace tavrik {
namespace test {
// How a failing case names its server; beside the type, where the test
// framework looks for it.
void PrintTo(const TlsServerOptions& o, std::ostream* os) {
    *os << (o.issuedByTestCa ? "issued by the test CA" : "self-signed");
}
}  // namespace test

namespace {

using test::TlsLoopbackServer;
using test::TlsServerOptions;

const HttpHeaders soapHeaders = {{"SOAPAction", "\"\""}, {"Content-Type", "text/xml; charset=utf-8"}};

// The server has to be up first, since its own certificate file becomes the client's CA file.
HttpSettings trusting(const TlsLoopbackServer& server) {
    HttpSettings settings;
    settings.caFile = server.certificateFile();
    return settings;
}

TlsServerOptions fromTestCa(TlsServerOptions options = {}) {
    options.issuedByTestCa = true;
    return options;
}

class HttpsAccepted : public ::testing::TestWithParam<TlsServerOptions> {};

TEST_P(HttpsAccepted, TrustedCertificateNamingTheHost) {
    TlsLoopbackServer server(GetParam());
    HttpClient client(trusting(server));
    const auto response = client.post(requireHttpUrl(server.url("/svc")), soapHeaders, "<x/>");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, GetParam().replyBody);
}

INSTANTIATE_TEST_SUITE_P(Table, HttpsAccepted, ::testing::Values(TlsServerOptions{}, fromTestCa()),
                         [](const auto& info) { return info.param.issuedByTestCa ? "IssuedByTestCa" : "SelfSigned"; });

// With trustIt false the client keeps the default settings, so missing trust is what fails. With
// it true the issuer is accepted and only the property set in options can end the handshake.
struct RefusedCase {
    const char* name;
    TlsServerOptions options;
    bool trustIt;
    int number;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HttpsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(HttpsRefused, EndsInATransportFailureBeforeAnythingIsAnswered) {
    TlsLoopbackServer server(GetParam().options);
    HttpClient client(GetParam().trustIt ? trusting(server) : HttpSettings{});
    try {
        client.post(requireHttpUrl(server.url("/svc")), soapHeaders, "<x/>");
        // FAIL returns from the test body, so the count below is checked only after an exception
        // was caught.
        FAIL() << "no transport failure";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.number(), GetParam().number) << failure.what();
    }
    EXPECT_EQ(server.answered(), 0);
}

TlsServerOptions expired(TlsServerOptions options = {}) {
    // Both ends lie in the past, from 30 days ago to yesterday, so the dates are in order and only
    // the expiry is wrong.
    options.validFromDays = -30;
    options.validToDays = -1;
    return options;
}

TlsServerOptions namingAnotherHost(TlsServerOptions options = {}) {
    options.subjectAltName = "DNS:elsewhere.test";
    return options;
}

TlsServerOptions askingForClientCertificate() {
    TlsServerOptions options;
    // The client is given a CA file but no certificate of its own, hence a number other than that
    // of the verification cases.
    options.requestClientCertificate = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpsRefused,
    ::testing::Values(
        RefusedCase{"NotInTheSystemTrustStore", {}, false, CURLE_PEER_FAILED_VERIFICATION},
        RefusedCase{"Expired", expired(), true, CURLE_PEER_FAILED_VERIFICATION},
        RefusedCase{"OtherHostName", namingAnotherHost(), true, CURLE_PEER_FAILED_VERIFICATION},
        RefusedCase{"TestCaNotTrusted", fromTestCa(), false, CURLE_PEER_FAILED_VERIFICATION},
        RefusedCase{"ExpiredFromTestCa", expired(fromTestCa()), true, CURLE_PEER_FAILED_VERIFICATION},
        RefusedCase{"OtherHostNameFromTestCa", namingAnotherHost(fromTestCa()), true, CURLE_PEER_FAILED_VERIFICATION},
        RefusedCase{"ClientCertificateRequested", askingForClientCertificate(), true, CURLE_SSL_CLIENTCERT}),
    [](const auto& info) { return std::string(info.param.name); });

// Clients that share a connection share its TLS sessions too: the server
// closes each connection after its answer, and the next one, of either
// client, resumes the session of the first handshake instead of making a
// new one. Clients apart each make their own.
TEST(HttpsSharedConnection, ClientsOnOneConnectionResumeItsTlsSession) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "apart");
        TlsLoopbackServer server(fromTestCa());
        // A null connection leaves each client to keep its own.
        const auto connection = shared ? newHttpConnection() : nullptr;
        HttpClient first(trusting(server), connection), second(trusting(server), connection);
        const Url address = requireHttpUrl(server.url("/svc"));
        EXPECT_EQ(first.get(address, {{"Accept", "*/*"}}).status, 200);
        EXPECT_EQ(second.post(address, soapHeaders, "<x/>").status, 200);
        EXPECT_EQ(second.post(address, soapHeaders, "<x/>").status, 200);
        EXPECT_EQ(server.answered(), 3);
        // Three requests make three handshakes. Shared, only the first is full, which leaves 2
        // resumed; apart, each client's first is full, and only the second client's second request
        // resumes, which leaves 1.
        EXPECT_EQ(server.resumed(), shared ? 2 : 1);
    }
}

}  // namespace
}  // namespace tavrik
