// The check of a request's strings before anything is sent: XML 1.0 carries
// only well-formed UTF-8 of its Char production, and a parser refuses the
// whole request for one character outside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/type_registry.h"
#include "soap/message.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "text/characters.h"

namespace tavrik {

namespace {

// What is wrong at the first bad byte of `text`, or nothing; `offset` is set
// to that byte's position.
const char* firstFault(std::string_view text, std::size_t& offset, std::uint32_t& character) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = bytes[i];
        // Nearly every character is printable ASCII.
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        offset = i;
        character = c;
        if (c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == 0) return "a NUL character";
        if (c < 0x20) return "a control character";
        const std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) return "a byte that is not UTF-8";
        // U+FFFE and U+FFFF are the only well-formed UTF-8 that is no XML
        // character (surrogates are not well-formed UTF-8).
        if (length == 3 && c == 0xEF && bytes[i + 1] == 0xBF && bytes[i + 2] >= 0xBE) {
            character = bytes[i + 2] == 0xBE ? 0xFFFE : 0xFFFF;
            return "a non-character";
        }
        i += length;
    }
    return nullptr;
}

std::string hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[std::size_t(i)] = kDigits[value & 0xF];
    return text;
}

// Walks the values of the arguments, keeping the way to the value being
// checked; the way becomes text only for a message.
class Checker {
public:
    void value(const TypeInfo& type, ValueRef ref) {
        switch (type.kind) {
            case Kind::String:
                text(*static_cast<const std::string*>(ref.ptr));
                return;
            case Kind::DateTime:
                if (ref.ptr) text(static_cast<const DateTimeValue*>(ref.ptr)->text());
                return;
            case Kind::Record: {
                if (!ref.ptr) return;
                const Remotable& record = *static_cast<const Remotable*>(ref.ptr);
                for (const MemberInfo& m : actualType(type, record).members) {
                    if (!m.written(record)) continue;
                    way_.push_back({&m.externalName, 0});
                    value(*m.type, m.get(record));
                    way_.pop_back();
                }
                return;
            }
            case Kind::Array: {
                const std::size_t count = type.array.size(ref.ptr);
                for (std::size_t i = 0; i < count; ++i) {
                    way_.push_back({nullptr, i});
                    value(*type.entry, type.array.at(ref.ptr, i));
                    way_.pop_back();
                }
                return;
            }
            case Kind::Int32:
            case Kind::Int64:
            case Kind::Boolean:
            case Kind::Enumeration:
                return;
        }
    }

    // A parameter, a member's external name, or an array item's position.
    struct Step {
        const std::string* name;
        std::size_t index;
    };
    std::vector<Step> way_;

private:
    // The way becomes the place's name only for a text that is refused.
    void text(std::string_view text) const {
        if (!firstUnsendableCharacter(text)) return;
        std::string place;
        for (const Step& step : way_)
            place += step.name ? (place.empty() ? "" : ".") + *step.name : "[" + std::to_string(step.index) + "]";
        requireSendable(text, place);
    }
};

}  // namespace

std::optional<UnsendableCharacter> firstUnsendableCharacter(std::string_view text) {
    std::size_t offset = 0;
    std::uint32_t character = 0;
    const char* reason = firstFault(text, offset, character);
    if (!reason) return std::nullopt;
    return UnsendableCharacter{offset, character, reason};
}

void requireSendable(std::string_view text, const std::string& place) {
    const std::optional<UnsendableCharacter> found = firstUnsendableCharacter(text);
    if (!found) return;
    const auto [offset, character, fault] = *found;
    const bool undecoded = std::string_view(fault) == "a byte that is not UTF-8";
    throw UnsendableValue(
        place + " holds " + fault + (undecoded ? " (0x" + hex(character, 2) + ")" : " (U+" + hex(character, 4) + ")") +
        " at byte offset " + std::to_string(offset) + ", which XML 1.0 cannot carry; nothing was sent");
}

void checkArguments(const OperationInfo& operation, std::span<const ValueRef> arguments) {
    Checker checker;
    for (std::size_t i = 0; i < arguments.size() && i < operation.parameters.size(); ++i) {
        const ParameterInfo& p = operation.parameters[i];
        checker.way_.assign(1, {&p.name, 0});
        checker.value(*p.type, arguments[i]);
    }
}

}  // namespace tavrik
