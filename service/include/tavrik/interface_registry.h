// The registry of interfaces and their operations: the service namespace, the
// SOAP action pattern, and for each operation its parameters in order and its
// result with name, flags and annotation. Filled once at start-up; guarded by
// a re-entrant lock held for every registration and lookup.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavrik/type_registry.h"

namespace tavrik {

struct ParameterInfo {
    std::string name;
    const TypeInfo* type = nullptr;
    unsigned flags = NoFlags;
    std::string annotation;
    std::string itemName;  // for arrays
};

struct OperationInfo {
    std::string name;
    std::vector<ParameterInfo> parameters;
    const TypeInfo* result = nullptr;  // null: the operation returns nothing
    unsigned resultFlags = NoFlags;
    std::string resultAnnotation;
    // "ReturnName" of the annotation, or the registered text itself when it
    // does not begin with "["; nothing otherwise.
    std::optional<std::string> resultName;
    std::string resultItemName;  // for array results
};

struct InterfaceInfo {
    std::string name;
    std::string ns;  // the namespace of operations, parameters and types
    // The SOAP action pattern; "%operationName%" stands for the operation.
    std::string soapAction;
    bool documentStyle = true;
    std::vector<OperationInfo> operations;

    const OperationInfo* operation(std::string_view name) const;
    // The pattern with its first placeholder replaced by the operation's name.
    std::string soapActionOf(std::string_view operation) const;
};

class InterfaceRegistry {
public:
    static InterfaceRegistry& instance();

    InterfaceRegistry() = default;
    InterfaceRegistry(const InterfaceRegistry&) = delete;
    InterfaceRegistry& operator=(const InterfaceRegistry&) = delete;

    // An interface registered before under the same name keeps its first entry.
    const InterfaceInfo& add(InterfaceInfo info);
    const InterfaceInfo* find(std::string_view name) const;
    std::vector<const InterfaceInfo*> all() const;

private:
    mutable std::recursive_mutex mutex_;
    std::deque<InterfaceInfo> interfaces_;
};

// A parameter of C++ type V (a record, a date-time value, an array or a scalar).
template <class V> ParameterInfo parameter(std::string name, unsigned flags = NoFlags, std::string annotation = {}) {
    ParameterInfo info;
    info.name = std::move(name);
    info.type = &TypeRegistry::instance().of<V>();
    info.flags = flags;
    info.annotation = std::move(annotation);
    info.itemName = itemNameFor(*info.type, info.annotation);
    return info;
}

OperationInfo operationInfo(std::string name, std::vector<ParameterInfo> parameters, const TypeInfo* result,
                            unsigned resultFlags, std::string resultAnnotation);

// An operation whose result has C++ type V.
template <class V>
OperationInfo operation(std::string name, std::vector<ParameterInfo> parameters, unsigned resultFlags = NoFlags,
                        std::string resultAnnotation = {}) {
    return operationInfo(std::move(name), std::move(parameters), &TypeRegistry::instance().of<V>(), resultFlags,
                         std::move(resultAnnotation));
}

}  // namespace tavrik
