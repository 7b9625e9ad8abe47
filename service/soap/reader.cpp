#include "soap/reader.h"

#include <libxml/xmlreader.h>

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
using plain::hasChildNodes;
using plain::localName;
using plain::namespaceOf;
using plain::nextElement;
using plain::outerXml;
using xml::attribute;
using xml::elementText;
using xml::firstElement;
using xml::hasChildNodes;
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

template <class Node> class Reader {
public:
    // Reads the element into `storage` (value_ref.h); returns false when the
    // value stays absent (a nil record or date-time value).
    bool value(Node element, const TypeInfo& type, Place place, void* storage) {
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
                return true;
            case Kind::Int32:
                *static_cast<std::int32_t*>(storage) =
                    zero ? 0 : static_cast<std::int32_t>(readInteger(elementText(element), type.kind, place));
                return true;
            case Kind::Int64:
                *static_cast<std::int64_t*>(storage) = zero ? 0 : readInteger(elementText(element), type.kind, place);
                return true;
            case Kind::Boolean:
                *static_cast<bool*>(storage) = !zero && readBoolean(elementText(element), place);
                return true;
            case Kind::Enumeration:
                *static_cast<std::uint8_t*>(storage) = zero ? 0 : readEnumeration(type, elementText(element), place);
                return true;
            case Kind::DateTime: {
                if (nil) return false;
                auto dateTime = std::make_unique<DateTimeValue>();
                dateTime->takeText(std::string(elementText(element)));
                *static_cast<std::unique_ptr<Remotable>*>(storage) = std::move(dateTime);
                return true;
            }
            case Kind::Record: {
                if (nil) return false;
                std::unique_ptr<Remotable> record = type.create();
                members(element, type, *record);
                *static_cast<std::unique_ptr<Remotable>*>(storage) = std::move(record);
                return true;
            }
            case Kind::Array:
                // The nil mark and the item names play no part: every child
                // element is one entry.
                for (Node item = firstElement(element); item; item = nextElement(item))
                    appendEntry(storage, type, item);
                return true;
        }
        return false;
    }

    // Reads one item element and appends it to the array (of `type`).
    void appendEntry(void* array, const TypeInfo& type, Node item) {
        ValueStorage slot(type.entry);
        value(item, *type.entry, Place::Item, slot.get());
        type.array.append(array, slot.get());
    }

private:
    // Each member takes the first element with its external name (case
    // included, any namespace) that no earlier member took; the rest is passed over.
    // The children of every record being read lie in one buffer, each
    // record's after those of the records it is inside, so that reading many
    // records allocates no list of its own for each.
    void members(Node element, const TypeInfo& type, Remotable& record) {
        const std::size_t first = children_.size();
        for (Node c = firstElement(element); c; c = nextElement(c)) children_.push_back(c);
        const std::size_t end = children_.size();
        for (const MemberInfo& m : type.members) {
            if (m.type->kind == Kind::Array && hasFlag(m.flags, Flag::Unbounded)) {
                inlineArray(first, end, m, record);
                continue;
            }
            for (std::size_t i = first; i < end; ++i) {
                const Node child = children_[i];
                if (!child || localName(child) != m.externalName) continue;
                children_[i] = nullptr;
                ValueStorage slot(m.type);
                if (value(child, *m.type, Place::Member, slot.get())) m.set(record, slot.get());
                break;
            }
        }
        children_.resize(first);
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

struct TextReaderFree {
    void operator()(xmlTextReader* reader) const noexcept { xmlFreeTextReader(reader); }
};

bool isSoapEnvelopeNamespace(std::string_view ns) { return ns == xmlns::soapEnvelope || ns == xmlns::soap12Envelope; }

// A reader that walks the document as it streams, with the few moves the
// plain shape needs. Any parser error, a limit of the parser's included,
// marks it failed: its caller then reads the whole tree, which reports it.
class Stream {
public:
    explicit Stream(std::string_view body) {
        if (body.size() > static_cast<std::size_t>(INT_MAX)) return;
        reader_.reset(
            xmlReaderForMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, xml::parseOptions));
        if (reader_) xmlTextReaderSetStructuredErrorHandler(reader_.get(), noteError, &failed_);
    }

    bool failed() const { return !reader_ || failed_; }
    // Whether a document type declaration was passed: its entities are
    // replaced only in the tree.
    bool sawDoctype() const { return sawDoctype_; }
    std::string_view name() const { return xml::text(xmlTextReaderConstLocalName(reader_.get())); }
    std::string_view namespaceUri() const { return xml::text(xmlTextReaderConstNamespaceUri(reader_.get())); }
    bool isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_.get()) == 1; }
    // The current element as a tree, or null on an error.
    const xmlNode* expand() {
        const xmlNode* node = xmlTextReaderExpand(reader_.get());
        return failed() ? nullptr : node;
    }

    // Moves to the next element at `depth`, leaving its parent at `depth - 1`:
    // into the current node's children when `first`, else past the current
    // node. False at the parent's end, at the document's end or on an error.
    bool nextElementAt(int depth, bool first) {
        xmlTextReader* r = reader_.get();
        if (failed()) return false;
        for (int step = first ? xmlTextReaderRead(r) : xmlTextReaderNext(r); step == 1 && !failed_;
             step = xmlTextReaderNext(r)) {
            if (xmlTextReaderNodeType(r) == XML_READER_TYPE_DOCUMENT_TYPE) sawDoctype_ = true;
            const int at = xmlTextReaderDepth(r);
            if (at < depth) return false;
            if (at == depth && xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT) return true;
        }
        return false;
    }

    // Reads to the document's end: true when the rest is well-formed and
    // holds no second Header or Body.
    bool restIsPlain() {
        xmlTextReader* r = reader_.get();
        for (int step = xmlTextReaderNext(r); step != 0; step = xmlTextReaderNext(r)) {
            if (step < 0 || failed_) return false;
            if (xmlTextReaderDepth(r) == 1 && xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT &&
                (name() == "Header" || name() == "Body"))
                return false;
        }
        return !failed();
    }

private:
    // Warnings pass; an error of any other level fails the read.
    static void noteError(void* failed, xmlError* error) {
        if (error && error->level >= XML_ERR_ERROR) *static_cast<bool*>(failed) = true;
    }

    std::unique_ptr<xmlTextReader, TextReaderFree> reader_;
    bool failed_ = false;
    bool sawDoctype_ = false;
};

// Moves past the Envelope and an optional Header, whose entries must not ask
// to be understood, to the Body: false for any other shape.
template <class Stream> bool enterBody(Stream& stream) {
    if (!stream.nextElementAt(0, true) || stream.sawDoctype() || stream.name() != "Envelope" ||
        !isSoapEnvelopeNamespace(stream.namespaceUri()) || stream.isEmptyElement())
        return false;
    bool header = false;
    for (bool found = stream.nextElementAt(1, true); found; found = stream.nextElementAt(1, false)) {
        if (stream.name() == "Body") return true;
        if (stream.name() != "Header") continue;
        if (header) return false;
        header = true;
        const auto entries = stream.expand();
        if (!entries) return false;
        try {
            checkHeader(entries);
        } catch (const Error&) {
            return false;
        }
    }
    return false;
}

// Moves from the Body to the result: the Body's first element is the
// response element (not a Fault), whose first child element is the result by
// its name.
template <class Stream> bool findStreamedResult(Stream& stream, const OperationInfo& operation) {
    return enterBody(stream) && !stream.isEmptyElement() && stream.nextElementAt(2, true) && stream.name() != "Fault" &&
           !stream.isEmptyElement() && stream.nextElementAt(3, true) &&
           equalsIgnoringAsciiCase(stream.name(), *operation.resultName);
}

// Reads every item of the array result the stream stands on into `entries`
// (of `type`); false when an item does not read.
template <class Stream> bool readStreamedItems(Stream& stream, const TypeInfo& type, void* entries) {
    if (stream.isEmptyElement()) return true;
    Reader<decltype(stream.expand())> values;
    for (bool found = stream.nextElementAt(4, true); found; found = stream.nextElementAt(4, false)) {
        const auto item = stream.expand();
        if (!item) return false;
        try {
            values.appendEntry(entries, type, item);
        } catch (const Error&) {
            return false;
        }
    }
    return !stream.failed();
}

// Reads an array result without holding the whole document: a large inbox
// would otherwise cost several times its size as a tree. Only the plain shape
// is read so (see findStreamedResult). Anything else (a fault, another shape,
// a value that does not read, a document that is not well-formed) gives false
// with `result` untouched, and the caller reads the whole document as a
// tree, which gives the exact outcome.
template <class Stream> bool readArrayStreamed(Stream& stream, const OperationInfo& operation, void* result) {
    if (!findStreamedResult(stream, operation)) return false;
    const TypeInfo& type = *operation.result;
    const std::shared_ptr<void> entries = type.array.make();
    if (!readStreamedItems(stream, type, entries.get()) || !stream.restIsPlain()) return false;
    type.array.swap(result, entries.get());
    return true;
}

// As readArrayStreamed, with libxml2's reader.
// libxml2's streaming reader feeds its parser 512 bytes at a time, and a long
// text or comment costs it time that grows with the square of its length;
// the whole-tree parse, fed 64 KB at a time, reads the same in time that
// grows with its length alone.
constexpr std::size_t kLongestStreamedRun = 16 * 1024;

bool readArrayResultStreamed(const OperationInfo& operation, std::string_view body, void* result) {
    // A document with a DTD is left to the tree, which replaces its entities,
    // and so is one with a long run without markup; one with too many
    // attributes on an element fails here as it would there.
    const MarkupScan scan = xml::checkMarkup(body);
    if (scan.declarations || scan.longestRun > kLongestStreamedRun) return false;
    Stream stream(body);
    return readArrayStreamed(stream, operation, result);
}

// The envelope's rules over a whole tree, from its root element; returns
// whether the result was written.
template <class Node> bool readEnvelope(Node root, const OperationInfo& operation, void* result) {
    const std::string_view rootNs = namespaceOf(root);
    if (localName(root) != "Envelope" || !isSoapEnvelopeNamespace(rootNs))
        throw Error(std::string("DocumentElement ") + xmlns::soapEnvelope + ":Envelope expected, " +
                    std::string(rootNs) + ":" + std::string(localName(root)) + " found");
    if (!hasChildNodes(root)) throw Error("Invalid SOAP request");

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
    // streams; anything else by libxml2, an array result again while it
    // streams, and what that declines from the whole tree.
    try {
        if (streamed) {
            plain::Stream stream(body);
            if (readArrayStreamed(stream, operation, storage)) return;
        }
        readPlainTree(operation, body, storage);
        return;
    } catch (const plain::NotPlain&) {}
    if (streamed && readArrayResultStreamed(operation, body, storage)) return;
    readResponseFromTree(operation, body, storage);
}

void readResponseFromTree(const OperationInfo& operation, std::string_view body, void* result) {
    const xml::Doc doc = xml::parse(body);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) throw Error("Invalid SOAP Response");
    readEnvelope(root, operation, result);
}

}  // namespace tavrik
