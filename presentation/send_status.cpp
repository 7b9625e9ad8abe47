// The Persian sentence shown for each verdict of a send request. The texts
// are the provider's own wording, kept letter for letter, including those that
// start in the middle of a word.
#include <array>
#include <string_view>

#include "window_texts.h"

namespace {

struct StatusMessage {
    std::string_view literal;
    std::string_view message;
};

// In the order the names are compared.
constexpr std::array<StatusMessage, 15> kStatusMessages{{
    {"UnknownError",
     "طای نامشخصی رخ داده است که پیش بینی نشده بوده و باید با پشتیبانی فنی تماس بگیرید. (احتمال رخ دادن این خطا نزدیک "
     "به صفر بوده ولی جهت اطمینان، در مستندات ارائه می شود)"},
    {"ArgumentIsNullOrIncorrect", "پارامترهای هایی که برای ارسال پیام خود به سیستم فرستاده اید، اشتباه است."},
    {"Filtered", "پیام شما از نظر متنی مشکلی داشته که باعث فیلتر شدن پنل شما شده است."},
    {"ForbiddenHours", "شما مجاز به ارسال در این ساعت نمی باشید"},
    {"InsufficientCredit", "موجودی یا اعتبار شما برای انجام عملیات کافی نیست."},
    {"MessageBodyIsNullOrEmpty", "شما دارای متن نبوده است، متن پیام را باید حتما وارد نمایید."},
    {"NoFilters", "از نظر متنی مشکلی داشته که باعث فیلتر شدن پیام شما شده است."},
    {"PanelIsBlocked", "بری شما مسدود شده است و باید با پشتیبانی تماس بگیرید."},
    {"PrivateNumberIsDisable", "صاصی که برای ارسال پیام خود انتخاب کرده اید، غیر فعال شده است."},
    {"PrivateNumberIsIncorrect", "تصاصی وارد شده اشتباه است و یا به شما تعلق ندارد."},
    {"ReceptionNumberIsIncorrect", "بایل های ارسالی اشتباه است."},
    {"SentTypeIsIncorrect", "الی که انتخاب کرده اید با محتوای ارسالی شما مطابقت نداشته و اشتباه است"},
    {"Successful", "با موفقیت ارسال شده است"},
    {"SiteUpdating", "حال بروزرسانی می باشد لطفا دقایقی دیگر مجددا درخواست خود را ارسال نمایید"},
    {"Warning", "ا با موفقیت انجام شد ولی برای متن انتخابی شما هشداری به ثبت رسید"},
}};

constexpr std::string_view kUndefinedStatus = "وضعیت تعریف نشده لطفا به پشتیبانی فنی Tavrik اطلاع دهید";

}  // namespace

std::string SendSmsStatusHandling(const std::string& smsReturn) {
    std::string result;
    for (const auto& row : kStatusMessages) {
        if (smsReturn == row.literal) result = row.message;
    }
    if (result.empty()) result = kUndefinedStatus;
    return result;
}
