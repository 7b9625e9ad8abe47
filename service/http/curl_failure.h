// How a transfer that libcurl ended without success becomes the transport
// failure the caller sees: the client's own reasons for ending it first, then
// libcurl's code and text.
#pragma once

#include <curl/curl.h>

#include "http/client.h"
#include "http/transport_failure.h"

namespace tavrik {

// Why the client itself ended a transfer, if it did. The first reason found
// is the one reported.
enum class ClientStop {
    None,
    ClientCertificateRequested,  // the server asked for a certificate; none is sent
    Stalled,                     // no byte moved for the stall timeout
    DeadlinePassed,              // the exchange outlasted its deadline
    BodyTooLarge,                // the body reached the cap, or was announced over it
    ResendRefused,               // libcurl would have sent the request a second time
};

// libraryText: libcurl's error buffer for the transfer (may be empty).
TransportFailure transportFailureOf(CURLcode code, ClientStop stop, const HttpSettings& settings,
                                    const char* libraryText);

}  // namespace tavrik
