/*
 * Turns one call into the text of a SOAP request. An envelope, a Body and an operation element are
 * built as a libxml2 tree, a Writer adds the arguments by walking their type metadata, and the
 * tree is then saved to a string. Within the Writer, value decides how many elements a value gets
 * and what they are called, content fills one element according to its kind, and members returns
 * to value for each part of a record, so nested data becomes recursion. The default namespace in
 * scope travels down that recursion as a parameter and decides where a new xmlns declaration is
 * needed.
 */
#include "soap_writer.h"

#include <libxml/xmlsave.h>

#include "date_time.h"
#include "errors.h"
#include "xml.h"
#include "xml_names.h"

namespace tavrik {

namespace {

// xmlSaveClose flushes pending output before it frees the context, so the target buffer is
// complete only once this deleter has run.
struct SaveFree {
    void operator()(xmlSaveCtxt* ctxt) const noexcept { xmlSaveClose(ctxt); }
};
struct BufferFree {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

// Writes values under a parent element. Elements take no prefix: each lies in
// the default namespace in scope, and declares its own when that differs.
class Writer {
public:
    explicit Writer(xmlNs* nil) : xsi_(nil) {}

    // One element named `name` in namespace `ns` holding the value.
    void value(xmlNode* parent, xmlNs* scope, const std::string& name, const std::string& ns,
               const TypeInfo& type, ValueRef ref, unsigned flags, const std::string& itemName) {
        // An array of three entries gives three sibling elements called `name`; an empty one
        // writes nothing at all.
        if (type.kind == Kind::Array && (flags & Unbounded)) {
            // Inline: one element per entry, named after the place, no wrapper.
            const std::size_t count = type.array.size(ref.ptr);
            for (std::size_t i = 0; i < count; ++i)
                value(parent, scope, name, ns, *type.entry, type.array.at(ref.ptr, i), NoFlags, {});
            return;
        }
        // A local copy, because newElement may replace it: children then see the new default
        // namespace while the caller's next sibling still starts from the old one.
        xmlNs* elementNs = scope;
        xmlNode* element = newElement(parent, name, ns, elementNs);
        content(element, elementNs, type, ref, itemName);
    }

private:
    xmlNode* newElement(xmlNode* parent, const std::string& name, const std::string& ns, xmlNs*& scope) {
        // Given no namespace, xmlNewChild lets the element inherit its parent's, so xmlSetNs below
        // must set the right one explicitly.
        xmlNode* element = xmlNewChild(parent, nullptr, xml::chars(name), nullptr);
        // Namespaces are compared by URI, so a child in the same namespace reuses the declaration
        // in scope instead of repeating it.
        if (!scope || xml::text(scope->href) != ns) scope = xmlNewNs(element, xml::chars(ns), nullptr);
        xmlSetNs(element, scope);
        return element;
    }

    void content(xmlNode* element, xmlNs* scope, const TypeInfo& type, ValueRef ref, const std::string& itemName) {
        switch (type.kind) {
        case Kind::String:
            addText(element, *static_cast<const std::string*>(ref.ptr));
            break;
        case Kind::Int32:
        case Kind::Int64:
            addText(element, std::to_string(ref.number));
            break;
        case Kind::Boolean:
            addText(element, ref.number ? "true" : "false");
            break;
        case Kind::Enumeration:
            // at() throws for a number outside the literal list; a negative one becomes a huge
            // index and throws too.
            addText(element, type.literals.at(static_cast<std::size_t>(ref.number)));
            break;
        case Kind::DateTime:
            // A null pointer still yields an element, empty and marked xsi:nil="true", rather than
            // being left out.
            if (!ref.ptr) return markNil(element);
            addText(element, static_cast<const DateTimeValue*>(ref.ptr)->Text());
            break;
        case Kind::Record:
            if (!ref.ptr) return markNil(element);
            members(element, scope, *static_cast<const Remotable*>(ref.ptr));
            break;
        // The wrapper element already exists here. Items take the wrapper's own namespace, and an
        // empty array leaves the wrapper empty.
        case Kind::Array: {
            const std::size_t count = type.array.size(ref.ptr);
            const std::string ns(xml::text(scope->href));
            for (std::size_t i = 0; i < count; ++i)
                value(element, scope, itemName, ns, *type.entry, type.array.at(ref.ptr, i), NoFlags, {});
            break;
        }
        }
    }

    // A record is written in place; its actual type decides its members.
    void members(xmlNode* element, xmlNs* scope, const Remotable& record) {
        // typeid looks at the object, not at the declared type, so a derived record is written
        // with the members registered for its own class.
        const TypeInfo& type = TypeRegistry::instance().get(typeid(record));
        for (const MemberInfo& m : type.members) {
            // An optional member is skipped only when its specified function says no; one without
            // that function is written.
            if ((m.flags & Optional) && m.specified && !m.specified(record)) continue;
            // Members live in the namespace of the record's type. Where that differs from the
            // enclosing element's, each such member declares it anew.
            value(element, scope, m.externalName, type.ns, *m.type, m.get(record), m.flags, m.itemName);
        }
    }

    void markNil(xmlNode* element) { xmlNewNsProp(element, xsi_, xml::chars("nil"), xml::chars("true")); }

    static void addText(xmlNode* element, const std::string& text) {
        // The text goes in raw and is escaped on saving, so "a<b" comes out as "a&lt;b". Empty
        // text adds no node.
        if (!text.empty()) xmlNodeAddContentLen(element, xml::chars(text), static_cast<int>(text.size()));
    }

    // Not owned: the declaration sits on the envelope and lives as long as the document.
    xmlNs* xsi_;
};

}  // namespace

std::string buildRequest(const OperationInfo& operation, const std::string& operationNamespace,
                         std::span<const ValueRef> arguments) {
    // The loop below uses one index for both lists, so their lengths must match before anything is
    // built.
    if (arguments.size() != operation.parameters.size())
        throw Error("Operation " + operation.name + " takes " + std::to_string(operation.parameters.size()) +
                    " arguments");
    // The document owns every node and namespace made below; the raw pointers are valid only while
    // it lives.
    xml::Doc doc(xmlNewDoc(xml::chars("1.0")));
    xmlNode* envelope = xmlNewDocNode(doc.get(), nullptr, xml::chars("Envelope"), nullptr);
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNs* soap = xmlNewNs(envelope, xml::chars(xmlns::soapEnvelope), xml::chars("SOAP-ENV"));
    xmlNewNs(envelope, xml::chars(xmlns::schema), xml::chars("xsd"));
    xmlNs* xsi = xmlNewNs(envelope, xml::chars(xmlns::schemaInstance), xml::chars("xsi"));
    xmlSetNs(envelope, soap);
    xmlNode* body = xmlNewChild(envelope, soap, xml::chars("Body"), nullptr);

    xmlNode* call = xmlNewChild(body, nullptr, xml::chars(operation.name), nullptr);
    // The operation element would otherwise inherit the SOAP namespace from Body. This default
    // declaration also becomes the scope that the parameters are compared with.
    xmlNs* scope = xmlNewNs(call, xml::chars(operationNamespace), nullptr);
    xmlSetNs(call, scope);

    Writer writer(xsi);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ParameterInfo& p = operation.parameters[i];
        writer.value(call, scope, p.name, operationNamespace, *p.type, arguments[i], p.flags, p.itemName);
    }

    // Saved from the root down, so that the declaration is ours: the version
    // alone. Naming UTF-8 here keeps non-ASCII text as characters rather than
    // character references.
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    {
        // The inner block ends the save context before the buffer is read; reading earlier could
        // miss unflushed output.
        std::unique_ptr<xmlSaveCtxt, SaveFree> save(xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL));
        xmlSaveTree(save.get(), envelope);
    }
    std::string request = "<?xml version=\"1.0\"?>\n";
    request += xml::text(xmlBufferContent(buffer.get()));
    return request;
}

}  // namespace tavrik
