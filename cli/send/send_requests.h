// The request for a batch of a send: GroupSms or PtpSms with the send's
// sender, send type and time, and the numbers, texts and own identifiers of
// the messages at the batch's positions.
#pragma once

#include "command.h"
#include "journal/send_record.h"
#include "send/batch_send.h"

SendBatch requestsOf(CommandContext& context, const SendSpec& spec);
