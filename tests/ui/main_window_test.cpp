// The main window as a user meets it before any job: splitters, link labels, the about panel,
// the logo, and the folder tree following the file list.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "Unit1.h"
#include "shell/shell_list_view.h"
#include "shell/shell_navigator.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/paint_box.h"
#include "widgets/splitter.h"
#include "widgets/tag.h"
#ifdef VELLUM_UI_TEST_FAULTFS
#include "fault_fs_mount.h"
#endif

using namespace vellum::ui;
using namespace vellum::ui::test;

namespace {

// Looks the splitter up by object name anywhere among the form's descendants; findChild gives null
// when no child carries that name.
Splitter* SplitterNamed(TForm1& form, const QString& name) {
    return form.findChild<Splitter*>(name);
}

// Drags splitter's handle with the mouse so that its sized pane would get newSize.
void DragHandle(Splitter* splitter, int newSize) {
    // Handle 0 of a QSplitter is always hidden, so handle 1 is the one between the first and
    // second pane, the only one these two-pane splitters drag.
    QSplitterHandle* handle = splitter->handle(1);
    const bool horizontal = splitter->orientation() == Qt::Horizontal;
    // How far the sized pane must shrink. For example, a pane now 185 wide with newSize 150 gives
    // delta 35, and a pane 100 wide with newSize 120 gives delta -20, so it grows.
    const int delta = splitter->SizedPaneSize() - newSize;
    // The sized pane is the right (bottom) one for the right column and the report, the left
    // one for the tree: moving the handle towards it shrinks it.
    const bool sizedFirst = splitter->objectName() == QLatin1String("Splitter3");
    // With the sized pane second, moving the handle by +35 shrinks it by 35. With the tree's pane
    // first, the same shrink needs a move of -35.
    const int move = sizedFirst ? -delta : delta;
    // Press and release positions are in the handle's own coordinates, and the end point moves
    // along the splitter's axis only.
    const QPoint start = handle->rect().center();
    const QPoint end = start + (horizontal ? QPoint(move, 0) : QPoint(0, move));
    // sendEvent delivers each event synchronously, so press, move and release reach the handle in
    // order with no turn of the event loop between them.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // A move carries no button of its own but lists the left button as held, which is what makes
    // it a drag rather than a hover.
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

// Sends a synthetic Enter at the widget's point (1,1) when enter is true, otherwise a plain Leave.
// Both go straight to the widget, so the form's hover handling runs at once.
void Hover(QWidget* widget, bool enter) {
    if (enter) {
        QEnterEvent event(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)),
                          widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
}

// Waits until the list has loaded its folder's rows.
bool ListLoaded(shell::ShellListView* list, int rows) {
    // QFileSystemModel fills its rows asynchronously, so the row count under the folder's index is
    // polled rather than read once.
    QFileSystemModel* model = list->model();
    const QModelIndex root = model->index(list->CurrentFolder());
    // qWaitFor keeps processing events while polling and gives false after 5000 ms; callers wrap
    // it in QVERIFY so a folder that never reaches the count fails the check.
    return QTest::qWaitFor([&] { return model->rowCount(root) == rows; }, 5000);
}

}  // namespace

// Each slot builds its own TForm1, so nothing carries over between tests. Each slot with a _data
// partner runs once per row of that table.
class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitterAcceptsOnlyAllowedSizes_data();
    void splitterAcceptsOnlyAllowedSizes();
    void draggingASplitterAppliesItsLimit_data();
    void draggingASplitterAppliesItsLimit();
    void linkLabelsUnderlineOnHover_data();
    void linkLabelsUnderlineOnHover();
    void linkLabelsOpenTheirAddress_data();
    void linkLabelsOpenTheirAddress();
    void aboutLabelsAreCentredOnceAtCreation();
    void logoIsDrawnWithItsCornersTransparent();
    void missingLogoLeavesPaintBox2Blank();
    void treeFollowsTheList();
    void firstChangeInTheListSelectsItsFolderInTheTree();
    void folderTheTreeCannotSelectShowsInvalidFolder();
    void foldersComingAndGoingBesideKeepTheListsSelection();
    void addedJobControlsLeaveTheDesignInPlace();
    void lookInShowsAVolumeMountedWhileTheWindowIsOpen();
};

void MainWindowTest::splitterAcceptsOnlyAllowedSizes_data() {
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("accepted");
    // Runs the same nine sizes against every splitter. Sizes up to 30 are refused everywhere and
    // 31 and up are accepted. Above 185 only Splitter2 refuses, so "Splitter2 186" expects false
    // and "Splitter1 186" expects true.
    for (const char* name : {"Splitter1", "Splitter2", "Splitter3"}) {
        const bool rightColumn = QLatin1String(name) == QLatin1String("Splitter2");
        const std::pair<int, bool> cases[] = {
            {0, false},  {29, false}, {30, false},         {31, true},          {100, true},
            {184, true}, {185, true}, {186, !rightColumn}, {400, !rightColumn},
        };
        for (const auto& [size, accepted] : cases) {
            QTest::addRow("%s %d", name, size) << QString::fromLatin1(name) << size << accepted;
        }
    }
}

void MainWindowTest::splitterAcceptsOnlyAllowedSizes() {
    QFETCH(QString, splitter);
    QFETCH(int, newSize);
    QFETCH(bool, accepted);
    TForm1 form;
    // A modifiable copy, because the handler takes the size by reference.
    int size = newSize;
    // The flag starts as the opposite of the expected answer, so the comparison passes only if
    // Splitter1CanResize really writes it.
    bool accept = !accepted;
    // All three splitters are checked through the one handler, each passed as the sender.
    form.Splitter1CanResize(SplitterNamed(form, splitter), size, accept);
    QCOMPARE(accept, accepted);
}

void MainWindowTest::draggingASplitterAppliesItsLimit_data() {
    QTest::addColumn<QString>("splitter");
    // Each row's first size lies inside the splitter's limits and its second lies outside them.
    QTest::addColumn<int>("first");   // a size the drag may give
    QTest::addColumn<int>("second");  // a size the drag is refused
    QTest::newRow("right column narrowed, then widened past 185") << "Splitter2" << 150 << 186;
    QTest::newRow("right column made 30 wide") << "Splitter2" << 120 << 30;
    QTest::newRow("tree made 30 wide") << "Splitter3" << 100 << 30;
    QTest::newRow("report made 30 high") << "Splitter1" << 100 << 30;
}

void MainWindowTest::draggingASplitterAppliesItsLimit() {
    QFETCH(QString, splitter);
    QFETCH(int, first);
    QFETCH(int, second);
    TForm1 form;
    // A fixed window size gives every splitter room for the drags in the table.
    form.resize(900, 700);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Splitter* s = SplitterNamed(form, splitter);
    DragHandle(s, first);
    QCOMPARE(s->SizedPaneSize(), first);
    DragHandle(s, second);
    // The refused second drag must leave the pane at the first size, not clamp it to a limit.
    QCOMPARE(s->SizedPaneSize(), first);
}

void MainWindowTest::linkLabelsUnderlineOnHover_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("link");
    // These five labels act as links. The six in the next loop are plain text.
    for (const char* name : {"Label4", "Label5", "Label7", "Label8", "Label10"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    }
    for (const char* name : {"Label1", "Label2", "Label3", "Label9", "Label6", "Label11"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
}

void MainWindowTest::linkLabelsUnderlineOnHover() {
    QFETCH(QString, label);
    QFETCH(bool, link);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* l = form.findChild<QLabel*>(label);
    QVERIFY(l);
    const bool before = l->font().underline();
    Hover(l, true);
    // A link turns its underline on when hovered and off again on leave. A plain label keeps
    // whatever underline it had before.
    QCOMPARE(l->font().underline(), link ? true : before);
    Hover(l, false);
    QCOMPARE(l->font().underline(), link ? false : before);
}

void MainWindowTest::linkLabelsOpenTheirAddress_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QUrl>("address");
    QTest::newRow("author") << "Label4"
                            << QUrl("mailto:fennick@vellum.example.org?subject=Vellum 3.0");
    QTest::newRow("maker") << "Label5" << QUrl("http://vellum.example.org");
    QTest::newRow("compiler vendor") << "Label7" << QUrl("http://gcc.gnu.org");
    QTest::newRow("toolkit") << "Label8" << QUrl("https://www.qt.io");
    QTest::newRow("build tool") << "Label10" << QUrl("https://cmake.org");
}

void MainWindowTest::linkLabelsOpenTheirAddress() {
    QFETCH(QString, label);
    QFETCH(QUrl, address);
    // The catcher's opened list collects the addresses the form asks to open.
    UrlCatcher catcher;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QLabel*>(label), Qt::LeftButton);
    // One click must open exactly one address, equal to the row's.
    QCOMPARE(catcher.opened, QList<QUrl>{address});
    // The query is also compared fully decoded, so the mail subject, with its space, must arrive
    // as the same text.
    QCOMPARE(catcher.opened.first().query(QUrl::FullyDecoded), address.query(QUrl::FullyDecoded));
}

void MainWindowTest::aboutLabelsAreCentredOnceAtCreation() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // findChildren searches recursively, so this gathers every label under the about panel, and
    // exactly nine are expected.
    const QList<QLabel*> labels = form.Panel3->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 9);
    QHash<QLabel*, int> lefts;
    for (QLabel* label : labels) {
        // Tag 1 marks each label as already centred.
        QCOMPARE(Tag(label), 1);
        // Centred within a 185-wide column using integer division. For example, a label 85 wide
        // sits at x 50, and one 86 wide sits at 49.
        QCOMPARE(label->x(), (185 - label->width()) / 2);
        lefts[label] = label->x();
    }
    // The two paint boxes keep fixed places instead of being centred: x 8 and x 145.
    QCOMPARE(form.PaintBox1->x(), 8);
    QCOMPARE(form.PaintBox2->x(), 145);
    // Narrowing the column does not centre them again.
    Splitter* s = SplitterNamed(form, "Splitter2");
    // Narrowing the right column to 120 must leave every label at the x it got at creation.
    DragHandle(s, 120);
    QCOMPARE(form.Panel3->width() < 185, true);
    for (QLabel* label : labels) QCOMPARE(label->x(), lefts[label]);
}

void MainWindowTest::logoIsDrawnWithItsCornersTransparent() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.Logo && !form.Logo->isNull());
    // The logo must have loaded and be 32 by 32, so its corner pixels are at 0 and 31.
    QCOMPARE(form.Logo->size(), QSize(32, 32));
    const QImage drawn = form.PaintBox2->grab().toImage();
    // A 4 by 4 patch of the panel taken as plain background colour, to compare the logo's corners
    // against.
    const QImage background = form.Panel3->grab(QRect(150, 240, 4, 4)).toImage();
    // The bottom-left pixel's colour is transparent: the panel shows through the corners.
    QCOMPARE(drawn.pixelColor(0, 31), background.pixelColor(0, 0));
    QCOMPARE(drawn.pixelColor(31, 0), background.pixelColor(0, 0));
    // The centre pixel must differ from the background, proving that something was drawn at all.
    QVERIFY(drawn.pixelColor(16, 16) != background.pixelColor(0, 0));
}

void MainWindowTest::missingLogoLeavesPaintBox2Blank() {
    // The second constructor argument names the logo resource. A path that does not exist gives a
    // Logo object that is null, not a null pointer.
    TForm1 form(nullptr, QStringLiteral(":/NoSuchLogo"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.Logo && form.Logo->isNull());
    const QImage drawn = form.PaintBox2->grab().toImage();
    const QColor background = drawn.pixelColor(0, 0);
    // Every pixel matches the top-left one, so the paint box drew nothing.
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) QCOMPARE(drawn.pixelColor(x, y), background);
    }
    // The button's caption is still set, so a failed logo load does not stop the rest of the
    // form's setup.
    QCOMPARE(form.Button1->text(), QStringLiteral("READ!"));
}

void MainWindowTest::treeFollowsTheList() {
    QTemporaryDir dir;
    const QString root = dir.path();
    // The folder a gets two entries, b and f.txt, which is the row count awaited below.
    MakeFolder(root + "/a/b");
    MakeFile(root + "/a/f.txt", 10);
    TForm1 form;
    form.ShellTreeView->SetRootFolder(root);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.ShellListView->SetFolder(root + "/a");
    // The tree is read straight after SetFolder with no retry, so it follows the list
    // synchronously.
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/a");
    QVERIFY(ListLoaded(form.ShellListView, 2));

    // Opening the folder b in the list: a click on it, then Enter.
    QAbstractItemView* view = form.ShellListView->currentView();
    const QModelIndex b = form.ShellListView->IndexOf(root + "/a/b");
    // Scrolling first keeps b's rectangle inside the viewport, so the click lands on it.
    view->scrollTo(b);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(b).center());
    QCOMPARE(form.ShellListView->SelectedPaths(), QStringList{root + "/a/b"});
    QTest::keyClick(view, Qt::Key_Return);
    // QTRY_ polls because the list may switch folders only after further events run.
    QTRY_COMPARE(form.ShellListView->CurrentFolder(), root + "/a/b");
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/a/b");

    // Up One Level in the navigator.
    QTest::mouseClick(form.StShellNavigator1->UpButton, Qt::LeftButton);
    // The navigator's Up button moves the list synchronously, and the tree follows.
    QCOMPARE(form.ShellListView->CurrentFolder(), root + "/a");
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/a");

    // Back to the folder visited last.
    QTest::mouseClick(form.StShellNavigator1->BackButton, Qt::LeftButton);
    // Back returns to the folder visited before the Up, a/b, not merely to a parent.
    QCOMPARE(form.ShellListView->CurrentFolder(), root + "/a/b");
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/a/b");
}

void MainWindowTest::firstChangeInTheListSelectsItsFolderInTheTree() {
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeFile(root + "/f.txt", 10);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A fresh form's tree starts with nothing selected.
    QCOMPARE(form.ShellTreeView->SelectedCount(), 0);
    {
        // Showing a folder in the list before the tree has a selection.
        const QSignalBlocker quiet(form.ShellListView);
        // The blocker silences the list's signals only until the closing brace, so this folder
        // change never reaches the tree.
        form.ShellListView->SetFolder(root);
    }
    QVERIFY(ListLoaded(form.ShellListView, 1));
    // The tree still has no selection because it never heard of the folder change.
    QCOMPARE(form.ShellTreeView->SelectedCount(), 0);
    // Selecting a file is then the first list signal the tree receives, and it selects the list's
    // folder.
    form.ShellListView->SelectPaths({root + "/f.txt"});
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root);
    // The list then shows the folder afresh: the click's selection is gone.
    QTRY_COMPARE(form.ShellListView->SelectedCount(), 0);
    // The list reloads the same folder rather than moving elsewhere.
    QCOMPARE(form.ShellListView->CurrentFolder(), root);
}

void MainWindowTest::folderTheTreeCannotSelectShowsInvalidFolder() {
    QTemporaryDir dir;
    const QString root = dir.path();
    // The tree is rooted at root/tree, so root/outside lies beyond anything it can select.
    MakeFolder(root + "/tree/inside");
    MakeFolder(root + "/outside");
    TForm1 form;
    form.ShellTreeView->SetRootFolder(root + "/tree");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ShellListView->SetFolder(root + "/tree/inside");
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/tree/inside");
    // Lets queued events finish before the watcher below starts counting boxes.
    QTest::qWait(20);

    MessageBoxWatcher boxes;
    form.ShellListView->SetFolder(root + "/outside");
    // Exactly one message box, with the caption and text checked next.
    QCOMPARE(boxes.shown.count, 1);
    QCOMPARE(boxes.shown.caption, QStringLiteral("Vellum 3.0"));
    QCOMPARE(boxes.shown.text, QStringLiteral("Invalid folder."));
    // The tree keeps its previous selection while the list still shows the outside folder, and the
    // window stays open.
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/tree/inside");
    QCOMPARE(form.ShellListView->CurrentFolder(), root + "/outside");
    QVERIFY(form.isVisible());
}

// Other folders appearing and vanishing beside the tree's selected one (other programs at work in
// the same parent) leave the list as it is: the folder it shows and the file picked in it.
void MainWindowTest::foldersComingAndGoingBesideKeepTheListsSelection() {
    QTemporaryDir dir;
    const QString root = dir.path();
    // Three sibling folders around m, so that folders can appear and vanish on either side of it.
    for (const char* name : {"a", "m", "z"}) MakeFolder(root + "/" + name);
    MakeFile(root + "/m/f.txt", 10);
    TForm1 form;
    form.ShellTreeView->SetRootFolder(root);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ShellTreeView->SelectFolder(root + "/m");
    QTRY_COMPARE(form.ShellListView->CurrentFolder(), root + "/m");
    QVERIFY(ListLoaded(form.ShellListView, 1));
    form.ShellListView->SelectPaths({root + "/m/f.txt"});
    // Counts every folder the tree hands on from here, which must stay at zero.
    QSignalSpy handed(form.ShellTreeView, &shell::ShellTreeView::FolderSelected);

    // Before and after it in the tree's order, so that its row moves both ways.
    for (int round = 0; round < 3; ++round) {
        // Each round removes a and z and adds a new name b0, b1 or b2, all sorting before m, then
        // brings a and z back.
        QVERIFY(QDir(root).rmdir("a"));
        QVERIFY(QDir(root).mkdir("b" + QString::number(round)));
        QVERIFY(QDir(root).rmdir("z"));
        // The pauses give the file system model time to notice each change before the next.
        QTest::qWait(300);
        QVERIFY(QDir(root).mkdir("a"));
        QVERIFY(QDir(root).mkdir("z"));
        QTest::qWait(300);
    }
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root + "/m");
    // No FolderSelected was emitted, so the moving row never re-selected m in the tree.
    QCOMPARE(handed.count(), 0);
    QCOMPARE(form.ShellListView->CurrentFolder(), root + "/m");
    // The file picked before the churn is still the list's only selection.
    QCOMPARE(form.ShellListView->SelectedPaths(), QStringList{root + "/m/f.txt"});
}

void MainWindowTest::lookInShowsAVolumeMountedWhileTheWindowIsOpen() {
#ifndef VELLUM_UI_TEST_FAULTFS
    // Without the fixture the test is skipped rather than failed.
    QSKIP("the FUSE fixture is not built");
#else
    TForm1 form;
    form.show();
    QComboBox* lookIn = form.StShellNavigator1->FolderCombo;
    // The box's items carry their folder path under Qt::UserRole, and this lambda checks whether
    // any item has the given path.
    const auto offered = [&](const QString& path) {
        for (int i = 0; i < lookIn->count(); ++i) {
            if (lookIn->itemData(i, Qt::UserRole).toString() == path) return true;
        }
        return false;
    };
    QString point;
    {
        // The mount lives only inside this block, and its contents are described by the text
        // passed in.
        vellum::test::FaultFsMount mount("file a.bin size=10\n");
        // Skipped, with the fixture's own reason, where it cannot mount.
        if (!mount.mounted()) QSKIP(mount.unavailable_reason().c_str());
        point = QString::fromStdString(mount.root());
        // Nothing else happens in the window: the box looks at the mounts by itself.
        QTRY_VERIFY_WITH_TIMEOUT(offered(point), 30000);
    }
    // Once the block ends and the mount object is destroyed, the box must drop the path within 30
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(!offered(point), 30000);
#endif
}

VELLUM_UI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

void MainWindowTest::addedJobControlsLeaveTheDesignInPlace() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The design's places; the labels only by their rows, as they grow to fit their text.
    struct Design {
        QWidget* control;
        QRect place;
    };
    const Design design[] = {
        {form.CheckBox1, {48, 16, form.CheckBox1->width(), 17}},
        {form.Button1, {48, 42, 89, 23}},
        {form.ProgressBar1, {16, 80, 150, 17}},
        {form.Label6, {16, 97, form.Label6->width(), 12}},
        {form.Label11, {16, 109, form.Label11->width(), 13}},
    };
    for (const Design& d : design) {
        // Each original control sits exactly at its designed place.
        QCOMPARE(d.control->geometry(), d.place);
        // None of the four added controls may overlap any designed place, and a failure names both
        // widgets.
        for (QWidget* added :
             {static_cast<QWidget*>(form.CheckBox3), static_cast<QWidget*>(form.CheckBox2),
              static_cast<QWidget*>(form.ComboBox1), static_cast<QWidget*>(form.ProgressBar2)}) {
            QVERIFY2(!added->geometry().intersects(d.place),
                     qPrintable(added->objectName() + " overlaps " + d.control->objectName()));
        }
    }
    for (QWidget* added : std::initializer_list<QWidget*>{form.CheckBox3, form.CheckBox2,
                                                          form.ComboBox1, form.ProgressBar2}) {
        // Each added control lies wholly inside Panel2.
        QVERIFY(form.Panel2->rect().contains(added->geometry()));
    }
    // The whole job's bar below the manifest box; its numbers in the status bar.
    QVERIFY(form.ProgressBar2->y() >= form.ComboBox1->geometry().bottom());
    // The four number labels belong to the status bar, and each has a tooltip.
    for (QLabel* number : {form.Label13, form.Label14, form.Label15, form.Label16}) {
        QCOMPARE(number->parentWidget(), static_cast<QWidget*>(form.StatusBar));
        QVERIFY(!number->toolTip().isEmpty());
    }
    // The added controls must not overlap each other either, pair by pair.
    QVERIFY(!form.CheckBox2->geometry().intersects(form.CheckBox3->geometry()));
    QVERIFY(!form.ComboBox1->geometry().intersects(form.CheckBox2->geometry()));
    QVERIFY(!form.ComboBox1->geometry().intersects(form.CheckBox3->geometry()));
    // The about panel above keeps room for its last label.
    QVERIFY(form.Panel3->height() >= form.Label10->geometry().bottom());
    QCOMPARE(form.CheckBox3->text(), QStringLiteral("Map damaged ranges"));
    // The new option starts unchecked.
    QVERIFY(!form.CheckBox3->isChecked());
    // The stall label waits, hidden, in the status bar, beside its text.
    QCOMPARE(form.Label12->parentWidget(), static_cast<QWidget*>(form.StatusBar));
    // The stall label is parented to the status bar but starts hidden.
    QVERIFY(form.Label12->isHidden());
}
