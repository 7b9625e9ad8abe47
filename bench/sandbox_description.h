// The sandbox's own service description, for the benchmarks that call in
// description mode. It is built in a module of its own so that the
// benchmarks, which include the service library's internal headers, never
// see the sandbox's include folders too: the two share folder and file names
// (soap/, http/, time/date_time_text.h).
#pragma once

#include <string>

namespace tavrik::bench {

std::string sandboxDescription(const std::string& serviceNs, const std::string& address);

}  // namespace tavrik::bench
