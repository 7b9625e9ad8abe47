#pragma once
// What an armed fault does on the wire, once the endpoint has answered: the
// answer waits, leaves in small pieces over a time, or never leaves at all
// (the connection is closed after the call was done). The connection does
// the waiting with its timer, so a delayed answer holds no worker.
#include "http/message.h"
#include "soap/fault_plan.h"

namespace tavrik::sandbox {

// Applies a Delay, Drip or DropAnswer fault to the response about to be
// sent; the other kinds were answered by the endpoint already.
void applyInjectedFault(const InjectedFault& fault, HttpResponse& response);

}  // namespace tavrik::sandbox
