// The service's answers as a loopback server gives them to tavrik in the
// tests, and a fixture of tavrik pointed at such a server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "loopback_server.h"
#include "run_tavrik.h"
#include "tavrik/settings.h"

inline std::string soapEnvelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

inline tavrik::test::ScriptedReply xmlAnswer(int status, const std::string& reason, const std::string& body) {
    return tavrik::test::ScriptedReply::answer(status, reason, {{"Content-Type", "text/xml; charset=utf-8"}}, body);
}

// A GroupSms answer with this verdict and these <long> identifiers.
inline tavrik::test::ScriptedReply groupSmsAnswer(const std::string& status, const std::string& ids) {
    return xmlAnswer(200, "OK",
                     soapEnvelope("<GroupSmsResponse xmlns=\"" + std::string(tavrik::settings::serviceNamespace) +
                                  "\"><GroupSmsResult><Status>" + status + "</Status><TavIds>" + ids +
                                  "</TavIds></GroupSmsResult></GroupSmsResponse>"));
}

// tavrik with the account demo and this password, at a loopback server.
class AgainstLoopback : public ::testing::Test {
protected:
    explicit AgainstLoopback(const std::string& password) {
        tavrik.env["TAVRIK_USERNAME"] = "demo";
        tavrik.env["TAVRIK_PASSWORD"] = password;
        tavrik.env["TAVRIK_ADDRESS"] = server.url("/TavrikWebservice.svc");
    }
    tavrik::test::LoopbackServer server;
    TavrikRunner tavrik;
};
