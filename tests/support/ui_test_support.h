#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "application.h"

namespace vellum::ui::test {

// Makes a file of size bytes at path, its folders as needed.
inline QString MakeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot make %s", qPrintable(path));
    QByteArray block(64 * 1024, 'v');
    for (qint64 left = size; left > 0; left -= block.size()) {
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    return path;
}

inline QString MakeFolder(const QString& path) {
    QDir().mkpath(path);
    return path;
}

// A message box the program showed, as the user saw it.
struct ShownMessage {
    QString caption;
    QString text;
    int count = 0;  // how many boxes were shown
};

// Answers every modal message box that opens while it exists, noting what the last one said.
class MessageBoxWatcher {
public:
    MessageBoxWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.caption = box->windowTitle();
                shown.text = box->text();
                ++shown.count;
                box->accept();
            }
        });
        timer_.start();
    }
    ShownMessage shown;

private:
    QTimer timer_;
};

// Catches the addresses the program asks the desktop to open, and opens none of them.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() {
        for (const char* scheme : {"mailto", "http", "https"}) {
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
        }
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"mailto", "http", "https"}) {
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        }
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace vellum::ui::test

// The tests' main: the program's own application object, titled as start-up titles it.
#define VELLUM_UI_TEST_MAIN(TestClass)                               \
    int main(int argc, char** argv) {                                \
        vellum::ui::Application app(argc, argv);                     \
        app.setApplicationDisplayName(QStringLiteral("Vellum 3.0")); \
        TestClass test;                                              \
        return QTest::qExec(&test, argc, argv);                      \
    }
