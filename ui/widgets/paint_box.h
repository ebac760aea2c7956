#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace vellum::ui {

// A blank area that its owner paints: OnPaint is called with a painter on the box at every paint.
class PaintBox : public QWidget {
    Q_OBJECT

public:
    explicit PaintBox(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(QPainter& canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellum::ui
