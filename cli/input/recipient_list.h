// The recipients of a send, checked before any request: each number trimmed
// of blanks and checked for the form of a phone number, empty entries left
// out, and a number given twice sent once unless duplicates are allowed.
// What is left out is reported; a number of another form stops the send.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// One entry of the input: its text and where it stands (a line, an item of
// a list, a record), for the messages.
struct InputEntry {
    std::string_view text;
    std::size_t place = 0;  // from 1
};

// The number without the blanks around it.
std::string_view trimBlanks(std::string_view text);

// Digits, optionally after one +, 3 to 15 of them (the longest an
// international number has).
bool plausibleNumber(std::string_view number);

// The numbers trimmed and checked; throws UsageError listing the first
// entries that are not of a number's form, each with its place. Empty
// entries are dropped and counted in `empty`. `placeName` is "line",
// "item" or "record".
struct CheckedNumbers {
    std::vector<std::string> numbers;
    std::vector<std::size_t> entries;  // the index in the input of each number kept
    std::vector<std::size_t> emptyPlaces;
};
CheckedNumbers checkNumbers(const std::vector<InputEntry>& input, std::string_view placeName);

// The indices of `keys` to keep: each key's first appearance, or all when
// duplicates are allowed. The places of the dropped ones, each beside the
// place of the one kept, go to `repeats`.
struct Repeat {
    std::size_t place = 0, firstPlace = 0;
};
std::vector<std::size_t> firstOfEach(const std::vector<std::string>& keys, const std::vector<std::size_t>& places,
                                     bool allowDuplicates, std::vector<Repeat>& repeats);

// "tavrik: 2 empty lines left out (lines 4, 9)" and "tavrik: 1 duplicate
// sent once (line 7 repeats line 2)", each only when there is something to
// say, the places cut after the first ten.
void reportLeftOut(std::ostream& err, std::string_view placeName, const std::vector<std::size_t>& emptyPlaces,
                   const std::vector<Repeat>& repeats);
