#include "notes.h"

#include <ostream>

bool quiet(const ParsedOptions& options) { return options.has("quiet"); }

std::ostream& notesOf(const ParsedOptions& options, Io& io) {
    // A stream without a buffer writes nothing (it only marks itself bad,
    // which nothing reads).
    thread_local std::ostream nowhere(nullptr);
    return quiet(options) ? nowhere : io.err;
}
