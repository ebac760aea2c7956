/*
 * A status bar panel that draws its own text, elided in the middle to fit. It reports a fixed
 * height of one text line plus 4 pixels.
 */
#include "status_panel.h"

#include <QPainter>
#include <QStyle>

namespace vellum::ui {

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    // Ignored horizontally: the panel takes whatever width the bar gives it, whatever its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusPanel::setText(const QString& text) {
    // An unchanged text costs no repaint.
    if (text == text_) return;
    text_ = text;
    update();
}

QSize StatusPanel::sizeHint() const {
    return {100, fontMetrics().height() + 4};
}

QSize StatusPanel::minimumSizeHint() const {
    return {0, fontMetrics().height() + 4};
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect().adjusted(3, 0, -3, 0);
    // A long path keeps its end, which names the file.
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shown, QPalette::WindowText);
}

}  // namespace vellum::ui
