#include "speed_view.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace vellum::ui::speed {

namespace {

// Room for the axes' labels.
constexpr int kLeft = 44;
constexpr int kRight = 10;
constexpr int kTop = 8;
constexpr int kBottom = 20;

// A round step for an axis of extent: 1, 2 or 5 times a power of ten, about extent / ticks.
double NiceStep(double extent, int ticks) {
    if (extent <= 0) return 1;
    const double raw = extent / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

QString BytesLabel(double bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (unit < 4 && bytes >= 1000) {
        bytes /= 1000;
        ++unit;
    }
    return QString::number(bytes, 'g', 3) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}  // namespace

SpeedView::SpeedView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void SpeedView::Clear(const SpeedMeter* meter) {
    meter_ = meter;
    job_size_ = 0;
    files_.clear();
    damaged_.clear();
    update();
}

void SpeedView::SetJobSize(std::int64_t bytes) {
    job_size_ = bytes;
}

void SpeedView::AddFile(std::int64_t position, const QString& path) {
    // An empty file before this one takes no room on the axis: this one owns the position.
    if (!files_.empty() && files_.back().position >= position) files_.pop_back();
    files_.push_back({position, path});
}

void SpeedView::AddDamaged(std::int64_t start, std::int64_t end, const QString& path) {
    damaged_.push_back({start, end, path});
}

QString SpeedView::FileAt(std::int64_t position) const {
    const auto after =
        std::upper_bound(files_.begin(), files_.end(), position,
                         [](std::int64_t p, const File& file) { return p < file.position; });
    if (after == files_.begin()) return {};
    return std::prev(after)->path;
}

QRect SpeedView::Plot() const {
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

std::int64_t SpeedView::XExtent() const {
    const std::int64_t reached = meter_ ? meter_->Latest().position : 0;
    return std::max<std::int64_t>({job_size_, reached, 1});
}

double SpeedView::YExtent() const {
    double top = 0;
    if (meter_) {
        for (const SpeedMeter::Point& p : meter_->Curve()) top = std::max(top, p.mb_per_s);
    }
    if (top <= 0) return 1;
    // The next round step above the fastest point, so that the curve never touches the top.
    const double step = NiceStep(top, 4);
    return std::ceil(top * 1.05 / step) * step;
}

std::int64_t SpeedView::PositionAt(int x) const {
    const QRect plot = Plot();
    if (x < plot.left() || x > plot.right() || plot.width() <= 1) return -1;
    return static_cast<std::int64_t>(static_cast<double>(x - plot.left()) / (plot.width() - 1) *
                                     static_cast<double>(XExtent()));
}

int SpeedView::ColumnOf(std::int64_t position) const {
    const QRect plot = Plot();
    return plot.left() +
           static_cast<int>(std::lround(static_cast<double>(position) /
                                        static_cast<double>(XExtent()) * (plot.width() - 1)));
}

int SpeedView::RowOf(double mb_per_s) const {
    const QRect plot = Plot();
    return plot.bottom() -
           static_cast<int>(std::lround(mb_per_s / y_extent_ * (plot.height() - 1)));
}

void SpeedView::Refresh() {
    if (isVisible()) update();
}

void SpeedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect plot = Plot();
    if (plot.width() < 10 || plot.height() < 10) return;
    const QColor text = palette().color(QPalette::Text);
    QColor grid = palette().color(QPalette::Mid);
    grid.setAlpha(90);

    // The y axis: MB/s in round steps, with grid lines.
    y_extent_ = YExtent();
    const double y_extent = y_extent_;
    const double y_step = NiceStep(y_extent, 4);
    painter.setPen(text);
    const QFontMetrics metrics = painter.fontMetrics();
    for (double v = 0; v <= y_extent + y_step / 2; v += y_step) {
        const int y = RowOf(v);
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(text);
        painter.drawText(QRect(0, y - metrics.height() / 2, kLeft - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 4));
    }
    // The x axis: position in the job.
    const double x_extent = static_cast<double>(XExtent());
    const double x_step = NiceStep(x_extent, 4);
    for (double v = 0; v <= x_extent + 1; v += x_step) {
        const int x = ColumnOf(static_cast<std::int64_t>(v));
        painter.setPen(grid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(text);
        const QString label = BytesLabel(v);
        const int w = metrics.horizontalAdvance(label);
        const int left = std::clamp(x - w / 2, 0, width() - w);
        painter.drawText(QRect(left, plot.bottom() + 3, w, metrics.height()), Qt::AlignCenter,
                         label);
    }
    painter.drawText(QRect(2, plot.bottom() + 3, kLeft - 4, metrics.height()), Qt::AlignLeft,
                     QStringLiteral("MB/s"));

    // The damaged files' ranges, on the x axis.
    for (const Damaged& d : damaged_) {
        const int x0 = ColumnOf(d.start);
        const int x1 = std::max(ColumnOf(d.end), x0 + 1);
        painter.fillRect(QRect(QPoint(x0, plot.bottom() - 3), QPoint(x1, plot.bottom() + 1)),
                         QColor(200, 30, 30));
    }

    // The curve, one value per pixel column (the mean of the points that fall in it); a column
    // without points is bridged, unless the job jumped over it (a damaged file's unread rest).
    if (meter_ != nullptr && !meter_->Curve().empty()) {
        const std::vector<SpeedMeter::Point>& curve = meter_->Curve();
        QPainterPath path;
        bool open = false;
        int column = -1;
        double sum = 0;
        int count = 0;
        std::int64_t last_read = 0, last_position = 0;
        const auto flush = [&] {
            if (count == 0) return;
            const QPointF point(column, RowOf(sum / count));
            if (open) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
                open = true;
            }
        };
        for (const SpeedMeter::Point& p : curve) {
            const bool jumped = p.position - last_position > 2 * (p.read - last_read) + 65536;
            const int c = ColumnOf(p.position);
            if (c != column) {
                flush();
                if (jumped && open) {
                    open = false;
                }
                column = c;
                sum = 0;
                count = 0;
            }
            sum += p.mb_per_s;
            ++count;
            last_read = p.read;
            last_position = p.position;
        }
        flush();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(30, 110, 200), 1.5));
        painter.drawPath(path);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(text);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
}

bool SpeedView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::int64_t position = PositionAt(help->pos().x());
        QString tip;
        if (position >= 0) {
            for (const Damaged& d : damaged_) {
                if (position >= d.start && position < d.end) {
                    tip = d.path + QStringLiteral("\ndamaged");
                    break;
                }
            }
            if (tip.isEmpty()) tip = FileAt(position);
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace vellum::ui::speed
