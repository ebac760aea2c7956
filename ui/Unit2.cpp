/*
 * Builds the splash window in code: a fixed 232×147 frameless window that stays on top, centred on
 * the primary screen, with a raised panel holding the product title, "freeware", the application
 * icon and the author's name. The constructor creates every control and connects PaintBox1's
 * painting to PaintBox1Paint and Timer1's timeout to Timer1Timer, then calls FormCreate to colour
 * the author's name blue. Timer1 is created stopped with a 300 ms interval, so the window stays up
 * until something starts the timer; its first tick then closes the window.
 */
#include "Unit2.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "about_text.h"
#include "product.h"
#include "widgets/paint_box.h"

namespace vellum::ui {

namespace {

// Each label is centred both ways in its fixed rectangle and shows plain text, so a caption is
// never taken for rich text.
QLabel* MakeLabel(QWidget* parent, const QString& caption, const QRect& geometry) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashScreen"));
    // Closing the splash window only hides it, and it never keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(232, 147);
    // The window is left where it is when there is no primary screen. rect() is already 232×147
    // here, so for a 1920×1080 screen the top-left becomes (959,539) − (115,73) = (844,466).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The panel covers the whole window, so its raised frame is the window's border.
    Panel1->setGeometry(rect());

    Label1 = MakeLabel(Panel1, QString::fromUtf8(product::kTitle), {70, 8, 98, 25});
    QFont title = font;
    title.setPixelSize(15);
    title.setBold(true);
    Label1->setFont(title);
    Label2 = MakeLabel(Panel1, QStringLiteral("freeware"), {94, 32, 48, 13});
    PaintBox1 = new PaintBox(Panel1);
    PaintBox1->setGeometry(101, 64, 32, 32);
    PaintBox1->OnPaint = [this](QPainter& canvas) { PaintBox1Paint(canvas); };
    Label3 = MakeLabel(Panel1, QStringLiteral("programming"), {72, 110, 89, 13});
    // Trimmed because the credits keep a blank on each side for the about panel's labels.
    Label4 = MakeLabel(Panel1, about::kAuthor.trimmed(), {72, 121, 89, 13});
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->setToolTip(about::kAuthorMail.trimmed());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4->setObjectName(QStringLiteral("Label4"));
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TSplashScreen::Timer1Timer);

    FormCreate();
}

void TSplashScreen::FormCreate() {
    QPalette palette = Label4->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(palette);
}

void TSplashScreen::PaintBox1Paint(QPainter& canvas) {
    // The application's window icon, drawn at 32×32 in the box's top-left corner whatever sizes
    // the icon holds.
    canvas.drawPixmap(0, 0, QApplication::windowIcon().pixmap(32, 32));
}

void TSplashScreen::Timer1Timer() {
    // One tick is all it takes; a hidden splash window has nothing more to do.
    Timer1->stop();
    close();
}

}  // namespace vellum::ui
