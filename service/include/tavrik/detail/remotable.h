// Not for direct use: the base class of the contract's records and of the
// date-time value, installed because TavrikWebservice.h and date_time.h
// derive from it.
//
// Base of every object the invoker creates or reads through the registered
// metadata: records and date-time values. Records are handled by reference,
// and the registry's accessors hand them around as Remotable pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrik {

class Remotable {
public:
    Remotable() = default;
    Remotable(const Remotable&) = default;
    Remotable& operator=(const Remotable&) = default;
    virtual ~Remotable() = default;

    // The nil marks of a record read from an answer: which members the
    // service marked nil, by their position among the record's registered
    // members. The response reader sets them beside the values (which read
    // as before: empty, zero or absent); markedNil (tavrik/nil_mark.h) reads
    // them by name. A record registers at most kMaxNilMarks members.
    static constexpr std::size_t kMaxNilMarks = 64;
    bool memberMarkedNil(std::size_t position) const noexcept {
        return position < kMaxNilMarks && ((nilMarks_ >> position) & 1U) != 0;
    }
    void markMemberNil(std::size_t position) noexcept {
        if (position < kMaxNilMarks) nilMarks_ |= std::uint64_t{1} << position;
    }

private:
    std::uint64_t nilMarks_ = 0;
};

}  // namespace tavrik
