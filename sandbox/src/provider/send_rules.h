#pragma once
// The rules of a send, one job each: validate the request against the
// account, then price it. Recording the send is the store's job.
#include "contract/enum_literals.h"
#include "provider/send_request.h"
#include "store/account.h"
#include "time/clock.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tavrik::sandbox {

// A send refused: its verdict and a plain-English reason.
struct SendRefusal {
    SmsReturn status = SmsReturn::ArgumentIsNullOrIncorrect;
    std::string explanation;
};

// A request that passed validation, one entry per recipient.
struct CheckedSend {
    std::vector<std::string> recipients;  // national form
    std::vector<std::string> texts;
    std::vector<std::optional<std::int64_t>> yourIds;
    SendType sendType = SendType::Normal;
    TimePoint sendAt;
    // Successful, or Warning when a recipient asks for one.
    SmsReturn verdict = SmsReturn::Successful;
    std::string warning;
};

// The account-wide verdicts, before anything in the request is looked at
// beyond the sender number.
std::optional<SendRefusal> checkAccount(const Account& account, const SendRequest& model, TimePoint now);
// The verdicts that depend on the request alone (recipients, texts, send
// type, scenario numbers); sendAt is the SendOn asked for, or the epoch.
std::variant<SendRefusal, CheckedSend> checkRequest(const SendRequest& model);

// The parts each recipient's message takes, which is what it is charged; a
// flash message over one part is refused.
std::variant<SendRefusal, std::vector<std::int32_t>> priceSend(const CheckedSend& send);

}  // namespace tavrik::sandbox
