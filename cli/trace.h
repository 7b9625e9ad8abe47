// --trace: each HTTP exchange of the calls written to standard error as it
// passes, and each fetch of the description in one line (its body is some
// 27 KB that says nothing of the call); --trace-bodies writes the
// description's exchanges whole too. The password is taken out before anything is
// written: the content of every Password element, any Authorization or
// Proxy-Authorization header, and the password's own text wherever else it
// stands.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tavrik/invoker.h"

class Redactor {
public:
    explicit Redactor(std::string password);

    // The text with the password's own text replaced by ***.
    std::string text(std::string_view text) const;
    // An XML body: also the content of every Password element, in any prefix.
    std::string body(std::string_view body) const;
    // A message head: also the value of the Authorization headers.
    std::string head(std::string_view head) const;

private:
    std::string password_;
};

// Writes the request head and body before each request leaves and the
// response head and body as each arrives, heads with "> " and "< " before
// each line, bodies as they are.
// Without `trace`, only keeps the status line of each answer in `statusLine`,
// for the error report.
void watchExchanges(tavrik::Invoker& invoker, std::string& statusLine, std::ostream* trace, const Redactor& redactor);

// Keeps in `watch` how each fetch of the description failed, and with
// `trace` writes a line for it as it ends: "* description LOCATION: 200 OK,
// 20080 bytes in 6 ms", "...: 304 Not Modified, 20080 bytes from cache
// (revalidated) in 3 ms", "...: 20080 bytes read in 0 ms" for a local file,
// "...: failed in 5 ms: REASON". With `bodies`, the wire hooks see the
// description's exchanges as well.
struct CallWatch;
void watchDescriptionFetches(tavrik::Invoker& invoker, CallWatch& watch, std::ostream* trace, const Redactor& redactor,
                             bool bodies);
