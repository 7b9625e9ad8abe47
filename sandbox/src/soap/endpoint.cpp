/*
 * Routes a SOAP call to a provider method and writes what that returns as the answer. handleHeld
 * checks the SOAPAction, parses the Body, looks up the handler by the Body's operation name, asks
 * the fault plan, and only then runs the handler. Each handler reads its arguments from the
 * request element, calls the provider and adds result elements to the response. Exceptions end in
 * handleHeld as fault envelopes, and the reply collects what the log needs along the way. handle
 * is the same path followed by a wait for the disk.
 */
#include "soap/endpoint.h"

#include "soap/fault.h"
#include "soap/namespaces.h"
#include "soap/request.h"
#include "soap/request_fields.h"
#include "soap/request_values.h"
#include "soap/response.h"
#include "time/date_time_text.h"

#include <algorithm>
#include <functional>
#include <map>

namespace tavrik::sandbox {
namespace {

using Handler = std::function<void(SmsProvider&, const RequestElement&, SoapResponse&, SoapReply&)>;

// A request without a model gives no value rather than a fault here, and the handlers pass that on
// to the provider's send. Both kinds of send end up with a list of messages, so the provider tells
// them apart by pointToPoint.
std::optional<SendRequest> readSendModel(const RequestElement& operation, bool pointToPoint) {
    const auto model = operation.record("model");
    if (!model) return std::nullopt;
    SendRequest request;
    request.pointToPoint = pointToPoint;
    request.senderNumber = model->text("SenderNumber");
    request.numbers = model->strings("Numbers");
    request.sendOn = model->text("SendOn");
    request.sendType = model->text("SendType");
    request.yourMessageIds = model->longs("YourMessageId");
    if (pointToPoint) {
        request.messages = model->strings("Message");
    } else if (const auto message = model->text("Message")) {
        // The single group text becomes a list of one. Without a Message element the list stays as
        // SendRequest starts it.
        request.messages = std::vector<std::string>{*message};
    }
    return request;
}

bool isSend(std::string_view operation) { return operation == "GroupSms" || operation == "PtpSms"; }

// The operations that only read the store.
bool readsOnly(std::string_view operation) {
    // GetReceiveSms is not listed, so mayWait treats it like ResetReceiveSmsVisitedStatus, as a
    // call that may wait on a disk store.
    for (const char* reading : {"GetCredit", "GetDiscountCredit", "GetPanelExpireDate", "GetSmsDelivery",
                                "GetSmsDeliveryWithClientId", "GetServertime", "GetSenderNumbers"})
        if (operation == reading) return true;
    return false;
}

// Serves real sends and the simulated verdict alike, so both give the same elements in the same
// order and fill the log fields by the same rule. A Warning counts as accepted: it is not refused
// and still lists its identifiers.
void writeSendResult(const SendResult& sent, SoapResponse& out, const std::string& resultName, SoapReply& reply) {
    reply.outcome = std::string(literalName(sent.status));
    reply.refused = sent.status != SmsReturn::Successful && sent.status != SmsReturn::Warning;
    reply.tavIds = sent.tavIds;
    out.open(resultName);
    out.add("Status", literalName(sent.status));
    if (!sent.explanation.empty()) out.add("WarningMessage", sent.explanation);
    // An accepted send gets the TavIds element even when the list is empty; a refused one has no
    // such element at all.
    if (sent.status == SmsReturn::Successful || sent.status == SmsReturn::Warning) {
        out.open("TavIds");
        for (const auto id : sent.tavIds) out.add("long", std::to_string(id));
        out.close();
    }
    out.close();
}

// Found by the operation's name as the SOAPAction or the Body gives it.
const std::map<std::string, Handler, std::less<>>& handlers() {
    // Built once, on the first call, and only read afterwards, so threads can share it without a
    // lock. The transparent std::less lets handleHeld look up a string_view without making a
    // string of it.
    static const std::map<std::string, Handler, std::less<>> table{
        {"GroupSms",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply& reply) {
             // The send gets reply.durableAt to fill in. Only the two send handlers pass it on, so
             // for the other operations it stays 0 and their answers are not held.
             writeSendResult(p.send(op.credentials(), readSendModel(op, false), reply.durableAt), out, "GroupSmsResult",
                             reply);
         }},
        {"PtpSms",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply& reply) {
             writeSendResult(p.send(op.credentials(), readSendModel(op, true), reply.durableAt), out, "PtpSmsResult",
                             reply);
         }},
        {"GetCredit", [](SmsProvider& p, const RequestElement& op, SoapResponse& out,
                         SoapReply&) { out.add("GetCreditResult", std::to_string(p.credit(op.credentials()))); }},
        {"GetDiscountCredit",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             out.add("GetDiscountCreditResult", std::to_string(p.discountCredit(op.credentials())));
         }},
        {"GetPanelExpireDate",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             out.add("GetPanelExpireDateResult", p.panelExpireDate(op.credentials()));
         }},
        {"GetReceiveSms",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             // Read in a statement of its own so that a failure over the login comes before one
             // over the dates. As arguments of one call they would be evaluated in no fixed order.
             const auto credentials = op.credentials();
             const auto start = op.dateTime("startDate");
             const auto end = op.dateTime("endDate");
             // The element is already open when the provider is asked. If that call throws, the
             // half-written response is dropped, because handleHeld takes the body only after
             // finish.
             out.open("GetReceiveSmsResult");
             for (const auto& sms : p.receive(credentials, start, end)) {
                 out.open("GetReceiveSmsModel");
                 out.add("Message", sms.message);
                 out.add("SenderNumber", std::to_string(sms.senderNumber));
                 out.add("ReceiveNumber", sms.receiveNumber);
                 out.add("Id", std::to_string(sms.id));
                 out.add("ReceiveDate", formatLocalDateTime(sms.receiveDate));
                 out.add("IsRelayed", sms.isRelayed ? "true" : "false");
                 out.close();
             }
             out.close();
         }},
        {"ResetReceiveSmsVisitedStatus",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             const auto credentials = op.credentials();
             const bool reset = p.resetVisited(credentials, op.dateTime("startDate"), op.dateTime("endDate"));
             out.add("ResetReceiveSmsVisitedStatusResult", reset ? "true" : "false");
         }},
        {"GetSmsDelivery",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             const auto credentials = op.credentials();
             // A request without tavIds is handled as an empty list and still reaches the
             // provider, with its credentials.
             const auto ids = op.longs("tavIds").value_or(std::vector<std::int64_t>{});
             out.open("GetSmsDeliveryResult");
             for (const auto state : p.deliveryStates(credentials, ids)) out.add("SmsStatus", literalName(state));
             out.close();
         }},
        {"GetSmsDeliveryWithClientId",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             const auto credentials = op.credentials();
             const auto delivery = p.deliveryByClientId(credentials, op.requiredLong("yourId"));
             out.open("GetSmsDeliveryWithClientIdResult");
             out.add("SmsStatus", literalName(delivery.status));
             out.add("TavrikId", std::to_string(delivery.tavrikId));
             out.close();
         }},
        {"GetServertime", [](SmsProvider& p, const RequestElement& op, SoapResponse& out,
                             SoapReply&) { out.add("GetServertimeResult", p.serverTime(op.credentials())); }},
        {"GetSenderNumbers",
         [](SmsProvider& p, const RequestElement& op, SoapResponse& out, SoapReply&) {
             out.open("GetSenderNumbersResult");
             for (const auto& number : p.senderNumbers(op.credentials())) out.add("string", number);
             out.close();
         }},
    };
    return table;
}

// Takes off one pair of quotes and gives a view into the caller's text, which must outlive it. The
// length check keeps a lone quote from counting as both ends; a pair with nothing between becomes
// empty, which handleHeld treats as no action.
std::string_view unquoted(std::string_view action) {
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    return action;
}

}  // namespace

// The prefix and the response namespace are built from serviceNs_, not from the moved-out
// parameter, so serviceNs_ must stay declared before them in the class. The provider is held by
// reference and must outlive the endpoint.
SoapEndpoint::SoapEndpoint(SmsProvider& provider, std::string serviceNs)
        : provider_(provider),
          serviceNs_(std::move(serviceNs)),
          actionPrefix_(soapActionFor(serviceNs_, "")),
          responseNs_(serviceNs_) {}

// Kept apart from the handler table, whose map sorts by name. An operation added or removed has to
// be changed in both, and in readsOnly if it only reads.
const std::vector<std::string>& SoapEndpoint::operationNames() {
    // The contract's order.
    static const std::vector<std::string> names{"GroupSms",
                                                "PtpSms",
                                                "GetCredit",
                                                "GetDiscountCredit",
                                                "GetPanelExpireDate",
                                                "GetReceiveSms",
                                                "ResetReceiveSmsVisitedStatus",
                                                "GetSmsDelivery",
                                                "GetSmsDeliveryWithClientId",
                                                "GetServertime",
                                                "GetSenderNumbers"};
    return names;
}

bool SoapEndpoint::mayWait(const std::optional<std::string>& soapAction) const {
    if (!provider_.storeOnDisk()) return false;
    const std::string_view action = soapAction ? unquoted(*soapAction) : std::string_view();
    // A missing action is an empty view here, which differs from the prefix, so the answer is the
    // cautious true.
    if (action.substr(0, actionPrefix_.size()) != actionPrefix_) return true;
    const std::string_view operation = action.substr(actionPrefix_.size());
    // A name that is neither a known read nor a send gives true, including one handleHeld will
    // refuse as unknown.
    return !readsOnly(operation) && !isSend(operation);
}

// Clears durableAt after the wait, so that the caller does not hold the finished answer a second
// time.
SoapReply SoapEndpoint::handle(std::string_view body, const std::optional<std::string>& soapAction) const {
    SoapReply reply = handleHeld(body, soapAction);
    provider_.awaitDurable(reply.durableAt);
    reply.durableAt = 0;
    return reply;
}

// The reply is declared outside the try block, so what was filled in before an exception
// (operation, fields, account, armed fault, durableAt) survives into the fault answer and the log.
SoapReply SoapEndpoint::handleHeld(std::string_view body, const std::optional<std::string>& soapAction) const {
    SoapReply reply;
    try {
        const std::string_view action = soapAction ? unquoted(*soapAction) : std::string_view();
        // The operation the action names, when there is an action.
        const std::string_view named = action.substr(std::min(action.size(), actionPrefix_.size()));
        // An unknown action is refused before the Body is parsed. Taking the smaller of the two
        // lengths keeps substr from throwing on an action shorter than the prefix; the prefix
        // comparison then refuses it.
        if (!action.empty() && (action.substr(0, actionPrefix_.size()) != actionPrefix_ || !handlers().count(named)))
            throw SoapFault("Client", "Unknown SOAPAction '" + std::string(action) + "'.");

        const SoapRequest request = readSoapRequest(body, serviceNs_);
        const auto handler = handlers().find(request.operationName);
        // Still needed after the check above: without an action nothing has vouched for the Body's
        // name, and with one the two names may differ.
        if (handler == handlers().end())
            throw SoapFault("Client", "Unknown operation '" + request.operationName + "'.");
        // Set only once the name is known to the table, so an unknown operation leaves it empty,
        // while a mismatch with the SOAPAction is logged under the Body's operation.
        reply.operation = request.operationName;
        if (!action.empty() && named != request.operationName)
            throw SoapFault("Client", "The SOAPAction '" + std::string(action) +
                                          "' does not belong to the operation '" + request.operationName + "'.");

        // Collected before the handler runs, so that a call refused later still shows its values.
        reply.fields = requestFields(request.operation);
        // The account is the one the login reads, so that the log lists the
        // call under it and a fault armed for it meets its calls alone (a
        // second Username, or one with markup inside, once named another).
        // A login the call does not read still names the user it gave.
        if (auto username = RequestElement(request.operation, serviceNs_).username()) {
            reply.account = std::move(*username);
        } else {
            for (const auto& [name, value] : reply.fields) {
                if (name != "security/Username") continue;
                reply.account = value;
                break;
            }
        }
        // Asking uses a rule up, so it comes after the checks above: a request they refuse does
        // not spend an armed fault.
        if (faults_) reply.fault = faults_->take(reply.account, isSend(request.operationName));
        // When the fault takes the call's place the handler never runs, so the provider neither
        // stores nor reads anything for it.
        if (reply.fault && answerFault(*reply.fault, request.operationName, reply)) return reply;

        SoapResponse response(responseNs_, request.operationName);
        handler->second(provider_, RequestElement(request.operation, serviceNs_), response, reply);
        reply.body = response.finish();
    } catch (const SoapFault& fault) {
        // The specific handlers stand before the one for std::exception, which would otherwise
        // take a SoapFault as a failure of the service.
        reply.status = 500;
        reply.body = faultEnvelope(fault.code(), fault.what());
        reply.outcome = std::string("fault: ") + fault.what();
        reply.refused = true;
    } catch (const UnwritableValue& unwritable) {
        // The detail goes to the provider's report and the outcome, while the client gets only the
        // general text.
        provider_.reportUnwritable(reply.operation + " answer, " + unwritable.what());
        reply.status = 500;
        reply.body = faultEnvelope("Server",
                                   "A stored value cannot be written into the answer; the sandbox's operator page "
                                   "shows which, and it can be changed or deleted there.");
        reply.outcome = std::string("held back: ") + unwritable.what();
        reply.refused = true;
    } catch (const LoginFailed& failure) {
        reply.status = 500;
        reply.body = faultEnvelope("Client", failure.what());
        reply.outcome = std::string("fault: ") + failure.what();
        reply.refused = true;
    } catch (const std::exception& error) {
        reply.status = 500;
        reply.body = faultEnvelope("Server", std::string("The service failed: ") + error.what());
        reply.outcome = std::string("fault: the service failed: ") + error.what();
        reply.refused = true;
    }
    return reply;
}

// Starts from refused; the kinds that let the call go on take that back, and a verdict sets it
// anew in writeSendResult.
bool SoapEndpoint::answerFault(const InjectedFault& fault, const std::string& operation, SoapReply& reply) const {
    reply.refused = true;
    switch (fault.kind) {
        case FaultKind::Status500:
        case FaultKind::Status503:
            reply.status = fault.kind == FaultKind::Status500 ? 500 : 503;
            reply.body = faultEnvelope(
                "Server", "Simulated: the service is unavailable (HTTP " + std::to_string(reply.status) + ").");
            reply.outcome = "fault: simulated HTTP " + std::to_string(reply.status);
            return true;
        case FaultKind::MalformedXml: {
            // A well-formed answer cut in the middle of its body.
            const std::string whole = SoapResponse(responseNs_, operation).finish();
            // The 8 is the length of the opening Body tag, so the cut falls just behind it. The
            // response element is then opened and a bare angle bracket ends the text. The search
            // relies on SoapResponse writing Body with the prefix s. The HTTP status stays 200, so
            // only the XML is broken.
            reply.body = whole.substr(0, whole.find("<s:Body>") + 8) + "<" + operation + "Response xmlns=\"" +
                         serviceNs_ + "\"><";
            reply.outcome = "malformed answer (simulated)";
            return true;
        }
        // FaultPlan::take gives this kind to sends alone, so the result element named here is one
        // a send really has. The status stays 200, as for a real refusal.
        case FaultKind::Verdict: {
            SoapResponse response(responseNs_, operation);
            SendResult refused;
            refused.status = fault.verdict;
            refused.explanation = "Simulated: refused with " + std::string(literalName(fault.verdict)) + ".";
            writeSendResult(refused, response, operation + "Result", reply);
            reply.body = response.finish();
            return true;
        }
        case FaultKind::Delay:
        case FaultKind::Drip:
        case FaultKind::DropAnswer:
            // The handler still runs and its answer is complete; reply.fault tells the server what
            // to do with it.
            reply.refused = false;
            return false;
    }
    return false;
}

}  // namespace tavrik::sandbox
