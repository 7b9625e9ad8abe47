// The shell completions of tavrik and tavrik-sandbox, asked as each shell
// would ask them: bash through bash-completion's own entry points, fish by
// `complete -C`, zsh with _arguments replaced by a recorder of the option
// rules the completion hands it (zsh completes only inside its line
// editor). Each call runs one shell for a list of command lines; a line ends
// with a blank when its last word is empty.
#pragma once

#include <set>
#include <string>
#include <vector>

// What each command line completes to: bash's replies, fish's candidates
// (without their descriptions), zsh's option names and commands.
using Completions = std::vector<std::set<std::string>>;

Completions bashCompletions(const std::string& file, const std::string& function,
                            const std::vector<std::string>& lines);
Completions fishCompletions(const std::string& file, const std::vector<std::string>& lines);
Completions zshCompletions(const std::string& folder, const std::vector<std::string>& lines);

// The options among completions ("--name"), and the other words.
std::set<std::string> optionsAmong(const std::set<std::string>& words);
std::set<std::string> wordsAmong(const std::set<std::string>& words);
