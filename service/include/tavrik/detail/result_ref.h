// Not for direct use: part of the invoker's interface (invoker.h), installed
// because the public headers include it. A program calls the contract's
// operations (TavrikWebservice.h) and never builds a ResultRef itself.
//
// Where a call's result is written: storage of the result kind's own C++ type
// (value_ref.h) together with the registered C++ type it is meant for. The
// invoker compares that type with the operation's registered result type
// before it writes anything, so that storage of the wrong type fails the call
// with an error instead of being written over.
//
//   std::int32_t credit = 0;
//   invoker.call("ITavrikWebservice", "GetCredit", arguments, ResultRef::to<std::int32_t>(credit));
//
//   std::unique_ptr<Remotable> record;  // records and date-time values
//   invoker.call("ITavrikWebservice", "GroupSms", arguments, ResultRef::to<ReturnSmsResult>(record));
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeindex>

#include "tavrik/detail/remotable.h"

namespace tavrik {

namespace registration {

template <class V> struct StorageFor {
    using type = V;  // strings, integers, booleans and arrays
};
template <class V>
requires std::is_enum_v<V>
struct StorageFor<V> {
    using type = std::uint8_t;  // the literal's position
};
template <class V>
requires std::is_base_of_v<Remotable, V>
struct StorageFor<V> {
    using type = std::unique_ptr<Remotable>;  // records and date-time values
};

}  // namespace registration

// The storage that a value of registered C++ type V is read into.
template <class V> using StorageOf = typename registration::StorageFor<V>::type;

class ResultRef {
public:
    // No storage: the result of an operation that returns nothing.
    ResultRef() = default;

    // Storage for the result of an operation registered with result type V.
    template <class V> static ResultRef to(StorageOf<V>& storage) { return ResultRef(&storage, typeid(V)); }

    void* storage() const { return storage_; }
    // The registered C++ type the storage is for; void for no storage.
    std::type_index type() const { return type_; }

private:
    friend class ValueStorage;
    ResultRef(void* storage, std::type_index type) : storage_(storage), type_(type) {}

    void* storage_ = nullptr;
    std::type_index type_ = typeid(void);
};

}  // namespace tavrik
