#include "url_user_info.h"

namespace {

// Where the authority after "://" ends: at the path, query or fragment, or
// at what cannot be part of a URL in a message (a space, a quote).
std::size_t authorityEnd(std::string_view text, std::size_t start) {
    const std::size_t end = text.find_first_of("/?# \t\r\n'\"<>[]", start);
    return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

std::string withoutUserInfo(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
        const std::size_t start = at + 3;
        const std::size_t end = authorityEnd(text, start);
        const std::size_t lastAt = text.substr(start, end - start).rfind('@');
        if (lastAt == std::string_view::npos) continue;
        out.append(text.substr(from, start - from));
        from = start + lastAt + 1;
    }
    out.append(text.substr(from));
    return out;
}

bool holdsUserInfo(std::string_view text) { return withoutUserInfo(text).size() != text.size(); }

std::string userInfoRefusal(std::string_view url) {
    return "the URL " + withoutUserInfo(url) +
           " holds a user name or password; give them with --user and TAVRIK_PASSWORD instead";
}
