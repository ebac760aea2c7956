// The context menu of the shell tree and the shell list, as a user works it: a right click on an
// item or on empty space, then an action picked with the mouse or by its accelerator key. Each
// action runs after the menu has been built and shown, on real items of a temporary folder; the
// trash is a temporary one.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include "shell/shell_list_view.h"
#include "shell/shell_navigator.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#ifdef VELLUM_UI_TEST_FAULTFS
#include "fault_fs_mount.h"
#endif

using namespace vellum::ui;
using namespace vellum::ui::shell;
using namespace vellum::ui::test;

namespace {

enum class Pick { Mouse, Key };

// Works the next context menu that opens: notes its actions, then picks the one captioned
// caption (accelerator ampersand included) with a click or with its accelerator key. A menu
// without that action is closed unpicked.
class MenuPicker {
public:
    MenuPicker(const QString& caption, Pick how) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, caption, how] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            timer_.stop();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                shown.push_back(action->text());
                if (!action->isEnabled()) disabled.push_back(action->text());
                if (action->text() == caption) chosen = action;
            }
            if (!chosen || !chosen->isEnabled()) {
                menu->close();
                return;
            }
            picked = true;
            if (how == Pick::Mouse) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            } else {
                const QChar key = caption.at(caption.indexOf(QLatin1Char('&')) + 1).toLower();
                QTest::keyClick(menu, key.toLatin1());
            }
        });
        timer_.start();
    }
    QStringList shown;     // the actions' captions, in menu order
    QStringList disabled;  // those of them that could not be picked
    bool picked = false;

private:
    QTimer timer_;
};

// Answers each question box that opens while it exists with answer, noting its text.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            asked.push_back(box->text());
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
            } else {
                box->reject();
            }
        });
        timer_.start();
    }
    QStringList asked;

private:
    QTimer timer_;
};

// Catches the local files the program hands to the desktop, and opens none of them.
class FileUrlCatcher : public QObject {
    Q_OBJECT

public:
    FileUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url); }
};

// A right click at pos of view's viewport, as the window system delivers it.
void RightClick(QAbstractItemView* view, const QPoint& pos) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
}

// A point of view's viewport below its last row, where no item is.
QPoint EmptySpace(QAbstractItemView* view) {
    return QPoint(5, view->viewport()->height() - 5);
}

bool Shown(QAbstractItemView* view, const QModelIndex& index) {
    return QTest::qWaitFor([&] { return !view->visualRect(index).isEmpty(); }, 10000);
}

// The editor open on view's item, if any: its text.
QString EditorText(QAbstractItemView* view) {
    const auto* editor = view->viewport()->findChild<QLineEdit*>();
    return editor && editor->isVisible() ? editor->text() : QString();
}

}  // namespace

class ShellMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionsDoWhatTheySay_data();
    void actionsDoWhatTheySay();
    void moveToTrashPutsTheItemInTheHomeTrashOnly_data();
    void moveToTrashPutsTheItemInTheHomeTrashOnly();
    void newFolderWhereNoneCanBeMadeSaysWhy();
};

void ShellMenuTest::actionsDoWhatTheySay_data() {
    // The folder holds the folders "dir" and "other" (each with "inner") and the file
    // "file.txt"; the tree shows only the folders and has "dir" selected, as after a click on it.
    QTest::addColumn<bool>("tree");         // else the list
    QTest::addColumn<bool>("byKey");        // the accelerator key, else a click on the action
    QTest::addColumn<QString>("item");      // right-clicked, relative to the folder; empty: none
    QTest::addColumn<QString>("action");    // caption picked
    QTest::addColumn<QString>("answer");    // to the question the action asks, if any
    QTest::addColumn<QStringList>("menu");  // the captions the menu offers
    const QStringList itemMenu = {"&Open", "Rena&me", "Copy &Path", "Move to &Trash",
                                  "New &Folder"};
    const QStringList emptyMenu = {"New &Folder"};
    for (const bool tree : {true, false}) {
        const QString item = tree ? "dir" : "file.txt";
        for (const bool byKey : {false, true}) {
            const auto row = [&](const char* name, const QString& on, const char* action,
                                 const char* answer, const QStringList& menu) {
                QTest::addRow("%s, %s, %s", tree ? "tree" : "list", byKey ? "key" : "mouse", name)
                    << tree << byKey << on << action << answer << menu;
            };
            row("open a folder", tree ? "other" : "dir", "&Open", "", itemMenu);
            row("rename", item, "Rena&me", "", itemMenu);
            row("copy path", item, "Copy &Path", "", itemMenu);
            row("move to trash, no", item, "Move to &Trash", "No", itemMenu);
            row("move to trash, yes", item, "Move to &Trash", "Yes", itemMenu);
            row("new folder", item, "New &Folder", "", itemMenu);
            row("new folder from empty space", "", "New &Folder", "", emptyMenu);
            if (!tree) row("open a file", "file.txt", "&Open", "", itemMenu);
        }
    }
}

void ShellMenuTest::actionsDoWhatTheySay() {
    QFETCH(bool, tree);
    QFETCH(bool, byKey);
    QFETCH(QString, item);
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(QStringList, menu);
    QTemporaryDir dir;
    QTemporaryDir dataHome;  // the trash is made below it
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const QString root = dir.path();
    MakeFolder(root + "/dir/inner");
    MakeFolder(root + "/other/inner");
    MakeFile(root + "/file.txt", 10);
    const QString path = item.isEmpty() ? QString() : root + "/" + item;
    FileUrlCatcher launched;

    ShellTreeView treeView;
    ShellListView listView;
    QAbstractItemView* view = nullptr;
    QFileSystemModel* model = nullptr;
    if (tree) {
        treeView.SetRootFolder(root);
        treeView.show();
        view = &treeView;
        model = qobject_cast<QFileSystemModel*>(treeView.model());
        treeView.SelectFolder(root + "/dir");
    } else {
        listView.SetFolder(root);
        listView.show();
        view = listView.currentView();
        model = listView.model();
        QVERIFY(QTest::qWaitFor([&] { return model->rowCount(model->index(root)) == 3; }, 10000));
    }
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    QPoint at = EmptySpace(view);
    QVERIFY(!view->indexAt(at).isValid());
    if (!path.isEmpty()) {
        const QModelIndex index = tree ? model->index(path) : listView.IndexOf(path);
        QVERIFY(Shown(view, index));
        at = view->visualRect(index).center();
    }
    QApplication::clipboard()->setText(QStringLiteral("before"));

    MenuPicker picker(action, byKey ? Pick::Key : Pick::Mouse);
    QuestionAnswerer answerer(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No);
    RightClick(view, at);
    QCOMPARE(picker.shown, menu);
    QCOMPARE(picker.disabled, QStringList());
    QVERIFY(picker.picked);

    const QString native = QDir::toNativeSeparators(path);
    const QString trashed = dataHome.path() + "/Trash/files/" + item;
    if (action == "&Open") {
        if (tree) {
            QCOMPARE(treeView.SelectedFolderPath(), path);
            QVERIFY(treeView.isExpanded(model->index(path)));
        } else {
            // A folder is shown, a file is handed to the desktop's default application.
            const bool folder = QFileInfo(path).isDir();
            QCOMPARE(listView.CurrentFolder(), folder ? path : root);
            QCOMPARE(launched.opened,
                     folder ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(path)});
        }
    } else if (action == "Rena&me") {
        // The editor opens from the event loop, later on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(EditorText(view), item, 10000);
    } else if (action == "Copy &Path") {
        QCOMPARE(QApplication::clipboard()->text(), native);
    } else if (action == "Move to &Trash") {
        QCOMPARE(answerer.asked, QStringList{"Move \"" + native + "\" to the trash?"});
        const bool moved = answer == "Yes";
        QCOMPARE(QFileInfo::exists(path), !moved);
        QCOMPARE(QFileInfo::exists(trashed), moved);
    } else if (action == "New &Folder") {
        // The tree makes it in its selected folder, the list in the folder it shows.
        const QString made = (tree ? root + "/dir" : root) + "/New Folder";
        // Made once the menu has closed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(made).isDir(), 10000);
        // The editor opens once the model has seen the new folder, from its gatherer thread.
        QTRY_COMPARE_WITH_TIMEOUT(EditorText(view), QStringLiteral("New Folder"), 10000);
    }
    if (action != "Move to &Trash") QCOMPARE(answerer.asked, QStringList());
    if (action != "Copy &Path") QCOMPARE(QApplication::clipboard()->text(), "before");
    if (action != "&Open") QCOMPARE(launched.opened, QList<QUrl>());
}

void ShellMenuTest::moveToTrashPutsTheItemInTheHomeTrashOnly_data() {
    // Where the home trash would be, relative to a fresh home folder; "file" is a regular file
    // there, so that nothing can be made below it.
    QTest::addColumn<QString>("dataHome");  // XDG_DATA_HOME; empty: unset
    QTest::addColumn<QString>("trash");     // the trash the item must land in; empty: none
    QTest::newRow("no ~/.local/share yet") << ""
                                           << ".local/share/Trash";
    QTest::newRow("the data folder named does not exist") << "data/home"
                                                          << "data/home/Trash";
    QTest::newRow("the trash cannot be made") << "file/data"
                                              << "";
}

void ShellMenuTest::moveToTrashPutsTheItemInTheHomeTrashOnly() {
    QFETCH(QString, dataHome);
    QFETCH(QString, trash);
    QTemporaryDir dir;
    const QString home = MakeFolder(dir.path() + "/home");
    MakeFile(home + "/file", 1);
    const QString folder = MakeFolder(dir.path() + "/disc");
    const QString item = MakeFile(folder + "/item.txt", 10);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home));
    if (dataHome.isEmpty()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/" + dataHome));
    }
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldDataHome);
    });

    ShellListView listView;
    listView.SetFolder(folder);
    listView.show();
    QAbstractItemView* view = listView.currentView();
    QFileSystemModel* model = listView.model();
    QVERIFY(QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == 1; }, 10000));
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    const QModelIndex index = listView.IndexOf(item);
    QVERIFY(Shown(view, index));

    MenuPicker picker(QStringLiteral("Move to &Trash"), Pick::Mouse);
    QuestionAnswerer answerer(QMessageBox::Yes);
    RightClick(view, view->visualRect(index).center());
    QVERIFY(picker.picked);

    const QString native = QDir::toNativeSeparators(item);
    if (trash.isEmpty()) {
        QCOMPARE(answerer.asked.size(), 2);
        QVERIFY2(
            answerer.asked[1].startsWith("\"" + native + "\" could not be moved to the trash: "),
            qPrintable(answerer.asked[1]));
        QVERIFY(QFileInfo::exists(item));
    } else {
        QCOMPARE(answerer.asked, QStringList{"Move \"" + native + "\" to the trash?"});
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(QFileInfo(home + "/" + trash + "/files/item.txt").isFile());
        QVERIFY(QFileInfo(home + "/" + trash + "/info/item.txt.trashinfo").isFile());
    }
    // Nowhere else: not beside the home folder, where a missing data folder once sent it.
    QVERIFY(!QFileInfo::exists(dir.path() + "/files"));
    QVERIFY(!QFileInfo::exists(home + "/files"));
}

void ShellMenuTest::newFolderWhereNoneCanBeMadeSaysWhy() {
#ifndef VELLUM_UI_TEST_FAULTFS
    QSKIP("the read-only FUSE fixture is not built");
#else
    // A read-only file system: no folder can be made there, also by root.
    vellum::test::FaultFsMount mount("file a.bin size=10\n");
    if (!mount.mounted()) QSKIP(mount.unavailable_reason().c_str());
    const QString folder = QString::fromStdString(mount.root());

    ShellListView listView;
    ShellNavigator navigator;
    navigator.SetListView(&listView);
    listView.SetFolder(folder);
    listView.show();
    QFileSystemModel* model = listView.model();
    QVERIFY(QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == 1; }, 10000));

    // From the context menu, and from the navigator's button.
    for (const bool fromMenu : {true, false}) {
        MessageBoxWatcher boxes;
        if (fromMenu) {
            MenuPicker picker(QStringLiteral("New &Folder"), Pick::Mouse);
            RightClick(listView.currentView(), EmptySpace(listView.currentView()));
            QVERIFY(picker.picked);
        } else {
            navigator.NewFolderButton->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.count, 1, 10000);
        QCOMPARE(boxes.shown.caption, QStringLiteral("Vellum 3.0"));
        QVERIFY2(boxes.shown.text.startsWith("The folder \"New Folder\" could not be made in \"" +
                                             QDir::toNativeSeparators(folder) + "\": "),
                 qPrintable(boxes.shown.text));
        QVERIFY(!QFileInfo::exists(folder + "/New Folder"));
    }
#endif
}

VELLUM_UI_TEST_MAIN(ShellMenuTest)
#include "shell_menu_test.moc"
