// The four kinds of error a call can end with. Every failure is raised as one
// of these, carrying the text the user is shown; nothing is returned as a code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrik {

// A plain error: only its message.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// An HTTP error also carries a number: the response's status code, or the
// HTTP client's own number when the exchange failed before a status arrived.
class HttpError : public Error {
public:
    HttpError(const std::string& message, int number) : Error(message), number_(number) {}
    int number() const noexcept { return number_; }

private:
    int number_;
};

// A SOAP fault sent by the service, with its code, actor and detail.
class RemoteFault : public Error {
public:
    RemoteFault(const std::string& message, std::string code, std::string actor, std::string detail)
            : Error(message), code_(std::move(code)), actor_(std::move(actor)), detail_(std::move(detail)) {}
    const std::string& faultCode() const noexcept { return code_; }
    const std::string& faultActor() const noexcept { return actor_; }
    const std::string& faultDetail() const noexcept { return detail_; }

private:
    std::string code_, actor_, detail_;
};

// A value of the call's arguments that XML 1.0 cannot carry (invalid UTF-8,
// a NUL or another character outside XML's characters): a plain error,
// raised before anything is sent or fetched, so the caller may tell that the
// service never saw the request.
class UnsendableValue : public Error {
public:
    explicit UnsendableValue(const std::string& message) : Error(message) {}
};

// The first byte of a text that XML 1.0 cannot carry, by the rule behind
// UnsendableValue, so that a program can check its inputs before a call:
// `reason` is "a NUL character", "a control character", "a byte that is not
// UTF-8" or "a non-character"; `character` is the code point (or the byte,
// for invalid UTF-8) found at `offset`.
struct UnsendableCharacter {
    std::size_t offset;
    std::uint32_t character;
    const char* reason;
};
std::optional<UnsendableCharacter> firstUnsendableCharacter(std::string_view text);
// Raises UnsendableValue, with the message a call would give, when the text
// holds such a byte; `place` names the value as a call does
// ("security.Username"), so that a program may check a value before it
// fetches anything a call would fetch later.
void requireSendable(std::string_view text, const std::string& place);

// Ends an action without any message: the user cancelled, or no network
// connection can be attempted at all. The window shows nothing for it.
class SilentError : public Error {
public:
    SilentError() : Error(std::string()) {}
};

}  // namespace tavrik
