#pragma once
// What an armed fault does on the wire, once the endpoint has answered: the
// answer waits, leaves in small pieces over a time, or never leaves at all
// (the connection is closed after the call was done). Kept apart from the
// connection handling, which it reaches only through the current
// connection's flush and socket.
#include "soap/fault_plan.h"

namespace httplib {
struct Response;
}  // namespace httplib

namespace tavrik::sandbox {

// Applies a Delay, Drip or DropAnswer fault to the response about to be
// sent; the other kinds were answered by the endpoint already.
void applyInjectedFault(const InjectedFault& fault, httplib::Response& response);

}  // namespace tavrik::sandbox
