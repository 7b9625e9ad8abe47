/*
 * Reads and raises the process's soft limit of open files; both functions answer 0 when the limit
 * cannot be read.
 */
#include "util/file_limit.h"

#include <sys/resource.h>

namespace tavrik::sandbox {

std::size_t raiseFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // When the raise is refused, the old values stay and are what is reported.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t fileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace tavrik::sandbox
