// Which failed calls are tried again, and after what pause. Only a call that
// cannot change anything at the provider is ever tried again, and only for a
// failure that a moment may mend: the provider's own answer (a SOAP fault,
// an answer that cannot be read) is final.
#pragma once

#include <chrono>
#include <exception>
#include <random>
#include <string>
#include <string_view>

// What trying a command's call again may do at the provider.
enum class RetrySafety {
    // Sends and the reset of the visited mark: a lost answer leaves unknown
    // what was done, so the call is never repeated, whatever --retries says.
    never,
    // The inbox marks what it returns as read: an answer lost on the way
    // would, repeated, come back without those messages. Tried again only
    // when the provider did not take the request: the connection was never
    // made, or the status says the request was not handled (408, 429, 503).
    notTaken,
    // Reading values (credit, expiry, senders, time, delivery states):
    // repeating changes nothing. Tried again also when the connection broke,
    // the exchange timed out, or a gateway failed (502, 504).
    repeatable,
};

// The safety of a call of the service operation: repeatable for the
// operations that only read, notTaken for GetReceiveSms, never for every
// other (an operation added later is never retried until it is listed).
RetrySafety retrySafetyOf(std::string_view operation);

// Whether the failure of a call of that safety is worth another attempt.
// Before its request was handed to the HTTP client, only a failed fetch of
// the description counts; that GET changes nothing at the provider, so it
// is tried again by the rules of a repeatable call, for any command that
// may be tried again at all.
struct CallWatch;
bool worthRetrying(const std::exception& error, RetrySafety safety, const CallWatch& watch);

// The pause before the n-th retry (from 1): 0.5 s doubled for each retry,
// at most 8 s, then a random part of up to half of it taken off ("equal
// jitter"), so that clients that failed together do not come back together:
// 0.25-0.5 s, 0.5-1 s, 1-2 s, 2-4 s, then 4-8 s for each later one.
// `random` in [0, 1) chooses the part.
std::chrono::milliseconds retryPause(int retry, double random);

// "0.37 s": a pause as a person reads it.
std::string secondsText(std::chrono::milliseconds length);

// A number in [0, 1) for retryPause, from the system's entropy.
double pauseJitter();
