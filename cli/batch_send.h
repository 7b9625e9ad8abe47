// A send of many recipients in batches: one request per batch, in order,
// each batch's answer printed as it comes, a progress bar on a terminal and
// a summary at the end. A batch whose answer was lost is reported unknown
// and never sent again; after it, and after any other failure, the send
// stops and the rest are reported not sent. Ctrl-C stops between batches.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "command.h"

// Sends the recipients [begin, end) of the list in one request.
using SendBatch = std::function<std::unique_ptr<tavrik::ReturnSmsResult>(std::size_t begin, std::size_t end)>;

struct BatchPlan {
    std::string_view operation;  // GroupSms or PtpSms
    std::size_t total = 0;       // recipients to send
    std::size_t batchSize = 0;
    std::size_t skipped = 0;  // recipients of the input left out before the first, for the positions shown
};

// The default number of recipients in one request.
inline constexpr std::size_t kDefaultBatchSize = 1000;

// 0 when every batch was sent (Successful or Warning); otherwise the exit
// code of the failure that stopped the send, 130 after Ctrl-C, or 7 when a
// verdict refused a batch.
ExitCode sendInBatches(CommandContext& context, const BatchPlan& plan, const SendBatch& send);
