#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

namespace vellum::ui {

// The application object. Its title is the display name (the product title once start-up has set
// it), its icon the program's icon MAINICON. A failure that escapes a window's event handler ends
// up in notify, which shows it in the default failure display and lets the program carry on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The default failure display: a message box captioned with the application's title showing
    // message, a period appended unless it already ends in one. Modal; GUI thread only.
    static void ShowFailure(const QString& message);

    // The icon MAINICON in all its sizes.
    static QIcon MainIcon();
};

// Runs handler and sends any failure it raises to the default failure display. Handlers called
// through Qt's signals go through this, since a failure must not unwind through Qt's own code.
template <class Handler>
void Guarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        Application::ShowFailure(QString::fromUtf8(e.what()));
    }
}

}  // namespace vellum::ui
