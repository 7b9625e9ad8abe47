// The registry of remotable types: every type a call can carry, found by its
// C++ type. Filled once at start-up; guarded by a re-entrant lock held for
// every registration and lookup.
//
// Registration is written as data: the contract names each type's XML name
// and namespace and lists its members with their accessors, e.g.
//
//   types.addRecord<AuthenticationModel>("AuthenticationModel", ns, {
//       optionalMember("Username", &AuthenticationModel::Username, &AuthenticationModel::SetUsername,
//                      &AuthenticationModel::Username_Specified),
//       ...});
//
// The templates below turn getters and setters into the type-erased
// accessors of type_info.h; the invoker never names a record type.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "metadata/type_info.h"

namespace tavrik {

class DateTimeValue;

namespace registration {

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsUniquePtr : std::false_type {};
template <class T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {};

// The C++ type under which a value's TypeInfo is registered: the value type
// itself, or the object type behind a pointer or unique_ptr.
template <class V> struct KeyOf { using type = V; };
template <class T> struct KeyOf<T*> { using type = std::remove_const_t<T>; };
template <class T> struct KeyOf<std::unique_ptr<T>> { using type = T; };
template <class V> using Key = typename KeyOf<std::remove_cvref_t<V>>::type;

// Reads one value of C++ type V as a ValueRef.
template <class V> ValueRef refOf(const V& value) {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_pointer_v<D>) {
        return {static_cast<const Remotable*>(value), 0};
    } else if constexpr (IsUniquePtr<D>::value) {
        return {static_cast<const Remotable*>(value.get()), 0};
    } else if constexpr (std::is_enum_v<D>) {
        return {nullptr, static_cast<std::int64_t>(static_cast<std::uint8_t>(value))};
    } else if constexpr (std::is_arithmetic_v<D>) {
        return {nullptr, static_cast<std::int64_t>(value)};
    } else {
        return {&value, 0};
    }
}

// Produces a value of C++ type V from the generic storage of its kind.
template <class V> V takeFrom(void* storage) {
    if constexpr (IsUniquePtr<V>::value) {
        auto& holder = *static_cast<std::unique_ptr<Remotable>*>(storage);
        return V(static_cast<typename V::element_type*>(holder.release()));
    } else if constexpr (std::is_enum_v<V>) {
        static_assert(sizeof(V) == 1, "enumerations travel as 8-bit positions");
        return static_cast<V>(*static_cast<std::uint8_t*>(storage));
    } else if constexpr (std::is_arithmetic_v<V>) {
        return *static_cast<V*>(storage);
    } else {
        return std::move(*static_cast<V*>(storage));
    }
}

template <class Vec> ArrayOps arrayOps() {
    using E = typename Vec::value_type;
    ArrayOps ops;
    ops.size = [](const void* a) { return static_cast<const Vec*>(a)->size(); };
    ops.at = [](const void* a, std::size_t i) { return refOf((*static_cast<const Vec*>(a))[i]); };
    ops.append = [](void* a, void* entry) { static_cast<Vec*>(a)->push_back(takeFrom<E>(entry)); };
    ops.make = []() -> std::shared_ptr<void> { return std::make_shared<Vec>(); };
    ops.swap = [](void* a, void* b) { static_cast<Vec*>(a)->swap(*static_cast<Vec*>(b)); };
    return ops;
}

}  // namespace registration

// One row of a record's member table as the contract writes it; the
// registry resolves its type and the names its annotation gives.
struct MemberRow {
    MemberInfo info;
    std::type_index key = typeid(void);
    std::string annotation;
};

class TypeRegistry {
public:
    // The process-wide registry, with the XML Schema types string, int, long,
    // boolean and dateTime already in it.
    static TypeRegistry& instance();

    TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // Null when the C++ type is not registered.
    const TypeInfo* find(std::type_index type) const;
    // Raises "Remotable Type %s not registered" when it is not.
    const TypeInfo& get(std::type_index type) const;
    template <class V> const TypeInfo& of() const { return get(typeid(registration::Key<V>)); }
    std::vector<const TypeInfo*> all() const;
    // For messages: the XML name of a registered type, else its C++ name.
    std::string describe(std::type_index type) const;

    // Registers a type; a C++ type registered before keeps its first entry.
    const TypeInfo& add(TypeInfo info);

    template <class E>
    const TypeInfo& addEnumeration(std::string name, std::string ns, std::vector<std::string> literals) {
        static_assert(std::is_enum_v<E> && sizeof(E) == 1, "enumerations travel as 8-bit positions");
        TypeInfo info;
        info.kind = Kind::Enumeration;
        info.name = std::move(name);
        info.ns = std::move(ns);
        info.cppType = typeid(E);
        info.literals = std::move(literals);
        return add(std::move(info));
    }

    template <class R> const TypeInfo& addRecord(std::string name, std::string ns, std::vector<MemberRow> members) {
        static_assert(std::is_base_of_v<Remotable, R>);
        TypeInfo info;
        info.kind = Kind::Record;
        info.name = std::move(name);
        info.ns = std::move(ns);
        info.cppType = typeid(R);
        info.create = [] { return std::unique_ptr<Remotable>(std::make_unique<R>()); };
        for (auto& row : members) info.members.push_back(resolve(std::move(row)));
        return add(std::move(info));
    }

    template <class Vec> const TypeInfo& addArray(std::string name, std::string ns) {
        static_assert(registration::IsVector<Vec>::value);
        TypeInfo info;
        info.kind = Kind::Array;
        info.name = std::move(name);
        info.ns = std::move(ns);
        info.cppType = typeid(Vec);
        info.entry = &get(typeid(registration::Key<typename Vec::value_type>));
        info.array = registration::arrayOps<Vec>();
        return add(std::move(info));
    }

private:
    MemberInfo resolve(MemberRow row) const;

    mutable std::recursive_mutex mutex_;
    std::deque<TypeInfo> types_;  // a deque keeps every entry's address stable
    std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

// The type whose members a record argument has: its actual type, nearly
// always the declared one, which spares the look-up (the registry keeps one
// description per C++ type).
inline const TypeInfo& actualType(const TypeInfo& declared, const Remotable& record) {
    return declared.cppType == typeid(record) ? declared : TypeRegistry::instance().get(typeid(record));
}

// The item element name of an array place: the annotation's "ArrayItemName",
// else the entry type's XML name. Empty for a type that is no array.
std::string itemNameFor(const TypeInfo& type, const std::string& annotation);

// A member without a Specified flag, always written.
template <class R, class G, class S>
MemberRow member(std::string name, G (R::*getter)() const, void (R::*setter)(S), std::string annotation = {},
                 Flag flags = Flag::None) {
    using V = std::remove_cvref_t<S>;
    // Strings and arrays are reached through the getter's reference, so it
    // must return one that outlives the call.
    static_assert(
        std::is_arithmetic_v<V> || std::is_enum_v<V> || registration::IsUniquePtr<V>::value || std::is_reference_v<G>,
        "getters of strings and arrays return a reference");
    MemberRow row;
    row.key = typeid(registration::Key<V>);
    row.annotation = std::move(annotation);
    row.info.name = std::move(name);
    row.info.flags = flags;
    row.info.get = [getter](const Remotable& r) { return registration::refOf((static_cast<const R&>(r).*getter)()); };
    row.info.set = [setter](Remotable& r, void* value) {
        (static_cast<R&>(r).*setter)(registration::takeFrom<V>(value));
    };
    return row;
}

// An optional member: written only when its Specified flag is up.
template <class R, class G, class S, class F>
MemberRow optionalMember(std::string name, G (R::*getter)() const, void (R::*setter)(S), bool (F::*specified)() const,
                         std::string annotation = {}, Flag flags = Flag::None) {
    MemberRow row = member(std::move(name), getter, setter, std::move(annotation), flags);
    row.info.specified = [specified](const Remotable& r) { return (static_cast<const F&>(r).*specified)(); };
    return row;
}

}  // namespace tavrik
