#pragma once
// The `tavrik` command line that repeats a logged call, for the operator
// page's detail view: the command-line client's subcommand and options
// from the request's fields, every argument quoted for a POSIX shell. The
// password is never in it: tavrik takes it from TAVRIK_PASSWORD or asks.
#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

// Empty when the operation is not one tavrik has a subcommand for.
std::string repeatCommand(const std::string& operation, const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& endpointUrl);

// One argument for a POSIX shell: as it is when it holds only safe
// characters, else in single quotes.
std::string shellQuoted(const std::string& text);

}  // namespace tavrik::sandbox
