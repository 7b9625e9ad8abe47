/*
 * Runs a real shell once for a whole list of command lines and returns the set of candidates for
 * each. The lines are passed as arguments to a small script, which loads the completion, prints
 * the candidates one to a line and closes each command line with an end mark. The output is then
 * cut at the marks, and a failed shell or a wrong number of sets throws instead of passing for "no
 * completions". The zsh output needs a second pass, because its script prints raw option rules and
 * not names.
 */
#include "completion_shells.h"

#include <regex>
#include <sstream>

#include "child_process.h"

namespace {

// The scripts below spell this mark out themselves, so it has to be changed in all of them
// together.
constexpr const char* kEnd = "::end";

// Each line's completions, as the shell printed them between end marks.
Completions collect(const Finished& run, std::size_t lines) {
    // There is always one open set, and each mark closes it and opens the next. Two command lines
    // thus leave three sets, and the last, which belongs to no line, is taken off after the loop.
    Completions all(1);
    std::istringstream out(run.out);
    for (std::string word; std::getline(out, word);) {
        if (word == kEnd)
            all.emplace_back();
        else if (!word.empty())
            all.back().insert(word);
    }
    all.pop_back();
    if (run.code != 0 || all.size() != lines)
        throw std::runtime_error("the shell ended with " + std::to_string(run.code) + ": " + run.err);
    return all;
}

std::vector<std::string> withLines(std::vector<std::string> argv, const std::vector<std::string>& lines) {
    argv.insert(argv.end(), lines.begin(), lines.end());
    return argv;
}

}  // namespace

// `read` drops a trailing blank, so the script adds the empty last word itself: "tavrik send "
// becomes three words with COMP_CWORD 2. The function then gets the command, the word being
// completed and the word before it, with the cursor at the end of the line.
Completions bashCompletions(const std::string& file, const std::string& function,
                            const std::vector<std::string>& lines) {
    // COMP_WORDS and the rest as bash sets them for a completion function.
    const std::string script =
        "source /usr/share/bash-completion/bash_completion || exit 1\n"
        "source \"$1\" || exit 1\n"
        "function=$2\n"
        "shift 2\n"
        "for line; do\n"
        "  read -ra COMP_WORDS <<< \"$line\"\n"
        "  [[ $line == *' ' ]] && COMP_WORDS+=('')\n"
        "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line} COMPREPLY=()\n"
        "  $function \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "  printf '%s\\n' \"${COMPREPLY[@]}\" '::end'\n"
        "done\n";
    // After -c and the script, bash takes the next argument as $0. The extra "bash" fills that
    // place, so that the file is $1 and the function $2.
    return collect(Child(withLines({"/bin/bash", "-c", script, "bash", file, function}, lines)).wait(), lines.size());
}

Completions fishCompletions(const std::string& file, const std::vector<std::string>& lines) {
    const std::string script =
        "source $argv[1]; or exit 1\n"
        "for line in $argv[2..-1]\n"
        "  complete -C $line | string replace -r '\\t.*' ''\n"
        "  echo '::end'\n"
        "end\n";
    // Unlike bash and zsh, fish has no $0 here: the file is already $argv[1].
    return collect(Child(withLines({"/usr/bin/fish", "--no-config", "-c", script, file}, lines)).wait(), lines.size());
}

// Takes the folder and not a file, since autoload looks for _tavrik along fpath.
Completions zshCompletions(const std::string& folder, const std::vector<std::string>& lines) {
    // The recorder prints each argument rule handed to _arguments, then
    // the command list the completion offers through _describe.
    const std::string script =
        "fpath=($1 $fpath); shift\n"
        "_arguments() { print -rl -- \"$@\"; print -rl -- ${commands%%:*} }\n"
        "autoload -Uz _tavrik\n"
        "for line; do\n"
        "  words=(${(s: :)line}); [[ $line == *' ' ]] && words+=('')\n"
        "  CURRENT=$#words\n"
        "  _tavrik || exit 1\n"
        "  print -r -- '::end'\n"
        "done\n";
    Completions specs =
        collect(Child(withLines({"/usr/bin/zsh", "-f", "-c", script, "zsh", folder}, lines)).wait(), lines.size());
    // "(--journal)--no-journal[keep no journal]" names --no-journal.
    static const std::regex option(R"(^(\([^)]*\))?(--?[a-z][a-z-]*)[=[].*)");
    // Rules that are neither an option nor a bare lower-case word, such as those for positional
    // arguments, match neither pattern and are dropped.
    static const std::regex word("^[a-z][a-z-]*$");
    for (std::set<std::string>& each : specs) {
        std::set<std::string> names;
        std::smatch match;
        for (const std::string& spec : each) {
            if (std::regex_match(spec, match, option))
                names.insert(match[2]);
            else if (std::regex_match(spec, word))
                names.insert(spec);
        }
        each = names;
    }
    return specs;
}

// An option with a single dash, such as "-h", appears neither here nor in wordsAmong, which leaves
// out whatever starts with a dash.
std::set<std::string> optionsAmong(const std::set<std::string>& words) {
    std::set<std::string> options;
    for (const std::string& word : words)
        if (word.rfind("--", 0) == 0) options.insert(word);
    return options;
}

std::set<std::string> wordsAmong(const std::set<std::string>& words) {
    std::set<std::string> others;
    for (const std::string& word : words)
        if (word.rfind('-', 0) != 0) others.insert(word);
    return others;
}
