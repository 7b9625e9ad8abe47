// A small contract of the tests' own: one record with a member of every kind
// the invoker knows, and an interface whose operations return each kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metadata/interface_registry.h"
#include "tavrik/date_time.h"
#include "tavrik/detail/remotable.h"

namespace sample {

// The test contract's names have the contract's form: records, members and their
// accessors as on the wire (a clashing member keeps its trailing underscore).
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)

inline constexpr const char* ns = "urn:sample";
inline constexpr const char* otherNs = "urn:other";

enum class Color : std::uint8_t { Red, Green, Blue };
using ArrayOfColor = std::vector<Color>;

class Inner : public tavrik::Remotable {
public:
    const std::string& Label() const { return label_; }
    void SetLabel(std::string v) { label_ = std::move(v); }

private:
    std::string label_;
};
using ArrayOfInner = std::vector<std::unique_ptr<Inner>>;

// A record in another namespace, to show members declaring their own.
class Foreign : public tavrik::Remotable {
public:
    std::int32_t Code() const { return code_; }
    void SetCode(std::int32_t v) { code_ = v; }

private:
    std::int32_t code_ = 0;
};

class Sample : public tavrik::Remotable {
public:
    std::int32_t Count() const { return count_; }
    void SetCount(std::int32_t v) { count_ = v; }
    bool Flag() const { return flag_; }
    void SetFlag(bool v) { flag_ = v; }
    const std::string& Name() const { return name_; }
    void SetName(std::string v) {
        name_ = std::move(v);
        nameSpecified_ = true;
    }
    bool Name_Specified() const { return nameSpecified_; }
    std::int64_t Big() const { return big_; }
    void SetBig(std::int64_t v) { big_ = v; }
    Color Shade() const { return shade_; }
    void SetShade(Color v) { shade_ = v; }
    Inner* Child() const { return child_.get(); }
    void SetChild(std::unique_ptr<Inner> v) { child_ = std::move(v); }
    tavrik::DateTimeValue* When() const { return when_.get(); }
    void SetWhen(std::unique_ptr<tavrik::DateTimeValue> v) { when_ = std::move(v); }
    const std::vector<std::int64_t>& Ids() const { return ids_; }
    void SetIds(std::vector<std::int64_t> v) {
        ids_ = std::move(v);
        idsSpecified_ = true;
    }
    bool Ids_Specified() const { return idsSpecified_; }
    Foreign* Away() const { return away_.get(); }
    void SetAway(std::unique_ptr<Foreign> v) { away_ = std::move(v); }

private:
    std::int32_t count_ = 0;
    bool flag_ = false;
    std::string name_;
    bool nameSpecified_ = false;
    std::int64_t big_ = 0;
    Color shade_ = Color::Red;
    std::unique_ptr<Inner> child_;
    std::unique_ptr<tavrik::DateTimeValue> when_;
    std::vector<std::int64_t> ids_;
    bool idsSpecified_ = false;
    std::unique_ptr<Foreign> away_;
};

// Registers the sample types and the interface "ISample" once; gives it.
const tavrik::InterfaceInfo& registerSample();

// The operation `name` of ISample.
const tavrik::OperationInfo& sampleOperation(const std::string& name);

// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)

}  // namespace sample
