// A URL's user info (user:password@) is a secret on the command line: tavrik
// refuses such a URL and never repeats the part before the '@' in any text.
#pragma once

#include <string>
#include <string_view>

// The text with the user info of every URL in it taken out
// ("http://u:p@host/" becomes "http://host/").
std::string withoutUserInfo(std::string_view text);

// Whether some URL in the text holds user info.
bool holdsUserInfo(std::string_view text);

// The refusal of such a URL, showing it without the user info.
std::string userInfoRefusal(std::string_view url);
