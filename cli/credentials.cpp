/*
 * Settles the user name and password for a call, trying each source in a fixed order and stopping
 * at the first that has a value. The user name comes first, so when it is missing nothing is read
 * from standard input and no prompt appears.
 */
#include "credentials.h"

#include <istream>

#include "cli_errors.h"

namespace {

std::string withoutLineEnd(std::string line) {
    // Removes the "\r" that getline leaves from a CR LF line; otherwise it would be sent as part
    // of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

tavrik::AuthenticationModel readCredentials(const ParsedOptions& options, Io& io, const Profile* profile) {
    std::optional<std::string> user = options.value("user");
    if (!user) user = io.env("TAVRIK_USERNAME");
    if (!user && profile) user = profile->value("user");
    if (!user) throw UsageError("no user name: give --user, set TAVRIK_USERNAME or use a profile with a user");

    std::optional<std::string> password;
    // Only one line is consumed. An empty line still counts as a password, so no later source is
    // tried.
    if (options.has("password-stdin")) {
        std::string line;
        if (!std::getline(io.in, line)) throw UsageError("--password-stdin: standard input holds no line");
        password = withoutLineEnd(std::move(line));
    }
    if (!password) password = io.env("TAVRIK_PASSWORD");
    if (!password && profile) {
        password = profile->value("password");
        // The refusal is raised only here, when the profile's password would really be used.
        if (password && !profile->passwordRefusal.empty()) throw LocalError(profile->passwordRefusal);
    }
    if (!password && io.inIsTerminal && io.readSecret) password = io.readSecret("Password for " + *user + ": ");
    if (!password)
        throw UsageError(
            "no password: set TAVRIK_PASSWORD, pass --password-stdin, use a profile with a password, or run on a "
            "terminal to be asked");

    tavrik::AuthenticationModel security;
    security.SetUsername(*user);
    security.SetPassword(*password);
    return security;
}
