/*
 * Keeps one description per C++ type and hands out pointers and references to it. Registration
 * resolves a type's members or entry type through get, which throws for an unknown type, so a type
 * must be added after the types it uses. add then stores the description in a deque and indexes
 * its address. Entries are never removed, so an address stays valid after the lock is released.
 */
#include "metadata/type_registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "metadata/annotation.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "text/namespaces.h"

namespace tavrik {

namespace {

TypeInfo builtIn(Kind kind, const char* name, std::type_index type) {
    TypeInfo info;
    info.kind = kind;
    info.name = name;
    info.ns = xmlns::schema;
    info.cppType = type;
    return info;
}

// The C++ name of a type, for the message about a type nobody registered.
std::string readableName(std::type_index type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // A name that cannot be demangled is shown as type.name() gives it. The text is copied before
    // the buffer is freed, and freeing null is harmless.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const auto colon = name.rfind("::");
    // Keeps what follows the last "::", so tavrik::DateTimeValue becomes DateTimeValue.
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry registry;
    return registry;
}

TypeRegistry::TypeRegistry() {
    add(builtIn(Kind::String, "string", typeid(std::string)));
    add(builtIn(Kind::Int32, "int", typeid(std::int32_t)));
    add(builtIn(Kind::Int64, "long", typeid(std::int64_t)));
    add(builtIn(Kind::Boolean, "boolean", typeid(bool)));
    TypeInfo dateTime = builtIn(Kind::DateTime, "dateTime", typeid(DateTimeValue));
    // builtIn leaves create empty, but a date-time value is an object and needs a factory.
    dateTime.create = [] { return std::unique_ptr<Remotable>(std::make_unique<DateTimeValue>()); };
    add(std::move(dateTime));
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    const auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const TypeInfo& TypeRegistry::get(std::type_index type) const {
    if (const TypeInfo* info = find(type)) return *info;
    throw Error("Remotable Type " + readableName(type) + " not registered");
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::lock_guard lock(mutex_);
    std::vector<const TypeInfo*> result;
    for (const TypeInfo& info : types_) result.push_back(&info);
    return result;
}

const TypeInfo& TypeRegistry::add(TypeInfo info) {
    // A record keeps one nil mark per member, in a word of its own.
    if (info.kind == Kind::Record && info.members.size() > Remotable::kMaxNilMarks)
        throw Error("Record type " + info.name + " has more than " + std::to_string(Remotable::kMaxNilMarks) +
                    " members");
    std::lock_guard lock(mutex_);
    // The description passed in is dropped here, so callers must use the returned reference.
    if (const auto it = byType_.find(info.cppType); it != byType_.end()) return *it->second;
    const TypeInfo& stored = types_.emplace_back(std::move(info));
    // The key comes from stored because info has been moved from.
    byType_.emplace(stored.cppType, &stored);
    return stored;
}

// Unlike get, this does not throw for an unknown type, so it can be used while building an error
// message.
std::string TypeRegistry::describe(std::type_index type) const {
    if (const TypeInfo* info = find(type)) return info->name;
    return readableName(type);
}

MemberInfo TypeRegistry::resolve(MemberRow row) const {
    MemberInfo info = std::move(row.info);
    info.type = &get(row.key);
    info.externalName = annotationValue(row.annotation, "ExtName").value_or(info.name);
    // Needs info.type, set above, since only an array has an item name.
    info.itemName = itemNameFor(*info.type, row.annotation);
    // A verdict may arrive twice and be compared, and ValueStorage::holdsSameAs never finds
    // objects or arrays equal.
    if (hasFlag(info.flags, Flag::Verdict) && (info.type->isObject() || info.type->kind == Kind::Array))
        throw Error("Member " + info.name + ": a verdict is a string, number, boolean or enumeration");
    return info;
}

std::string itemNameFor(const TypeInfo& type, const std::string& annotation) {
    if (type.kind != Kind::Array) return {};
    // Without the annotation, a vector of std::string gets the item name "string".
    return annotationValue(annotation, "ArrayItemName").value_or(type.entry->name);
}

}  // namespace tavrik
