// The metadata the invoker reads for every value it writes or reads: the kind
// of a registered type, its XML name and namespace, and, by kind, its record
// members, enumeration literals or array entries, with type-erased accessors
// (see value_ref.h for how values are reached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "tavrik/remotable.h"
#include "tavrik/value_ref.h"

namespace tavrik {

enum class Kind : std::uint8_t { String, Int32, Int64, Boolean, Enumeration, Record, Array, DateTime };

// Registered flags of results, parameters and record members.
enum Flag : unsigned {
    NoFlags = 0,
    Optional = 1,   // a record member is written only when its Specified flag is up
    Unbounded = 2,  // an array written inline, one element per entry, without a wrapper
    Nillable = 4,
};

struct TypeInfo;

// One member of a record type, in declaration order.
struct MemberInfo {
    std::string name;          // the member's own name, e.g. Message_
    std::string externalName;  // its element's name: "ExtName" of the annotation, else the name
    std::string itemName;      // for arrays: "ArrayItemName", else the entry type's default
    std::string annotation;
    const TypeInfo* type = nullptr;
    unsigned flags = NoFlags;
    std::function<ValueRef(const Remotable&)> get;
    // Takes the value out of the storage `value` points to, through the setter.
    std::function<void(Remotable&, void* value)> set;
    // Empty for a member without a Specified flag.
    std::function<bool(const Remotable&)> specified;
};

// Operations on the std::vector behind an array type.
struct ArrayOps {
    std::size_t (*size)(const void* array) = nullptr;
    ValueRef (*at)(const void* array, std::size_t index) = nullptr;
    // Appends the entry held in the storage `entry` points to.
    void (*append)(void* array, void* entry) = nullptr;
    std::shared_ptr<void> (*make)() = nullptr;
    // Exchanges the entries of two arrays of this type.
    void (*swap)(void* array, void* other) = nullptr;
};

struct TypeInfo {
    Kind kind = Kind::String;
    std::string name;  // XML type name
    std::string ns;    // its namespace
    std::type_index cppType = typeid(void);
    // Records and date-time values: a new, empty object.
    std::function<std::unique_ptr<Remotable>()> create;
    // Records.
    std::vector<MemberInfo> members;
    // Enumerations: literal names in the order of their values from 0.
    std::vector<std::string> literals;
    // Arrays.
    const TypeInfo* entry = nullptr;
    ArrayOps array;

    bool isObject() const { return kind == Kind::Record || kind == Kind::DateTime; }
};

}  // namespace tavrik
