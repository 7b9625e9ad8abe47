// A small writer of compact JSON text. Strings are written as UTF-8 with the
// characters JSON requires escaped; integers are written in full decimal, so
// a 64-bit identifier keeps every digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The next member's name, inside an object.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view value);
    JsonWriter& integer(std::int64_t value);
    // A 64-bit identifier: a number, or under --ids-as-strings its decimal
    // text as a string, which readers that hold numbers as doubles (jq 1.6)
    // keep exact.
    JsonWriter& identifier(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    const std::string& text() const { return out_; }

    // Whether identifier() writes strings, for the run in progress; set by
    // the run from --ids-as-strings.
    static void setIdentifiersAsStrings(bool on);

private:
    void beforeValue();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);

    std::string out_;
    // For each open object or array: whether it holds a member yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};
