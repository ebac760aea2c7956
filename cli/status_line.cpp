/*
 * Draws and erases the single progress line on standard error, doing nothing when that stream is
 * not a terminal; Clear acts only on a drawn line.
 */
#include "status_line.h"

#include "console_platform.h"

namespace vellum::cli {

StatusLine::StatusLine() : enabled_(IsTerminal(ConsoleStream::Err)) {}

void StatusLine::Draw(const Progress& progress) {
    if (!enabled_) return;
    Progress shown = progress;
    shown.path = ShowControls(progress.path);
    RedrawStatusLine(FormatStatusLine(shown, StatusLineWidth()));
    shown_ = true;
}

void StatusLine::Clear() {
    if (!enabled_ || !shown_) return;
    RedrawStatusLine("");
    shown_ = false;
}

}  // namespace vellum::cli
