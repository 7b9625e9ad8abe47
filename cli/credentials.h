// The account's credentials. The user name: --user, TAVRIK_USERNAME, the
// profile's user. The password never comes from the command line:
// --password-stdin (the first line of standard input), TAVRIK_PASSWORD, the
// profile's password (only from a private file), or a prompt without echo
// when standard input is a terminal.
#pragma once

#include "config_file.h"
#include "io.h"
#include "options.h"
#include "tavrik/TavrikWebservice.h"

// Throws UsageError when no user name or no password can be had.
tavrik::AuthenticationModel readCredentials(const ParsedOptions& options, Io& io, const Profile* profile);
