// Records of a CSV or TSV text: fields separated by the delimiter, records by
// LF or CR LF. A field in double quotes may hold the delimiter, line breaks
// and doubled quotes. Blank records are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

using Record = std::vector<std::string>;

// Throws LocalError naming the record for a quote left open.
std::vector<Record> readDelimited(std::string_view text, char delimiter);
