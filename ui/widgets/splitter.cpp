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
    const QWidget* grip = handle(1);
    const int now = orientation() == Qt::Horizontal ? grip->x() : grip->y();
    // Moving the handle by delta gives the first pane delta more, the second delta less.
    const int delta = pos - now;
    int newSize = sized_pane_ == 0 ? sizes()[0] + delta : sizes()[1] - delta;
    bool accept = true;
    if (OnCanResize) OnCanResize(this, newSize, accept);
    if (!accept) return false;
    // The handle widget may be wider than the gap it stands for (small handles get margins to
    // be easier to grab); the splitter places the gap itself, which starts where the first pane
    // ends.
    const QRect area = contentsRect();
    const int gap = (orientation() == Qt::Horizontal ? area.left() : area.top()) + sizes()[0];
    moveSplitter(gap + delta, 1);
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
