/*
 * Reads a profile file into memory and turns its lines into a ConfigFile. readConfigFile takes the
 * bytes and the fstat result from readWhole, then parses line by line, adding each key to the
 * profile opened last. A malformed line throws LocalError with its number, so a caller gets the
 * whole file or nothing. File permissions are judged after parsing and only recorded in the
 * profiles that hold a password; whoever takes the password must check passwordRefusal.
 */
#include "config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "cli_errors.h"
#include "input/open_file.h"

namespace {

// Counting "\r" as a blank lets files with CR LF line ends parse like those with LF. Text of
// blanks alone gives an empty string, since begin then meets end.
std::string trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A value ends where " #" or a tab before "#" starts a comment, except a
// password's: it may hold any character, so it is the whole rest of the line.
std::string valueOf(const std::string& key, const std::string& text) {
    if (key == "password") return trimmed(text);
    for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1))
        if (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) return trimmed(text.substr(0, at));
    return trimmed(text);
}

// The comparison is exact, case included. A new key must be added to kProfileKeys, or
// readConfigFile refuses each line that uses it.
bool knownKey(const std::string& key) {
    for (const char* known : kProfileKeys)
        if (key == known) return true;
    return false;
}

// The mask drops the file type bits: 0100644 becomes "0644". At most four octal digits remain, so
// the text and its NUL fit the buffer.
std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A password is only taken from a file that no one else may read or change:
// why not, or empty.
std::string privacyFault(const std::string& path, const struct stat& info) {
    // 077 covers the group's and the others' bits: 0640 leaves 040 and is refused, while 0600 and
    // 0400 leave 0.
    if ((info.st_mode & 077) != 0)
        return path + " holds a password but others may read it (mode " + octalMode(info.st_mode) +
               "); make it private with: chmod 600 " + path;
    if (info.st_uid != ::geteuid()) return path + " holds a password but belongs to another user";
    return {};
}

// The file's bytes and what fstat says of the file that was read.
std::optional<std::string> readWhole(const std::string& path, struct stat& info) {
    const FileHandle file = openChecked(path, FileKinds::regular, true);
    if (file.fd() < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    // Asking the open descriptor, not the path, ties the mode and owner to the very file whose
    // bytes are read, even if the path is replaced meanwhile.
    if (::fstat(file.fd(), &info) != 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
    while ((got = ::read(file.fd(), buffer, sizeof buffer)) > 0) bytes.append(buffer, std::size_t(got));
    if (got < 0) throw LocalError("cannot read " + path + ": " + std::strerror(errno));
    return bytes;
}

}  // namespace

// An absent key gives nullopt, but a line "user =" gives an empty string that counts as present.
std::optional<std::string> Profile::value(const std::string& key) const {
    const auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second;
}

// The pointer leads into the profiles vector: it is good only while the ConfigFile lives and no
// profile is added.
const Profile* ConfigFile::find(const std::string& name) const {
    for (const Profile& profile : profiles)
        if (profile.name == name) return &profile;
    return nullptr;
}

std::string defaultConfigPath(const std::optional<std::string>& xdgConfigHome, const std::optional<std::string>& home) {
    // A variable that is set but empty counts as unset. Without this check the path would become
    // "/tavrik/config" at the root.
    if (xdgConfigHome && !xdgConfigHome->empty()) return *xdgConfigHome + "/tavrik/config";
    if (home && !home->empty()) return *home + "/.config/tavrik/config";
    return {};
}

std::optional<ConfigFile> readConfigFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    struct stat info {};
    const std::optional<std::string> bytes = readWhole(path, info);
    if (!bytes) return std::nullopt;
    std::istringstream in(*bytes);
    ConfigFile file{path, {}};
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trimmed(line);
        const std::string where = path + ", line " + std::to_string(number) + ": ";
        if (text.empty() || text[0] == '#') continue;
        if (text.front() == '[') {
            // The size check refuses "[]", which has no room for a name. A comment after the
            // bracket is refused too, as the line must end with "]".
            if (text.back() != ']' || text.size() < 3) throw LocalError(where + "a profile is opened by [NAME]");
            const std::string name = trimmed(text.substr(1, text.size() - 2));
            if (file.find(name)) throw LocalError(where + "profile [" + name + "] is given twice");
            file.profiles.push_back({name, {}});
            continue;
        }
        // Only the first equals sign divides the line, so a value may hold more of them.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) throw LocalError(where + "expected key = value");
        const std::string key = trimmed(text.substr(0, equals));
        // This must come before the entry is stored, because back() on an empty vector is
        // undefined.
        if (file.profiles.empty()) throw LocalError(where + "'" + key + "' stands before any [profile]");
        if (!knownKey(key)) throw LocalError(where + "unknown key '" + key + "'");
        // A key repeated within a profile replaces the earlier value, unlike a repeated profile
        // name, which is an error.
        file.profiles.back().entries[key] = valueOf(key, text.substr(equals + 1));
    }
    const std::string fault = privacyFault(path, info);
    for (Profile& profile : file.profiles)
        if (profile.value("password")) profile.passwordRefusal = fault;
    return file;
}
