// Reads a response envelope into the result of one operation: the first byte
// picks the operation among the contract's and the test contract's (so that
// every kind of result is read), the rest is the body. Any outcome but a
// result or a tavrik::Error is a finding, and so is a reading that differs
// from the one of libxml2's whole tree: readResponse reads a plain document
// with the plain reader and an array result while it streams. Eight 0xFE
// bytes in the body stand for a text beyond the parser's size limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "metadata/interface_registry.h"
#include "metadata/value_storage.h"
#include "sample_contract.h"
#include "soap/reader.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"

namespace {

const std::vector<const tavrik::OperationInfo*>& operations() {
    static const std::vector<const tavrik::OperationInfo*> all = [] {
        tavrik::RegisterTavrikWebservice();
        std::vector<const tavrik::OperationInfo*> list;
        for (const auto* iface :
             {tavrik::InterfaceRegistry::instance().find("ITavrikWebservice"), &sample::registerSample()})
            for (const auto& op : iface->operations) list.push_back(&op);
        return list;
    }();
    return all;
}

// Whether two values of `type` are the same, by the registered metadata.
bool same(const tavrik::TypeInfo& type, tavrik::ValueRef a, tavrik::ValueRef b) {
    using tavrik::Kind;
    switch (type.kind) {
        case Kind::String:
            return *static_cast<const std::string*>(a.ptr) == *static_cast<const std::string*>(b.ptr);
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Boolean:
        case Kind::Enumeration:
            return a.number == b.number;
        case Kind::DateTime:
            if (!a.ptr || !b.ptr) return a.ptr == b.ptr;
            return static_cast<const tavrik::DateTimeValue*>(a.ptr)->text() ==
                   static_cast<const tavrik::DateTimeValue*>(b.ptr)->text();
        case Kind::Record: {
            if (!a.ptr || !b.ptr) return a.ptr == b.ptr;
            const auto& ra = *static_cast<const tavrik::Remotable*>(a.ptr);
            const auto& rb = *static_cast<const tavrik::Remotable*>(b.ptr);
            for (std::size_t i = 0; i < type.members.size(); ++i) {
                const auto& m = type.members[i];
                if (m.specified && m.specified(ra) != m.specified(rb)) return false;
                if (ra.memberMarkedNil(i) != rb.memberMarkedNil(i)) return false;
                if (!same(*m.type, m.get(ra), m.get(rb))) return false;
            }
            return true;
        }
        case Kind::Array: {
            const std::size_t n = type.array.size(a.ptr);
            if (n != type.array.size(b.ptr)) return false;
            for (std::size_t i = 0; i < n; ++i)
                if (!same(*type.entry, type.array.at(a.ptr, i), type.array.at(b.ptr, i))) return false;
            return true;
        }
    }
    return false;
}

// The value held in result storage of `type` (value_ref.h), as a ValueRef.
tavrik::ValueRef valueOf(const tavrik::TypeInfo& type, const void* storage) {
    using tavrik::Kind;
    switch (type.kind) {
        case Kind::String:
        case Kind::Array:
            return {storage, 0};
        case Kind::Int32:
            return {nullptr, *static_cast<const std::int32_t*>(storage)};
        case Kind::Int64:
            return {nullptr, *static_cast<const std::int64_t*>(storage)};
        case Kind::Boolean:
            return {nullptr, *static_cast<const bool*>(storage)};
        case Kind::Enumeration:
            return {nullptr, *static_cast<const std::uint8_t*>(storage)};
        case Kind::Record:
        case Kind::DateTime:
            return {static_cast<const std::unique_ptr<tavrik::Remotable>*>(storage)->get(), 0};
    }
    return {};
}

// The error's message, or nothing when the read succeeded.
template <class Read> std::string outcome(Read read) {
    try {
        read();
    } catch (const tavrik::Error& e) {
        return std::string("error: ") + e.what();
    }
    return "";
}

// The body with its first two runs of eight 0xFE bytes each made one run
// of 10,000,001 letters: one text beyond the parser's 10,000,000-byte limit,
// from a small input. The runs are found byte by byte, without a string
// search that the fuzzer would learn to write into every input, each of
// which would then cost a 10 MB parse.
std::string expandHuge(const std::string& body) {
    static const std::string huge = [] {
        std::string text;
        text.resize(10'000'001, 'h');
        return text;
    }();
    std::string out;
    int run = 0, expanded = 0;
    for (const char c : body) {
        out += c;
        run = static_cast<unsigned char>(c) == 0xFE ? run + 1 : 0;
        if (run == 8 && expanded < 2) {
            out.resize(out.size() - 8);
            out += huge;
            run = 0;
            ++expanded;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& all = operations();
    const tavrik::OperationInfo& op = *all[data[0] % all.size()];
    const std::string body = expandHuge(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const tavrik::ValueStorage result(op.result);
    const std::string streamed = outcome([&] { tavrik::readResponse(op, body, result.result()); });
    const tavrik::ValueStorage fromTree(op.result);
    const std::string tree = outcome([&] { tavrik::readResponseFromTree(op, body, fromTree.get()); });
    if (streamed != tree ||
        (tree.empty() && op.result &&
         !same(*op.result, valueOf(*op.result, result.get()), valueOf(*op.result, fromTree.get())))) {
        std::fprintf(stderr, "read: %s\nfrom the tree: %s\n", streamed.c_str(), tree.c_str());
        std::abort();
    }
    return 0;
}
