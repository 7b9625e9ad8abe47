// Owns storage for one value of a type known only at run time, as the
// response reader and the tests need it: storage of the kind's own C++ type
// (tavrik/detail/value_ref.h), with a ResultRef to it.
#pragma once

#include <memory>
#include <typeindex>

#include "metadata/type_info.h"
#include "tavrik/detail/result_ref.h"

namespace tavrik {

class ValueStorage {
public:
    // Null: no value, for an operation that returns nothing.
    explicit ValueStorage(const TypeInfo* type);

    ResultRef result() const { return ResultRef(storage_.get(), registered_); }
    void* get() const { return storage_.get(); }
    // Whether two values of the same string, number, boolean or enumeration
    // type are equal; values of other kinds never compare equal.
    bool holdsSameAs(const ValueStorage& other) const;

    // The storage as the kind's own C++ type S; raises an error for another S.
    template <class S> S& as() const {
        requireStorageType(typeid(S));
        return *static_cast<S*>(storage_.get());
    }

private:
    void requireStorageType(std::type_index type) const;

    std::shared_ptr<void> storage_;
    const TypeInfo* type_ = nullptr;
    std::type_index registered_ = typeid(void);
    std::type_index storageType_ = typeid(void);
};

}  // namespace tavrik
