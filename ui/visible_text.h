#pragma once

#include <QString>
#include <string_view>

namespace vellum::ui {

// Text the job spelt (a path, a message naming one) as the window shows it on one line: UTF-8
// decoded, a byte sequence that is not UTF-8 shown as the replacement character, and every
// control character escaped as ls -b escapes it ("\n", "\t", "\033"), so that a name cannot
// break a line or send escape sequences. For showing only: the job's own bytes are kept
// wherever a path is used again.
QString VisibleText(std::string_view text);

// The same for text already decoded.
QString VisibleText(const QString& text);

}  // namespace vellum::ui
