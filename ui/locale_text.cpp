/*
 * Turns a date, a time and a locale's time format into report header text; both functions read
 * only the locale they are given.
 */
#include "locale_text.h"

namespace vellum::ui {

QString LocalDateTimeText(const QDateTime& when, const QLocale& locale) {
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime time = when.time();
    // Only hours, minutes and seconds are tested, so 00:00:00.500 still counts as midnight.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
        text += QLatin1Char(' ') + locale.toString(time, QLocale::LongFormat);
    }
    return text;
}

QString TimeSeparator(const QLocale& locale) {
    // Traced for "HH:mm:ss": the hour letters are skipped, ":" is collected up to the 'm', so the
    // result is ":". Quote marks are dropped, so "HH'h'mm" gives "h"; with no 'm' after the hours
    // the result is ":".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    qsizetype i = 0;
    while (i < format.size() && format[i] != QLatin1Char('h') && format[i] != QLatin1Char('H')) ++i;
    while (i < format.size() && (format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H'))) {
        ++i;
    }
    QString separator;
    for (; i < format.size() && format[i] != QLatin1Char('m'); ++i) {
        if (format[i] != QLatin1Char('\'')) separator += format[i];
    }
    if (separator.isEmpty() || i == format.size()) return QStringLiteral(":");
    return separator;
}

}  // namespace vellum::ui
