/*
 * Works out where journals are kept and how they are named, from the environment and the clock.
 * stateFolder picks the base and journalFolder adds to it, while newJournalPath and journalsIn
 * share one suffix, so what the first names the second can find. utcText serves both the file
 * names and the timestamps. Only makePrivateFolder changes the disk.
 */
#include "journal/journal_files.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "cli_errors.h"

namespace {

constexpr const char* kSuffix = ".journal";

// Seconds and milliseconds come from one clock reading, so they belong to the same instant. The
// fraction is padded to three digits: 7 ms gives ".007", which keeps the texts sortable.
std::string utcText(const char* format, bool milliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, format, &utc);
    std::string out = text;
    if (milliseconds) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", int(ms));
        out += fraction;
    }
    return out + "Z";
}

}  // namespace

std::string stateFolder(const Io& io) {
    // A relative XDG_STATE_HOME is passed over in favour of HOME, so the journals' place never
    // depends on the working directory.
    if (const auto state = io.env("XDG_STATE_HOME"); state && !state->empty() && (*state)[0] == '/')
        return *state + "/tavrik";
    if (const auto home = io.env("HOME"); home && !home->empty()) return *home + "/.local/state/tavrik";
    throw LocalError("no folder for the journal: set XDG_STATE_HOME or HOME, or give --journal FILE");
}

std::string journalFolder(const Io& io) { return stateFolder(io) + "/sends"; }

void makePrivateFolder(const std::string& folder) {
    std::error_code error;
    // An existing folder is no error here, so its mode is narrowed again on each call.
    std::filesystem::create_directories(folder, error);
    if (error) throw LocalError("cannot create " + folder + ": " + error.message());
    // Only the folder tavrik owns is narrowed; its parents keep their modes.
    if (::chmod(folder.c_str(), 0700) != 0)
        throw LocalError("cannot make " + folder + " private: " + std::strerror(errno));
}

std::string newJournalPath(const std::string& folder, std::int64_t firstId) {
    return folder + "/send-" + utcText("%Y%m%dT%H%M%S", false) + "-" + std::to_string(firstId) + kSuffix;
}

std::vector<std::string> journalsIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first to keep the subtraction from wrapping, and it leaves out a
        // file named just ".journal". SQLite's "-wal" and "-shm" companions end differently and
        // are not listed.
        if (name.size() > std::strlen(kSuffix) &&
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0)
            paths.push_back(entry.path().string());
    }
    // The names begin with their time, so their order is the sends' order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string utcNow() { return utcText("%Y-%m-%dT%H:%M:%S", true); }
