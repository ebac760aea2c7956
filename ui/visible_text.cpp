/*
 * Escapes control characters for one-line display. VisibleText scans for the first C0, DEL or C1
 * character and, when there is none, returns the text as it came. Otherwise it copies the clean
 * prefix and rebuilds the rest, escaping each control character through AppendEscaped.
 */
#include "visible_text.h"

namespace vellum::ui {

namespace {

// The escape of the control character c: a letter where C has one, else three octal digits
// for each of its UTF-8 bytes.
void AppendEscaped(QString& out, char32_t c) {
    switch (c) {
        case U'\a':
            out += QLatin1String("\\a");
            return;
        case U'\b':
            out += QLatin1String("\\b");
            return;
        case U'\t':
            out += QLatin1String("\\t");
            return;
        case U'\n':
            out += QLatin1String("\\n");
            return;
        case U'\v':
            out += QLatin1String("\\v");
            return;
        case U'\f':
            out += QLatin1String("\\f");
            return;
        case U'\r':
            out += QLatin1String("\\r");
            return;
        default:
            break;
    }
    // Only characters below U+00A0 arrive here, so one UTF-16 unit holds each. C1 ones take two
    // UTF-8 bytes, so U+0085 becomes \302\205.
    const QByteArray bytes = QString(QChar(static_cast<char16_t>(c))).toUtf8();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        out += QLatin1Char('\\');
        // Each byte gives three octal digits: ESC, 27, gives 0, 3, 3, that is \033.
        out += QLatin1Char(static_cast<char>('0' + ((b >> 6) & 7)));
        out += QLatin1Char(static_cast<char>('0' + ((b >> 3) & 7)));
        out += QLatin1Char(static_cast<char>('0' + (b & 7)));
    }
}

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

}  // namespace

QString VisibleText(std::string_view text) {
    return VisibleText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString VisibleText(const QString& decoded) {
    qsizetype first = 0;
    while (first < decoded.size() && !IsControl(decoded[first].unicode())) ++first;
    // Text without control characters is returned unchanged.
    if (first == decoded.size()) return decoded;
    QString out = decoded.left(first);
    for (qsizetype i = first; i < decoded.size(); ++i) {
        const char16_t c = decoded[i].unicode();
        if (IsControl(c)) {
            AppendEscaped(out, c);
        } else {
            out += decoded[i];
        }
    }
    return out;
}

}  // namespace vellum::ui
