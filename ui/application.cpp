#include "application.h"

#include <QIcon>
#include <QMessageBox>

// The pictures are compiled into the static library vellum_ui; this pulls them into the program.
static void InitResources() {
    Q_INIT_RESOURCE(vellum);
}

namespace vellum::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    InitResources();
    setApplicationName(QStringLiteral("vellum"));
    setApplicationVersion(QStringLiteral("3.0"));
    // The name of the installed desktop entry, so a Wayland compositor shows the window with that
    // entry's name and icon.
    setDesktopFileName(QStringLiteral("org.example.vellum"));
    setWindowIcon(MainIcon());
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowFailure(QString::fromUtf8(e.what()));
    }
    return false;
}

void Application::ShowFailure(const QString& message) {
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), text, QMessageBox::Ok,
                    activeWindow());
    box.exec();
}

QIcon Application::MainIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/MAINICON/%1").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace vellum::ui
