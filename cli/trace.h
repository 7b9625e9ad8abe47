// --trace: each HTTP exchange written to standard error as it passes, the
// description fetch included. The password is taken out before anything is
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
