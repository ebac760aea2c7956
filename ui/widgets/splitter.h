#pragma once

#include <QSplitter>
#include <QSplitterHandle>
#include <functional>

namespace vellum::ui {

// A splitter between two panes that asks before a drag resizes them, in the manner of a
// can-resize event: OnCanResize gets the size the sized pane would have and decides. The sized
// pane is the one the splitter belongs to (the right column, the tree, the report); the other
// pane takes what is left.
class Splitter : public QSplitter {
    Q_OBJECT

public:
    Splitter(Qt::Orientation orientation, int sizedPane, QWidget* parent = nullptr);

    // Smallest size a pane may be dragged to is MinSize + 1.
    int MinSize = 30;

    // Called before each move of the handle; sets accept to false to refuse it.
    std::function<void(Splitter* sender, int& newSize, bool& accept)> OnCanResize;

    // Current size of the sized pane along the splitter's orientation.
    int SizedPaneSize() const;

    // Moves the handle widget to pos (its position in the splitter's coordinates) if the
    // handler accepts the size that gives the sized pane. Returns whether it moved.
    bool MoveHandleTo(int pos);

protected:
    QSplitterHandle* createHandle() override;

private:
    int sized_pane_;
};

// The handle of a Splitter: a drag goes through Splitter::MoveHandleTo.
class SplitterHandle : public QSplitterHandle {
    Q_OBJECT

public:
    SplitterHandle(Qt::Orientation orientation, Splitter* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int Pick(const QPoint& point) const;
    int mouse_offset_ = 0;
};

}  // namespace vellum::ui
