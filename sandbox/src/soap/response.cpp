#include "soap/response.h"

#include "soap/namespaces.h"
#include "util/xml_chars.h"

namespace tavrik::sandbox {
namespace {

constexpr std::string_view envelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
constexpr std::string_view envelopeEnd = "</s:Body></s:Envelope>\n";

// Element content as libxml2 escapes it: the three markup characters, and
// a carriage return as a reference so that a reader's line-end handling
// keeps it. Everything else, UTF-8 beyond ASCII included, stays as it is.
void appendEscaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string_view reference;
        switch (text[at]) {
            case '<':
                reference = "&lt;";
                break;
            case '>':
                reference = "&gt;";
                break;
            case '&':
                reference = "&amp;";
                break;
            case '\r':
                reference = "&#13;";
                break;
            default:
                continue;
        }
        out.append(text.substr(plain, at - plain));
        out.append(reference);
        plain = at + 1;
    }
    out.append(text.substr(plain));
}

// An element holding a text, or empty when there is none.
void appendElement(std::string& out, std::string_view name, std::string_view attributes, std::string_view text) {
    out += '<';
    out.append(name);
    out.append(attributes);
    if (text.empty()) {
        out.append("/>");
        return;
    }
    out += '>';
    appendEscaped(out, text);
    out.append("</");
    out.append(name);
    out += '>';
}

}  // namespace

// Written as libxml2 quotes an attribute (in single quotes when the name
// holds a double quote and no single one), so that the usual namespaces
// come out as they always did. libxml2 would leave '&' and '<' as they are,
// which makes every answer malformed: those, the quote in use and the
// blanks an attribute reader would turn into spaces are written as
// references instead.
ResponseNamespace::ResponseNamespace(const std::string& serviceNs) {
    const bool single = serviceNs.find('"') != std::string::npos && serviceNs.find('\'') == std::string::npos;
    const char quote = single ? '\'' : '"';
    declaration_ = " xmlns=";
    declaration_ += quote;
    for (const char c : serviceNs) {
        switch (c) {
            case '&':
                declaration_ += "&amp;";
                break;
            case '<':
                declaration_ += "&lt;";
                break;
            case '"':
                declaration_ += single ? "\"" : "&quot;";
                break;
            case '\t':
                declaration_ += "&#9;";
                break;
            case '\n':
                declaration_ += "&#10;";
                break;
            case '\r':
                declaration_ += "&#13;";
                break;
            default:
                declaration_ += c;
        }
    }
    declaration_ += quote;
}

SoapResponse::SoapResponse(const ResponseNamespace& ns, std::string_view operation) {
    text_.reserve(256);
    open_.reserve(4);
    text_.append(envelopeStart);
    open(operation);
    text_.append("Response");
    open_.back().second += std::string_view("Response").size();
    text_.append(ns.declaration());
}

void SoapResponse::endStartTag() {
    if (!startTagOpen_) return;
    text_ += '>';
    startTagOpen_ = false;
}

void SoapResponse::add(std::string_view name, std::string_view text) {
    if (const auto problem = xmlTextProblem(text)) throw UnwritableValue(std::string(name) + ": " + *problem);
    endStartTag();
    appendElement(text_, name, {}, text);
}

void SoapResponse::open(std::string_view name) {
    endStartTag();
    text_ += '<';
    open_.emplace_back(text_.size(), name.size());
    text_.append(name);
    startTagOpen_ = true;
}

void SoapResponse::close() {
    const auto [at, length] = open_.back();
    open_.pop_back();
    if (startTagOpen_) {
        text_.append("/>");
        startTagOpen_ = false;
        return;
    }
    text_.append("</");
    // The name as its start tag wrote it (append copies from the string
    // itself safely, also when it grows).
    text_.append(text_, at, length);
    text_ += '>';
}

std::string SoapResponse::finish() {
    while (!open_.empty()) close();
    text_.append(envelopeEnd);
    return std::move(text_);
}

std::string faultEnvelope(const std::string& code, const std::string& message) {
    std::string text;
    text.reserve(envelopeStart.size() + envelopeEnd.size() + message.size() + code.size() + 96);
    text.append(envelopeStart);
    // faultcode and faultstring are unqualified, as SOAP 1.1 defines them.
    text.append("<s:Fault>");
    appendElement(text, "faultcode", {}, xmlCarriableCopy("s:" + code));
    appendElement(text, "faultstring", " xml:lang=\"en\"", xmlCarriableCopy(message));
    text.append("</s:Fault>");
    text.append(envelopeEnd);
    return text;
}

}  // namespace tavrik::sandbox
