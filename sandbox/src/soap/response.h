#pragma once
// Writes the SOAP 1.1 response envelopes of the service: an
// <Operation>Response element in the service namespace holding the result.
// The envelope is written straight into its text, byte for byte as
// libxml2's serialiser writes the same tree (UTF-8 with an XML declaration,
// an element without children closed in its start tag), without building
// the tree first: that took a fifth of a small call's SOAP work.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

// A value the answer cannot carry (a text outside XML's characters, kept
// in the store before such texts were refused, say): the answer is not sent.
class UnwritableValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service namespace as the response element declares it, written once.
class ResponseNamespace {
public:
    explicit ResponseNamespace(const std::string& serviceNs);
    // ` xmlns="..."`, quoted as libxml2 quotes an attribute, its markup
    // escaped.
    const std::string& declaration() const { return declaration_; }

private:
    std::string declaration_;
};

class SoapResponse {
public:
    // Element names are the service's own and written as given.
    SoapResponse(const ResponseNamespace& ns, std::string_view operation);

    // A child of the innermost open element, holding the text escaped as
    // needed (none: an empty element). Throws UnwritableValue for a text XML
    // cannot carry.
    void add(std::string_view name, std::string_view text = {});
    // A child that holds the elements added until its close().
    void open(std::string_view name);
    void close();

    // Closes what is open and the envelope; the writer is spent.
    std::string finish();

private:
    // Ends the start tag of the innermost element once it gets a child.
    void endStartTag();

    std::string text_;
    // Where the name of each open element lies in the text, outermost first.
    std::vector<std::pair<std::size_t, std::size_t>> open_;
    bool startTagOpen_ = false;
};

// A SOAP 1.1 fault envelope; code is the local part (Client, Server, ...).
// What the message quotes that XML cannot carry is replaced by U+FFFD.
std::string faultEnvelope(const std::string& code, const std::string& message);

}  // namespace tavrik::sandbox
