/*
 * A two-pane splitter whose handle drags go through MoveHandleTo. It asks OnCanResize about the
 * sized pane's new size before calling moveSplitter; panes cannot collapse and resize live.
 */
#include "splitter.h"

#include <QMouseEvent>

namespace vellum::ui {

Splitter::Splitter(Qt::Orientation orientation, int sizedPane, QWidget* parent)
    : QSplitter(orientation, parent), sized_pane_(sizedPane) {
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

int Splitter::SizedPaneSize() const {
    const QList<int> all = sizes();
    return sized_pane_ < all.size() ? all[sized_pane_] : 0;
}

bool Splitter::MoveHandleTo(int pos) {
    if (count() != 2) return false;
    const QRect area = contentsRect();
    const int start = orientation() == Qt::Horizontal ? area.left() : area.top();
    const int end = orientation() == Qt::Horizontal ? area.right() + 1 : area.bottom() + 1;
    // This is the sized pane's size if the handle stood at pos. Horizontally, with contents 0 to
    // 599, a handle 5 wide and pos 400, pane 0 gets 400 and pane 1 gets 600 - 400 - 5 = 195.
    int newSize = sized_pane_ == 0 ? pos - start : end - pos - handleWidth();
    bool accept = true;
    if (OnCanResize) OnCanResize(this, newSize, accept);
    if (!accept) return false;
    moveSplitter(pos, 1);
    return true;
}

QSplitterHandle* Splitter::createHandle() {
    return new SplitterHandle(orientation(), this);
}

SplitterHandle::SplitterHandle(Qt::Orientation orientation, Splitter* parent)
    : QSplitterHandle(orientation, parent) {}

int SplitterHandle::Pick(const QPoint& point) const {
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

void SplitterHandle::mousePressEvent(QMouseEvent* event) {
    // This records where in the handle the press landed, so a drag keeps that point under the
    // mouse instead of jumping.
    if (event->button() == Qt::LeftButton) mouse_offset_ = Pick(event->position().toPoint());
    QSplitterHandle::mousePressEvent(event);
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int pos =
        Pick(parentWidget()->mapFromGlobal(event->globalPosition().toPoint())) - mouse_offset_;
    static_cast<Splitter*>(splitter())->MoveHandleTo(pos);
}

}  // namespace vellum::ui
