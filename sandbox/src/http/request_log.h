#pragma once
// One line of the request log: when, method, path, operation, status.
#include "time/clock.h"

#include <string>
#include <string_view>

namespace tavrik::sandbox {

// Control characters, backslashes, blanks and bytes outside printable ASCII
// become \xHH, so that whatever a client puts in a path stays on one line
// and in one field.
std::string escapeForLog(std::string_view text);

// "2024-05-01T14:03:07.045+03:30 POST /TavrikWebservice.svc GetCredit 200";
// an empty field is written "-".
std::string requestLogLine(TimePoint at, std::string_view method, std::string_view path, std::string_view operation,
                           int status);

}  // namespace tavrik::sandbox
