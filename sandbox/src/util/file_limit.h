#pragma once
// The process's limit of open files, which bounds the connections it can
// hold: every connection is a file.
#include <cstddef>

namespace tavrik::sandbox {

// Raises the soft limit to the hard one; gives the soft limit then in force.
std::size_t raiseFileLimit();

// The soft limit in force.
std::size_t fileLimit();

}  // namespace tavrik::sandbox
