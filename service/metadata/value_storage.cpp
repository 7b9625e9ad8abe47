/*
 * Allocates a value by the kind of its type, compares two such values and guards typed access to
 * them. The constructor sets the description, the registered type and the stored type together
 * with the memory, and the other methods rely on these agreeing: holdsSameAs picks its cast from
 * the kind, and requireStorageType must pass before as() casts the untyped pointer.
 */
#include "metadata/value_storage.h"

#include <string>
#include <type_traits>
#include <vector>

#include "metadata/type_info.h"
#include "metadata/type_registry.h"
#include "tavrik/errors.h"

namespace tavrik {

ValueStorage::ValueStorage(const TypeInfo* type) {
    if (!type) return;
    // Only the pointer is kept, so the description must outlive this object, as the registry's
    // entries do.
    type_ = type;
    registered_ = type->cppType;
    // A value-initialised S: the empty string, zero, false, no object.
    const auto hold = [this]<typename S>(std::type_identity<S>) {
        // The shared_ptr<void> remembers how to destroy an S, though its own type no longer names
        // it.
        storage_ = std::make_shared<S>();
        storageType_ = typeid(S);
    };
    switch (type->kind) {
        case Kind::String:
            hold(std::type_identity<std::string>());
            break;
        case Kind::Int32:
            hold(std::type_identity<std::int32_t>());
            break;
        case Kind::Int64:
            hold(std::type_identity<std::int64_t>());
            break;
        case Kind::Boolean:
            hold(std::type_identity<bool>());
            break;
        case Kind::Enumeration:
            hold(std::type_identity<std::uint8_t>());
            break;
        case Kind::Record:
        case Kind::DateTime:
            hold(std::type_identity<std::unique_ptr<Remotable>>());
            break;
        case Kind::Array:
            // An array is stored as the std::vector it is registered as.
            storage_ = type->array.make();
            storageType_ = type->cppType;
            break;
    }
}

bool ValueStorage::holdsSameAs(const ValueStorage& other) const {
    // Comparing descriptions by address also keeps two enumerations apart when both hold position
    // 0. Storage made without a type equals nothing, not even itself.
    if (!type_ || type_ != other.type_) return false;
    const void* a = storage_.get();
    const void* b = other.storage_.get();
    switch (type_->kind) {
        case Kind::String:
            return *static_cast<const std::string*>(a) == *static_cast<const std::string*>(b);
        case Kind::Int32:
            return *static_cast<const std::int32_t*>(a) == *static_cast<const std::int32_t*>(b);
        case Kind::Int64:
            return *static_cast<const std::int64_t*>(a) == *static_cast<const std::int64_t*>(b);
        case Kind::Boolean:
            return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
        case Kind::Enumeration:
            return *static_cast<const std::uint8_t*>(a) == *static_cast<const std::uint8_t*>(b);
        case Kind::Record:
        case Kind::DateTime:
        case Kind::Array:
            return false;
    }
    return false;
}

void ValueStorage::requireStorageType(std::type_index type) const {
    // The match is exact, with no widening: asking an Int32 value for std::int64_t throws. Storage
    // made without a type still has void here, so as() throws instead of dereferencing null.
    if (type == storageType_) return;
    const TypeRegistry& types = TypeRegistry::instance();
    throw Error("A value of type " + types.describe(registered_) + " is not stored as " + types.describe(type));
}

}  // namespace tavrik
