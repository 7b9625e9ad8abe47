// What tavrik says about its work on standard error beside the results and
// the errors: a send's journal, progress bar and summary, what an input had
// left out, the pauses of SiteUpdating, a resume's reconciliation. --quiet
// sends it nowhere, so that a script sees only results and errors.
#pragma once

#include <iosfwd>

#include "io.h"
#include "options.h"

bool quiet(const ParsedOptions& options);

// Standard error, or a stream that drops everything under --quiet.
std::ostream& notesOf(const ParsedOptions& options, Io& io);
