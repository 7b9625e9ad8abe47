// A description named as a file: URL, turned into the path of the file it
// names on this machine.
#pragma once

#include <string>

// The path of file:///PATH, file://localhost/PATH or file:/PATH, its
// percent escapes decoded; any other location is returned as it is (a path).
// Throws UsageError for a file: URL of another host, with a query or
// fragment, or with an escape that is malformed or stands for NUL.
std::string localPathOf(const std::string& location);
