// The invoker: carries every call of a registered operation to the service as
// one SOAP 1.1 document/literal exchange over HTTP, driven only by the
// registered metadata, and turns the answer into the result or an error.
//
// A program sets it up once and calls through the contract (TavrikWebservice.h);
// the provider's address comes from its service description, as the build's
// settings name it:
//
//   #include "tavrik/TavrikWebservice.h"
//   #include "tavrik/errors.h"
//   #include "tavrik/invoker.h"
//   #include "tavrik/settings.h"
//
//   tavrik::RegisterTavrikWebservice();
//   tavrik::Invoker invoker;
//   invoker.setDescriptionLocation(tavrik::settings::descriptionLocation);
//   invoker.setServiceName(tavrik::settings::serviceName);
//   invoker.setPortName(tavrik::settings::portName);
//   tavrik::ITavrikWebservice service(invoker);
//   tavrik::AuthenticationModel security;
//   security.SetUsername(user);
//   security.SetPassword(password);
//   try {
//       std::int32_t credit = service.GetCredit(&security);
//   } catch (const tavrik::RemoteFault& fault) {   // the service's SOAP fault
//   } catch (const tavrik::HttpError& error) {     // status or transport failure
//   } catch (const tavrik::Error& error) {         // anything else, with its text
//   }
//
// An invoker keeps one connection open; use each from one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tavrik/description_store.h"
#include "tavrik/detail/result_ref.h"
#include "tavrik/detail/value_ref.h"

namespace tavrik {

class Invoker {
public:
    Invoker();
    ~Invoker();
    Invoker(const Invoker&) = delete;
    Invoker& operator=(const Invoker&) = delete;

    // Fixed-address mode: requests are posted to this http or https URL.
    // A non-empty text that is no such URL raises "Invalid url ...". Setting
    // it closes any open connection; an empty text clears the address.
    void setAddress(const std::string& url);
    // The address in use (in description mode, the one resolved for the last call).
    const std::string& address() const;

    // Description mode: each call takes its operation namespace, SOAPAction
    // and address from the service description at this location (an http or
    // https URL, or a local file), fetched at the first call and kept until
    // the location is set again. Setting it, even to the same text, discards
    // the description and clears the service and port names; a non-empty
    // location also clears the address setting. Set the names after it.
    void setDescriptionLocation(const std::string& location);
    const std::string& descriptionLocation() const;
    // Description mode: the service namespace the description gives, for a
    // program that registers the contract once it knows the provider. It is
    // the targetNamespace of the definitions that declare the port type the
    // named service and port are bound to (the main description's when that
    // port type is not found), verbatim; empty when the document names none.
    // Fetches the description as a call would, when it is not kept, and
    // raises what such a fetch raises; raises Error outside description mode.
    std::string descriptionNamespace();
    void setServiceName(const std::string& name);
    const std::string& serviceName() const;
    void setPortName(const std::string& name);
    const std::string& portName() const;

    // Connection settings.
    void setHttpUserName(const std::string& value);
    const std::string& httpUserName() const;
    void setHttpPassword(const std::string& value);
    void setProxy(const std::string& value);
    const std::string& proxy() const;
    // Time limits in milliseconds; 0 keeps the HTTP client's own defaults.
    // Connect: how long a connection attempt may take.
    void setConnectTimeout(long ms);
    // Stall: how long a transfer may go without a byte moving either way.
    void setStallTimeout(long ms);
    // Deadline: how long one whole exchange may take, from the connection
    // attempt to the last byte, however slowly the bytes come; it holds for
    // each call and for each fetch of the description or of its imports.
    void setExchangeDeadline(long ms);
    // The most bytes read from one response or description body; a longer
    // body ends the call with a failure that names the limit, the rest of it
    // unread. 0 keeps the HTTP client's default.
    void setMaxBodyBytes(std::size_t bytes);
    // Whether Content-Type names the UTF-8 charset.
    void setCharsetInContentType(bool on);
    bool charsetInContentType() const;
    void setUserAgent(const std::string& value);
    const std::string& userAgent() const;
    // Extra certificate authority file to trust (tests only); empty keeps the system's.
    void setCaFile(const std::string& path);

    // Optional hooks with the operation name and the body, before it is sent
    // and after it was received and checked; the body may be changed in place.
    using BodyHook = std::function<void(const std::string& operation, std::string& body)>;
    void setBeforeSend(BodyHook hook);
    void setAfterReceive(BodyHook hook);

    // Optional view of every HTTP exchange as it passes on the wire, the
    // description fetch included, for tracing: `sent` gets the request line
    // and headers as written and the body, `received` the status line and
    // headers as read and the body (what arrived of it, when the transfer
    // broke off). Off by default; a changed hook takes effect on a new
    // connection.
    using WireHook = std::function<void(std::string_view head, std::string_view body)>;
    void setWireHooks(WireHook sent, WireHook received);

    // Told what each fetch of the description came to, once it ends.
    using DescriptionHook = std::function<void(const DescriptionFetch& fetch)>;
    // When set, each fetch of the description is reported through it, and
    // the wire hooks see its exchanges only when `wireHooksToo`. Takes
    // effect on the next fetch.
    void setDescriptionHook(DescriptionHook hook, bool wireHooksToo = false);

    // Where copies of the description are kept between runs (not owned; it
    // must outlive the invoker). A fetch over HTTP then asks the server
    // whether the kept copy still holds and uses it on 304; a copy that
    // does not parse is dropped and the description fetched anew, and so is
    // one whose described address answers that the service is not there (a
    // redirection, 404 or 410) or refuses the connection, for the next run.
    // A description fetched with HTTP credentials is never kept. Null: none.
    void setDescriptionStore(DescriptionStore* store);

    // Calls one operation of a registered interface; the contract's
    // operations are built on it, and a program calls those instead. The
    // arguments follow the operation's parameters in order; the result is
    // written to the storage `result` refers to, which must be for the
    // registered result type (else the call fails before anything is sent).
    // Raises one of the error kinds.
    void call(std::string_view interfaceName, std::string_view operation, std::span<const ValueRef> arguments,
              const ResultRef& result);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrik
