// The registry of interfaces and their operations: the service namespace, the
// SOAP action pattern, and for each operation its parameters in order and its
// result with its type and name. Filled once at start-up; guarded by a
// re-entrant lock held for every registration and lookup. Every interface is
// carried in document/literal style: one operation element in the request's
// Body, one response element in the response's.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/type_registry.h"
#include "tavrik/detail/result_ref.h"

namespace tavrik {

struct ParameterInfo {
    std::string name;
    const TypeInfo* type = nullptr;
    Flag flags = Flag::None;
    std::string itemName;  // for arrays: "ArrayItemName" of the annotation, else the entry type's default
};

struct OperationInfo {
    std::string name;
    std::vector<ParameterInfo> parameters;
    const TypeInfo* result = nullptr;  // null: the operation returns nothing
    // "ReturnName" of the result annotation, or the registered text itself
    // when it does not begin with "["; nothing otherwise.
    std::optional<std::string> resultName;

    // Raises an error unless `result` is storage for the registered result type.
    void checkResult(const ResultRef& result) const;
};

struct InterfaceInfo {
    std::string name;
    std::string ns;  // the namespace of operations, parameters and types
    // The SOAP action pattern; "%operationName%" stands for the operation.
    std::string soapAction;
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
template <class V>
ParameterInfo parameter(std::string name, Flag flags = Flag::None, const std::string& annotation = {}) {
    ParameterInfo info;
    info.name = std::move(name);
    info.type = &TypeRegistry::instance().of<V>();
    info.flags = flags;
    info.itemName = itemNameFor(*info.type, annotation);
    return info;
}

OperationInfo operationInfo(std::string name, std::vector<ParameterInfo> parameters, const TypeInfo* result,
                            const std::string& resultAnnotation);

// An operation whose result has C++ type V; the annotation names the result element.
template <class V>
OperationInfo operation(std::string name, std::vector<ParameterInfo> parameters,
                        const std::string& resultAnnotation = {}) {
    return operationInfo(std::move(name), std::move(parameters), &TypeRegistry::instance().of<V>(), resultAnnotation);
}

}  // namespace tavrik
