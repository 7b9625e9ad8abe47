/*
 * Turns a location into a local path. Text without the file: scheme passes through untouched; a
 * file: URL is matched against the accepted forms, cut down to its path from the first slash on,
 * checked for a query or fragment, and decoded. Decoding comes last, since a %3F or %23 decoded
 * earlier would be taken for a query or fragment.
 */
#include "file_url.h"

#include "cli_errors.h"
#include "text_lines.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decoded(const std::string& path, const std::string& location) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
            continue;
        }
        // The bound makes sure both digits are there, and a bad first digit leaves the second
        // unread. For "%41" high is 4 and low is 1, which gives 4 * 16 + 1 = 65, an A.
        const int high = i + 2 < path.size() ? hexValue(path[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(path[i + 2]);
        if (low < 0 || (high == 0 && low == 0))
            throw UsageError("the file: URL " + location + " holds a % that is not an escape of a character of a path");
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string localPathOf(const std::string& location) {
    if (!startsWithIgnoringCase(location, "file:")) return location;
    std::string path;
    // The forms RFC 8089 gives a file of this machine: an empty host, the
    // host localhost, or no authority at all.
    for (std::string_view scheme : {"file://localhost/", "file:///"})
        if (path.empty() && startsWithIgnoringCase(location, scheme)) path = location.substr(scheme.size() - 1);
    // The form without an authority, such as file:/etc/list: the path starts at index 5, right
    // after the colon.
    if (path.empty() && location.size() > 5 && location[5] == '/' && location.compare(5, 2, "//") != 0)
        path = location.substr(5);
    if (path.empty() && startsWithIgnoringCase(location, "file://"))
        throw UsageError("the file: URL " + location +
                         " names another machine; give a file of this one as file:///PATH");
    if (path.empty()) throw UsageError("the file: URL " + location + " has no absolute path; give it as file:///PATH");
    if (path.find_first_of("?#") != std::string::npos)
        throw UsageError("the file: URL " + location +
                         " has a query or fragment, which a file has not; write a ? or # in a name as %3F or %23");
    return decoded(path, location);
}
