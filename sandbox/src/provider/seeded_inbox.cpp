/*
 * Builds the contents of a new store by giving each account the same four messages, dated back
 * from the start time.
 */
#include "provider/seeded_inbox.h"

#include <chrono>

namespace tavrik::sandbox {

std::vector<ReceivedSms> seededInbox(const Account& account, TimePoint start) {
    using namespace std::chrono;
    // An account without sender numbers still gets its messages, with an empty receiving number.
    const std::string receiver = account.senderNumbers.empty() ? std::string() : account.senderNumbers.front();
    std::vector<ReceivedSms> inbox;
    auto add = [&](std::int32_t id, std::string text, std::int64_t from, system_clock::duration ago, bool relayed) {
        ReceivedSms sms;
        sms.id = id;
        sms.message = std::move(text);
        sms.senderNumber = from;
        sms.receiveNumber = receiver;
        sms.receiveDate = time_point_cast<milliseconds>(start - ago);
        sms.isRelayed = relayed;
        inbox.push_back(std::move(sms));
    };
    // Identifiers rise as the ages fall, so ordering by identifier also orders by time. They
    // repeat from one account to the next.
    add(1001, "سلام، پیام شما رسید. ممنون", 989121234567, hours{72}, false);
    add(1002, "Please call me back", 989351112233, hours{26}, false);
    add(1003, "جلسه فردا ساعت ۱۰ صبح", 989187654321, hours{3}, true);
    add(1004, "OK", 989901230000, minutes{10}, false);
    return inbox;
}

}  // namespace tavrik::sandbox

namespace tavrik::sandbox {

StoreContents seedContents(std::vector<Account> accounts, TimePoint start) {
    StoreContents contents;
    for (const auto& account : accounts) {
        for (auto& sms : seededInbox(account, start)) contents.inbox.push_back({account.username, {std::move(sms)}});
    }
    // The accounts are moved only after the loop, which still reads their names and sender
    // numbers.
    contents.accounts = std::move(accounts);
    return contents;
}

}  // namespace tavrik::sandbox
