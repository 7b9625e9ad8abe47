#pragma once
// The operator's face of the sandbox: the page at / and under
// operatorPagePath, and the JSON admin API beneath it that the page talks to.
// Every API call needs the admin token; the page's files do not, as they
// hold no state.
#include "provider/sms_provider.h"

#include <string>

namespace httplib {
class Server;
}

namespace tavrik::sandbox {

// Starts with an underscore, which no path of the SOAP service does.
inline constexpr const char* operatorPagePath = "/_sandbox/";
inline constexpr const char* adminApiPath = "/_sandbox/api/";

class AdminApi {
public:
    AdminApi(SmsProvider& provider, std::string token);

    // Adds the page's and the API's routes.
    void mount(httplib::Server& server);

    // True when the Authorization header is "Bearer " and the token.
    bool authorized(const std::string& authorizationHeader) const;

private:
    SmsProvider& provider_;
    std::string token_;
};

}  // namespace tavrik::sandbox
