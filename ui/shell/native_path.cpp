/*
 * Converts between a path's native bytes and the shell path string that stands for it, keeping
 * each byte outside a valid UTF-8 sequence as a lone surrogate so that the round trip is exact.
 * ShellPath walks the bytes with SequenceAt, and NativeBytes undoes it by spotting kept bytes with
 * IsKeptByte. ShownPath, ResolvePath and IsFolder build on NativeBytes to show a path or to reach
 * the entry on disk.
 */
#include "native_path.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <string_view>

#include "visible_text.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace vellum::ui::shell {

namespace {

// Only bytes 0x80 to 0xFF are ever kept, so the characters used run from U+DC80 to U+DCFF; byte
// 0xC0, for instance, becomes U+DCC0.
constexpr char16_t kKeptByte = 0xDC00;  // + the byte, for bytes 0x80 to 0xFF

// Length of the valid UTF-8 sequence at text[at], 0 when none starts there.
int SequenceAt(const QByteArray& text, qsizetype at) {
    // Past the end reads as 0, and follows() checks the bound as well, so a sequence cut short by
    // the end of text gives 0.
    const auto byte = [&](qsizetype i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(at);
    const auto follows = [&](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
        const unsigned b = byte(i);
        return i < text.size() && b >= low && b <= high;
    };
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall through to 0 and are
    // kept as bytes.
    if (lead >= 0xC2 && lead <= 0xDF) return follows(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms, no surrogates.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // encode a surrogate.
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2) ? 3 : 0;
    }
    // After 0xF0 a second byte below 0x90 is overlong, and after 0xF4 one above 0x8F passes
    // U+10FFFF; leads from 0xF5 up never start a sequence.
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    }
    return 0;
}

bool IsKeptByte(QChar c) {
    return c.unicode() >= kKeptByte + 0x80 && c.unicode() <= kKeptByte + 0xFF;
}

}  // namespace

QString ShellPath(const QByteArray& native) {
    QString path;
    path.reserve(native.size());
    qsizetype at = 0;
    while (at < native.size()) {
        const int length = SequenceAt(native, at);
        // Example: the bytes 61 FF 62 give 'a', U+DCFF, 'b'.
        if (length == 0) {
            path +=
                QChar(static_cast<char16_t>(kKeptByte + static_cast<unsigned char>(native[at])));
            ++at;
            continue;
        }
        path += QString::fromUtf8(native.constData() + at, length);
        at += length;
    }
    return path;
}

QByteArray NativeBytes(const QString& path) {
    QByteArray native;
    native.reserve(path.size());
    qsizetype run = 0;  // start of the characters not yet converted
    // Converts the plain text in runs between kept bytes, writing each kept byte raw; U+DCFF gives
    // back 0xFF.
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsKeptByte(path[i])) continue;
        native += QStringView(path).mid(run, i - run).toUtf8();
        native += static_cast<char>(path[i].unicode() - kKeptByte);
        run = i + 1;
    }
    native += QStringView(path).mid(run).toUtf8();
    return native;
}

bool QtSpells(const QString& path) {
    return std::none_of(path.begin(), path.end(), IsKeptByte);
}

QString ShownPath(const QString& path) {
    const QByteArray native = NativeBytes(path);
    return VisibleText(std::string_view(native.constData(), static_cast<size_t>(native.size())));
}

QByteArray ResolvePath(const QString& path) {
#ifdef Q_OS_WIN
    // Qt takes the name as text here, so a path holding kept bytes has no spelling it could reach
    // and yields empty.
    return QtSpells(path) ? path.toUtf8() : QByteArray();
#else
    struct stat st {};
    const QByteArray exact = NativeBytes(path);
    // An empty path resolves to nothing rather than to the current folder.
    if (exact.isEmpty()) return {};
    // Exact bytes that exist win at once, before any matching of shown names.
    if (::lstat(exact.constData(), &st) == 0) return exact;
    const QChar replacement(QChar::ReplacementCharacter);
    // Only an absolute path holding the replacement character can be a shown form worth matching
    // part by part.
    if (!path.contains(replacement) || !path.startsWith(QLatin1Char('/'))) return {};
    QByteArray resolved;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Each part is tried first as exact bytes; only a part holding the replacement character
        // is then looked for by listing its folder.
        const QByteArray candidate = resolved + '/' + NativeBytes(part);
        if (::lstat(candidate.constData(), &st) == 0) {
            resolved = candidate;
            continue;
        }
        if (!part.contains(replacement)) return {};
        DIR* dir = ::opendir(resolved.isEmpty() ? "/" : resolved.constData());
        if (!dir) return {};
        QByteArray match;
        int matches = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // The entry's name, decoded with its invalid bytes replaced, is compared with the
            // shown part; two entries that look the same both count, and then nothing is resolved.
            if (QString::fromUtf8(name) == part) {
                match = name;
                ++matches;
            }
        }
        ::closedir(dir);
        if (matches != 1) return {};
        resolved += '/' + match;
    }
    // A path made only of slashes resolves to the root.
    return resolved.isEmpty() ? QByteArray("/") : resolved;
#endif
}

bool IsFolder(const QByteArray& native) {
#ifdef Q_OS_WIN
    return QFileInfo(QString::fromUtf8(native)).isDir();
#else
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

}  // namespace vellum::ui::shell
