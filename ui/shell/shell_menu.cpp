#include "shell_menu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>

namespace vellum::ui::shell {

namespace {

// Runs fn once the menu has closed and the view's window is active again. An editor opened from
// inside the menu's action, or before the window had its activation back from the menu, got the
// focus first and was closed again by that change of focus, which on a busy machine came late.
class AfterMenu final : public QObject {
public:
    static void Run(QAbstractItemView* view, std::function<void()> fn) {
        new AfterMenu(view, std::move(fn));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate) {
            QTimer::singleShot(0, this, [this] { Fire(); });
        }
        return false;
    }

private:
    AfterMenu(QAbstractItemView* view, std::function<void()> fn)
        : QObject(view), window_(view->window()), fn_(std::move(fn)) {
        window_->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (window_->isActiveWindow()) Fire();
        });
        // A window that is never given its activation back (no window manager) still gets it.
        QTimer::singleShot(1000, this, [this] { Fire(); });
    }
    void Fire() {
        if (!fn_) return;
        const std::function<void()> fn = std::move(fn_);
        fn_ = nullptr;
        deleteLater();
        fn();
    }

    QWidget* window_;
    std::function<void()> fn_;
};

}  // namespace

void ShowShellMenu(QAbstractItemView* view, QFileSystemModel* model, const QPoint& pos,
                   const ShellMenuActions& actions) {
    const QModelIndex shown = view->indexAt(pos).siblingAtColumn(0);
    const QModelIndex clicked = actions.toModel ? actions.toModel(shown) : shown;
    QMenu menu(view);
    if (clicked.isValid()) {
        // The actions run from menu.exec() below, after this block has ended: each lambda holds
        // its own copies. The index is a persistent one of the view's, as the model may change
        // (a folder loaded or renamed) while the menu is open.
        const QPersistentModelIndex index(shown);
        const QString path = model->filePath(clicked);
        const auto open = actions.open;
        menu.addAction(QObject::tr("&Open"), view, [open, index] {
            if (index.isValid()) open(index);
        });
        menu.addSeparator();
        QAction* rename = menu.addAction(QObject::tr("Rena&me"), view, [view, index] {
            AfterMenu::Run(view, [view, index] {
                if (index.isValid()) view->edit(index);
            });
        });
        rename->setShortcut(QKeySequence(Qt::Key_F2));
        rename->setEnabled(!model->isReadOnly() && (model->flags(clicked) & Qt::ItemIsEditable));
        menu.addAction(QObject::tr("Copy &Path"), view, [path] {
            QApplication::clipboard()->setText(QDir::toNativeSeparators(path));
        });
        menu.addSeparator();
        menu.addAction(QObject::tr("Move to &Trash"), view, [view, path] {
            const auto answer = QMessageBox::question(
                view, QApplication::applicationDisplayName(),
                QObject::tr("Move \"%1\" to the trash?").arg(QDir::toNativeSeparators(path)));
            if (answer != QMessageBox::Yes) return;
            const QString failure = MoveToTrash(path);
            if (!failure.isEmpty()) {
                QMessageBox::warning(view, QApplication::applicationDisplayName(),
                                     QObject::tr("\"%1\" could not be moved to the trash: %2")
                                         .arg(QDir::toNativeSeparators(path), failure));
            }
        });
        menu.addSeparator();
    }
    if (actions.newFolder) {
        menu.addAction(QObject::tr("New &Folder"), view,
                       [view, newFolder = actions.newFolder] { AfterMenu::Run(view, newFolder); });
    }
    if (!menu.isEmpty()) menu.exec(view->viewport()->mapToGlobal(pos));
}

QString MoveToTrash(const QString& path) {
    // QFile::moveToTrash takes the home trash to exist: where the data folder is missing it
    // moves the file to "files" beside a trash it never made, outside any trash. The home trash
    // is made first, in the freedesktop.org layout (files/ and info/, private to the user); a file
    // on another volume goes to that volume's own trash, which Qt makes as needed.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return QObject::tr("there is no home folder for the trash.");
    const QString trash = data + QStringLiteral("/Trash");
    for (const QString& folder : {data, trash}) {
        if (QFileInfo(folder).isDir()) continue;
        errno = 0;
        if (!QDir().mkpath(folder)) {
            const int error = errno;
            return QObject::tr("the trash folder \"%1\" could not be made (%2).")
                .arg(QDir::toNativeSeparators(trash),
                     QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO)));
        }
        // The user's own folders: only the user may look into them.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (const char* part : {"/files", "/info"}) {
        const QString folder = trash + QLatin1String(part);
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
            return QObject::tr("the trash folder \"%1\" could not be made.")
                .arg(QDir::toNativeSeparators(folder));
        }
    }
    QFile item(path);
    if (!item.moveToTrash()) {
        return item.errorString().isEmpty() ? QObject::tr("the trash refused it.")
                                            : item.errorString();
    }
    return QString();
}

QModelIndex MakeNewFolder(QWidget* owner, QFileSystemModel* model, const QModelIndex& parent) {
    const QDir folder(model->filePath(parent));
    QString name = QStringLiteral("New Folder");
    for (int n = 2; folder.exists(name); ++n) name = QStringLiteral("New Folder (%1)").arg(n);
    errno = 0;
    const QModelIndex made = model->mkdir(parent, name);
    if (!made.isValid()) {
        // The model's mkdir fails only in mkdir(2), so errno still tells why.
        const int error = errno;
        QMessageBox::warning(owner, QApplication::applicationDisplayName(),
                             QObject::tr("The folder \"%1\" could not be made in \"%2\": %3.")
                                 .arg(name, QDir::toNativeSeparators(folder.path()),
                                      error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                                 : QObject::tr("the folder cannot be written to")));
    }
    return made;
}

void KeepSelectionVisible(QAbstractItemView* view) {
    QPalette palette = view->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view->setPalette(palette);
}

}  // namespace vellum::ui::shell
