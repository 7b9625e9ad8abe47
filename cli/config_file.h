// The optional configuration file, $XDG_CONFIG_HOME/tavrik/config (by default
// ~/.config/tavrik/config): named profiles, each a block opened by a line
// "[NAME]" and followed by "key = value" lines. Blank lines and lines that
// start with "#" are skipped; blanks around keys and values are removed.
// Keys: wsdl, address, namespace, user, password, from, connect-timeout,
// timeout, retries. A profile's password
// is only used when no one but the file's owner may read it (mode 0600 or
// stricter); a password given elsewhere leaves such a file usable.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct Profile {
    std::string name;
    std::map<std::string, std::string> entries;
    // Why the profile's password may not be used (the file is not private),
    // or empty. The rest of the profile stays usable.
    std::string passwordRefusal;

    std::optional<std::string> value(const std::string& key) const;
};

struct ConfigFile {
    std::string path;
    std::vector<Profile> profiles;

    const Profile* find(const std::string& name) const;
};

// The keys a profile may hold.
inline constexpr const char* kProfileKeys[] = {"wsdl", "address",         "namespace", "user",   "password",
                                               "from", "connect-timeout", "timeout",   "retries"};

// Where the file is looked for: XDG_CONFIG_HOME, else HOME/.config; empty
// when neither is set.
std::string defaultConfigPath(const std::optional<std::string>& xdgConfigHome, const std::optional<std::string>& home);

// nullopt when there is no file at the path. Throws LocalError for a file
// that cannot be read or a malformed line (with its number).
std::optional<ConfigFile> readConfigFile(const std::string& path);
