// A bulk send as the journal keeps it: what is sent to whom, by which
// account at which provider, and how far it got. The same record drives a
// send without a journal, in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Each message's state. A message in flight was in a request whose answer
// has not been recorded: the provider may or may not hold it.
enum class MessageState : std::uint8_t { pending, inFlight, sent, refused };

struct SendSpec {
    std::string operation;  // GroupSms or PtpSms
    std::string sender;
    bool flash = false;
    std::string at;  // the send time as given, ISO 8601; empty: each request's own now
    std::size_t batchSize = 0;
    std::size_t skipped = 0;  // input recipients left out before the first, for the positions shown
    std::string created;      // when the send was written, ISO 8601

    // The provider and the account, so that a resume speaks to the same ones.
    std::string wsdl, address, serviceNamespace, user, profile, config;

    std::string text;  // GroupSms: the one text
    std::vector<std::string> numbers;
    std::vector<std::string> texts;  // PtpSms: one per number
    std::vector<std::int64_t> yourIds;
};

struct SendProgress {
    std::vector<MessageState> states;
    std::vector<std::int64_t> tavIds;   // the provider's identifier of each message sent
    std::vector<std::string> verdicts;  // the verdict of each message refused
};

// How a request ended, as the journal records it.
// The identifier a reconciliation records for a message the provider does not hold.
inline constexpr std::int64_t kNotHeld = std::numeric_limits<std::int64_t>::min();

enum class BatchEnd : std::uint8_t {
    sent,        // accepted: each message has its provider identifier
    refused,     // refused for good (a recipient refused alone)
    returned,    // nothing was sent (a refusal of the whole send, a failure before sending): pending again
    split,       // refused for its numbers: pending again, to be sent in halves
    reconciled,  // the provider was asked: the messages it holds are sent (kNotHeld: not held)
};

// What a request's end does to its messages, in memory: the one rule the
// send and the journal's replay share.
void applyInFlight(SendProgress& progress, const std::vector<std::int64_t>& positions);
void applyEnd(SendProgress& progress, const std::vector<std::int64_t>& positions, BatchEnd end,
              const std::string& verdict, const std::vector<std::int64_t>& tavIds);
// The end's name in the journal.
const char* batchEndName(BatchEnd end);

// A fresh progress: every message pending.
SendProgress pendingProgress(std::size_t count);
