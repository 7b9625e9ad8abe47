#include "region/locale_region.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstdint>
#include <memory>

#include "region/strftime_pattern.h"

namespace {

// The locale's strings are in its own character set; the shared texts are
// UTF-8.
class ToUtf8 {
public:
    explicit ToUtf8(locale_t locale) {
        const std::string_view set = nl_langinfo_l(CODESET, locale);
        if (set == "UTF-8" || set == "ANSI_X3.4-1968") return;
        // iconv_open gives (iconv_t)-1 for a character set it cannot convert.
        const iconv_t opened = iconv_open("UTF-8", std::string(set).c_str());
        if (reinterpret_cast<std::intptr_t>(opened) != -1) convert_ = opened;
    }
    ~ToUtf8() {
        if (convert_ != nullptr) iconv_close(convert_);
    }
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;

    std::string operator()(const char* text) const {
        if (convert_ == nullptr) return text;
        std::string in(text), out(in.size() * 4 + 4, '\0');
        char* from = in.data();
        char* to = out.data();
        std::size_t left = in.size(), room = out.size();
        iconv(convert_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(convert_, &from, &left, &to, &room) == std::size_t(-1)) return {};
        out.resize(out.size() - room);
        return out;
    }

private:
    iconv_t convert_ = nullptr;
};

// The formatter writes a time as the hour, a separator, the minutes, the
// separator again and the seconds. A region whose clock puts words between
// them ("%H時%M分%S秒") cannot be written so: the separator would repeat the
// hour's word after the minutes. Such a region gets the C locale's time.
bool clockHoldsWords(std::string_view format) {
    const std::size_t minutes = format.find("%M");
    if (minutes == std::string_view::npos) return false;
    const std::size_t hour = format.substr(0, minutes).find_last_of("HIkl");
    if (hour == std::string_view::npos) return false;
    for (const char c : format.substr(hour + 1, minutes - hour - 1)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return true;
    }
    return false;
}

}  // namespace

locale_t environmentLocale() {
    if (locale_t chosen = newlocale(LC_ALL_MASK, "", locale_t(nullptr))) return chosen;
    return newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
}

RegionalSource regionalSourceFrom(locale_t locale) {
    const ToUtf8 utf8(locale);
    auto item = [&](nl_item which) { return utf8(nl_langinfo_l(which, locale)); };
    RegionalSource source;
    std::string date = item(D_FMT), time = item(T_FMT);
    if (date.empty()) date = "%m/%d/%y";
    if (time.empty() || clockHoldsWords(time)) time = "%H:%M:%S";
    source.shortDatePattern = formatterPattern(date);
    source.shortTimePattern = formatterPattern(time, item(T_FMT_AMPM));
    source.decimalSeparator = item(RADIXCHAR);
    source.amDesignator = item(AM_STR);
    source.pmDesignator = item(PM_STR);
    RegionalNames& names = source.names;
    for (int month = 0; month < 12; ++month) {
        names.months[std::size_t(month)] = item(nl_item(MON_1 + month));
        names.shortMonths[std::size_t(month)] = item(nl_item(ABMON_1 + month));
    }
    for (int day = 0; day < 7; ++day) {
        names.days[std::size_t(day)] = item(nl_item(DAY_1 + day));
        names.shortDays[std::size_t(day)] = item(nl_item(ABDAY_1 + day));
    }
    return source;
}

RegionalSettings regionalSettingsFromEnvironment() {
    const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> locale(environmentLocale(),
                                                                                         freelocale);
    return regionalSettingsFrom(regionalSourceFrom(locale.get()));
}
