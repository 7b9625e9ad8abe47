/*
 * Checks the verdict sentences from two sides: against the names the contract registers, so that
 * each has a sentence of its own, and against fixed wordings for a few of them. Names outside the
 * contract must fall back to the undefined sentence.
 */
#include <gtest/gtest.h>

#include <set>

#include "metadata/type_registry.h"
#include "tavrik/TavrikWebservice.h"
#include "window_texts.h"

namespace {

// The verdict literals as the contract registers them, in the order of their
// values: a verdict added there without a message of its own fails below.
const std::vector<std::string>& smsReturnLiterals() {
    // The literals are there only after registration, so it comes before the lookup.
    tavrik::RegisterTavrikWebservice();
    return tavrik::TypeRegistry::instance().of<tavrik::SmsReturn>().literals;
}

// Written out a second time because the constant behind the function is local to its own source
// file.
const std::string kUndefinedStatus = "وضعیت تعریف نشده لطفا به پشتیبانی فنی Tavrik اطلاع دهید";

TEST(SendSmsStatusHandling, EveryVerdictHasAMessageOfItsOwn) {
    const std::vector<std::string>& literals = smsReturnLiterals();
    // With no literals the loop would check nothing and the test would pass.
    ASSERT_FALSE(literals.empty());
    std::set<std::string> messages;
    for (const std::string& literal : literals) {
        const std::string message = SendSmsStatusHandling(literal);
        EXPECT_NE(message, kUndefinedStatus) << literal;
        EXPECT_FALSE(message.empty()) << literal;
        messages.insert(message);
    }
    // The set drops duplicates, so two verdicts that share a sentence make it smaller than the
    // list.
    EXPECT_EQ(messages.size(), literals.size());
}

TEST(SendSmsStatusHandling, GivesTheProvidersExactWording) {
    const struct {
        const char* literal;
        const char* message;
    } cases[] = {
        {"Successful", "با موفقیت ارسال شده است"},
        {"Warning", "ا با موفقیت انجام شد ولی برای متن انتخابی شما هشداری به ثبت رسید"},
        {"PanelIsBlocked", "بری شما مسدود شده است و باید با پشتیبانی تماس بگیرید."},
        {"ForbiddenHours", "شما مجاز به ارسال در این ساعت نمی باشید"},
        {"UnknownError",
         "طای نامشخصی رخ داده است که پیش بینی نشده بوده و باید با پشتیبانی فنی تماس بگیرید. (احتمال رخ دادن این خطا "
         "نزدیک به صفر بوده ولی جهت اطمینان، در مستندات ارائه می شود)"},
    };
    for (const auto& c : cases) EXPECT_EQ(SendSmsStatusHandling(c.literal), c.message) << c.literal;
}

// Names are compared exactly: another case or a trailing blank is already a different name.
TEST(SendSmsStatusHandling, AnyOtherNameGetsTheUndefinedStatusMessage) {
    for (const char* name : {"", "successful", "SUCCESSFUL", "Successful ", "NotFound", "Sent", "12"})
        EXPECT_EQ(SendSmsStatusHandling(name), kUndefinedStatus) << '"' << name << '"';
}

}  // namespace
