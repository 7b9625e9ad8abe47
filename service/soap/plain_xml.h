// A strict reader of plain documents, the shape nearly every answer has:
// UTF-8, an optional plain XML declaration, elements with namespaces and
// attributes, text with the predefined entities and character references,
// CDATA sections, comments and processing instructions, and nothing else. It
// builds small trees of its own instead of libxml2's, which for a reply of a
// few hundred bytes costs several times the work of reading it, and streams
// a large array item by item.
//
// Anything outside that shape raises NotPlain, and the caller then reads the
// document with libxml2: a DOCTYPE, another encoding, a non-ASCII name, an
// unbound or reserved prefix, a namespace name libxml2 takes for no URI, a
// repeated attribute, a processing instruction whose target begins with
// "xml" or holds a colon, a name, text or nesting near one of the parser's
// limits, a tree larger than the body and a fixed allowance, and every
// document that is not well-formed. What it accepts it reads exactly as
// libxml2 with the reader's options does (see xml.h), blanks and line ends
// included, so that a reading from either tree gives the same outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrik::plain {

// The document leaves the plain shape: read it with libxml2 instead. Not a
// tavrik::Error, so that no reading rule takes it for the answer's own error.
struct NotPlain {};

class Scanner;

struct Attribute {
    std::string_view name, ns, value;  // local name, namespace (empty for none)
};

struct Element {
    std::string_view name, ns;  // local name, namespace (empty for none)
    // Its text, when it holds no element (references replaced).
    std::string_view text;
    const Element* firstChild = nullptr;  // the first child element
    const Element* next = nullptr;        // the next sibling element
    const Attribute* attributes = nullptr;
    std::uint32_t attributeCount = 0;

    // Positions while the tree is built (see Document::finish).
    std::uint32_t firstChildAt = 0, nextAt = 0, attributesAt = 0;
};

// Stores texts and values whose references or blanks were replaced, in blocks that
// never move, so that views into them stay valid while the tree grows.
class TextArena {
public:
    // Space for `size` characters; give back what was not used with shrinkLast.
    char* allocate(std::size_t size);
    void shrinkLast(std::size_t unused) { used_ -= unused; }
    void clear();
    void releaseIfLarge();

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> sizes_;
    std::size_t current_ = 0, used_ = 0;
};

// The buffers the scanner works in: the namespace declarations in scope and
// the attributes of the start tag being read. A tree read again and again
// keeps them, so that a reading allocates nothing new for them.
struct ScanBuffers {
    struct Name {
        std::string_view raw, prefix, local;
    };
    struct Binding {
        std::string_view prefix, uri;
    };
    std::vector<Binding> bindings;
    std::vector<std::pair<Name, std::string_view>> attributes;  // with their values
};

// A tree of one document or of one streamed element; its texts are views
// into the document's bytes or into its own arena.
class Document {
public:
    const Element* root() const { return elements_.empty() ? nullptr : &elements_.front(); }
    void clear();
    // Gives back the memory a large document took, so that a document kept
    // for reuse holds only what a usual one needs.
    void releaseIfLarge();

private:
    friend class Scanner;
    friend class Stream;
    friend void parse(std::string_view bytes, Document& doc);
    // Turns the positions into links once no element is added any more.
    void finish();

    std::vector<Element> elements_;
    std::vector<Attribute> attributes_;
    TextArena texts_;
    ScanBuffers buffers_;
};

// The node functions the reading rules use, as xml.h has them for libxml2's nodes.
inline std::string_view localName(const Element* e) { return e->name; }
inline std::string_view namespaceOf(const Element* e) { return e->ns; }
inline const Element* firstElement(const Element* e) { return e->firstChild; }
inline const Element* nextElement(const Element* e) { return e->next; }
// Its text; an element holding elements reads as their XML, which is left
// to libxml2 (NotPlain).
std::string_view elementText(const Element* e);
// Always NotPlain: the XML text of a node is libxml2's to write.
[[noreturn]] std::string outerXml(const Element* e);
bool attribute(const Element* e, const char* name, const char* ns, std::string& value);

// Reads the whole document into `doc`; NotPlain for anything outside the shape.
void parse(std::string_view bytes, Document& doc);

// Walks a document as it is read, one element at a time. Raises NotPlain
// where the document leaves the shape.
class Stream {
public:
    explicit Stream(std::string_view body);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::string_view name() const;
    std::string_view namespaceUri() const;
    bool isEmptyElement() const;
    // The current element as a tree, valid until the next move.
    const Element* expand();
    // Moves to the next element at `depth`: into the current element's
    // children when `first`, else past the current element. False at the
    // parent's end.
    bool nextElementAt(int depth, bool first);
    // Reads to the document's end: true when no second Header or Body comes.
    bool restIsPlain();

private:
    // The element the stream stands on: its start tag read, its content not
    // yet entered or passed while `pending_`.
    struct Current {
        std::string_view qname, name, ns;
        std::size_t tagAt = 0, bindingsMark = 0;
        bool empty = false;
    };
    // An element whose content the stream is in.
    struct Open {
        std::string_view qname;
        std::size_t bindingsMark = 0;
    };

    // Reads the current element whole into `into`.
    void readCurrent(Document& into);
    // Moves past the current element, when it is pending.
    void pass();
    // At the level of the innermost open element: moves onto the next child
    // element (true), or past the end tag that closes the level (false).
    bool sibling();

    ScanBuffers buffers_;
    std::unique_ptr<Scanner> scanner_;
    Current current_;
    std::vector<Open> open_;
    bool pending_ = false, rootSeen_ = false;
    // The current start tag's own tree, the expanded element's, and the passed one's.
    Document tag_, item_, skipped_;
};

}  // namespace tavrik::plain
