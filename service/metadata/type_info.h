// The metadata the invoker reads for every value it writes or reads: the kind
// of a registered type, its XML name and namespace, and, by kind, its record
// members, enumeration literals or array entries, with type-erased accessors
// (see tavrik/detail/value_ref.h for how values are reached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "tavrik/detail/remotable.h"
#include "tavrik/detail/value_ref.h"

namespace tavrik {

enum class Kind : std::uint8_t { String, Int32, Int64, Boolean, Enumeration, Record, Array, DateTime };

// Registered flags of parameters and record members, combined with |.
enum class Flag : std::uint8_t {
    None = 0,
    // An array written (and, as a record member, read) inline: one element
    // per entry, named after the place, with no wrapper element.
    Unbounded = 1,
    // A record member that is the record's verdict (whether a send was
    // accepted, what became of a message): read from a second element of its
    // name as well, and a second value that differs from the first ends the
    // call, since either may be the true one. Only for members of string,
    // number, boolean and enumeration type.
    Verdict = 2,
};

constexpr Flag operator|(Flag a, Flag b) {
    return static_cast<Flag>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool hasFlag(Flag flags, Flag flag) {
    return (static_cast<std::uint8_t>(flags) & static_cast<std::uint8_t>(flag)) != 0;
}

struct TypeInfo;

// One member of a record type, in declaration order.
struct MemberInfo {
    std::string name;          // the member's own name, e.g. Message_
    std::string externalName;  // its element's name: "ExtName" of the annotation, else the name
    std::string itemName;      // for arrays: "ArrayItemName", else the entry type's default
    const TypeInfo* type = nullptr;
    Flag flags = Flag::None;
    std::function<ValueRef(const Remotable&)> get;
    // Takes the value out of the storage `value` points to, through the setter.
    std::function<void(Remotable&, void* value)> set;
    // Empty for a member without a Specified flag.
    std::function<bool(const Remotable&)> specified;

    // An optional member, one with a Specified flag, is written only when the flag is up.
    bool optional() const { return static_cast<bool>(specified); }
    bool written(const Remotable& record) const { return !optional() || specified(record); }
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
