#include "region/strftime_pattern.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Literal text, quoted when it holds a character that could be read as a
// pattern letter or a quote; a quote inside is written twice.
void appendLiteral(std::string& out, std::string_view text) {
    bool quoted = false;
    for (const char c : text) quoted = quoted || c == '\'' || isAsciiLetter(c);
    if (!quoted) {
        out += text;
        return;
    }
    out += '\'';
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    out += '\'';
}

struct Conversion {
    char name;
    std::string_view letters;
    std::string_view unpadded;  // with the - flag
};

constexpr Conversion kConversions[] = {
    {'d', "dd", "d"},
    {'e', "d", "d"},
    {'m', "MM", "M"},
    {'y', "yy", "yy"},
    {'Y', "yyyy", "yyyy"},
    {'b', "MMM", "MMM"},
    {'h', "MMM", "MMM"},
    {'B', "MMMM", "MMMM"},
    {'a', "ddd", "ddd"},
    {'A', "dddd", "dddd"},
    {'D', "MM/dd/yy", "MM/dd/yy"},
    {'F', "yyyy-MM-dd", "yyyy-MM-dd"},
    {'H', "HH", "H"},
    {'k', "H", "H"},
    {'I', "hh", "h"},
    {'l', "h", "h"},
    {'M', "mm", "mm"},
    {'S', "ss", "ss"},
    {'p', "AP", "AP"},
    {'P', "ap", "ap"},
    {'T', "HH:mm:ss", "HH:mm:ss"},
    {'R', "HH:mm", "HH:mm"},
};

// The pattern letters of one conversion; nothing for one the formatter has no
// letters for.
std::string lettersOf(char conversion, bool unpadded, std::string_view twelveHourFormat) {
    // T_FMT_AMPM holds no %r of its own; should it, it is not followed.
    if (conversion == 'r') return twelveHourFormat.empty() ? "hh:mm:ss AP" : formatterPattern(twelveHourFormat);
    for (const Conversion& c : kConversions)
        if (c.name == conversion) return std::string(unpadded ? c.unpadded : c.letters);
    return {};
}

}  // namespace

std::string formatterPattern(std::string_view format, std::string_view twelveHourFormat) {
    std::string out;
    std::string literal;
    auto flushLiteral = [&] {
        appendLiteral(out, literal);
        literal.clear();
    };
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            literal += format[i++];
            continue;
        }
        ++i;
        bool unpadded = false;
        while (i < format.size() && std::string_view("_-0^#").find(format[i]) != std::string_view::npos)
            unpadded = format[i++] == '-' || unpadded;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
        if (i >= format.size()) break;  // a lone % at the end
        const char conversion = format[i++];
        if (conversion == '%' || conversion == 'n' || conversion == 't') {
            literal += conversion == '%' ? '%' : conversion == 'n' ? '\n' : '\t';
            continue;
        }
        flushLiteral();
        out += lettersOf(conversion, unpadded, twelveHourFormat);
    }
    flushLiteral();
    return out;
}
