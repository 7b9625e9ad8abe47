/*
 * Creates an empty value for a type known only at run time and lets typed access through only when
 * the caller asks for the C++ type really in memory. The constructor records two types: the
 * registered one, used for messages, and the stored one, which requireStorageType compares. They
 * differ for enumerations, kept as std::uint8_t, and for objects, kept behind a
 * std::unique_ptr<Remotable>.
 */
#include "tavrik/result_ref.h"

#include <string>
#include <vector>

#include "tavrik/errors.h"
#include "tavrik/type_info.h"
#include "tavrik/type_registry.h"

namespace tavrik {

ValueStorage::ValueStorage(const TypeInfo* type) {
    if (!type) return;
    registered_ = type->cppType;
    switch (type->kind) {
        case Kind::String:
            storage_ = std::make_shared<std::string>();
            storageType_ = typeid(std::string);
            break;
        case Kind::Int32:
            storage_ = std::make_shared<std::int32_t>(0);
            storageType_ = typeid(std::int32_t);
            break;
        case Kind::Int64:
            storage_ = std::make_shared<std::int64_t>(0);
            storageType_ = typeid(std::int64_t);
            break;
        case Kind::Boolean:
            storage_ = std::make_shared<bool>(false);
            storageType_ = typeid(bool);
            break;
        case Kind::Enumeration:
            storage_ = std::make_shared<std::uint8_t>(0);
            storageType_ = typeid(std::uint8_t);
            break;
        case Kind::Record:
        case Kind::DateTime:
            // An empty holder, not an object: type->create is not called here, so the pointer
            // stays null until something fills it.
            storage_ = std::make_shared<std::unique_ptr<Remotable>>();
            storageType_ = typeid(std::unique_ptr<Remotable>);
            break;
        case Kind::Array:
            // An array is stored as the std::vector it is registered as.
            storage_ = type->array.make();
            storageType_ = type->cppType;
            break;
    }
}

void ValueStorage::requireStorageType(std::type_index type) const {
    if (type == storageType_) return;
    const TypeRegistry& types = TypeRegistry::instance();
    throw Error("A value of type " + types.describe(registered_) + " is not stored as " + types.describe(type));
}

}  // namespace tavrik
