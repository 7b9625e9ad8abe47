#pragma once
// The operator's face of the sandbox: the page at / and under
// operatorPagePath, and the JSON admin API beneath it that the page talks to.
// Every API call needs the admin token; the page's files do not, as they
// hold no state.
#include "provider/sms_provider.h"
#include "soap/exchange_log.h"
#include "soap/fault_plan.h"

#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tavrik::sandbox {

// Starts with an underscore, which no path of the SOAP service does.
inline constexpr const char* operatorPagePath = "/_sandbox/";
inline constexpr const char* adminApiPath = "/_sandbox/api/";

class AdminApi {
public:
    AdminApi(SmsProvider& provider, std::string token, ExchangeLog& exchanges, FaultPlan& faults);

    // The service's address as clients reach it, for the tavrik commands
    // that repeat a call; known once the server is bound.
    void setServiceAddress(std::string address) { serviceAddress_ = std::move(address); }

    // Adds the page's and the API's routes.
    void mount(httplib::Server& server);

    // True when the Authorization header is "Bearer " and the token.
    bool authorized(const std::string& authorizationHeader) const;

private:
    // An API route: gives the JSON answer, or throws what the answer is
    // refused with; a status other than 200 is set on the response.
    using Route = std::string (AdminApi::*)(const httplib::Request&, httplib::Response&);
    // The route behind the token check, with its refusals answered as JSON.
    void answerAuthorized(Route route, const httplib::Request& request, httplib::Response& response);

    // One of the page's files, by name.
    static void servePage(const std::string& name, httplib::Response& response);

    std::string listAccounts(const httplib::Request& request, httplib::Response& response);
    std::string listSent(const httplib::Request& request, httplib::Response& response);
    std::string listInbox(const httplib::Request& request, httplib::Response& response);
    std::string addIncoming(const httplib::Request& request, httplib::Response& response);
    std::string deleteSent(const httplib::Request& request, httplib::Response& response);
    std::string deleteReceived(const httplib::Request& request, httplib::Response& response);
    std::string resetMessages(const httplib::Request& request, httplib::Response& response);
    std::string showChanges(const httplib::Request& request, httplib::Response& response);
    std::string showSent(const httplib::Request& request, httplib::Response& response);
    std::string setSentState(const httplib::Request& request, httplib::Response& response);
    std::string listExchanges(const httplib::Request& request, httplib::Response& response);
    std::string showExchange(const httplib::Request& request, httplib::Response& response);
    std::string listFaults(const httplib::Request& request, httplib::Response& response);
    std::string armFault(const httplib::Request& request, httplib::Response& response);
    std::string disarmFault(const httplib::Request& request, httplib::Response& response);
    std::string disarmFaults(const httplib::Request& request, httplib::Response& response);

    std::string changeTag() const;
    std::string exchangeJson(const Exchange& exchange) const;
    std::string changeCredit(const httplib::Request& request, httplib::Response& response);
    std::string changeSettings(const httplib::Request& request, httplib::Response& response);

    SmsProvider& provider_;
    std::string token_;
    ExchangeLog& exchanges_;
    FaultPlan& faults_;
    std::string serviceAddress_;
};

}  // namespace tavrik::sandbox
