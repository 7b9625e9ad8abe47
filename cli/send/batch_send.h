// A send of many recipients in batches: one request per batch, in order,
// each batch's answer printed as it comes, a progress bar on a terminal and
// a summary at the end.
//
// With a journal, each batch is marked in flight there before its request
// and its answer recorded after; a batch whose answer was lost stays in
// flight, for `tavrik resume` to reconcile. Without one, such a batch is
// reported unknown and never sent again. Either way the send stops after a
// lost answer, a failure, a verdict that refuses the whole send, a write
// error on standard output, or Ctrl-C (between batches), and says how to go
// on: the resume command, or the --skip that leaves out exactly what was
// done. A batch refused for its numbers is split until the refused numbers
// stand alone; SiteUpdating is tried again after a pause.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "journal/journal.h"
#include "journal/send_record.h"

// The default number of recipients in one request.
inline constexpr std::size_t kDefaultBatchSize = 1000;

// Sends the messages at these positions of the send in one request.
using SendBatch = std::function<std::unique_ptr<tavrik::ReturnSmsResult>(const std::vector<std::int64_t>& positions)>;

struct SendJob {
    const SendSpec& spec;
    SendProgress& progress;
    Journal* journal = nullptr;  // none: a send without a journal
};

// 0 when every message was sent (Successful or Warning); otherwise the exit
// code of what stopped the send: 1 for standard output that cannot be
// written, 130 after Ctrl-C, 7 when a verdict refused messages.
ExitCode sendInBatches(CommandContext& context, SendJob& job, const SendBatch& send);

// The command that goes on with a journal, quoted for the shell.
std::string resumeCommand(const std::string& journalPath, bool json);
