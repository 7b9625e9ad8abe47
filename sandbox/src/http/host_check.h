#pragma once
// Which Host header values the server answers. A page on another site can
// make a browser send requests to this machine under a name its attacker
// controls (DNS rebinding); the browser then sends that name as Host, so
// answering only the names the sandbox is known by keeps such pages out of
// the operator's API and the SOAP face alike.
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sandbox {

struct HostPolicy {
    // Names and addresses taken, in lower case, without port.
    std::vector<std::string> names;
    // Listening on every interface: any address written as digits is taken,
    // as no rebinding can make one of those.
    bool anyAddressLiteral = false;
};

// The listening address, localhost and the --allowed-host names.
HostPolicy hostPolicyFor(const std::string& listenHost, const std::vector<std::string>& allowedHosts);

// Whether a request with this Host header is answered; a request without
// one (HTTP/1.0) is.
bool hostAllowed(const HostPolicy& policy, std::string_view hostHeader, bool headerPresent);

// Whether the address only this machine can reach: 127.0.0.0/8, ::1, localhost.
bool isLoopbackHost(const std::string& host);

}  // namespace tavrik::sandbox
