/*
 * Keeps the registered interfaces and answers lookups by name with pointers into its own storage.
 * An interface then finds its operation and builds the SOAP action for it, and the operation
 * checks the caller's result storage against its registered type. Both name searches are linear
 * and return null when nothing matches.
 */
#include "metadata/interface_registry.h"

#include "metadata/annotation.h"
#include "tavrik/errors.h"

namespace tavrik {

const OperationInfo* InterfaceInfo::operation(std::string_view name) const {
    for (const OperationInfo& op : operations)
        if (op.name == name) return &op;
    return nullptr;
}

std::string InterfaceInfo::soapActionOf(std::string_view operation) const {
    static constexpr std::string_view placeholder = "%operationName%";
    std::string action = soapAction;
    // With GetCredit, "urn:x/%operationName%" becomes "urn:x/GetCredit"; a pattern without the
    // placeholder is returned unchanged.
    if (const auto at = action.find(placeholder); at != std::string::npos)
        action.replace(at, placeholder.size(), operation);
    return action;
}

InterfaceRegistry& InterfaceRegistry::instance() {
    static InterfaceRegistry registry;
    return registry;
}

const InterfaceInfo& InterfaceRegistry::add(InterfaceInfo info) {
    std::lock_guard lock(mutex_);
    for (const InterfaceInfo& known : interfaces_)
        if (known.name == info.name) return known;
    // Appending to a deque leaves references to its existing elements valid, so pointers handed
    // out earlier survive later registrations. A vector could move its elements and break them.
    return interfaces_.emplace_back(std::move(info));
}

const InterfaceInfo* InterfaceRegistry::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const InterfaceInfo& known : interfaces_)
        if (known.name == name) return &known;
    return nullptr;
}

std::vector<const InterfaceInfo*> InterfaceRegistry::all() const {
    std::lock_guard lock(mutex_);
    std::vector<const InterfaceInfo*> result;
    for (const InterfaceInfo& known : interfaces_) result.push_back(&known);
    return result;
}

void OperationInfo::checkResult(const ResultRef& storage) const {
    // An operation without a result expects void, the type a default ResultRef carries.
    const std::type_index expected = result ? result->cppType : std::type_index(typeid(void));
    if (storage.type() == expected) return;
    const TypeRegistry& types = TypeRegistry::instance();
    const auto describe = [&](std::type_index type) {
        return type == typeid(void) ? std::string("nothing") : types.describe(type);
    };
    throw Error("Operation " + name + " returns " + describe(expected) + ", not " + describe(storage.type()));
}

OperationInfo operationInfo(std::string name, std::vector<ParameterInfo> parameters, const TypeInfo* result,
                            const std::string& resultAnnotation) {
    OperationInfo info;
    info.name = std::move(name);
    info.parameters = std::move(parameters);
    info.result = result;
    // An empty text must not reach front(); it goes to annotationValue, which returns nothing for
    // it.
    if (!resultAnnotation.empty() && resultAnnotation.front() != '[')
        info.resultName = resultAnnotation;
    else
        info.resultName = annotationValue(resultAnnotation, "ReturnName");
    return info;
}

}  // namespace tavrik
