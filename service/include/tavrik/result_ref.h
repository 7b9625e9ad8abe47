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
//   readResponse(operation, body, ResultRef::to<ReturnSmsResult>(record));
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeindex>

#include "tavrik/remotable.h"

namespace tavrik {

struct TypeInfo;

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

// Owns storage for one value of a type known only at run time, as generic
// readers and tools need it.
class ValueStorage {
public:
    // Null: no value, for an operation that returns nothing.
    explicit ValueStorage(const TypeInfo* type);

    ResultRef result() const { return ResultRef(storage_.get(), registered_); }
    void* get() const { return storage_.get(); }

    // The storage as the kind's own C++ type S; raises an error for another S.
    template <class S> S& as() const {
        requireStorageType(typeid(S));
        return *static_cast<S*>(storage_.get());
    }

private:
    void requireStorageType(std::type_index type) const;

    std::shared_ptr<void> storage_;
    std::type_index registered_ = typeid(void);
    std::type_index storageType_ = typeid(void);
};

}  // namespace tavrik
