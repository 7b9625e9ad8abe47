#include "soap/message.h"

#include <string_view>

#include "metadata/type_registry.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "text/namespaces.h"

namespace tavrik {

namespace {

// What a character is written as, or nothing when it stands as it is. Text
// escapes the markup characters, and a carriage return as a character
// reference so that it survives line-end normalisation. An attribute value
// (the namespace of the operation may come from a downloaded description)
// escapes as well every character that would end the value or be normalised
// away, and leaves '>' as it is.
template <bool inAttribute> const char* escapeOf(char c) {
    switch (c) {
        case '<':
            return "&lt;";
        case '&':
            return "&amp;";
        case '\r':
            return "&#13;";
        case '>':
            return inAttribute ? nullptr : "&gt;";
        case '"':
            return inAttribute ? "&quot;" : nullptr;
        case '\n':
            return inAttribute ? "&#10;" : nullptr;
        case '\t':
            return inAttribute ? "&#9;" : nullptr;
        default:
            return nullptr;
    }
}

// Appends the text with its characters escaped (checkArguments has made
// sure that XML can carry every one). Runs of plain characters go in whole.
template <bool inAttribute> void appendEscaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escaped = escapeOf<inAttribute>(text[i]);
        if (!escaped) continue;
        out.append(text, plain, i - plain);
        out += escaped;
        plain = i + 1;
    }
    out.append(text, plain, std::string_view::npos);
}

void appendText(std::string& out, std::string_view text) { appendEscaped<false>(out, text); }

// An attribute value in double quotes.
void appendAttributeValue(std::string& out, std::string_view value) {
    out += '"';
    appendEscaped<true>(out, value);
    out += '"';
}

// Writes values as elements straight into the request text. Elements take no
// prefix: each lies in the default namespace in scope, and declares its own
// when that differs.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // One element named `name` in namespace `ns` holding the value.
    void value(const std::string& scope, const std::string& name, const std::string& ns, const TypeInfo& type,
               ValueRef ref, Flag flags, const std::string& itemName) {
        if (type.kind == Kind::Array && hasFlag(flags, Flag::Unbounded)) {
            // Inline: one element per entry, named after the place, no wrapper.
            const std::size_t count = type.array.size(ref.ptr);
            for (std::size_t i = 0; i < count; ++i)
                value(scope, name, ns, *type.entry, type.array.at(ref.ptr, i), Flag::None, {});
            return;
        }
        out_ += '<';
        out_ += name;
        if (ns != scope) {
            out_ += " xmlns=";
            appendAttributeValue(out_, ns);
        }
        // An absent record or date-time value is an empty element with the nil mark.
        if (type.isObject() && !ref.ptr) {
            out_ += " xsi:nil=\"true\"/>";
            return;
        }
        out_ += '>';
        const std::size_t open = out_.size();
        content(ns, type, ref, itemName);
        if (out_.size() == open) {
            // Nothing inside: the empty-element form.
            out_.back() = '/';
            out_ += '>';
        } else {
            out_ += "</";
            out_ += name;
            out_ += '>';
        }
    }

private:
    void content(const std::string& ns, const TypeInfo& type, ValueRef ref, const std::string& itemName) {
        switch (type.kind) {
            case Kind::String:
                appendText(out_, *static_cast<const std::string*>(ref.ptr));
                break;
            case Kind::Int32:
            case Kind::Int64:
                out_ += std::to_string(ref.number);
                break;
            case Kind::Boolean:
                out_ += ref.number ? "true" : "false";
                break;
            case Kind::Enumeration:
                appendText(out_, type.literals.at(static_cast<std::size_t>(ref.number)));
                break;
            case Kind::DateTime:
                appendText(out_, static_cast<const DateTimeValue*>(ref.ptr)->text());
                break;
            case Kind::Record:
                members(ns, type, *static_cast<const Remotable*>(ref.ptr));
                break;
            case Kind::Array: {
                const std::size_t count = type.array.size(ref.ptr);
                for (std::size_t i = 0; i < count; ++i)
                    value(ns, itemName, ns, *type.entry, type.array.at(ref.ptr, i), Flag::None, {});
                break;
            }
        }
    }

    // A record is written in place; its actual type decides its members.
    void members(const std::string& scope, const TypeInfo& declared, const Remotable& record) {
        const TypeInfo& type = actualType(declared, record);
        for (const MemberInfo& m : type.members) {
            if (!m.written(record)) continue;
            value(scope, m.externalName, type.ns, *m.type, m.get(record), m.flags, m.itemName);
        }
    }

    std::string& out_;
};

}  // namespace

std::string buildRequest(const OperationInfo& operation, const std::string& operationNamespace,
                         std::span<const ValueRef> arguments) {
    std::string request;
    buildRequest(operation, operationNamespace, arguments, request);
    return request;
}

void buildRequest(const OperationInfo& operation, const std::string& operationNamespace,
                  std::span<const ValueRef> arguments, std::string& request) {
    if (arguments.size() != operation.parameters.size())
        throw Error("Operation " + operation.name + " takes " + std::to_string(operation.parameters.size()) +
                    " arguments");
    // The declaration carries the version alone; the text is UTF-8, non-ASCII
    // characters as they are.
    // The envelope's opening, the same for every request, is put together once.
    static const std::string opening = std::string("<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
                                       xmlns::soapEnvelope + "\" xmlns:xsd=\"" + xmlns::schema + "\" xmlns:xsi=\"" +
                                       xmlns::schemaInstance + "\"><SOAP-ENV:Body><";
    request.clear();
    // Capacity for a usual request at once, instead of growing it step by step.
    request.reserve(1024);
    request += opening;
    request += operation.name;
    request += " xmlns=";
    appendAttributeValue(request, operationNamespace);
    request += '>';
    const std::size_t callOpen = request.size();
    Writer writer(request);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ParameterInfo& p = operation.parameters[i];
        writer.value(operationNamespace, p.name, operationNamespace, *p.type, arguments[i], p.flags, p.itemName);
    }
    if (request.size() == callOpen) {
        request.back() = '/';
        request += '>';
    } else {
        request += "</";
        request += operation.name;
        request += '>';
    }
    request += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace tavrik
