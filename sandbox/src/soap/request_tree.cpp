/*
 * Builds a request's element tree in two stages. While parser events arrive, open(), attribute()
 * and close() record elements as offsets and indices, because the buffers may move as they grow;
 * finish() then turns these into nodes whose views and pointers lead into the tree's own buffers.
 * Those nodes therefore hold only until the tree is cleared or built again. A borrowed tree goes
 * back through its deleter to a spare slot of the thread, where the next request picks it up.
 */
#include "soap/request_tree.h"

#include "soap/namespaces.h"

namespace tavrik::sandbox {
namespace {

// A tree that grew past this for a large request is freed rather than kept,
// so that one large request does not leave each thread holding its size.
constexpr std::size_t mostKeptBytes = 64 * 1024;

// Namespaces remembered by the parser's pointer; a document with more is
// read all the same, their names copied again.
constexpr std::size_t mostKnownNamespaces = 8;

// Null while the tree is lent out. It has the plain deleter, so a tree still here when the thread
// ends is freed, not returned again.
thread_local std::unique_ptr<RequestTree> spareTree;

}  // namespace

void RequestTree::clear() {
    names_.clear();
    text_.clear();
    pending_.clear();
    open_.clear();
    known_.clear();
    nodes_.clear();
}

void RequestTree::open(std::string_view prefix, std::string_view localName, const void* nsKey, std::string_view ns) {
    Pending element;
    element.nameAt = names_.size();
    if (!prefix.empty()) {
        names_.append(prefix);
        names_ += ':';
    }
    names_.append(localName);
    element.nameSize = names_.size() - element.nameAt;
    if (!ns.empty()) {
        const KnownNs* known = nullptr;
        for (const KnownNs& candidate : known_)
            if (candidate.key == nsKey) known = &candidate;
        if (known) {
            element.nsAt = known->at;
            element.nsSize = known->size;
        } else {
            element.nsAt = names_.size();
            element.nsSize = ns.size();
            names_.append(ns);
            if (known_.size() < mostKnownNamespaces) known_.push_back({nsKey, element.nsAt, element.nsSize});
        }
    }
    // All text shares one buffer, so an element's range spans its descendants' text: if a holds
    // "x", then a child b with "y", then "z", a covers 0 to 3 and b covers 1 to 2.
    element.textBegin = text_.size();
    const std::size_t index = pending_.size();
    // The links are made before the push_back below, which may move pending_ and would leave the
    // parent reference dangling.
    if (!open_.empty()) {
        Pending& parent = pending_[open_.back()];
        if (parent.lastChild == none) {
            parent.firstChild = index;
        } else {
            pending_[parent.lastChild].next = index;
        }
        parent.lastChild = index;
    }
    pending_.push_back(element);
    open_.push_back(index);
}

void RequestTree::attribute(std::string_view localName, std::string_view ns, std::string_view value) {
    Pending& element = pending_.back();
    if (!element.nilSeen && localName == "nil" && ns == xsiNs) {
        element.nilSeen = true;
        element.nil = value == "true" || value == "1";
    } else if (!element.mustUnderstandSeen && localName == "mustUnderstand" && ns == soap11EnvelopeNs) {
        element.mustUnderstandSeen = true;
        element.mustUnderstand = value == "1" || value == "true";
    }
}

void RequestTree::close() {
    if (open_.empty()) return;
    pending_[open_.back()].textEnd = text_.size();
    open_.pop_back();
}

void RequestTree::finish() {
    // Sized once before any address is taken: a later resize could move the nodes away from the
    // pointers to them.
    nodes_.resize(pending_.size());
    const auto node = [this](std::size_t index) { return index == none ? nullptr : &nodes_[index]; };
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Pending& built = pending_[i];
        RequestNode& out = nodes_[i];
        out.name = std::string_view(names_).substr(built.nameAt, built.nameSize);
        out.ns = std::string_view(names_).substr(built.nsAt, built.nsSize);
        out.text = std::string_view(text_).substr(built.textBegin, built.textEnd - built.textBegin);
        out.firstChild = node(built.firstChild);
        out.next = node(built.next);
        out.nil = built.nil;
        out.mustUnderstand = built.mustUnderstand;
    }
}

std::size_t RequestTree::capacity() const {
    return names_.capacity() + text_.capacity() + pending_.capacity() * sizeof(Pending) +
           open_.capacity() * sizeof(std::size_t) + known_.capacity() * sizeof(KnownNs) +
           nodes_.capacity() * sizeof(RequestNode);
}

// Ownership is taken first, so the early return frees the tree: when the thread already has a
// spare, or when this one has grown too large to keep.
void ReturnRequestTree::operator()(RequestTree* tree) const noexcept {
    std::unique_ptr<RequestTree> returned(tree);
    if (spareTree || returned->capacity() > mostKeptBytes) return;
    returned->clear();
    spareTree = std::move(returned);
}

RequestTreePtr borrowRequestTree() {
    if (spareTree) return RequestTreePtr(spareTree.release());
    return RequestTreePtr(new RequestTree);
}

}  // namespace tavrik::sandbox
