#pragma once

#include <QByteArray>
#include <QString>

namespace vellum::ui::shell {

// Paths between the shell controls are strings, but a name on disk is bytes and need not be
// UTF-8. A shell path is the path's bytes decoded as UTF-8 with every byte that is not part of a
// valid sequence kept as the lone surrogate U+DC80 + (byte - 0x80), so that the bytes can be had
// back exactly. For a path that is UTF-8 it is the string Qt uses; Qt's own file functions do
// not know the other kind, which only the shell controls and their models handle.

// The shell path of native bytes, and the native bytes of a shell path.
QString ShellPath(const QByteArray& native);
QByteArray NativeBytes(const QString& path);

// Whether Qt's file functions name this path (no kept bytes in it).
bool QtSpells(const QString& path);

// The path as the window shows it on one line: a kept byte as the replacement character,
// control characters escaped.
QString ShownPath(const QString& path);

// The native bytes of an existing entry given by a shell path, or by the text it is shown with
// (each byte that is not UTF-8 as the replacement character), as the problems view hands it
// over: a name of the shown kind is matched against the folder's entries, and must match one
// only. Empty when no entry, or more than one, fits.
QByteArray ResolvePath(const QString& path);

// Whether native names an existing folder (or a link to one).
bool IsFolder(const QByteArray& native);

}  // namespace vellum::ui::shell
