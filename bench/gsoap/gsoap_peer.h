// The peer toolkit's generated client, behind a plain interface so that the
// benchmarks compare it with ours without seeing any of its types.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace gsoap_peer {

// GetCredit calls over one kept-alive connection.
class CreditClient {
public:
    explicit CreditClient(const std::string& url);
    ~CreditClient();
    CreditClient(const CreditClient&) = delete;
    CreditClient& operator=(const CreditClient&) = delete;
    // The credit, or -1 when the call failed.
    int call();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Deserialises a GetReceiveSms response envelope held in memory into the
// generated records; the number of messages, or -1 when it failed.
long decodeReceivedMessages(const std::string& envelope);

// Serialises a GroupSms request with these recipients into a string; its size.
std::size_t writeGroupSms(const std::vector<std::string>& numbers);

}  // namespace gsoap_peer
