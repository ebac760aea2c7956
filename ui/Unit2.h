#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPainter;
class QTimer;

namespace vellum::ui {

class PaintBox;

// The splash window: shown while the main window is being built, it hides itself 300 ms after
// the main window exists (start-up arms Timer1). No title bar, no border, on top.
class TSplashScreen : public QWidget {
    Q_OBJECT

public:
    explicit TSplashScreen(QWidget* parent = nullptr);

    QFrame* Panel1;       // raised panel filling the window
    QLabel* Label1;       // product name
    QLabel* Label2;       // "freeware"
    PaintBox* PaintBox1;  // the application icon
    QLabel* Label3;       // "programming"
    QLabel* Label4;       // the author's name
    QTimer* Timer1;       // hides the window once the main window exists

    void FormCreate();
    void PaintBox1Paint(QPainter& canvas);
    void Timer1Timer();
};

}  // namespace vellum::ui
