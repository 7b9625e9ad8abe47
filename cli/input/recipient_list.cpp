/*
 * Sorts the entries of a recipient list into numbers to send, empty entries and repeats.
 * checkNumbers trims and tests each entry and collects the bad ones, so that one error can name
 * several; firstOfEach picks the entries to keep by their keys, and reportLeftOut prints what was
 * dropped. Results refer to the input both by index, from 0, and by place, from 1, and the two
 * must not be mixed.
 */
#include "recipient_list.h"

#include <ostream>
#include <unordered_map>

#include "cli_errors.h"
#include "text_lines.h"

namespace {

constexpr std::size_t kPlacesShown = 10;

// The carriage return is included, so a line that ended in CR LF loses its CR here once it was
// split at the line feed.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// "1 duplicate", "2 duplicates".
std::string plural(std::size_t count, const std::string& word) { return counted(count, word, word + "s"); }

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool plausibleNumber(std::string_view number) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    // Counted without the +, so a + and 15 digits pass, while a lone "+" or "12" is refused.
    if (number.size() < 3 || number.size() > 15) return false;
    for (char c : number)
        if (c < '0' || c > '9') return false;
    return true;
}

CheckedNumbers checkNumbers(const std::vector<InputEntry>& input, std::string_view placeName) {
    CheckedNumbers checked;
    std::string refused;
    std::size_t refusedCount = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::string_view number = trimBlanks(input[i].text);
        if (number.empty()) {
            checked.emptyPlaces.push_back(input[i].place);
            continue;
        }
        if (!plausibleNumber(number)) {
            // Listed on the message's one line, the first few alone.
            if (refusedCount++ < kPlacesShown)
                refused += std::string(refusedCount == 1 ? " " : ", ") + std::string(placeName) + " " +
                           std::to_string(input[i].place) + " '" + std::string(number) + "'";
            continue;
        }
        checked.numbers.emplace_back(number);
        // Empty entries leave gaps: "111", "", "222" give entries 0 and 2, so numbers[1] came from
        // input[2].
        checked.entries.push_back(i);
    }
    // Thrown only after the whole input was seen, so the count is complete even though at most ten
    // are listed.
    if (refusedCount != 0)
        throw UsageError(plural(refusedCount, "recipient") + (refusedCount == 1 ? " is" : " are") +
                         " not a phone number (3 to 15 digits, optionally after a +); nothing was sent:" + refused +
                         (refusedCount > kPlacesShown ? ", ..." : ""));
    return checked;
}

std::vector<std::size_t> firstOfEach(const std::vector<std::string>& keys, const std::vector<std::size_t>& places,
                                     bool allowDuplicates, std::vector<Repeat>& repeats) {
    std::vector<std::size_t> kept;
    kept.reserve(keys.size());
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!allowDuplicates) {
            // emplace leaves an existing entry alone, so later copies point to the first: A, B, A,
            // A at places 2, 3, 7, 9 keep indices 0 and 1 and report 7 and 9 as repeats of 2. The
            // map holds views into keys, which must not change meanwhile.
            const auto [at, inserted] = seen.emplace(keys[i], places[i]);
            if (!inserted) {
                repeats.push_back({places[i], at->second});
                continue;
            }
        }
        kept.push_back(i);
    }
    return kept;
}

void reportLeftOut(std::ostream& err, std::string_view placeName, const std::vector<std::size_t>& emptyPlaces,
                   const std::vector<Repeat>& repeats) {
    const std::string name(placeName);
    if (!emptyPlaces.empty()) {
        err << "tavrik: " << plural(emptyPlaces.size(), "empty " + name) << " left out (" << name
            << (emptyPlaces.size() == 1 ? " " : "s ");
        for (std::size_t i = 0; i < emptyPlaces.size() && i < kPlacesShown; ++i)
            err << (i ? ", " : "") << emptyPlaces[i];
        err << (emptyPlaces.size() > kPlacesShown ? ", ...)\n" : ")\n");
    }
    if (!repeats.empty()) {
        err << "tavrik: " << plural(repeats.size(), "duplicate") << " sent once, as --allow-duplicates is not given (";
        for (std::size_t i = 0; i < repeats.size() && i < kPlacesShown; ++i)
            err << (i ? ", " : "") << name << " " << repeats[i].place << " repeats " << name << " "
                << repeats[i].firstPlace;
        err << (repeats.size() > kPlacesShown ? ", ...)\n" : ")\n");
    }
}
