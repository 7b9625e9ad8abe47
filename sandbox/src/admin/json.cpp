/*
 * Parses the body of an admin request in one forward pass. An object is read member by member, and
 * names, values and escapes all advance the same position at_, so a helper must be called with it
 * at the start of what that helper reads. The first thing that does not fit throws, so a caller
 * gets the complete map or none. Nested objects and arrays are refused, which keeps the reader
 * free of recursion.
 */
#include "admin/json.h"

#include "util/text.h"
#include "util/xml_chars.h"

#include <stdexcept>

namespace tavrik::sandbox {
namespace {

// Holds only a view, so the text must outlive the reader. at_ is not reset, so one reader serves
// one call of object().
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::map<std::string, JsonValue> object() {
        std::map<std::string, JsonValue> members;
        expect('{');
        if (peek() == '}') {
            ++at_;
        } else {
            while (true) {
                // A name must follow each comma, so {"a":1,} fails here on the closing brace.
                std::string name = string();
                expect(':');
                // emplace() leaves an existing member alone and reports false, which turns a
                // repeated name into an error.
                if (!members.emplace(name, value()).second)
                    throw std::invalid_argument("the member \"" + name + "\" is given twice");
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                break;
            }
        }
        if (peek() != '\0') throw std::invalid_argument("text after the JSON object");
        return members;
    }

private:
    // Skips blanks but does not consume the character it returns. The end of the text reads as
    // '\0', which expect() is never asked for, so input that is cut off fails there.
    char peek() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    void expect(char c) {
        if (peek() != c) throw std::invalid_argument(std::string("expected '") + c + "' in the JSON body");
        ++at_;
    }

    // Moves on a full match only and skips no blanks. substr() shortens near the end, so too short
    // a rest just does not match.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    JsonValue value() {
        const char c = peek();
        if (c == '"') return string();
        if (word("true")) return true;
        if (word("false")) return false;
        if (word("null")) return nullptr;
        if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = at_;
            if (c == '-') ++at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            const auto number = parseInt64(text_.substr(start, at_ - start));
            // For 1.5 the digits stop at the point; checking the next character gives a fitting
            // message instead of a complaint about a missing brace.
            if (!number || (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')))
                throw std::invalid_argument("numbers must be whole and within 64 bits");
            return *number;
        }
        throw std::invalid_argument("member values must be strings, whole numbers, true, false or null");
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop can read without a bounds check.
        if (at_ + 4 > text_.size()) throw std::invalid_argument("a broken \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<unsigned>(h - 'A' + 10);
            else
                throw std::invalid_argument("a broken \\u escape");
        }
        return value;
    }

    // Blanks are skipped before the opening quote only; after it the text is read directly, so
    // blanks inside are kept.
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (at_ >= text_.size()) throw std::invalid_argument("an unterminated string in the JSON body");
            const char c = text_[at_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) throw std::invalid_argument("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) throw std::invalid_argument("an unterminated string in the JSON body");
            switch (const char e = text_[at_++]) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = hex4();
                    if (code >= 0xd800 && code < 0xdc00) {
                        if (!word("\\u")) throw std::invalid_argument("a lone surrogate in a string");
                        const unsigned low = hex4();
                        if (low < 0xdc00 || low >= 0xe000) throw std::invalid_argument("a lone surrogate in a string");
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    } else if (code >= 0xdc00 && code < 0xe000) {
                        throw std::invalid_argument("a lone surrogate in a string");
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    throw std::invalid_argument("an unknown escape in a string");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::map<std::string, JsonValue> readFlatJsonObject(std::string_view text) { return Reader(text).object(); }

}  // namespace tavrik::sandbox
