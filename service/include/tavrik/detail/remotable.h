// Not for direct use: the base class of the contract's records and of the
// date-time value, installed because TavrikWebservice.h and date_time.h
// derive from it.
//
// Base of every object the invoker creates or reads through the registered
// metadata: records and date-time values. Records are handled by reference,
// and the registry's accessors hand them around as Remotable pointers.
#pragma once

namespace tavrik {

class Remotable {
public:
    Remotable() = default;
    Remotable(const Remotable&) = default;
    Remotable& operator=(const Remotable&) = default;
    virtual ~Remotable() = default;
};

}  // namespace tavrik
