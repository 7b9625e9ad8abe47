/*
 * Turns a batch's positions into a GroupSms or PtpSms request and makes the call. The operation is
 * chosen once, when the function is built; the model is filled afresh from the spec at each call.
 */
#include "send/send_requests.h"

#include <time.h>

#include <chrono>

namespace {

tavrik::LocalDateTime localNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The remainder keeps the part below a second: 1700000000123 gives 123.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms)};
}

// Copies the values at the positions, in their order. An empty list stands for a member the send
// does not have and stays empty instead of being indexed; otherwise each position must be within
// the list.
template <class T> std::vector<T> pick(const std::vector<T>& all, const std::vector<std::int64_t>& positions) {
    std::vector<T> picked;
    if (all.empty()) return picked;
    picked.reserve(positions.size());
    for (std::int64_t at : positions) picked.push_back(all[std::size_t(at)]);
    return picked;
}

// The members both requests share.
void fillShared(tavrik::SmsModelBase& model, const SendSpec& spec, const std::vector<std::int64_t>& positions) {
    // Without a set time, the current time is taken anew for each request.
    auto sendOn = std::make_unique<tavrik::DateTimeValue>();
    if (!spec.at.empty())
        sendOn->takeText(spec.at);
    else
        sendOn->setFromLocal(localNow());
    model.SetSenderNumber(spec.sender);
    model.SetNumbers(pick(spec.numbers, positions));
    model.SetSendType(spec.flash ? tavrik::OperatorSmsSendType::Flash : tavrik::OperatorSmsSendType::Normal);
    model.SetSendOn(std::move(sendOn));
    if (!spec.yourIds.empty()) model.SetYourMessageId(pick(spec.yourIds, positions));
}

}  // namespace

// The returned function holds references to the context and the spec, so both must outlive it.
SendBatch requestsOf(CommandContext& c, const SendSpec& spec) {
    if (spec.operation == "PtpSms")
        return [&c, &spec](const std::vector<std::int64_t>& positions) {
            tavrik::PtpSmsModel model;
            fillShared(model, spec, positions);
            model.SetMessage_(pick(spec.texts, positions));
            return c.service.PtpSms(&c.security, &model);
        };
    return [&c, &spec](const std::vector<std::int64_t>& positions) {
        tavrik::GroupSmsModel model;
        fillShared(model, spec, positions);
        model.SetMessage_(spec.text);
        return c.service.GroupSms(&c.security, &model);
    };
}
