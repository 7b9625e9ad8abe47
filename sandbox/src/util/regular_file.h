#pragma once
// Reading a file the operator names (accounts, admin token): only a regular
// file is read, so that a FIFO or device is refused at once instead of
// blocking the start-up or reading without end.
#include <string>

namespace tavrik::sandbox {

// The whole content, or std::runtime_error naming WHAT (e.g. "accounts
// file") and the path, never the content.
std::string readRegularFile(const std::string& path, const std::string& what);

}  // namespace tavrik::sandbox
