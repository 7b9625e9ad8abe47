/*
 * Reads a request in one pass with a single position, at_, and builds the tree on the way. The
 * loop in read picks a start tag, an end tag or content by the next bytes until the root element
 * closes; open_ keeps the nesting and bindings_ the namespaces in scope. A method returns false at
 * the first thing it does not take, and that ends the read. False therefore says nothing about
 * whether the document is valid, only that this reader leaves it alone, and the tree is finished
 * only after true.
 */
#include "soap/plain_request.h"

#include "soap/attribute_flood.h"
#include "util/xml_chars.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tavrik::sandbox {
namespace {

constexpr std::size_t mostBytes = 1024 * 1024;
constexpr std::size_t mostDepth = 64;
// Counted over the name as written, with its prefix and colon.
constexpr std::size_t mostNameLength = 256;

// The namespaces whose declaration libxml2 refuses or passes over.
constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view xmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// What each byte may be, looked up once a byte: every byte of a request
// passes through here.
enum ByteClass : unsigned char {
    // One bit for each class, so that a byte can belong to several and one lookup answers for any
    // of them.
    blankByte = 1,      // blanks between markup (no carriage return: never plain)
    nameStartByte = 2,  // ASCII letters and '_'
    nameByte = 4,       // and digits, '-', '.'
    valueByte = 8,      // printable ASCII but '<' and '&': attribute values
    textByte = 16,      // ASCII text that needs no look: not '<', '&', '>' or a control
};

// The order matters: the ranges are filled first and the exceptions then taken out. Bytes from
// 0x80 up stay 0, which sends them to the check for multi-byte characters in content and refuses
// them in names and attribute values.
constexpr std::array<unsigned char, 256> byteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0x20; c <= 0x7E; ++c) classes[c] = valueByte | textByte;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] |= nameStartByte | nameByte;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= nameStartByte | nameByte;
    for (int c = '0'; c <= '9'; ++c) classes[c] |= nameByte;
    classes['_'] |= nameStartByte | nameByte;
    classes['-'] |= nameByte;
    classes['.'] |= nameByte;
    classes['<'] = 0;
    classes['&'] = 0;
    // Still allowed in an attribute value, but in text content has to see it, to find a "]]>".
    classes['>'] &= ~textByte;
    classes[0x7F] = textByte;
    classes[' '] |= blankByte;
    // Not a valueByte: an XML parser turns a tab or line feed in an attribute value into a space,
    // which a view of the raw bytes cannot do.
    classes['\t'] = blankByte | textByte;
    classes['\n'] = blankByte | textByte;
    return classes;
}();

// The cast keeps a byte over 0x7F from becoming a negative index where char is signed.
bool is(char c, ByteClass byteClass) { return byteClasses[static_cast<unsigned char>(c)] & byteClass; }
bool isBlank(char c) { return is(c, blankByte); }
bool isNameStart(char c) { return is(c, nameStartByte); }
bool isNameChar(char c) { return is(c, nameByte); }

struct Name {
    std::string_view whole, prefix, local;
};

struct Attribute {
    Name name;
    std::string_view value;
};

// A namespace in scope: the prefix (empty for the default namespace), its
// name (empty: none), and the depth of the element that declared it.
struct Binding {
    // The depth is the number of elements open around the declaring one, so 0 for the root's
    // declarations.
    std::string_view prefix, ns;
    std::size_t depth;
};

class PlainReader {
public:
    PlainReader(std::string_view document, RequestTree& tree) : text_(document), tree_(tree) {}

    bool read() {
        // A parser turns carriage returns into line feeds; the texts here are passed on as they
        // stand, so a document with one is not taken.
        if (text_.size() > mostBytes || text_.find('\r') != std::string_view::npos) return false;
        if (text_.substr(0, 5) == "<?xml" && !declaration()) return false;
        skipBlanks();
        // The root's start tag is read before the loop, so that an empty open_ below means the
        // root has closed. A root written as "<a/>" skips the loop altogether.
        if (at_ >= text_.size() || text_[at_] != '<' || !startTag()) return false;
        while (!open_.empty()) {
            if (at_ >= text_.size()) return false;
            if (text_[at_] == '<') {
                // Comments, CDATA sections and processing instructions go to startTag too, which
                // refuses them because '!' and '?' cannot start a name.
                const char next = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
                if (next == '/') {
                    if (!endTag()) return false;
                } else if (!startTag()) {
                    return false;
                }
            } else if (!content()) {
                return false;
            }
        }
        skipBlanks();
        // Anything but blanks after the root refuses the document.
        return at_ == text_.size();
    }

private:
    bool skipBlanks() {
        const std::size_t from = at_;
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
        return at_ > from;
    }

    bool take(std::string_view expected) {
        // Near the end of the document the slice is shorter than what is expected and so does not
        // match.
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // A quoted value; false past the end or for a character outside
    // printable ASCII, a '<' or a reference.
    bool quoted(std::string_view& value) {
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
        const char quote = text_[at_++];
        const std::size_t from = at_;
        for (; at_ < text_.size() && text_[at_] != quote; ++at_)
            if (!is(text_[at_], valueByte)) return false;
        if (at_ >= text_.size()) return false;
        value = text_.substr(from, at_ - from);
        ++at_;
        return true;
    }

    // name Eq value, with Eq = blanks? '=' blanks?.
    bool pseudoAttribute(std::string_view name, std::string_view& value) {
        // May fail with at_ already moved on; a caller for which the attribute is optional has to
        // put it back.
        if (!skipBlanks() || !take(name)) return false;
        skipBlanks();
        if (!take("=")) return false;
        skipBlanks();
        return quoted(value);
    }

    bool declaration() {
        at_ = 5;
        std::string_view version;
        if (!pseudoAttribute("version", version) || version != "1.0") return false;
        const std::size_t beforeEncoding = at_;
        std::string_view encoding;
        if (pseudoAttribute("encoding", encoding)) {
            if (encoding.size() != 5) return false;
            // Setting bit 0x20 folds the case of the three letters, as 'U' (0x55) becomes 'u'
            // (0x75); the '-' and the '8' have to match exactly.
            for (std::size_t i = 0; i < 5; ++i)
                if ((encoding[i] | (i < 3 ? 0x20 : 0)) != "utf-8"[i]) return false;
        } else {
            // Also reached for a malformed encoding, which then stands where "?>" is expected
            // below and fails there.
            at_ = beforeEncoding;
        }
        const std::size_t beforeStandalone = at_;
        std::string_view standalone;
        if (pseudoAttribute("standalone", standalone)) {
            if (standalone != "yes" && standalone != "no") return false;
        } else {
            at_ = beforeStandalone;
        }
        skipBlanks();
        return take("?>");
    }

    bool name(Name& out) {
        const std::size_t from = at_;
        // 0 can mean no colon because a name comes after a '<' and so never starts at offset 0. In
        // "<soap:Body" the name starts at 1 and the colon is at 5, giving the prefix "soap" and
        // the local name "Body".
        std::size_t colon = 0;
        if (at_ >= text_.size() || !isNameStart(text_[at_])) return false;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == ':') {
                // Refuses a second colon, and one that no name start follows.
                if (colon || at_ + 1 >= text_.size() || !isNameStart(text_[at_ + 1])) return false;
                colon = at_;
                ++at_;
            } else if (!isNameChar(c)) {
                break;
            }
        }
        if (at_ - from > mostNameLength) return false;
        out.whole = text_.substr(from, at_ - from);
        out.prefix = colon ? text_.substr(from, colon - from) : std::string_view();
        out.local = colon ? text_.substr(colon + 1, at_ - colon - 1) : out.whole;
        return true;
    }

    // The namespace a prefix stands for here; false when it is undeclared.
    bool resolve(std::string_view prefix, std::string_view& ns) const {
        // Searched from the innermost declaration outwards, so that a prefix declared again hides
        // the outer one.
        for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
            if (binding->prefix == prefix) {
                ns = binding->ns;
                return true;
            }
        }
        ns = {};
        // With no declaration in scope the default namespace is simply none, while a prefix has to
        // be declared.
        return prefix.empty();
    }

    bool declare(std::string_view prefix, std::string_view ns) {
        if (ns == xmlNamespace || ns == xmlnsNamespace) return false;
        // xmlns="" is taken, as it switches the default namespace off, but a prefix cannot be
        // bound to an empty name.
        if (!prefix.empty() && (ns.empty() || prefix == "xml" || prefix == "xmlns")) return false;
        // Runs before the element is pushed on open_; close relies on this depth to find the
        // bindings again.
        bindings_.push_back({prefix, ns, open_.size()});
        return true;
    }

    bool startTag() {
        ++at_;
        Name element;
        if (!name(element) || open_.size() >= mostDepth) return false;
        attributes_.clear();
        bool empty = false;
        for (;;) {
            // Remembered because a blank is optional before the end of the tag but required before
            // an attribute: a="1"b="2" is refused.
            const bool blank = skipBlanks();
            if (take(">")) break;
            if (take("/>")) {
                empty = true;
                break;
            }
            Attribute attribute;
            if (!blank || !name(attribute.name)) return false;
            skipBlanks();
            if (!take("=")) return false;
            skipBlanks();
            if (!quoted(attribute.value)) return false;
            // No more than the parser is let see (the check for one given
            // twice compares each with those before it).
            if (attributes_.size() >= maxAttributesPerElement) return false;
            for (const Attribute& before : attributes_)
                if (before.name.whole == attribute.name.whole) return false;
            attributes_.push_back(attribute);
        }
        // Declarations are gathered before any prefix is resolved, since the element's own name
        // and its earlier attributes may use a prefix that is declared later in the same tag.
        for (const Attribute& attribute : attributes_) {
            const bool declaresDefault = attribute.name.prefix.empty() && attribute.name.local == "xmlns";
            if (declaresDefault || attribute.name.prefix == "xmlns") {
                if (!declare(declaresDefault ? std::string_view() : attribute.name.local, attribute.value))
                    return false;
            }
        }
        std::string_view ns;
        if (element.prefix == "xml" || !resolve(element.prefix, ns)) return false;
        tree_.open({}, element.local, ns.data(), ns);
        for (const Attribute& attribute : attributes_) {
            const std::string_view prefix = attribute.name.prefix;
            // Attributes without a prefix, declarations and xml: attributes are checked for their
            // form above but not put in the tree.
            if (prefix.empty() || prefix == "xmlns" || prefix == "xml") continue;
            std::string_view attributeNs;
            if (!resolve(prefix, attributeNs)) return false;
            tree_.attribute(attribute.name.local, attributeNs, attribute.value);
        }
        // An empty element is pushed as well, so that close takes it and its bindings off in the
        // same way as any other.
        open_.push_back(element.whole);
        if (empty) close();
        return true;
    }

    void close() {
        tree_.close();
        // Popped first, so that open_.size() is again what it was when the element declared its
        // namespaces. For a child of the root it goes from 2 to 1, which drops the bindings of
        // depth 1 and keeps the root's at 0.
        open_.pop_back();
        while (!bindings_.empty() && bindings_.back().depth == open_.size()) bindings_.pop_back();
    }

    bool endTag() {
        at_ += 2;
        Name element;
        // Compared as written, prefix included, as XML requires. open_ is not empty here, because
        // read calls this only while an element is open.
        if (!name(element) || element.whole != open_.back()) return false;
        skipBlanks();
        if (!take(">")) return false;
        close();
        return true;
    }

    // A character or entity reference, appended to the text.
    bool reference() {
        ++at_;
        for (const auto& [entity, character] : {std::pair<std::string_view, char>{"lt;", '<'},
                                                {"gt;", '>'},
                                                {"amp;", '&'},
                                                {"quot;", '"'},
                                                {"apos;", '\''}}) {
            // The semicolon is part of the match, so "&ltx;" is not taken for "&lt;".
            if (take(entity)) {
                tree_.text(std::string_view(&character, 1));
                return true;
            }
        }
        // A named entity other than these five stops here.
        if (!take("#")) return false;
        const bool hex = take("x");
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; at_ < text_.size() && text_[at_] != ';'; ++at_, ++digits) {
            const char c = text_[at_];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            // Seven digits at most keep value within 32 bits, the largest being 0xFFFFFFF; a
            // reference with more, even if they are leading zeros, is not taken. "&#x41;" gives 4
            // * 16 + 1 = 65, an 'A'.
            if (digit < 0 || digits >= 7) return false;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (digits == 0 || !take(";") || !isXmlChar(value)) return false;
        std::string character;
        appendUtf8(character, value);
        // A reference is a piece of text of its own: "a&amp;b" reaches the tree in three calls,
        // "a", "&" and "b".
        tree_.text(character);
        return true;
    }

    // Text up to the next markup.
    bool content() {
        if (text_[at_] == '&') return reference();
        const std::size_t from = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (is(c, textByte)) {
                ++at_;
                continue;
            }
            if (c == '<' || c == '&') break;
            if (static_cast<unsigned char>(c) >= 0x80) {
                // A length of 0 marks bytes that are no character XML allows, and refuses the
                // document.
                const std::size_t length = xmlCharLength(text_, at_);
                if (length == 0) return false;
                at_ += length;
                continue;
            }
            // A control, or a '>' that may end "]]>".
            if (c != '>' || (at_ - from >= 2 && text_.substr(at_ - 2, 2) == "]]")) return false;
            ++at_;
        }
        tree_.text(text_.substr(from, at_ - from));
        return true;
    }

    std::string_view text_;
    RequestTree& tree_;
    std::size_t at_ = 0;
    std::vector<std::string_view> open_;  // the names of the open elements, as written
    std::vector<Binding> bindings_;
    // The attributes of the tag being read; a member so that its memory serves one tag after
    // another.
    std::vector<Attribute> attributes_;
};

}  // namespace

bool readPlainRequest(std::string_view document, RequestTree& tree) {
    // The tree may still hold an earlier request, or half of one.
    tree.clear();
    if (!PlainReader(document, tree).read()) return false;
    tree.finish();
    return true;
}

}  // namespace tavrik::sandbox
