/*
 * Runs the gSOAP side of the comparison, keeping the generated types out of the header.
 * CreditClient holds one proxy and one request for its whole life and makes a call at a time over
 * them, while the two free functions each set up a context, work on strings in memory and free it
 * again. Failures come back as values, -1 or a size of 0, and not as exceptions.
 */
#include "gsoap_peer.h"

#include <sstream>

#include "BasicHttpBinding_USCOREITavrikWebservice.nsmap"
#include "soapBasicHttpBinding_USCOREITavrikWebserviceProxy.h"

namespace gsoap_peer {

using Proxy = BasicHttpBinding_USCOREITavrikWebserviceProxy;

// The request points at `security`, which points at the strings here, so a State must not be
// copied or moved once it is wired up. Holding it through a unique_ptr keeps its address fixed.
struct CreditClient::State {
    Proxy proxy{SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE};
    std::string url, username = "demo", password = "demo1370";
    tempuri__AuthenticationModel security;
    _tempuri__GetCredit request;
};

CreditClient::CreditClient(const std::string& url) : state_(std::make_unique<State>()) {
    state_->url = url;
    state_->security.Username = &state_->username;
    state_->security.Password = &state_->password;
    state_->request.security = &state_->security;
}

CreditClient::~CreditClient() { state_->proxy.destroy(); }

int CreditClient::call() {
    _tempuri__GetCreditResponse response;
    const int rc = state_->proxy.GetCredit(state_->url.c_str(), nullptr, &state_->request, response);
    // Read before the clean-up below, which frees what the context allocated for the response.
    const int credit = rc == SOAP_OK ? response.GetCreditResult : -1;
    // Frees what the call allocated; the connection stays open.
    soap_destroy(state_->proxy.soap);
    soap_end(state_->proxy.soap);
    return credit;
}

long decodeReceivedMessages(const std::string& envelope) {
    soap* ctx = soap_new1(SOAP_XML_STRICT);
    soap_set_namespaces(ctx, namespaces);
    std::istringstream in(envelope);
    ctx->is = &in;
    _tempuri__GetReceiveSmsResponse response;
    long count = -1;
    // The steps follow the envelope from the outside in and out again, and the first that fails
    // ends the chain, leaving the count at -1. An envelope without a result element also gives -1,
    // an empty list 0.
    if (soap_begin_recv(ctx) == SOAP_OK && soap_envelope_begin_in(ctx) == SOAP_OK && soap_recv_header(ctx) == SOAP_OK &&
        soap_body_begin_in(ctx) == SOAP_OK &&
        soap_get__tempuri__GetReceiveSmsResponse(ctx, &response, "tempuri:GetReceiveSmsResponse", nullptr) &&
        soap_body_end_in(ctx) == SOAP_OK && soap_envelope_end_in(ctx) == SOAP_OK && soap_end_recv(ctx) == SOAP_OK &&
        response.GetReceiveSmsResult)
        count = long(response.GetReceiveSmsResult->GetReceiveSmsModel.size());
    // The order matters: first the C++ objects the context manages, then its remaining data, then
    // the context itself. The count was copied out before.
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
    return count;
}

std::size_t writeGroupSms(const std::vector<std::string>& numbers) {
    soap* ctx = soap_new1(SOAP_XML_DEFAULTNS);
    soap_set_namespaces(ctx, namespaces);
    std::string username = "demo", password = "demo1370", sender = "30001370",
                text = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
    // The records live on the stack and point at one another and at the strings above, so they
    // must outlast the sending.
    tempuri__AuthenticationModel security;
    security.Username = &username;
    security.Password = &password;
    tempuri__ArrayOfString list;
    list.string = numbers;
    tempuri__GroupSmsModel model;
    model.SenderNumber = &sender;
    model.Message = &text;
    model.Numbers = &list;
    _tempuri__GroupSms request;
    request.security = &security;
    request.model = &model;
    std::ostringstream out;
    ctx->os = &out;
    // gSOAP looks through the data for shared pointers first, so both serialize calls come before
    // any output.
    soap_serializeheader(ctx);
    request.soap_serialize(ctx);
    // A failure part way empties the stream, so that a half-written envelope reports 0 and not its
    // partial size.
    if (soap_begin_send(ctx) != SOAP_OK || soap_envelope_begin_out(ctx) != SOAP_OK || soap_putheader(ctx) != SOAP_OK ||
        soap_body_begin_out(ctx) != SOAP_OK || request.soap_put(ctx, "tempuri:GroupSms", nullptr) != SOAP_OK ||
        soap_body_end_out(ctx) != SOAP_OK || soap_envelope_end_out(ctx) != SOAP_OK || soap_end_send(ctx) != SOAP_OK)
        out.str({});
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
    return out.str().size();
}

}  // namespace gsoap_peer
