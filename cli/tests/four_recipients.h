// The group send of four recipients that the resume tests stop part-way:
// the journal's settings, with its batch size, provider and account.
#pragma once

#include <cstddef>
#include <string>

#include "journal/send_record.h"

inline SendSpec fourRecipients(std::size_t batchSize, const std::string& address, const std::string& user) {
    SendSpec spec;
    spec.operation = "GroupSms";
    spec.sender = "10001370";
    spec.text = "hi";
    spec.batchSize = batchSize;
    spec.numbers = {"09120000001", "09120000002", "09120000003", "09120000004"};
    spec.yourIds = {41, 42, 43, 44};
    spec.address = address;
    spec.user = user;
    return spec;
}
