/*
 * Hands each paint to OnPaint; without a handler nothing is drawn.
 */
#include "paint_box.h"

#include <QPainter>

namespace vellum::ui {

void PaintBox::paintEvent(QPaintEvent*) {
    if (!OnPaint) return;
    QPainter canvas(this);
    OnPaint(canvas);
}

}  // namespace vellum::ui
