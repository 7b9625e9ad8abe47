#include "http/host_check.h"

#include "util/text.h"

#include <arpa/inet.h>

#include <algorithm>

namespace tavrik::sandbox {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The name of a Host value without its port; an IPv6 address loses its
// brackets.
std::string nameOf(std::string_view host) {
    host = trimBlanks(host);
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close == std::string_view::npos ? std::string() : lowerAscii(host.substr(1, close - 1));
    }
    const auto colon = host.find(':');
    // More than one colon without brackets is a bare IPv6 address.
    if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
        host = host.substr(0, colon);
    std::string name = lowerAscii(host);
    // "localhost." is the same name as "localhost".
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

// A listening address as given on the command line: an IPv6 one comes
// without brackets.
std::string nameOfAddress(const std::string& host) {
    const bool bareIpv6 = host.find(':') != std::string::npos && host.front() != '[';
    return nameOf(bareIpv6 ? "[" + host + "]" : host);
}

bool addressLiteral(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

HostPolicy hostPolicyFor(const std::string& listenHost, const std::vector<std::string>& allowedHosts) {
    HostPolicy policy;
    const std::string listening = nameOfAddress(listenHost);
    policy.anyAddressLiteral = listening == "0.0.0.0" || listening == "::";
    policy.names.push_back(listening);
    policy.names.emplace_back("localhost");
    for (const auto& name : allowedHosts) policy.names.push_back(nameOf(name));
    return policy;
}

bool hostAllowed(const HostPolicy& policy, std::string_view hostHeader, bool headerPresent) {
    if (!headerPresent) return true;
    const std::string name = nameOf(hostHeader);
    if (name.empty()) return false;
    if (std::find(policy.names.begin(), policy.names.end(), name) != policy.names.end()) return true;
    return policy.anyAddressLiteral && addressLiteral(name);
}

bool isLoopbackHost(const std::string& host) {
    const std::string name = nameOfAddress(host);
    if (name == "localhost" || name == "::1") return true;
    in_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace tavrik::sandbox
