// Reconciliation of the requests a journal holds in flight: for each of
// their messages GetSmsDeliveryWithClientId tells, by the message's own
// identifier, whether the provider holds it. Those it holds are recorded as
// sent with the provider's identifier; the others are pending again, to be
// sent by the resume. A request is asked after no sooner than `settle` after
// it was marked, so that one still on its way when tavrik stopped has
// arrived.
#pragma once

#include <chrono>

#include "command.h"
#include "journal/journal.h"

// Throws what the queries throw; the requests asked after before that keep
// their reconciliation.
void reconcileInFlight(CommandContext& context, Journal& journal, SendProgress& progress,
                       std::chrono::milliseconds settle);
