// An http or https address taken apart into what a connection needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrik {

struct Url {
    std::string scheme;        // "http" or "https", lower case
    std::string host;          // a name or IPv4 address; an IPv6 address without its brackets
    int port = 0;              // 80 or 443 when the address names none
    std::string pathAndQuery;  // what follows the host, starting with "/"; no fragment
    std::string text;          // the address exactly as given

    // scheme://host:port/path?query, with brackets around an IPv6 address.
    std::string normalized() const;
};

// Splits an absolute http or https address (scheme in any letter case). Gives
// nothing for anything else: other schemes, no host, a bad port, blanks or
// control characters, and addresses carrying a user name or password (those
// would be shown wherever the address is quoted in a message).
std::optional<Url> parseHttpUrl(std::string_view text);

// As parseHttpUrl, but raises the error the user sees for an unusable address.
Url requireHttpUrl(std::string_view text);

}  // namespace tavrik
