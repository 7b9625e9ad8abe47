// Reading an input file of a send (recipients, a text, records): a regular
// file or a pipe, read whole up to a size cap, every read checked, so that a
// device such as /dev/zero or a file growing without end cannot fill memory.
#pragma once

#include <cstddef>
#include <string>

#include "io.h"
#include "options.h"

// The cap when --max-input is not given: 64 MiB, far above 100,000
// recipients or records (a few MB).
inline constexpr std::size_t kDefaultMaxInputBytes = std::size_t{64} << 20;

// The cap chosen by --max-input BYTES, else the default.
std::size_t maxInputBytes(const ParsedOptions& options);

// The bytes of FILE, or of standard input for "-". `what` names the input in
// messages. Throws LocalError for a file that cannot be opened or read, that
// is neither a regular file nor a pipe, or that is longer than `cap`; throws
// UsageError when standard input is already taken by --password-stdin.
std::string readInputFile(const std::string& path, Io& io, const ParsedOptions& options, std::string_view what);
