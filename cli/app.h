// One run of tavrik: the command line in, the exit code out. main() passes
// the process's own streams; tests pass their own.
#pragma once

#include <string>
#include <vector>

#include "io.h"

// The arguments after the program's name.
int runTavrik(const std::vector<std::string>& arguments, Io& io);

// tavrik --help, and tavrik COMMAND --help.
std::string mainHelp();
std::string commandHelp(const struct Command& command);
