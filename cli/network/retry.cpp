#include "retry.h"

#include <curl/curl.h>

#include <algorithm>

#include "error_report.h"
#include "tavrik/errors.h"

namespace {

constexpr std::chrono::milliseconds kFirstPause{500};
constexpr std::chrono::milliseconds kLongestPause{8000};

// The HTTP client's numbers for an exchange that failed before a status
// arrived, and what they say of the request.
bool connectionNeverMade(int number) { return number == CURLE_COULDNT_CONNECT; }

bool brokeOrTimedOut(int number) {
    switch (number) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return true;
        default:
            return false;
    }
}

// The status says the request was not handled: too slow to arrive, too
// many requests, or the service is down for now.
bool statusNotTaken(int status) { return status == 408 || status == 429 || status == 503; }

// A gateway before the service failed or timed out; the service may have
// handled the request.
bool gatewayFailed(int status) { return status == 502 || status == 504; }

}  // namespace

RetrySafety retrySafetyOf(std::string_view operation) {
    for (std::string_view reading : {"GetCredit", "GetDiscountCredit", "GetPanelExpireDate", "GetSenderNumbers",
                                     "GetServertime", "GetSmsDelivery", "GetSmsDeliveryWithClientId"})
        if (operation == reading) return RetrySafety::repeatable;
    return operation == "GetReceiveSms" ? RetrySafety::notTaken : RetrySafety::never;
}

namespace {

// An exchange that ended with this status, or this number of the HTTP
// client's (below 100), for a request of that safety.
bool mendable(int number, RetrySafety safety) {
    if (safety == RetrySafety::never) return false;
    if (number >= 100) return statusNotTaken(number) || (safety == RetrySafety::repeatable && gatewayFailed(number));
    return connectionNeverMade(number) || (safety == RetrySafety::repeatable && brokeOrTimedOut(number));
}

}  // namespace

bool worthRetrying(const std::exception& error, RetrySafety safety, const CallWatch& watch) {
    if (safety == RetrySafety::never) return false;
    if (watch.requestSent) {
        const auto* http = dynamic_cast<const tavrik::HttpError*>(&error);
        return http && mendable(http->number(), safety);
    }
    return watch.descriptionFailure != 0 && mendable(watch.descriptionFailure, RetrySafety::repeatable);
}

std::chrono::milliseconds retryPause(int retry, double random) {
    std::chrono::milliseconds pause = kFirstPause;
    for (int n = 1; n < retry && pause < kLongestPause; ++n) pause *= 2;
    pause = std::min(pause, kLongestPause);
    const auto off = std::chrono::milliseconds(long(double(pause.count()) / 2 * std::clamp(random, 0.0, 1.0)));
    return pause - off;
}

std::string secondsText(std::chrono::milliseconds length) {
    const long ms = long(length.count());
    std::string hundredths = std::to_string(ms % 1000 / 10);
    if (hundredths.size() < 2) hundredths.insert(0, "0");
    return std::to_string(ms / 1000) + "." + hundredths + " s";
}

double pauseJitter() {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}
