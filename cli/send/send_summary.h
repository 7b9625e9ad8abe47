// The end of a send: the counts on standard error (sent, refused with their
// verdicts, unknown, not sent), the refused recipients, why it stopped, the
// journal and the exact command that goes on; with --json, one summary
// document on standard output as well.
#pragma once

#include <string>

#include "command.h"
#include "journal/journal.h"
#include "journal/send_record.h"

struct SendStop {
    bool interrupted = false;
    bool outputLost = false;   // standard output could not be written
    std::string verdict;       // a verdict that refused the whole send
    std::size_t requests = 0;  // requests made by this run
};

struct SendCounts {
    std::size_t sent = 0, refused = 0, unknown = 0, notSent = 0;
};

// "recipient 3" or "recipients 3 to 9", positions from 1.
std::string recipientRange(std::size_t first, std::size_t last);

SendCounts countsOf(const SendProgress& progress);

void printSendSummary(CommandContext& context, const SendSpec& spec, const SendProgress& progress,
                      const Journal* journal, const SendStop& stop);
