#pragma once

#include <QString>
#include <QWidget>

namespace vellum::ui {

// The status bar's one simple panel. Setting its text only schedules a repaint: the text changes
// once per file during a job, and must not relayout the status bar each time.
class StatusPanel : public QWidget {
    Q_OBJECT

public:
    explicit StatusPanel(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace vellum::ui
