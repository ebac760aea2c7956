/*
 * Builds the report's local date-and-time text and the user's time separator from the platform's
 * locale facilities, and converts times to UTC. On Windows the C time fields are copied into a
 * SYSTEMTIME and formatted with the user's regional formats through one wide-buffer helper that
 * converts to UTF-8. On POSIX, strftime with %x and %X does the same work. Both paths drop the
 * time part at exactly midnight.
 */
#include "platform/local_time.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vellum {

#ifdef _WIN32

namespace {
// A text from one of the user's formats; GetDateFormatEx and GetTimeFormatEx share this shape.
template <typename Format>
std::string UserFormat(Format format) {
    wchar_t buffer[128];
    // format returns the wide characters written, counting the terminating null, so 0 (failure or
    // too small a buffer) and 1 (an empty text) both give an empty string.
    const int n = format(buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
    if (n <= 1) return {};
    // n - 1 leaves the null out; this first call only measures the UTF-8 length, and the second
    // fills the string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, n - 1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, n - 1, text.data(), bytes, nullptr, nullptr);
    return text;
}
}  // namespace

std::string LocalDateTimeText(std::time_t when) {
    std::tm tm{};
    localtime_s(&tm, &when);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, while SYSTEMTIME wants the calendar year and
    // months from 1: tm_mon 2 becomes wMonth 3.
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    // The user's short date format, a blank and the user's long time format.
    std::string text = UserFormat([&](wchar_t* out, int size) {
        return GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, out, size,
                               nullptr);
    });
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
        text += " " + UserFormat([&](wchar_t* out, int size) {
                    return GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, out, size);
                });
    }
    return text;
}

std::string LocaleTimeSeparator() {
    const std::string separator = UserFormat([](wchar_t* out, int size) {
        return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, out, size);
    });
    // An empty answer, including a failed call, falls back to ":".
    return separator.empty() ? ":" : separator;
}

#else

namespace {
std::string Strftime(const char* format, const std::tm& tm) {
    char buffer[256];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}
}  // namespace

std::string LocalDateTimeText(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    std::string text = Strftime("%x", tm);
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) text += " " + Strftime("%X", tm);
    return text;
}

std::string LocaleTimeSeparator() {
    std::tm tm{};
    // A sample time whose fields cannot be mistaken for one another, so the first "24" in the text
    // is the minutes even in a 12-hour format such as "01:24:35 PM".
    tm.tm_hour = 13;
    tm.tm_min = 24;
    tm.tm_sec = 35;
    tm.tm_mday = 1;
    tm.tm_year = 100;
    const std::string text = Strftime("%X", tm);
    // The separator is what stands between the hour's digits and the minutes' "24".
    const std::size_t minutes = text.find("24");
    if (minutes == std::string::npos || minutes == 0) return ":";
    std::size_t start = minutes;
    while (start > 0 && !std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start == minutes) return ":";
    return text.substr(start, minutes - start);
}

#endif

std::tm UtcTime(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &when);
#else
    gmtime_r(&when, &tm);
#endif
    return tm;
}

}  // namespace vellum
