#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vellum::ui {

// The report header's date and time in the locale's formats: its short date format, a blank and
// its long time format; the blank and the time are left out at exactly midnight.
QString LocalDateTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());

// The locale's time separator: what its long time format puts between hours and minutes;
// ":" when the format does not tell.
QString TimeSeparator(const QLocale& locale = QLocale::system());

}  // namespace vellum::ui
