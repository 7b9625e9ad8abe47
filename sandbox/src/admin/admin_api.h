#pragma once
// The operator's face of the sandbox: the page at / and under
// operatorPagePath, and the JSON admin API beneath it that the page talks to.
// Every API call needs the admin token; the page's files do not, as they
// hold no state.
#include "http/message.h"
#include "http/router.h"
#include "provider/sms_provider.h"
#include "soap/exchange_log.h"
#include "soap/fault_plan.h"

#include <string>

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
    void mount(Router& server);

    // True when the Authorization header is "Bearer " and the token.
    bool authorized(const std::string& authorizationHeader) const;

private:
    // An API route: gives the JSON answer, or throws what the answer is
    // refused with; a status other than 200 is set on the response.
    using Route = std::string (AdminApi::*)(const HttpRequest&, HttpResponse&);
    // The route behind the token check, with its refusals answered as JSON.
    void answerAuthorized(Route route, const HttpRequest& request, HttpResponse& response);

    // One of the page's files, by name.
    static void servePage(const std::string& name, HttpResponse& response);

    std::string listAccounts(const HttpRequest& request, HttpResponse& response);
    std::string listSent(const HttpRequest& request, HttpResponse& response);
    std::string listInbox(const HttpRequest& request, HttpResponse& response);
    std::string addIncoming(const HttpRequest& request, HttpResponse& response);
    std::string deleteSent(const HttpRequest& request, HttpResponse& response);
    std::string deleteReceived(const HttpRequest& request, HttpResponse& response);
    std::string resetMessages(const HttpRequest& request, HttpResponse& response);
    std::string showChanges(const HttpRequest& request, HttpResponse& response);
    std::string showSent(const HttpRequest& request, HttpResponse& response);
    std::string setSentState(const HttpRequest& request, HttpResponse& response);
    std::string listExchanges(const HttpRequest& request, HttpResponse& response);
    std::string showExchange(const HttpRequest& request, HttpResponse& response);
    std::string listFaults(const HttpRequest& request, HttpResponse& response);
    std::string armFault(const HttpRequest& request, HttpResponse& response);
    std::string disarmFault(const HttpRequest& request, HttpResponse& response);
    std::string disarmFaults(const HttpRequest& request, HttpResponse& response);

    std::string changeTag() const;
    std::string exchangeJson(const Exchange& exchange) const;
    std::string changeCredit(const HttpRequest& request, HttpResponse& response);
    std::string changeSettings(const HttpRequest& request, HttpResponse& response);

    SmsProvider& provider_;
    std::string token_;
    ExchangeLog& exchanges_;
    FaultPlan& faults_;
    std::string serviceAddress_;
};

}  // namespace tavrik::sandbox
