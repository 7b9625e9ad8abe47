#include "soap/plain_xml.h"

#include <libxml/uri.h>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

#include "soap/memory_bound.h"
#include "text/characters.h"

namespace tavrik::plain {

namespace {

// Well inside libxml2's own limits (names of 50,000 characters, text nodes
// of 10,000,000, nesting of 256, a name dictionary of 10,000,000 bytes) and
// the reader's caps of 256 attributes and 256 namespace declarations in
// scope, so that nothing read here fails there.
constexpr std::size_t maxName = 1000;
constexpr std::size_t maxText = std::size_t(1) << 20;
constexpr std::size_t maxAttributes = 32;
constexpr std::size_t maxNamespacesInScope = 64;
constexpr std::size_t maxDistinctNameBytes = std::size_t(1) << 20;
constexpr int maxDepth = 64;

constexpr std::size_t arenaBlock = 64 * 1024;

constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view xmlnsNamespace = "http://www.w3.org/2000/xmlns/";

[[noreturn]] void notPlain() { throw NotPlain{}; }

// The ASCII characters of names: 1 for a first one, 2 for any other one.
constexpr std::array<std::uint8_t, 256> nameClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        classes[c] = letter ? 3 : (c >= '0' && c <= '9') || c == '.' || c == '-' ? 2 : 0;
    }
    return classes;
}();

constexpr bool isNameStart(char c) { return nameClasses[static_cast<unsigned char>(c)] & 1; }
constexpr bool isNameChar(char c) { return nameClasses[static_cast<unsigned char>(c)] & 2; }
constexpr bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What a character of text or of an attribute value asks of the scan.
enum CharClass : std::uint8_t { Ordinary, Invalid, Markup, Reference, LineEnd, Blank, Bracket, Quote, NonAscii };

constexpr std::array<std::uint8_t, 256> charClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = Invalid;
    classes['\t'] = classes['\n'] = Blank;
    classes['\r'] = LineEnd;
    classes['<'] = Markup;
    classes['&'] = Reference;
    classes[']'] = Bracket;
    classes['"'] = classes['\''] = Quote;
    for (int c = 0x80; c < 0x100; ++c) classes[c] = NonAscii;
    return classes;
}();

// The length of the well-formed character at `p`: UTF-8 of an XML character
// (U+FFFE and U+FFFF are none).
std::size_t characterLength(const char* p, const char* end) {
    const std::size_t length = utf8SequenceLength(std::string_view(p, std::size_t(end - p)));
    if (length == 0) notPlain();
    if (length == 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBF &&
        static_cast<unsigned char>(p[2]) >= 0xBE)
        notPlain();
    return length;
}

bool isXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference at `p` ('&'): a predefined entity or a character reference.
// Gives the character and sets `length` to the reference's.
std::uint32_t reference(const char* p, const char* end, std::size_t& length) {
    const std::string_view rest(p + 1, std::size_t(std::min<std::ptrdiff_t>(end - p - 1, 12)));
    if (rest.starts_with('#')) {
        const bool hex = rest.size() > 1 && rest[1] == 'x';
        std::size_t at = hex ? 2 : 1, digits = 0;
        std::uint32_t value = 0;
        for (; at < rest.size() && rest[at] != ';'; ++at, ++digits) {
            const char c = rest[at];
            if (digits == 8 || !(hex ? isAsciiHexDigit(c) : isAsciiDigit(c))) notPlain();
            value = value * (hex ? 16 : 10) + std::uint32_t(isAsciiDigit(c) ? c - '0' : lowerAscii(c) - 'a' + 10);
        }
        if (digits == 0 || at == rest.size() || !isXmlChar(value)) notPlain();
        length = at + 2;
        return value;
    }
    static constexpr struct {
        std::string_view name;
        char character;
    } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& entity : entities)
        if (rest.starts_with(entity.name)) {
            length = entity.name.size() + 1;
            return std::uint8_t(entity.character);
        }
    notPlain();
}

char* appendUtf8(std::uint32_t c, char* out) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Writes characters already scanned at `out`, with their references
// replaced and their line ends made line feeds, as XML reads them: a
// carriage return with or without a line feed after it. In an attribute
// value each blank, and each line end, becomes a space. Returns the end of
// what was written, never past `out + raw.size()`.
char* decodeTo(std::string_view raw, bool inValue, char* out) {
    const char* const end = raw.data() + raw.size();
    for (const char* p = raw.data(); p < end;) {
        const char c = *p;
        if (c == '&') {
            std::size_t length = 0;
            out = appendUtf8(reference(p, end, length), out);
            p += length;
        } else if (c == '\r') {
            *out++ = inValue ? ' ' : '\n';
            p += p + 1 < end && p[1] == '\n' ? 2 : 1;
        } else {
            *out++ = inValue && (c == '\t' || c == '\n') ? ' ' : c;
            ++p;
        }
    }
    return out;
}

std::string_view decode(std::string_view raw, bool inValue, TextArena& arena) {
    // A reference is never shorter than what it stands for.
    char* const start = arena.allocate(raw.size());
    char* const out = decodeTo(raw, inValue, start);
    arena.shrinkLast(raw.size() - std::size_t(out - start));
    return std::string_view(start, std::size_t(out - start));
}

using QName = ScanBuffers::Name;

}  // namespace

char* TextArena::allocate(std::size_t size) {
    if (!blocks_.empty() && sizes_[current_] - used_ >= size) {
        char* at = blocks_[current_].get() + used_;
        used_ += size;
        return at;
    }
    std::size_t next = blocks_.empty() ? 0 : current_ + 1;
    while (next < blocks_.size() && sizes_[next] < size) ++next;
    if (next == blocks_.size()) {
        const std::size_t bytes = std::max(arenaBlock, size);
        blocks_.emplace_back(new char[bytes]);
        sizes_.push_back(bytes);
    }
    current_ = next;
    used_ = size;
    return blocks_[next].get();
}

void TextArena::releaseIfLarge() {
    if (blocks_.size() <= 1 && (sizes_.empty() || sizes_[0] == arenaBlock)) return;
    blocks_.clear();
    sizes_.clear();
    clear();
}

void TextArena::clear() {
    current_ = 0;
    used_ = 0;
}

void Document::clear() {
    elements_.clear();
    attributes_.clear();
    texts_.clear();
}

void Document::releaseIfLarge() {
    constexpr std::size_t usual = 256;
    if (elements_.capacity() > usual) std::vector<Element>().swap(elements_);
    if (attributes_.capacity() > usual) std::vector<Attribute>().swap(attributes_);
    texts_.releaseIfLarge();
}

void Document::finish() {
    for (Element& e : elements_) {
        e.firstChild = e.firstChildAt ? &elements_[e.firstChildAt] : nullptr;
        e.next = e.nextAt ? &elements_[e.nextAt] : nullptr;
        e.attributes = e.attributeCount ? &attributes_[e.attributesAt] : nullptr;
    }
}

std::string_view elementText(const Element* e) {
    if (e->firstChild) notPlain();
    return e->text;
}

std::string outerXml(const Element*) { notPlain(); }

bool attribute(const Element* e, const char* name, const char* ns, std::string& value) {
    for (std::uint32_t i = 0; i < e->attributeCount; ++i) {
        const Attribute& a = e->attributes[i];
        if (a.name != name || (ns ? a.ns != ns : !a.ns.empty())) continue;
        value.assign(a.value);
        return true;
    }
    return false;
}

// The scan itself: one pass over the bytes, with the namespace declarations
// in scope and the checks that keep it to the plain shape.
class Scanner {
public:
    Scanner(std::string_view text, ScanBuffers& buffers)
            : s_(text), bindings_(buffers.bindings), attributes_(buffers.attributes) {
        if (text.size() > std::size_t(INT_MAX)) notPlain();
        bindings_.clear();
        if (text.size() > maxDistinctNameBytes) names_ = std::make_unique<DistinctNames>();
    }

    // Past an optional byte order mark, a plain XML declaration and blanks,
    // at the root's start tag.
    void prolog() {
        if (s_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        if (s_.substr(at_).starts_with("<?xml")) declaration();
        do skipBlanks();
        while (otherMarkup(false, nullptr));
        if (at_ + 1 >= s_.size() || s_[at_] != '<' || !isNameStart(s_[at_ + 1])) notPlain();
    }

    // Only blanks, comments and processing instructions may follow the root.
    void epilog() {
        do skipBlanks();
        while (otherMarkup(false, nullptr));
        if (at_ != s_.size()) notPlain();
    }

    // Past the characters and the markup other than tags up to the next tag,
    // in content.
    void passToTag() {
        do characters('<', false);
        while (otherMarkup(true, nullptr));
    }

    // Reads the element whose start tag is at the position, its content
    // included, into `doc`; returns its position there.
    std::uint32_t element(Document& doc, int depth) {
        if (depth > maxDepth) notPlain();
        const auto self = std::uint32_t(doc.elements_.size());
        const Tag tag = startTag(doc);
        if (!tag.empty) {
            std::uint32_t last = 0;
            // The pieces of its text: text runs and CDATA sections, in order.
            // A child element's reading uses the same buffer, but once an
            // element has a child its text plays no part.
            pieces_.clear();
            for (;;) {
                const std::size_t start = at_;
                const bool replaced = characters('<', false);
                if (at_ != start) pieces_.push_back({s_.substr(start, at_ - start), replaced});
                std::string_view cdata;
                if (otherMarkup(true, &cdata)) {
                    // libxml2 keeps a CDATA section's line ends as written.
                    if (!cdata.empty()) pieces_.push_back({cdata, false});
                    continue;
                }
                if (s_[at_ + 1] == '/') {
                    // No child element: its text, blanks and line ends
                    // included, is its value (comments and processing
                    // instructions are no part of it); between child
                    // elements blanks and line ends play no part.
                    if (last == 0) doc.elements_[self].text = joinedPieces(doc.texts_);
                    endTag(tag.qname);
                    break;
                }
                if (!isNameStart(s_[at_ + 1])) notPlain();
                const std::uint32_t child = element(doc, depth + 1);
                Element& e = doc.elements_[self];
                (last ? doc.elements_[last].nextAt : e.firstChildAt) = child;
                last = child;
            }
        }
        bindings_.resize(tag.bindingsMark);
        return self;
    }

    struct Tag {
        std::string_view qname;
        std::size_t bindingsMark = 0;
        bool empty = false;
    };

    // The start tag at the position: adds its element and attributes to
    // `doc` and its namespace declarations to those in scope.
    Tag startTag(Document& doc) {
        ++at_;
        const QName name = qname();
        Tag tag{name.raw, bindings_.size(), false};
        attributes_.clear();
        for (;;) {
            const bool spaced = skipBlanks();
            if (at_ >= s_.size()) notPlain();
            if (s_[at_] == '>') {
                ++at_;
                break;
            }
            if (s_[at_] == '/') {
                if (at_ + 1 >= s_.size() || s_[at_ + 1] != '>') notPlain();
                at_ += 2;
                tag.empty = true;
                break;
            }
            if (!spaced || attributes_.size() == maxAttributes) notPlain();
            const QName attr = qname();
            skipBlanks();
            expect('=');
            skipBlanks();
            if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) notPlain();
            const char quote = s_[at_++];
            const std::size_t start = at_;
            const bool replaced = characters(quote, true);
            std::string_view value = s_.substr(start, at_ - start);
            ++at_;
            if (value.size() > maxText) notPlain();
            if (replaced) value = decode(value, true, doc.texts_);
            for (const auto& [other, otherValue] : attributes_)
                if (other.raw == attr.raw) notPlain();
            attributes_.push_back({attr, value});
            if (attr.raw == "xmlns")
                declare({}, value);
            else if (attr.prefix == "xmlns")
                declare(attr.local, value);
        }

        Element element;
        element.name = name.local;
        element.ns = namespaceOf(name.prefix, true);
        element.attributesAt = std::uint32_t(doc.attributes_.size());
        const std::size_t first = doc.attributes_.size();
        for (const auto& [attr, value] : attributes_) {
            if (attr.raw == "xmlns" || attr.prefix == "xmlns") continue;
            const std::string_view ns = attr.prefix.empty() ? std::string_view() : namespaceOf(attr.prefix, false);
            // The same name in the same namespace through two prefixes.
            for (std::size_t i = first; i < doc.attributes_.size(); ++i)
                if (doc.attributes_[i].name == attr.local && doc.attributes_[i].ns == ns) notPlain();
            doc.attributes_.push_back({attr.local, ns, value});
        }
        element.attributeCount = std::uint32_t(doc.attributes_.size() - first);
        // A flood of small elements would make a tree many times the body's
        // size; such a document is left to libxml2, which bounds its own.
        if ((doc.elements_.size() + 1) * sizeof(Element) + doc.attributes_.size() * sizeof(Attribute) >
            plainTreeBudget(s_.size()))
            notPlain();
        doc.elements_.push_back(element);
        return tag;
    }

    // The end tag at the position ("</"), which must close `qname`.
    void endTag(std::string_view qname) {
        at_ += 2;
        if (s_.substr(at_, qname.size()) != qname) notPlain();
        at_ += qname.size();
        if (at_ < s_.size() && (isNameChar(s_[at_]) || s_[at_] == ':')) notPlain();
        skipBlanks();
        expect('>');
    }

    // Scans characters up to `stop` ('<' in content, the quote in an
    // attribute value), which must come; returns whether any reference or
    // line end needs replacing.
    bool characters(char stop, bool inValue) {
        const char* const begin = s_.data();
        const char* const end = begin + s_.size();
        const char* p = begin + at_;
        bool replaced = false;
        for (;;) {
            // Most characters are ordinary ASCII ones.
            while (p != end && charClasses[static_cast<unsigned char>(*p)] == Ordinary) ++p;
            if (p == end) notPlain();
            const char c = *p;
            if (c == stop) break;
            switch (charClasses[static_cast<unsigned char>(c)]) {
                case Quote:
                    ++p;
                    break;
                case Blank:
                    replaced = replaced || inValue;
                    ++p;
                    break;
                case LineEnd:
                    replaced = true;
                    ++p;
                    break;
                case Reference: {
                    std::size_t length = 0;
                    reference(p, end, length);
                    replaced = true;
                    p += length;
                    break;
                }
                case Bracket:
                    // "]]>" may not stand in text.
                    if (!inValue && end - p >= 3 && p[1] == ']' && p[2] == '>') notPlain();
                    ++p;
                    break;
                case NonAscii:
                    p += characterLength(p, end);
                    break;
                default:  // Invalid, and '<' in a value
                    notPlain();
            }
        }
        if (std::size_t(p - begin) - at_ > maxText || (stop == '<' && p + 1 == end)) notPlain();
        at_ = std::size_t(p - begin);
        return replaced;
    }

    // Past a comment, a processing instruction or, in content, a CDATA
    // section at the position; false when none stands there. A CDATA
    // section's text, as written, goes to `cdata`.
    bool otherMarkup(bool inContent, std::string_view* cdata) {
        const std::string_view rest = s_.substr(at_);
        if (rest.starts_with("<!--")) {
            // "--" may stand only at the comment's end.
            const std::size_t end = s_.find("--", at_ + 4);
            if (end == std::string_view::npos || peekAt(end + 2) != '>') notPlain();
            checkCharacters(at_ + 4, end);
            at_ = end + 3;
            return true;
        }
        if (rest.starts_with("<?")) {
            at_ += 2;
            // The target: a name without a colon; names that begin with
            // "xml", in any case, are reserved.
            const std::size_t target = at_;
            if (!isNameStart(peekAt(at_))) notPlain();
            while (isNameChar(peekAt(at_))) ++at_;
            if (at_ - target >= 3 && equalsIgnoringAsciiCase(s_.substr(target, 3), "xml")) notPlain();
            if (s_.substr(at_).starts_with("?>")) {
                at_ += 2;
                return true;
            }
            if (!skipBlanks()) notPlain();
            const std::size_t end = s_.find("?>", at_);
            if (end == std::string_view::npos) notPlain();
            checkCharacters(at_, end);
            at_ = end + 2;
            return true;
        }
        if (inContent && rest.starts_with("<![CDATA[")) {
            const std::size_t start = at_ + 9;
            const std::size_t end = s_.find("]]>", start);
            if (end == std::string_view::npos) notPlain();
            checkCharacters(start, end);
            if (cdata) *cdata = s_.substr(start, end - start);
            at_ = end + 3;
            return true;
        }
        return false;
    }

    // The text of `pieces_` as one: a view into the document when one piece
    // needs no change, else a copy with its references and line ends replaced.
    std::string_view joinedPieces(TextArena& arena) const {
        if (pieces_.empty()) return {};
        if (pieces_.size() == 1 && !pieces_[0].replaced) return pieces_[0].text;
        std::size_t size = 0;
        for (const Piece& piece : pieces_) size += piece.text.size();
        char* const start = arena.allocate(size);
        char* out = start;
        for (const Piece& piece : pieces_) {
            out = piece.replaced ? decodeTo(piece.text, false, out)
                                 : std::copy(piece.text.begin(), piece.text.end(), out);
        }
        arena.shrinkLast(size - std::size_t(out - start));
        return std::string_view(start, std::size_t(out - start));
    }

    void popBindings(std::size_t mark) { bindings_.resize(mark); }
    std::size_t position() const { return at_; }
    void seek(std::size_t at) { at_ = at; }
    char peek(std::size_t ahead) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }

private:
    // A run of text or a CDATA section's text; `replaced` when a reference
    // or a line end in it needs replacing.
    struct Piece {
        std::string_view text;
        bool replaced = false;
    };

    char peekAt(std::size_t at) const { return at < s_.size() ? s_[at] : '\0'; }

    // The characters from `from` to `to` must all be XML characters, and no
    // more of them than a text may hold.
    void checkCharacters(std::size_t from, std::size_t to) const {
        if (to - from > maxText) notPlain();
        const char* const end = s_.data() + to;
        for (const char* p = s_.data() + from; p < end;) {
            switch (charClasses[static_cast<unsigned char>(*p)]) {
                case Invalid:
                    notPlain();
                case NonAscii:
                    p += characterLength(p, end);
                    break;
                default:
                    ++p;
            }
        }
    }

    bool skipBlanks() {
        const std::size_t start = at_;
        while (at_ < s_.size() && isXmlBlank(s_[at_])) ++at_;
        return at_ != start;
    }

    void expect(char c) {
        if (at_ >= s_.size() || s_[at_] != c) notPlain();
        ++at_;
    }

    void expectWord(std::string_view word) {
        if (!s_.substr(at_).starts_with(word)) notPlain();
        at_ += word.size();
    }

    // A quoted value of the XML declaration.
    std::string_view declarationValue() {
        skipBlanks();
        expect('=');
        skipBlanks();
        if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) notPlain();
        const std::size_t end = s_.find(s_[at_], at_ + 1);
        if (end == std::string_view::npos) notPlain();
        const std::string_view value = s_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        return value;
    }

    // The version 1.0, an encoding of UTF-8 (any case), a standalone of yes or no.
    void declaration() {
        // Nearly every answer has this one.
        constexpr std::string_view usual = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        if (s_.substr(at_, usual.size()) == usual) {
            at_ += usual.size();
            return;
        }
        at_ += 5;
        if (!skipBlanks()) notPlain();
        expectWord("version");
        if (declarationValue() != "1.0") notPlain();
        bool spaced = skipBlanks();
        if (spaced && s_.substr(at_).starts_with("encoding")) {
            expectWord("encoding");
            if (!equalsIgnoringAsciiCase(declarationValue(), "UTF-8")) notPlain();
            spaced = skipBlanks();
        }
        if (spaced && s_.substr(at_).starts_with("standalone")) {
            expectWord("standalone");
            const std::string_view value = declarationValue();
            if (value != "yes" && value != "no") notPlain();
            skipBlanks();
        }
        expectWord("?>");
    }

    // An ASCII name, with at most one prefix.
    QName qname() {
        const char* const begin = s_.data();
        const char* const end = begin + s_.size();
        const char* p = begin + at_;
        const auto ncName = [&] {
            if (p == end || !isNameStart(*p)) notPlain();
            while (++p != end && isNameChar(*p)) {}
        };
        const char* const start = p;
        ncName();
        QName name;
        if (p != end && *p == ':') {
            name.prefix = std::string_view(start, std::size_t(p - start));
            const char* const local = ++p;
            ncName();
            name.local = std::string_view(local, std::size_t(p - local));
            if ((p != end && *p == ':') || name.prefix == "xml") notPlain();
            noteName(name.prefix);
        } else {
            name.local = std::string_view(start, std::size_t(p - start));
        }
        name.raw = std::string_view(start, std::size_t(p - start));
        if (name.raw.size() > maxName) notPlain();
        noteName(name.local);
        at_ = std::size_t(p - begin);
        return name;
    }

    void declare(std::string_view prefix, std::string_view uri) {
        if (prefix == "xml" || prefix == "xmlns" || (!prefix.empty() && uri.empty()) || uri == xmlNamespace ||
            uri == xmlnsNamespace)
            notPlain();
        if (!uri.empty()) {
            noteName(uri);
            requireUri(uri);
        }
        if (bindings_.size() == maxNamespacesInScope) notPlain();
        bindings_.push_back({prefix, uri});
    }

    // libxml2 refuses a namespace name that is not a URI reference by its
    // own reading of one; it is asked here too, so that the two agree. The
    // few names an answer declares again and again are asked once.
    void requireUri(std::string_view uri) {
        for (const std::string_view known : knownUris_)
            if (known == uri) return;
        const std::string text(uri);
        xmlURI* parsed = xmlParseURI(text.c_str());
        if (!parsed) notPlain();
        xmlFreeURI(parsed);
        // Only a view into the document itself stays valid; a name with a
        // reference in it was decoded into a buffer that is used again.
        const bool inDocument = uri.data() >= s_.data() && uri.data() + uri.size() <= s_.data() + s_.size();
        if (inDocument) knownUris_[nextKnownUri_++ % knownUris_.size()] = uri;
    }

    // The namespace a prefix stands for: for an element's own empty prefix
    // the default namespace, if any; for an attribute's prefix the bound one.
    std::string_view namespaceOf(std::string_view prefix, bool element) const {
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) return b->uri;
        if (!prefix.empty() || !element) notPlain();
        return {};
    }

    // libxml2 keeps each distinct name and namespace in a dictionary of
    // bounded size; a document with more distinct names than a small part of
    // it is left to libxml2. Only a document longer than that part can have
    // so many.
    void noteName(std::string_view name) {
        if (names_) names_->note(name);
    }

    struct DistinctNames {
        // Most names repeat: a small table of recent ones spares looking them up.
        std::array<std::string_view, 256> recent{};
        std::unordered_set<std::string_view> seen;
        std::size_t bytes = 0;

        void note(std::string_view name) {
            std::string_view& slot = recent[(name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                                             static_cast<unsigned char>(name.back())) %
                                            recent.size()];
            if (slot == name) return;
            slot = name;
            if (seen.insert(name).second && (bytes += name.size()) > maxDistinctNameBytes) notPlain();
        }
    };

    std::string_view s_;
    std::size_t at_ = 0;
    std::vector<ScanBuffers::Binding>& bindings_;
    std::vector<std::pair<QName, std::string_view>>& attributes_;
    std::unique_ptr<DistinctNames> names_;
    std::vector<Piece> pieces_;
    std::array<std::string_view, 8> knownUris_{};
    std::size_t nextKnownUri_ = 0;
};

void parse(std::string_view bytes, Document& doc) {
    Scanner scanner(bytes, doc.buffers_);
    scanner.prolog();
    doc.clear();
    // Enough for a usual reply without growing.
    doc.elements_.reserve(16);
    doc.attributes_.reserve(8);
    scanner.element(doc, 0);
    scanner.epilog();
    doc.finish();
}

Stream::Stream(std::string_view body) : scanner_(std::make_unique<Scanner>(body, buffers_)) { scanner_->prolog(); }
Stream::~Stream() = default;

std::string_view Stream::name() const { return current_.name; }
std::string_view Stream::namespaceUri() const { return current_.ns; }
bool Stream::isEmptyElement() const { return current_.empty; }

const Element* Stream::expand() {
    if (!pending_) notPlain();
    readCurrent(item_);
    return item_.root();
}

void Stream::readCurrent(Document& into) {
    // Read again from its start tag, into a tree of its own.
    scanner_->popBindings(current_.bindingsMark);
    scanner_->seek(current_.tagAt);
    into.clear();
    scanner_->element(into, int(open_.size()));
    into.finish();
    pending_ = false;
}

void Stream::pass() {
    if (!pending_) return;
    if (current_.empty) {
        scanner_->popBindings(current_.bindingsMark);
        pending_ = false;
    } else {
        readCurrent(skipped_);
    }
}

bool Stream::sibling() {
    if (open_.empty()) {
        if (rootSeen_) notPlain();
        rootSeen_ = true;
    } else {
        scanner_->passToTag();
        if (scanner_->peek(1) == '/') {
            scanner_->endTag(open_.back().qname);
            scanner_->popBindings(open_.back().bindingsMark);
            open_.pop_back();
            return false;
        }
        if (!isNameStart(scanner_->peek(1))) notPlain();
    }
    if (open_.size() > std::size_t(maxDepth)) notPlain();
    Current current;
    current.tagAt = scanner_->position();
    current.bindingsMark = 0;
    tag_.clear();
    const Scanner::Tag tag = scanner_->startTag(tag_);
    tag_.finish();
    current.qname = tag.qname;
    current.bindingsMark = tag.bindingsMark;
    current.empty = tag.empty;
    current.name = tag_.root()->name;
    current.ns = tag_.root()->ns;
    current_ = current;
    pending_ = true;
    return true;
}

bool Stream::nextElementAt(int depth, bool first) {
    if (first && pending_) {
        // An empty element has no children to move into.
        if (current_.empty) return false;
        open_.push_back({current_.qname, current_.bindingsMark});
        pending_ = false;
    } else if (!first) {
        pass();
    }
    // The reading's moves keep to one level at a time.
    if (std::size_t(depth) != open_.size()) notPlain();
    return sibling();
}

bool Stream::restIsPlain() {
    pass();
    while (!open_.empty()) {
        if (!sibling()) continue;
        if (open_.size() == 1 && (current_.name == "Header" || current_.name == "Body")) return false;
        pass();
    }
    scanner_->epilog();
    return true;
}

}  // namespace tavrik::plain
