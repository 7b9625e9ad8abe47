// The nil mark of a record's member. A service may send a member with the
// nil mark (xsi:nil="true", or xsi:NULL for a text, number or enumeration)
// instead of leaving it out or sending it empty; the record then holds the
// value it would hold without the element (an empty text, zero, the first
// literal, no object or an empty array) and remembers the mark:
//
//   for (const auto& message : service.GetReceiveSms(&security, nullptr, nullptr))
//       if (message && tavrik::markedNil(*message, "ReceiveNumber")) ...  // nil, not ""
//
// A member left out is never marked; a record made by the program has no
// marks, and its setters leave them as they are.
#pragma once

#include <string_view>

#include "tavrik/detail/remotable.h"

namespace tavrik {

// Whether the answer `record` was read from marked the member nil. The
// member is named as its element on the wire (Message for Message_). Raises
// Error when the record's type is not registered or has no such member.
bool markedNil(const Remotable& record, std::string_view member);

}  // namespace tavrik
