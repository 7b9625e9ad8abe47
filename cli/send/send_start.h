// A new send once its inputs are checked: a dry run prints its plan; a real
// one takes the sender, writes the journal (for a send of more than one
// batch, or with --journal) and sends.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "journal/send_record.h"

struct PreparedSend {
    SendSpec spec;  // without the sender, the provider and the account, known once the work runs
    std::optional<std::string> from;
    std::optional<std::string> journalPath;  // --journal
    bool journal = false;                    // whether the send keeps a journal
};

// The plan of a dry run: batches, message parts per text and the number of
// requests, on standard output (one JSON document with --json).
void printDryRun(std::ostream& out, const SendSpec& spec, bool json);

Work sendWork(const std::shared_ptr<PreparedSend>& send);
