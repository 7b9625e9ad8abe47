// Not for direct use: part of the invoker's interface (invoker.h), installed
// because the public headers include it.
//
// How generic code reaches the values of registered types without naming them.
//
// Reading a value (for writing a request): a ValueRef. Strings and arrays are
// reached through `ptr` (a std::string or the std::vector); records and
// date-time values are `ptr` itself, a const Remotable* that may be null; 32-
// and 64-bit integers, booleans and enumeration positions travel in `number`.
//
// Storing a value (reading a response, a call's result): a void* to storage of
// the kind's own C++ type: std::string, std::int32_t, std::int64_t, bool,
// std::uint8_t for an enumeration position, std::unique_ptr<Remotable> for
// records and date-time values, and the std::vector itself for arrays. A
// call's result travels as a ResultRef (detail/result_ref.h), which carries the type
// the storage is for, so that the call can check it.
#pragma once

#include <cstdint>

namespace tavrik {

struct ValueRef {
    const void* ptr = nullptr;
    std::int64_t number = 0;
};

}  // namespace tavrik
