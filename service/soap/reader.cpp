#include "soap/reader.h"

#include <libxml/xmlreader.h>

#include <climits>
#include <memory>
#include <vector>

#include "soap/namespaces.h"
#include "soap/value_text.h"
#include "soap/xml.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"

namespace tavrik {

namespace {

using xml::localName;

// The nil mark: xsi:nil of "1" or "true" (any case); for members of string,
// number or enumeration type xsi:NULL counts as well.
bool isNil(const xmlNode* element, bool alsoNull) {
    std::string value;
    auto marked = [&](const char* name) {
        return xml::attribute(element, name, xmlns::schemaInstance, value) && parseBoolean(value) == true;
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

std::int64_t readInteger(const std::string& text, Kind kind, Place place) {
    const bool wide = kind == Kind::Int64;
    const std::int64_t min = wide ? INT64_MIN : INT32_MIN, max = wide ? INT64_MAX : INT32_MAX;
    // Members keep their text as received, leading spaces allowed (a tab or a
    // line break is no part of a number); items and results are trimmed of
    // every blank at both ends first.
    const std::string_view checked = place == Place::Member ? std::string_view(text) : trimControls(text);
    if (auto value = parseInteger(checked, min, max, place == Place::Member)) return *value;
    throwInvalidInteger(checked);
}

bool readBoolean(const std::string& text, Place place) {
    const std::string_view checked = place == Place::Member ? std::string_view(text) : trimControls(text);
    if (checked.empty()) return false;
    if (auto value = parseBoolean(checked)) return *value;
    throwInvalidProperty(checked);
}

std::uint8_t readEnumeration(const TypeInfo& type, const std::string& text, Place place) {
    // Array items are matched trimmed; an item of blanks only reads as the
    // first literal, as an empty one does.
    const std::string_view checked = place == Place::Item ? trimControls(text) : std::string_view(text);
    if (checked.empty()) return 0;
    if (auto position = matchLiteral(type.literals, checked)) return static_cast<std::uint8_t>(*position);
    throwInvalidProperty(checked);
}

class Reader {
public:
    // Reads the element into `storage` (value_ref.h); returns false when the
    // value stays absent (a nil record or date-time value).
    bool value(const xmlNode* element, const TypeInfo& type, Place place, void* storage) {
        const bool nil = isNil(element, place == Place::Member && takesNullMark(type.kind));
        // Numbers, booleans and enumerations with the nil mark read as zero,
        // except in array items, where the mark is disregarded.
        const bool zero = nil && place != Place::Item;
        switch (type.kind) {
            case Kind::String:
                *static_cast<std::string*>(storage) =
                    nil && place == Place::Member ? std::string() : xml::elementText(element);
                return true;
            case Kind::Int32:
                *static_cast<std::int32_t*>(storage) =
                    zero ? 0 : static_cast<std::int32_t>(readInteger(xml::elementText(element), type.kind, place));
                return true;
            case Kind::Int64:
                *static_cast<std::int64_t*>(storage) =
                    zero ? 0 : readInteger(xml::elementText(element), type.kind, place);
                return true;
            case Kind::Boolean:
                *static_cast<bool*>(storage) = !zero && readBoolean(xml::elementText(element), place);
                return true;
            case Kind::Enumeration:
                *static_cast<std::uint8_t*>(storage) =
                    zero ? 0 : readEnumeration(type, xml::elementText(element), place);
                return true;
            case Kind::DateTime: {
                if (nil) return false;
                auto dateTime = std::make_unique<DateTimeValue>();
                dateTime->takeText(xml::elementText(element));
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
                for (const xmlNode* item = xml::firstElement(element); item; item = xml::nextElement(item))
                    appendEntry(storage, type, item);
                return true;
        }
        return false;
    }

    // Reads one item element and appends it to the array (of `type`).
    void appendEntry(void* array, const TypeInfo& type, const xmlNode* item) {
        ValueStorage slot(type.entry);
        value(item, *type.entry, Place::Item, slot.get());
        type.array.append(array, slot.get());
    }

private:
    // Each member takes the first element with its external name (case
    // included, any namespace) that no earlier member took; the rest is passed over.
    void members(const xmlNode* element, const TypeInfo& type, Remotable& record) {
        std::vector<const xmlNode*> children;
        for (const xmlNode* c = xml::firstElement(element); c; c = xml::nextElement(c)) children.push_back(c);
        for (const MemberInfo& m : type.members) {
            if (m.type->kind == Kind::Array && hasFlag(m.flags, Flag::Unbounded)) {
                inlineArray(children, m, record);
                continue;
            }
            for (const xmlNode*& child : children) {
                if (!child || localName(child) != m.externalName) continue;
                ValueStorage slot(m.type);
                if (value(child, *m.type, Place::Member, slot.get())) m.set(record, slot.get());
                child = nullptr;
                break;
            }
        }
    }

    // An inline array takes every remaining element named after the member.
    void inlineArray(std::vector<const xmlNode*>& children, const MemberInfo& m, Remotable& record) {
        ValueStorage slot(m.type);
        bool found = false;
        for (const xmlNode*& child : children) {
            if (!child || localName(child) != m.externalName) continue;
            appendEntry(slot.get(), *m.type, child);
            child = nullptr;
            found = true;
        }
        if (found) m.set(record, slot.get());
    }
};

// The result element inside the response element: by the result name (any
// case, any namespace), else the only child element, else one named Result
// or Return (any case).
const xmlNode* findResult(const xmlNode* response, const OperationInfo& operation) {
    if (operation.resultName)
        for (const xmlNode* c = xml::firstElement(response); c; c = xml::nextElement(c))
            if (equalsIgnoringAsciiCase(localName(c), *operation.resultName)) return c;
    const xmlNode* first = xml::firstElement(response);
    if (first && !xml::nextElement(first)) return first;
    for (const xmlNode* c = first; c; c = xml::nextElement(c))
        if (equalsIgnoringAsciiCase(localName(c), "Result") || equalsIgnoringAsciiCase(localName(c), "Return"))
            return c;
    return nullptr;
}

[[noreturn]] void throwFault(const xmlNode* fault) {
    const xmlNode *code = nullptr, *message = nullptr, *detail = nullptr, *actor = nullptr;
    for (const xmlNode* c = xml::firstElement(fault); c; c = xml::nextElement(c)) {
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
    const std::string detailXml = detail ? xml::outerXml(detail) : std::string();
    std::string text = message ? xml::elementText(message) : std::string();
    if (text.empty()) text = detail ? detailXml : xml::outerXml(fault);
    throw RemoteFault(text, code ? xml::elementText(code) : std::string(),
                      actor ? xml::elementText(actor) : std::string(), detailXml);
}

void checkHeader(const xmlNode* header) {
    for (const xmlNode* entry = xml::firstElement(header); entry; entry = xml::nextElement(entry)) {
        std::string value;
        // Only an unprefixed mustUnderstand counts.
        if (xml::attribute(entry, "mustUnderstand", nullptr, value) && parseBoolean(value) == true)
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
bool enterBody(Stream& stream) {
    if (!stream.nextElementAt(0, true) || stream.sawDoctype() || stream.name() != "Envelope" ||
        !isSoapEnvelopeNamespace(stream.namespaceUri()) || stream.isEmptyElement())
        return false;
    bool header = false;
    for (bool found = stream.nextElementAt(1, true); found; found = stream.nextElementAt(1, false)) {
        if (stream.name() == "Body") return true;
        if (stream.name() != "Header") continue;
        if (header) return false;
        header = true;
        const xmlNode* entries = stream.expand();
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
bool findStreamedResult(Stream& stream, const OperationInfo& operation) {
    return enterBody(stream) && !stream.isEmptyElement() && stream.nextElementAt(2, true) && stream.name() != "Fault" &&
           !stream.isEmptyElement() && stream.nextElementAt(3, true) &&
           equalsIgnoringAsciiCase(stream.name(), *operation.resultName);
}

// Reads every item of the array result the stream stands on into `entries`
// (of `type`); false when an item does not read.
bool readStreamedItems(Stream& stream, const TypeInfo& type, void* entries) {
    if (stream.isEmptyElement()) return true;
    Reader values;
    for (bool found = stream.nextElementAt(4, true); found; found = stream.nextElementAt(4, false)) {
        const xmlNode* item = stream.expand();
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
bool readArrayResultStreamed(const OperationInfo& operation, std::string_view body, void* result) {
    // A document with a DTD is left to the tree, which replaces its entities;
    // one with too many attributes on an element fails here as it would there.
    if (!operation.resultName || xml::checkMarkup(body)) return false;
    Stream stream(body);
    if (!findStreamedResult(stream, operation)) return false;
    const TypeInfo& type = *operation.result;
    const std::shared_ptr<void> entries = type.array.make();
    if (!readStreamedItems(stream, type, entries.get()) || !stream.restIsPlain()) return false;
    type.array.swap(result, entries.get());
    return true;
}

}  // namespace

void readResponse(const OperationInfo& operation, std::string_view body, const ResultRef& result) {
    operation.checkResult(result);
    void* storage = result.storage();
    if (operation.result && operation.result->kind == Kind::Array && readArrayResultStreamed(operation, body, storage))
        return;
    readResponseFromTree(operation, body, storage);
}

void readResponseFromTree(const OperationInfo& operation, std::string_view body, void* result) {
    const xml::Doc doc = xml::parse(body);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) throw Error("Invalid SOAP Response");
    const std::string_view rootNs = xml::namespaceOf(root);
    if (localName(root) != "Envelope" || !isSoapEnvelopeNamespace(rootNs))
        throw Error(std::string("DocumentElement ") + xmlns::soapEnvelope + ":Envelope expected, " +
                    std::string(rootNs) + ":" + std::string(localName(root)) + " found");
    if (!xml::hasChildNodes(root)) throw Error("Invalid SOAP request");

    const xmlNode *header = nullptr, *soapBody = nullptr;
    for (const xmlNode* c = xml::firstElement(root); c; c = xml::nextElement(c)) {
        const xmlNode** slot = localName(c) == "Header" ? &header : localName(c) == "Body" ? &soapBody : nullptr;
        if (!slot) continue;
        if (*slot) throw Error("Invalid SOAP response");
        *slot = c;
    }
    if (header) checkHeader(header);
    const xmlNode* response = soapBody ? xml::firstElement(soapBody) : nullptr;
    if (!response) return;
    if (localName(response) == "Fault") throwFault(response);
    if (!operation.result) return;

    const xmlNode* element = findResult(response, operation);
    if (!element) {
        // A record or a date-time value may be missing; any other result may not.
        if (operation.result->isObject()) return;
        throw Error("SOAP Response Packet: element matching function return not found, received \"" +
                    xml::outerXml(response) + "\"");
    }
    Reader().value(element, *operation.result, Place::Result, result);
}

}  // namespace tavrik
