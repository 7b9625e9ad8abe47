#pragma once
// Request envelopes as the client writes them: an XML declaration with the
// version only, SOAP-ENV, xsd and xsi declared on the envelope, and the
// operation element declaring the service namespace as default.
#include <string>

namespace tavrik::sandbox::testing {

inline const std::string testNs = "http://tempuri.org/";

inline std::string clientEnvelope(const std::string& operation, const std::string& children,
                                  const std::string& ns = testNs) {
    return "<?xml version=\"1.0\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body><" +
           operation + " xmlns=\"" + ns + "\">" + children + "</" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

inline std::string security(const std::string& username, const std::string& password) {
    return "<security><Username>" + username + "</Username><Password>" + password + "</Password></security>";
}

inline std::string actionOf(const std::string& operation) {
    return "\"" + testNs + "ITavrikWebservice/" + operation + "\"";
}

}  // namespace tavrik::sandbox::testing
