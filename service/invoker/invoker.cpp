#include "tavrik/invoker.h"

#include <curl/curl.h>

#include <algorithm>

#include "http/client.h"
#include "http/url.h"
#include "metadata/interface_registry.h"
#include "soap/message.h"
#include "soap/reader.h"
#include "soap/value_text.h"
#include "tavrik/errors.h"
#include "wsdl/service_description.h"

namespace tavrik {

struct Invoker::State {
    std::string address;  // as set, or as resolved for the last call
    std::optional<Url> url;
    std::string location, serviceName, portName;
    // Present in description mode: the description state, fetched at the first call.
    std::unique_ptr<ServiceDescription> description;
    HttpSettings http = defaultHttpSettings();
    DescriptionHook descriptionHook;
    bool descriptionWireHooks = true;
    DescriptionStore* store = nullptr;
    bool charset = true;
    BodyHook beforeSend, afterReceive;
    // Shared with the description's fetches, so that a call goes out on the
    // connection the fetch before it opened.
    std::shared_ptr<HttpConnection> connection = newHttpConnection();
    HttpClient client{http, connection};
    // The interface and operation of the last call.
    const InterfaceInfo* lastInterface = nullptr;
    const OperationInfo* lastOperation = nullptr;
    // The last call's quoted SOAPAction and request headers, and with a fixed
    // address the operation the action is for: a repeated call reuses them.
    const OperationInfo* actionOperation = nullptr;
    std::string action;
    HttpHeaders headers;
    // The request being sent, written in the last call's buffer: its bytes stay
    // in one place, so the HTTP client has nothing to set up again for them.
    std::string request;
    // The response, read into the last one's buffer in the same way.
    HttpResponse response;

    // A changed setting takes effect on a new connection.
    void reconnect() {
        client.closeConnection();
        client = HttpClient(http, connection);
        if (description) description->useConnectionSettings(http);
    }

    // Sets one of the client's limits; 0 puts its own default back.
    template <typename T> void setLimit(T HttpSettings::*limit, T value) {
        http.*limit = value ? value : HttpSettings().*limit;
        reconnect();
    }

    // Ends the call, closing the connection, unless the response may carry an
    // envelope: a status of 300 or above other than 500 (which carries a
    // fault), no Content-Type, or a plain-text or HTML one.
    void checkResponse(const HttpResponse& response, const std::string& action);

    // The quoted SOAPAction of a call of `operation`: in description mode the
    // endpoint's, which also sets the address; else the interface's, kept
    // from the last call of the same operation.
    const std::string& actionFor(const InterfaceInfo& iface, const OperationInfo& operation);
    // The request headers for the action, kept when they are the same.
    const HttpHeaders& requestHeaders();

    // The description's own settings, on a description made anew.
    void equipDescription() {
        if (!description) return;
        description->useConnection(connection);
        description->useConnectionSettings(http);
        description->useFetchHook(descriptionHook, descriptionWireHooks);
        description->useStore(store);
    }

    // The kept copy of the description is no longer trusted when the
    // address it gave answers that the service is not there.
    void distrustKeptDescription(bool serviceNotThere) {
        if (description && serviceNotThere) description->dropKeptCopy();
    }

    void dropDescription() {
        description.reset();
        location.clear();
        serviceName.clear();
        portName.clear();
    }
};

namespace {

// The SOAPAction header's value: the action in double quotes, or an action
// that is itself two double quotes, unchanged.
std::string quotedAction(const std::string& action) {
    if (action == "\"\"") return action;
    return "\"" + action + "\"";
}

// A response without Content-Type counts as a failed transfer; the number is
// the HTTP client's own for a reply it cannot use.
constexpr int kNoContentTypeNumber = 8;
constexpr const char* kNoContentTypeText = "The response carries no Content-Type header";

// The capacity of a request or response body kept for the next call: enough
// for any usual one.
constexpr std::size_t kKeptCapacity = 64 * 1024;

// A status that says the service is elsewhere or gone, not that it failed.
bool movedOrGone(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308 || status == 404 ||
           status == 410;
}

// A transport failure that says nothing listens at the address, or the name
// is not known.
bool nothingThere(int number) { return number == CURLE_COULDNT_CONNECT || number == CURLE_COULDNT_RESOLVE_HOST; }

bool isPlainOrHtml(const std::string& contentType) {
    return equalsIgnoringAsciiCase(contentType, "text/plain") || equalsIgnoringAsciiCase(contentType, "text/html");
}

}  // namespace

void Invoker::State::checkResponse(const HttpResponse& response, const std::string& action) {
    if (!statusCarriesAnswer(response.status)) {
        client.closeConnection();
        distrustKeptDescription(movedOrGone(response.status));
        throw HttpError(statusFailureText(response, address), static_cast<int>(response.status));
    }
    if (!response.contentType) {
        client.closeConnection();
        throw HttpError(transportFailureText(kNoContentTypeText, address, action), kNoContentTypeNumber);
    }
    if (isPlainOrHtml(*response.contentType)) {
        client.closeConnection();
        throw Error("Received content of invalid Content-Type setting: " + *response.contentType +
                    " - SOAP expects \"text/xml\"");
    }
}

const std::string& Invoker::State::actionFor(const InterfaceInfo& iface, const OperationInfo& operation) {
    if (description) {
        Endpoint endpoint =
            description->endpoint(serviceName, portName, operation.name, iface.soapActionOf(operation.name));
        address = endpoint.address.text;
        url = std::move(endpoint.address);
        action = quotedAction(endpoint.soapAction);
        actionOperation = nullptr;
    } else if (actionOperation != &operation) {
        action = quotedAction(iface.soapActionOf(operation.name));
        actionOperation = &operation;
    }
    return action;
}

const HttpHeaders& Invoker::State::requestHeaders() {
    const char* type = charset ? "text/xml; charset=utf-8" : "text/xml";
    if (headers.size() != 2 || headers[0].second != action || headers[1].second != type)
        headers = {{"SOAPAction", action}, {"Content-Type", type}};
    return headers;
}

Invoker::Invoker() : state_(std::make_unique<State>()) {}
Invoker::~Invoker() = default;

void Invoker::setAddress(const std::string& url) {
    if (url.empty()) {
        state_->address.clear();
        state_->url.reset();
    } else {
        state_->url = requireHttpUrl(url);
        state_->address = url;
        // A fixed address ends description mode.
        state_->dropDescription();
    }
    state_->client.closeConnection();
}

const std::string& Invoker::address() const { return state_->address; }

void Invoker::setDescriptionLocation(const std::string& location) {
    State& s = *state_;
    // In description mode the address is only the one resolved for the last
    // call; a non-empty location also clears an address setting.
    if (s.description || !location.empty()) {
        s.address.clear();
        s.url.reset();
    }
    // Discarded even for the same text: the next call fetches again.
    s.dropDescription();
    s.location = location;
    if (!location.empty()) {
        s.description = std::make_unique<ServiceDescription>(location);
        s.equipDescription();
    }
}
const std::string& Invoker::descriptionLocation() const { return state_->location; }
std::string Invoker::descriptionNamespace() {
    State& s = *state_;
    if (!s.description) throw Error("No service description location is set");
    return s.description->contractNamespace(s.serviceName, s.portName);
}
void Invoker::setServiceName(const std::string& name) { state_->serviceName = name; }
const std::string& Invoker::serviceName() const { return state_->serviceName; }
void Invoker::setPortName(const std::string& name) { state_->portName = name; }
const std::string& Invoker::portName() const { return state_->portName; }

void Invoker::setHttpUserName(const std::string& value) {
    state_->http.userName = value;
    state_->reconnect();
}
const std::string& Invoker::httpUserName() const { return state_->http.userName; }
void Invoker::setHttpPassword(const std::string& value) {
    state_->http.password = value;
    state_->reconnect();
}
void Invoker::setProxy(const std::string& value) {
    state_->http.proxy = value;
    state_->reconnect();
}
const std::string& Invoker::proxy() const { return state_->http.proxy; }
void Invoker::setConnectTimeout(long ms) { state_->setLimit(&HttpSettings::connectTimeoutMs, ms); }
void Invoker::setStallTimeout(long ms) { state_->setLimit(&HttpSettings::stallTimeoutMs, ms); }
void Invoker::setExchangeDeadline(long ms) { state_->setLimit(&HttpSettings::deadlineMs, ms); }
void Invoker::setMaxBodyBytes(std::size_t bytes) { state_->setLimit(&HttpSettings::maxBodyBytes, bytes); }
void Invoker::setCharsetInContentType(bool on) { state_->charset = on; }
bool Invoker::charsetInContentType() const { return state_->charset; }
void Invoker::setUserAgent(const std::string& value) {
    state_->http.userAgent = value;
    state_->reconnect();
}
const std::string& Invoker::userAgent() const { return state_->http.userAgent; }
void Invoker::setCaFile(const std::string& path) {
    state_->http.caFile = path;
    state_->reconnect();
}
void Invoker::setBeforeSend(BodyHook hook) { state_->beforeSend = std::move(hook); }
void Invoker::setAfterReceive(BodyHook hook) { state_->afterReceive = std::move(hook); }
void Invoker::setWireHooks(WireHook sent, WireHook received) {
    state_->http.onSent = std::move(sent);
    state_->http.onReceived = std::move(received);
    state_->reconnect();
}

void Invoker::setDescriptionHook(DescriptionHook hook, bool wireHooksToo) {
    state_->descriptionHook = std::move(hook);
    state_->descriptionWireHooks = wireHooksToo;
    state_->equipDescription();
}
void Invoker::setDescriptionStore(DescriptionStore* store) {
    state_->store = store;
    state_->equipDescription();
}

void Invoker::call(std::string_view interfaceName, std::string_view operationName, std::span<const ValueRef> arguments,
                   const ResultRef& result) {
    State& s = *state_;
    const InterfaceInfo* iface = s.lastInterface;
    const OperationInfo* operation = s.lastOperation;
    // Registered entries never move or change, so the last call's stand for
    // a repeated call by their names, without the registry's lock.
    if (!operation || operation->name != operationName || iface->name != interfaceName) {
        iface = InterfaceRegistry::instance().find(interfaceName);
        if (!iface) throw Error("Interface " + std::string(interfaceName) + " not registered");
        operation = iface->operation(operationName);
        if (!operation) throw Error("Operation " + std::string(operationName) + " not registered");
        s.lastInterface = iface;
        s.lastOperation = operation;
    }
    operation->checkResult(result);
    if (!s.url && !s.description) throw Error("No service address is set");
    // Before the description is fetched or anything is sent.
    checkArguments(*operation, arguments);

    std::string& request = s.request;
    HttpResponse& response = s.response;
    // A large request or response gives its capacity back once the call is over.
    struct Release {
        std::string& request;
        std::string& response;
        ~Release() {
            if (request.capacity() > kKeptCapacity) std::string().swap(request);
            if (response.capacity() > kKeptCapacity) std::string().swap(response);
        }
    } release{request, response.body};
    buildRequest(*operation,
                 s.description
                     ? s.description->operationNamespace(s.serviceName, s.portName, operation->name, iface->ns)
                     : iface->ns,
                 arguments, request);
    const std::string& action = s.actionFor(*iface, *operation);
    if (s.beforeSend) s.beforeSend(operation->name, request);

    try {
        s.client.post(*s.url, s.requestHeaders(), request, response);
    } catch (const TransportFailure& failure) {
        s.distrustKeptDescription(nothingThere(failure.number()));
        throw HttpError(transportFailureText(failure.description(), s.address, action), failure.number());
    }
    s.checkResponse(response, action);
    if (s.afterReceive) s.afterReceive(operation->name, response.body);
    readResponse(*operation, response.body, result);
}

}  // namespace tavrik
