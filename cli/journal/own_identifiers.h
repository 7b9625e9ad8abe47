// The identifiers tavrik gives the messages of a send when the caller gives
// none: positive 64-bit numbers, consecutive within a send, never given
// twice on this machine. A send's first is the larger of the milliseconds
// since 1970 times 1,000 and the number after the last one given before
// (kept in the state folder's identifiers file), so a lost state file still
// leaves later sends above earlier ones unless the clock goes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first of `count` new identifiers. Throws LocalError when the state
// file cannot be written.
std::int64_t reserveIdentifiers(const std::string& stateFolder, std::size_t count);
