/*
 * Draws the Speed tab from the frontend::SpeedPlot it wraps. The setters and lookups only forward
 * to plot_, converting paths between QString and std::string. paintEvent asks plot_ for the area,
 * the ticks, the damaged spans and the curve's lines, then draws them. resizeEvent keeps plot_'s
 * size equal to the widget's, so its pixel mapping matches what is painted. The tooltip event asks
 * plot_ for the text at the mouse's column.
 */
#include "speed_view.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace vellum::ui::speed {

SpeedView::SpeedView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole widget with the base colour first, so Qt need not clear the
    // background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // plot_ gets a size at once, before any resizeEvent, so its lookups work from the start.
    plot_.SetSize(width(), height());
}

void SpeedView::Clear(const SpeedMeter* meter) {
    plot_.Clear(meter);
    update();
}

void SpeedView::SetJobSize(std::int64_t bytes) {
    plot_.SetJobSize(bytes);
}

void SpeedView::AddFile(std::int64_t position, const QString& path) {
    plot_.AddFile(position, path.toStdString());
}

void SpeedView::AddDamaged(std::int64_t start, std::int64_t end, const QString& path) {
    plot_.AddDamaged(start, end, path.toStdString());
}

QString SpeedView::FileAt(std::int64_t position) const {
    return QString::fromStdString(plot_.FileAt(position));
}

std::int64_t SpeedView::PositionAt(int x) const {
    return plot_.PositionAt(x);
}

int SpeedView::ColumnOf(std::int64_t position) const {
    return plot_.ColumnOf(position);
}

int SpeedView::RowOf(double mb_per_s) const {
    return plot_.RowOf(mb_per_s);
}

void SpeedView::Refresh() {
    // A hidden tab is not repainted; showing it paints it anyway.
    if (isVisible()) update();
}

void SpeedView::resizeEvent(QResizeEvent* event) {
    plot_.SetSize(width(), height());
    QWidget::resizeEvent(event);
}

void SpeedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // With nothing drawable, the widget stays an empty field of the base colour.
    if (!plot_.Drawable()) return;
    const frontend::SpeedPlot::Area area = plot_.Plot();
    const QRect plot(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
    const QColor text = palette().color(QPalette::Text);
    QColor grid = palette().color(QPalette::Mid);
    grid.setAlpha(90);
    constexpr int kLeft = frontend::SpeedPlot::kLeft;

    // The y axis: MB/s in round steps, with grid lines.
    plot_.Rescale();
    const QFontMetrics metrics = painter.fontMetrics();
    // The Rescale call above fixes the y scale that YTicks and RowOf use for this paint.
    for (const frontend::SpeedPlot::Tick& tick : plot_.YTicks()) {
        painter.setPen(grid);
        painter.drawLine(plot.left(), tick.pixel, plot.right(), tick.pixel);
        painter.setPen(text);
        // Each label is right-aligned in the margin left of the plot, ending 4 pixels short of
        // kLeft and centred on its grid line.
        painter.drawText(QRect(0, tick.pixel - metrics.height() / 2, kLeft - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    // The x axis: position in the job.
    for (const frontend::SpeedPlot::Tick& tick : plot_.XTicks()) {
        painter.setPen(grid);
        painter.drawLine(tick.pixel, plot.top(), tick.pixel, plot.bottom());
        painter.setPen(text);
        const QString label = QString::fromStdString(tick.label);
        const int w = metrics.horizontalAdvance(label);
        // The clamp keeps a label wholly inside the widget. With width 360, a 40-pixel label on a
        // tick at 350 starts at 320 instead of 330.
        const int left = std::clamp(tick.pixel - w / 2, 0, width() - w);
        painter.drawText(QRect(left, plot.bottom() + 3, w, metrics.height()), Qt::AlignCenter,
                         label);
    }
    painter.drawText(QRect(2, plot.bottom() + 3, kLeft - 4, metrics.height()), Qt::AlignLeft,
                     QStringLiteral("MB/s"));

    // The damaged files' ranges, on the x axis.
    for (const frontend::SpeedPlot::Span& span : plot_.DamagedSpans()) {
        // Both corners are inclusive, so each range is a bar 5 pixels tall straddling the x axis.
        painter.fillRect(
            QRect(QPoint(span.first, plot.bottom() - 3), QPoint(span.last, plot.bottom() + 1)),
            QColor(200, 30, 30));
    }

    // The curve.
    QPainterPath path;
    for (const std::vector<frontend::SpeedPlot::Pixel>& line : plot_.Lines()) {
        // Each line starts its own subpath, so the gaps between lines stay gaps.
        path.moveTo(line.front().x, line.front().y);
        for (std::size_t i = 1; i < line.size(); ++i) path.lineTo(line[i].x, line[i].y);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 110, 200), 1.5));
    painter.drawPath(path);
    // The axes come last and without antialiasing, so they stay sharp single-pixel lines over the
    // grid and the curve.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(text);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
}

bool SpeedView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = QString::fromStdString(plot_.TipAt(help->pos().x()));
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // The event counts as handled in both cases, so QWidget's own tooltip handling never runs
        // for this widget.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace vellum::ui::speed
