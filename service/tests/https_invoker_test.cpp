// Calls over https through the invoker: the test authority is handed to the
// invoker only here; a certificate that fails verification ends the call with
// the transport error before anything is answered.
#include <gtest/gtest.h>

#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/invoker.h"
#include "tls_loopback_server.h"

namespace tavrik {
namespace {

using test::TlsLoopbackServer;
using test::TlsServerOptions;

// The defaults give a certificate that passes once the test CA is trusted, so a case passes only
// the argument it wants to spoil.
TlsServerOptions creditServer(std::string altName = "IP:127.0.0.1", long validToDays = 30) {
    TlsServerOptions options;
    options.issuedByTestCa = true;
    options.subjectAltName = std::move(altName);
    options.validToDays = validToDays;
    // The start has to move along with a past end: -1 gives -31 to -1, a window of 30 days that
    // closed yesterday.
    if (validToDays < 0) options.validFromDays = validToDays - 30;
    options.replyBody =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetCreditResponse>"
        "<GetCreditResult>640</GetCreditResult></GetCreditResponse></s:Body></s:Envelope>";
    return options;
}

// The invoker lives for one call, so neither a connection nor a trusted CA carries over from one
// case to the next. Registration comes first because the call looks its operation up by name.
std::int32_t creditOver(const TlsLoopbackServer& server, bool trustTestCa) {
    RegisterTavrikWebservice();
    Invoker invoker;
    invoker.setAddress(server.url("/TavrikWebservice.svc"));
    if (trustTestCa) invoker.setCaFile(server.certificateFile());
    ITavrikWebservice service{invoker};
    AuthenticationModel security;
    return service.GetCredit(&security);
}

TEST(HttpsInvoker, ACertificateFromTheTrustedTestCaIsAccepted) {
    TlsLoopbackServer server(creditServer());
    EXPECT_EQ(creditOver(server, true), 640);
}

TEST(HttpsInvoker, RefusedCertificatesEndTheCallWithTheTransportError) {
    // The first two rows fail for want of trust; the last two trust the CA, so that only the date
    // or the name is left to refuse.
    const struct {
        const char* name;
        TlsServerOptions options;
        bool trustTestCa;
    } cases[] = {
        {"self-signed", TlsServerOptions{}, false},
        {"untrusted authority", creditServer(), false},
        {"expired", creditServer("IP:127.0.0.1", -1), true},
        {"another host name", creditServer("DNS:elsewhere.test"), true},
    };
    for (const auto& c : cases) {
        TlsLoopbackServer server(c.options);
        try {
            creditOver(server, c.trustTestCa);
            // Unlike FAIL this does not return, so the remaining rows still run.
            ADD_FAILURE() << c.name << ": the call succeeded";
        } catch (const HttpError& e) {
            const std::string message = e.what();
            // Only the part after the transport's own text is compared, as that text may vary.
            EXPECT_NE(message.find(" - URL:" + server.url("/TavrikWebservice.svc") + " - SOAPAction:"),
                      std::string::npos)
                << c.name << ": " << message;
            EXPECT_NE(e.number(), 0) << c.name;
        }
        EXPECT_EQ(server.answered(), 0) << c.name;
    }
}

}  // namespace
}  // namespace tavrik
