/*
 * Maps the end of a failed transfer to one number and one text. A reason of the client's own
 * decides both, and `code` and `libraryText` are then ignored; only ClientStop::None lets
 * libcurl's result through.
 */
#include "http/curl_failure.h"

#include <string>
#include <string_view>

#include "text/characters.h"

namespace tavrik {

TransportFailure transportFailureOf(CURLcode code, ClientStop stop, const HttpSettings& settings,
                                    const char* libraryText) {
    switch (stop) {
        case ClientStop::ClientCertificateRequested:
            return {CURLE_SSL_CLIENTCERT, "The server requested a client certificate; none is sent"};
        case ClientStop::Stalled:
            // The texts quote the limits from `settings`, so these must be the settings the
            // transfer ran under.
            return {CURLE_OPERATION_TIMEDOUT, "Operation timed out: no data transferred for " +
                                                  std::to_string(settings.stallTimeoutMs) + " milliseconds"};
        case ClientStop::DeadlinePassed:
            return {CURLE_OPERATION_TIMEDOUT, "Operation timed out: the exchange did not end within " +
                                                  std::to_string(settings.deadlineMs) + " milliseconds"};
        case ClientStop::BodyTooLarge:
            return {CURLE_FILESIZE_EXCEEDED,
                    "Response body larger than the limit of " + std::to_string(settings.maxBodyBytes) + " bytes"};
        case ClientStop::ResendRefused:
            return {CURLE_RECV_ERROR, "The connection closed before any response arrived"};
        case ClientStop::None:
            break;
    }
    // A null or empty buffer falls back to libcurl's general text for the code. The view owns
    // nothing; the return below copies it.
    const std::string_view text = libraryText && libraryText[0] ? libraryText : curl_easy_strerror(code);
    return {code, std::string(trimLineEnd(text))};
}

}  // namespace tavrik
