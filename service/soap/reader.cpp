#include "soap/reader.h"

#include <climits>
#include <memory>
#include <vector>

#include "metadata/value_storage.h"
#include "soap/plain_xml.h"
#include "soap/value_text.h"
#include "soap/xml.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "text/namespaces.h"

namespace tavrik {

namespace {

// The rules below are written once, for both trees: libxml2's nodes
// (const xmlNode*, xml.h) and the plain reader's (const plain::Element*).
using plain::attribute;
using plain::elementText;
using plain::firstElement;
using plain::localName;
using plain::namespaceOf;
using plain::nextElement;
using plain::outerXml;
using xml::attribute;
using xml::elementText;
using xml::firstElement;
using xml::localName;
using xml::namespaceOf;
using xml::nextElement;
using xml::outerXml;

// The nil mark: xsi:nil of "1" or "true" (any case); for members of string,
// number or enumeration type xsi:NULL counts as well.
template <class Node> bool isNil(Node element, bool alsoNull) {
    std::string value;
    auto marked = [&](const char* name) {
        return attribute(element, name, xmlns::schemaInstance, value) && parseBoolean(value) == true;
    };
    return marked("nil") || (alsoNull && marked("NULL"));
}

// The kinds whose members take xsi:NULL as the nil mark: strings, numbers
// and enumerations, never booleans, records, date-time values or arrays.
bool takesNullMark(Kind kind) {
    return kind == Kind::String || kind == Kind::Int32 || kind == Kind::Int64 || kind == Kind::Enumeration;
}

// Where an element's value is read: a record member, an array item, or the
// result element. The rules for trimming and for the nil mark differ by place.
enum class Place { Member, Item, Result };

std::int64_t readInteger(std::string_view text, Kind kind, Place place) {
    const bool wide = kind == Kind::Int64;
    const std::int64_t min = wide ? INT64_MIN : INT32_MIN, max = wide ? INT64_MAX : INT32_MAX;
    // Members keep their text as received, leading spaces allowed (a tab or a
    // line break is no part of a number); items and results are trimmed of
    // every blank at both ends first.
    const std::string_view checked = place == Place::Member ? text : trimControls(text);
    if (auto value = parseInteger(checked, min, max, place == Place::Member)) return *value;
    throwInvalidInteger(checked);
}

bool readBoolean(std::string_view text, Place place) {
    const std::string_view checked = place == Place::Member ? text : trimControls(text);
    if (checked.empty()) return false;
    if (auto value = parseBoolean(checked)) return *value;
    throwInvalidProperty(checked);
}

std::uint8_t readEnumeration(const TypeInfo& type, std::string_view text, Place place) {
    // Array items are matched trimmed; an item of blanks only reads as the
    // first literal, as an empty one does.
    const std::string_view checked = place == Place::Item ? trimControls(text) : text;
    if (checked.empty()) return 0;
    if (auto position = matchLiteral(type.literals, checked)) return static_cast<std::uint8_t>(*position);
    throwInvalidProperty(checked);
}

// What reading one element gave: whether a value was stored (a nil record or
// date-time value stores none) and whether the element carried the nil mark.
struct Read {
    bool stored;
    bool nil;
};

template <class Node> class Reader {
public:
    // Reads the element into `storage` (value_ref.h).
    Read value(Node element, const TypeInfo& type, Place place, void* storage) {
        const bool nil = isNil(element, place == Place::Member && takesNullMark(type.kind));
        // Numbers, booleans and enumerations with the nil mark read as zero,
        // except in array items, where the mark is disregarded.
        const bool zero = nil && place != Place::Item;
        switch (type.kind) {
            case Kind::String:
                if (nil && place == Place::Member)
                    static_cast<std::string*>(storage)->clear();
                else
                    *static_cast<std::string*>(storage) = elementText(element);
                return {true, nil};
            case Kind::Int32:
                *static_cast<std::int32_t*>(storage) =
                    zero ? 0 : static_cast<std::int32_t>(readInteger(elementText(element), type.kind, place));
                return {true, nil};
            case Kind::Int64:
                *static_cast<std::int64_t*>(storage) = zero ? 0 : readInteger(elementText(element), type.kind, place);
                return {true, nil};
            case Kind::Boolean:
                *static_cast<bool*>(storage) = !zero && readBoolean(elementText(element), place);
                return {true, nil};
            case Kind::Enumeration:
                *static_cast<std::uint8_t*>(storage) = zero ? 0 : readEnumeration(type, elementText(element), place);
                return {true, nil};
            case Kind::DateTime: {
                if (nil) return {false, true};
                auto dateTime = std::make_unique<DateTimeValue>();
                dateTime->takeText(std::string(elementText(element)));
                *static_cast<std::unique_ptr<Remotable>*>(storage) = std::move(dateTime);
                return {true, nil};
            }
            case Kind::Record: {
                if (nil) return {false, true};
                std::unique_ptr<Remotable> record = type.create();
                members(element, type, *record);
                *static_cast<std::unique_ptr<Remotable>*>(storage) = std::move(record);
                return {true, nil};
            }
            case Kind::Array:
                // The nil mark and the item names play no part: every child
                // element is one entry.
                for (Node item = firstElement(element); item; item = nextElement(item))
                    appendEntry(storage, type, item);
                return {true, nil};
        }
        return {false, nil};
    }

    // Reads one item element and appends it to the array (of `type`).
    void appendEntry(void* array, const TypeInfo& type, Node item) {
        ValueStorage slot(type.entry);
        value(item, *type.entry, Place::Item, slot.get());
        type.array.append(array, slot.get());
    }

private:
    // Each member takes the first element with its external name (case
    // included, any namespace) that no earlier member took; the rest is
    // passed over, except that a verdict's later elements must agree with it.
    // The children of every record being read lie in one buffer, each
    // record's after those of the records it is inside, so that reading many
    // records allocates no list of its own for each.
    void members(Node element, const TypeInfo& type, Remotable& record) {
        const std::size_t first = children_.size();
        for (Node c = firstElement(element); c; c = nextElement(c)) children_.push_back(c);
        const std::size_t end = children_.size();
        for (std::size_t position = 0; position < type.members.size(); ++position) {
            const MemberInfo& m = type.members[position];
            if (m.type->kind == Kind::Array && hasFlag(m.flags, Flag::Unbounded)) {
                inlineArray(first, end, m, record);
                continue;
            }
            for (std::size_t i = first; i < end; ++i) {
                const Node child = children_[i];
                if (!child || localName(child) != m.externalName) continue;
                children_[i] = nullptr;
                ValueStorage slot(m.type);
                const Read read = value(child, *m.type, Place::Member, slot.get());
                if (hasFlag(m.flags, Flag::Verdict)) checkRepeats(i + 1, end, m, type, child, slot);
                if (read.stored) m.set(record, slot.get());
                // A nil member's value reads as an empty, zero or absent
                // one does; the mark tells them apart (tavrik/nil_mark.h).
                if (read.nil) record.markMemberNil(position);
                break;
            }
        }
        children_.resize(first);
    }

    // Reads every later element named after the verdict member `m` and
    // raises an error naming the member when one holds another value than
    // `first`, the value of `firstNode`.
    void checkRepeats(std::size_t from, std::size_t end, const MemberInfo& m, const TypeInfo& type, Node firstNode,
                      const ValueStorage& first) {
        for (std::size_t i = from; i < end; ++i) {
            const Node child = children_[i];
            if (!child || localName(child) != m.externalName) continue;
            ValueStorage again(m.type);
            value(child, *m.type, Place::Member, again.get());
            if (!again.holdsSameAs(first))
                throw Error("Member " + m.externalName + " of " + type.name +
                            " appears twice with different values: '" + std::string(elementText(firstNode)) +
                            "' and '" + std::string(elementText(child)) + "'");
        }
    }

    // An inline array takes every remaining element named after the member.
    void inlineArray(std::size_t first, std::size_t end, const MemberInfo& m, Remotable& record) {
        ValueStorage slot(m.type);
        bool found = false;
        for (std::size_t i = first; i < end; ++i) {
            const Node child = children_[i];
            if (!child || localName(child) != m.externalName) continue;
            children_[i] = nullptr;
            appendEntry(slot.get(), *m.type, child);
            found = true;
        }
        if (found) m.set(record, slot.get());
    }

    std::vector<Node> children_;
};

// The result element inside the response element: by the result name (any
// case, any namespace), else the only child element, else one named Result
// or Return (any case).
template <class Node> Node findResult(Node response, const OperationInfo& operation) {
    if (operation.resultName)
        for (Node c = firstElement(response); c; c = nextElement(c))
            if (equalsIgnoringAsciiCase(localName(c), *operation.resultName)) return c;
    const Node first = firstElement(response);
    if (first && !nextElement(first)) return first;
    for (Node c = first; c; c = nextElement(c))
        if (equalsIgnoringAsciiCase(localName(c), "Result") || equalsIgnoringAsciiCase(localName(c), "Return"))
            return c;
    return nullptr;
}

template <class Node> [[noreturn]] void throwFault(Node fault) {
    Node code = nullptr, message = nullptr, detail = nullptr, actor = nullptr;
    for (Node c = firstElement(fault); c; c = nextElement(c)) {
        const std::string_view name = localName(c);
        if (!code && equalsIgnoringAsciiCase(name, "faultcode"))
            code = c;
        else if (!message && equalsIgnoringAsciiCase(name, "faultstring"))
            message = c;
        else if (!detail && equalsIgnoringAsciiCase(name, "detail"))
            detail = c;
        else if (!actor && equalsIgnoringAsciiCase(name, "faultactor"))
            actor = c;
    }
    const std::string detailXml = detail ? outerXml(detail) : std::string();
    std::string text = message ? std::string(elementText(message)) : std::string();
    if (text.empty()) text = detail ? detailXml : outerXml(fault);
    throw RemoteFault(text, code ? std::string(elementText(code)) : std::string(),
                      actor ? std::string(elementText(actor)) : std::string(), detailXml);
}

template <class Node> void checkHeader(Node header) {
    for (Node entry = firstElement(header); entry; entry = nextElement(entry)) {
        std::string value;
        // Only an unprefixed mustUnderstand counts.
        if (attribute(entry, "mustUnderstand", nullptr, value) && parseBoolean(value) == true)
            throw RemoteFault("Soap header " + std::string(localName(entry)) +
                                  " with attribute 'mustUnderstand' set to true was not handled",
                              "MustUnderstand", "", "");
    }
}

bool isSoapEnvelopeNamespace(std::string_view ns) { return ns == xmlns::soapEnvelope || ns == xmlns::soap12Envelope; }

// Moves past the Envelope and an optional Header, whose entries must not ask
// to be understood, to the Body: false for any other shape.
bool enterBody(plain::Stream& stream) {
    if (!stream.nextElementAt(0, true) || stream.name() != "Envelope" ||
        !isSoapEnvelopeNamespace(stream.namespaceUri()) || stream.isEmptyElement())
        return false;
    bool header = false;
    for (bool found = stream.nextElementAt(1, true); found; found = stream.nextElementAt(1, false)) {
        if (stream.name() == "Body") return true;
        if (stream.name() != "Header") continue;
        if (header) return false;
        header = true;
        try {
            checkHeader(stream.expand());
        } catch (const Error&) {
            return false;
        }
    }
    return false;
}

// Moves from the Body to the result: the Body's first element is the
// response element (not a Fault), whose first child element is the result by
// its name.
bool findStreamedResult(plain::Stream& stream, const OperationInfo& operation) {
    return enterBody(stream) && !stream.isEmptyElement() && stream.nextElementAt(2, true) && stream.name() != "Fault" &&
           !stream.isEmptyElement() && stream.nextElementAt(3, true) &&
           equalsIgnoringAsciiCase(stream.name(), *operation.resultName);
}

// Reads every item of the array result the stream stands on into `entries`
// (of `type`); false when an item does not read.
bool readStreamedItems(plain::Stream& stream, const TypeInfo& type, void* entries) {
    if (stream.isEmptyElement()) return true;
    Reader<const plain::Element*> values;
    for (bool found = stream.nextElementAt(4, true); found; found = stream.nextElementAt(4, false)) {
        try {
            values.appendEntry(entries, type, stream.expand());
        } catch (const Error&) {
            return false;
        }
    }
    return true;
}

// Reads an array result without holding the whole document: a large inbox
// would otherwise cost several times its size as a tree. Only the plain shape
// is read so (see findStreamedResult). Anything else (a fault, another shape,
// a value that does not read, a document that is not well-formed) gives false
// with `result` untouched, and the caller reads the whole document as a
// tree, which gives the exact outcome.
bool readArrayStreamed(plain::Stream& stream, const OperationInfo& operation, void* result) {
    if (!findStreamedResult(stream, operation)) return false;
    const TypeInfo& type = *operation.result;
    const std::shared_ptr<void> entries = type.array.make();
    if (!readStreamedItems(stream, type, entries.get()) || !stream.restIsPlain()) return false;
    type.array.swap(result, entries.get());
    return true;
}

// The envelope's rules over a whole tree, from its root element; returns
// whether the result was written.
template <class Node> bool readEnvelope(Node root, const OperationInfo& operation, void* result) {
    const std::string_view rootNs = namespaceOf(root);
    if (localName(root) != "Envelope" || !isSoapEnvelopeNamespace(rootNs))
        throw Error(std::string("DocumentElement ") + xmlns::soapEnvelope + ":Envelope expected, " +
                    std::string(rootNs) + ":" + std::string(localName(root)) + " found");
    // An envelope of blank text, comments or processing instructions alone
    // is as empty as one with nothing in it.
    if (!firstElement(root)) throw Error("Invalid SOAP request");

    Node header = nullptr, soapBody = nullptr;
    for (Node c = firstElement(root); c; c = nextElement(c)) {
        Node* slot = localName(c) == "Header" ? &header : localName(c) == "Body" ? &soapBody : nullptr;
        if (!slot) continue;
        if (*slot) throw Error("Invalid SOAP response");
        *slot = c;
    }
    if (header) checkHeader(header);
    const Node response = soapBody ? firstElement(soapBody) : nullptr;
    if (!response) return false;
    if (localName(response) == "Fault") throwFault(response);
    if (!operation.result) return false;

    const Node element = findResult(response, operation);
    if (!element) {
        // A record or a date-time value may be missing; any other result may not.
        if (operation.result->isObject()) return false;
        throw Error("SOAP Response Packet: element matching function return not found, received \"" +
                    outerXml(response) + "\"");
    }
    Reader<Node>().value(element, *operation.result, Place::Result, result);
    return true;
}

// As readResponseFromTree, with the plain reader's tree. An array is read
// aside and then put in place, so that when the reading leaves the plain
// shape part way (plain::NotPlain) `result` is still untouched; other
// values are written only once read whole.
void readPlainTree(const OperationInfo& operation, std::string_view body, void* result) {
    // The tree is kept for the thread's next reply: for a small one,
    // allocating its buffers anew is a good part of the reading.
    thread_local plain::Document doc;
    struct Release {
        ~Release() { doc.releaseIfLarge(); }
    } release;
    plain::parse(body, doc);
    if (!operation.result || operation.result->kind != Kind::Array) {
        readEnvelope(doc.root(), operation, result);
        return;
    }
    const std::shared_ptr<void> entries = operation.result->array.make();
    if (readEnvelope(doc.root(), operation, entries.get())) operation.result->array.swap(result, entries.get());
}

}  // namespace

void readResponse(const OperationInfo& operation, std::string_view body, const ResultRef& result) {
    operation.checkResult(result);
    void* storage = result.storage();
    const bool streamed = operation.result && operation.result->kind == Kind::Array && operation.resultName;
    // A plain document is read by the plain reader, an array result while it
    // streams; anything else from libxml2's whole tree.
    try {
        if (streamed) {
            plain::Stream stream(body);
            if (readArrayStreamed(stream, operation, storage)) return;
        }
        readPlainTree(operation, body, storage);
        return;
    } catch (const plain::NotPlain&) {}
    readResponseFromTree(operation, body, storage);
}

void readResponseFromTree(const OperationInfo& operation, std::string_view body, void* result) {
    const xml::Doc doc = xml::parse(body);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) throw Error("Invalid SOAP Response");
    readEnvelope(root, operation, result);
}

}  // namespace tavrik
