#include "http/injected_fault.h"

namespace tavrik::sandbox {

void applyInjectedFault(const InjectedFault& fault, HttpResponse& response) {
    switch (fault.kind) {
        case FaultKind::Delay:
            response.delivery.delay = fault.duration;
            return;
        case FaultKind::Drip:
            response.delivery.drip = fault.duration;
            return;
        case FaultKind::DropAnswer:
            // The call was done; its answer is lost with the connection.
            response.delivery.dropConnection = true;
            return;
        default:
            return;
    }
}

}  // namespace tavrik::sandbox
