// Reads a response envelope into the result of one operation: the first byte
// picks the operation among the contract's and the test contract's (so that
// every kind of result is read), the rest is the body. Any outcome but a
// result or a tavrik::Error is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TavrikWebservice.h"
#include "errors.h"
#include "interface_registry.h"
#include "sample_contract.h"
#include "soap_reader.h"

namespace {

const std::vector<const tavrik::OperationInfo*>& operations() {
    static const std::vector<const tavrik::OperationInfo*> all = [] {
        tavrik::RegisterTavrikWebservice();
        std::vector<const tavrik::OperationInfo*> list;
        for (const auto* iface : {tavrik::InterfaceRegistry::instance().find("ITavrikWebservice"), &sample::registerSample()})
            for (const auto& op : iface->operations) list.push_back(&op);
        return list;
    }();
    return all;
}

// Storage of the result kind's own C++ type (value_ref.h).
std::shared_ptr<void> storageFor(const tavrik::TypeInfo* type) {
    using tavrik::Kind;
    if (!type) return std::make_shared<std::int64_t>(0);
    switch (type->kind) {
    case Kind::String: return std::make_shared<std::string>();
    case Kind::Int32: return std::make_shared<std::int32_t>(0);
    case Kind::Int64: return std::make_shared<std::int64_t>(0);
    case Kind::Boolean: return std::make_shared<bool>(false);
    case Kind::Enumeration: return std::make_shared<std::uint8_t>(0);
    case Kind::Record:
    case Kind::DateTime: return std::make_shared<std::unique_ptr<tavrik::Remotable>>();
    case Kind::Array: return type->array.make();
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& all = operations();
    const tavrik::OperationInfo& op = *all[data[0] % all.size()];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::shared_ptr<void> result = storageFor(op.result);
    try {
        tavrik::readResponse(op, body, result.get());
    } catch (const tavrik::Error&) {
    }
    return 0;
}
