// Start-up: the splash window is up and painted before the main window is built, has no title
// bar, and goes away by itself about 300 ms after the main window exists.

#include <QElapsedTimer>
#include <QLabel>

#include "program.h"
#include "ui_test_support.h"

using namespace vellum::ui;

namespace {

// Watches the whole application: when the splash window was painted, what it looked like when
// the main window's construction began, and when the main window was shown.
class StartUpWatcher : public QObject {
public:
    bool splashPainted = false;
    bool mainBuildSeen = false;
    bool splashUpWhenMainBuilt = false;
    bool mainShown = false;
    QElapsedTimer sinceMainShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<TSplashScreen*>(watched->parent())) {
            splashPainted = true;
        }
        if (!mainBuildSeen && event->type() == QEvent::ChildAdded &&
            qobject_cast<TForm1*>(watched)) {
            // The main window's first child: its construction is under way.
            mainBuildSeen = true;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (qobject_cast<TSplashScreen*>(top) && top->isVisible() && splashPainted) {
                    splashUpWhenMainBuilt = true;
                }
            }
        }
        if (!mainShown && event->type() == QEvent::Show && qobject_cast<TForm1*>(watched)) {
            mainShown = true;
            sinceMainShown.start();
        }
        return false;
    }
};

}  // namespace

class SplashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splashShowsBeforeTheMainWindowAndHidesItself();
};

void SplashTest::splashShowsBeforeTheMainWindowAndHidesItself() {
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    app->setApplicationDisplayName(QString());
    StartUpWatcher watcher;
    app->installEventFilter(&watcher);
    Program program;
    StartUp(*app, program);
    app->removeEventFilter(&watcher);

    TSplashScreen* splash = program.SplashScreen.get();
    QVERIFY(watcher.splashUpWhenMainBuilt);
    QVERIFY(watcher.mainShown);
    QVERIFY(splash->isVisible());
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Vellum 3.0"));
    QCOMPARE(program.Form1->windowTitle(), QStringLiteral("Vellum 3.0"));
    const Qt::WindowFlags flags = splash->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(splash->size(), QSize(232, 147));
    QCOMPARE(splash->findChild<QLabel*>("Label1")->text(), QStringLiteral("Vellum 3.0"));

    QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), 3000);
    const qint64 shownFor = watcher.sinceMainShown.elapsed();
    QVERIFY2(shownFor >= 280, qPrintable(QString::number(shownFor)));
    // Hiding the splash window leaves the main window, and the program, running.
    QTest::qWait(50);
    QVERIFY(program.Form1->isVisible());
}

VELLUM_UI_TEST_MAIN(SplashTest)
#include "splash_test.moc"
