#pragma once
// An answer as the bytes that leave in one write: the status line, the
// headers with the body's length, and the body.
#include "http/message.h"

#include <cstddef>
#include <string>

namespace tavrik::sandbox {

// The answer to "Expect: 100-continue", sent before the body is read.
inline constexpr const char* continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// A dripped answer leaves in this many pieces, one per share of the time.
inline constexpr std::size_t dripPieces = 20;
std::size_t dripPieceSize(std::size_t total);

// Whether the client waits for "100 Continue" before it sends the body.
bool expectsContinue(const HttpRequest& request);

// The reason phrase of a status, for the status line.
const char* reasonPhrase(int status);

// Puts the answer's bytes in `out`, in place of what it held, so that a
// connection reuses one buffer for all its answers. headOnly: the answer
// to HEAD, which gives the length but not the body.
void writeWireResponse(const HttpResponse& response, bool headOnly, std::string& out);

}  // namespace tavrik::sandbox
