#pragma once
// One SOAP exchange as the operator page shows it: the request and its
// answer (passwords hidden), what was read from it, and how it ended.
#include "time/clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

struct Exchange {
    std::int64_t id = 0;
    TimePoint at;
    std::string operation;  // empty when none was read
    std::string account;    // the user name given, empty when none
    int status = 200;       // HTTP status of the answer
    // How it ended: a send's verdict, "ok", or the fault or refusal's reason.
    std::string outcome;
    // Refused: an HTTP error, a fault, wrong credentials, a send's refusal.
    bool refused = false;
    std::string injectedFault;  // the armed fault that changed it, if one did
    std::string request;        // as received, the password hidden; long ones cut
    std::string response;       // as sent
    // The request's values by their element path (model/Numbers/string), in
    // document order, the password hidden.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::int64_t> tavIds;  // the identifiers a send gave
};

// Each kept text (a request, an answer, a field's value) is cut here, so
// that one exchange cannot fill the log.
inline constexpr std::size_t keptExchangeText = 64 * 1024;

}  // namespace tavrik::sandbox
