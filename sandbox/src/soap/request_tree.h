#pragma once
// A request's elements as the endpoint reads them, built from the parser's
// events into buffers a thread keeps from one request to the next: no
// allocation for each element, name or text once they have grown to the
// size of the usual request.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sandbox {

struct RequestNode {
    // The local name; "prefix:name" for a prefix that was never declared,
    // as libxml2 names such an element.
    std::string_view name;
    std::string_view ns;  // empty: in no namespace
    // The text of the element and of all its descendants, in document order.
    std::string_view text;
    const RequestNode* firstChild = nullptr;  // elements only
    const RequestNode* next = nullptr;
    bool nil = false;             // xsi:nil with the value "true" or "1"
    bool mustUnderstand = false;  // the SOAP envelope's mustUnderstand with "1" or "true"
};

class RequestTree {
public:
    // The document's element, once finish() has run; none before.
    const RequestNode* root() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

    // Building, in document order. The texts are copied: the parser's
    // buffers are its own.
    void clear();
    void open(std::string_view prefix, std::string_view localName, const void* nsKey, std::string_view ns);
    // An attribute of the element just opened, its value as read. Of two
    // with one name the first counts, as a search of the attributes finds.
    void attribute(std::string_view localName, std::string_view ns, std::string_view value);
    void close();
    void text(std::string_view chars) { text_.append(chars); }
    void finish();

    // The bytes the buffers hold on to.
    std::size_t capacity() const;

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Pending {
        std::size_t nameAt = 0, nameSize = 0, nsAt = 0, nsSize = 0, textBegin = 0, textEnd = 0;
        std::size_t firstChild = none, lastChild = none, next = none;
        bool nil = false, mustUnderstand = false;
        bool nilSeen = false, mustUnderstandSeen = false;
    };
    // A namespace met before in this document, by the parser's own pointer
    // to its name (one per distinct name for the whole parse).
    struct KnownNs {
        const void* key;
        std::size_t at, size;
    };

    std::string names_;  // names and namespaces
    std::string text_;
    std::vector<Pending> pending_;
    std::vector<std::size_t> open_;  // the elements not yet closed, outermost first
    std::vector<KnownNs> known_;
    std::vector<RequestNode> nodes_;
};

// Gives the tree back to the thread it is freed on, for its next request.
struct ReturnRequestTree {
    void operator()(RequestTree* tree) const noexcept;
};
using RequestTreePtr = std::unique_ptr<RequestTree, ReturnRequestTree>;

// This thread's spare tree, or a new one when it is lent out.
RequestTreePtr borrowRequestTree();

}  // namespace tavrik::sandbox
