// Where journals live: $XDG_STATE_HOME/tavrik/sends/, else
// ~/.local/state/tavrik/sends/, each named by its time and its first
// identifier, made private (0700) since they hold numbers and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io.h"

// The folder of tavrik's state, $XDG_STATE_HOME/tavrik or
// ~/.local/state/tavrik; throws LocalError when neither variable is set.
std::string stateFolder(const Io& io);
std::string journalFolder(const Io& io);
// Creates the folder (and its parents) private to the user.
void makePrivateFolder(const std::string& folder);
// A new journal's path in the folder, e.g. send-20261226T020304Z-1766714584000000.journal.
std::string newJournalPath(const std::string& folder, std::int64_t firstId);
// The journals in the folder, oldest first (none when it does not exist).
std::vector<std::string> journalsIn(const std::string& folder);
// The time now as ISO 8601 in UTC with milliseconds.
std::string utcNow();
