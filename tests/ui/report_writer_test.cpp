// The report writer: the job's lines reach the report control in batches, and the report reads
// exactly as if each line had been appended on its own, as the window did before it batched them.

#include "main_window/report_writer.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <string>
#include <vector>

#include "ui_test_support.h"
#include "widgets/status_panel.h"

using namespace vellum::ui;
using vellum::ui::main_window::ReportWriter;

namespace {

using Lines = std::vector<std::string>;

}  // namespace

// Registers the vector of lines as a metatype, so that QTest can hold it in a data column and
// QFETCH can give it back.
Q_DECLARE_METATYPE(Lines)

class ReportWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void batchesReadAsLinesAppendedOneByOne_data();
    void batchesReadAsLinesAppendedOneByOne();
    void viewFollowsTheEndWhileItShowsTheEnd();
};

void ReportWriterTest::batchesReadAsLinesAppendedOneByOne_data() {
    QTest::addColumn<Lines>("lines");
    // Each entry is a line count. The test appends lines up to that count and then flushes. A
    // count no higher than the one before flushes with nothing new. A final flush always follows
    // the remaining lines. For example, {2, 4} over five lines flushes after "a","", then after
    // "b","", then after the last "".
    QTest::addColumn<QList<int>>("flushes");  // flushed after this many lines, and at the end
    QTest::newRow("an error entry, one batch")
        << Lines{"/m/a.bin", "Error at position 0.", "Cannot open file \"/m/a.bin\".", ""}
        << QList<int>{};
    QTest::newRow("batches ending in blank lines")
        << Lines{"a", "", "b", "", ""} << QList<int>{2, 4};
    QTest::newRow("a flush with nothing new") << Lines{"a", "b"} << QList<int>{0, 1, 1, 2};
    QTest::newRow("blank lines at the start of an empty report")
        << Lines{"", "", "x", ""} << QList<int>{1};
    QTest::newRow("only blank lines") << Lines{"", ""} << QList<int>{};
    QTest::newRow("a name ending in a carriage return")
        << Lines{"/m/x\r", "Error at position 0."} << QList<int>{};
    QTest::newRow("a name holding a line feed")
        << Lines{"/m/a\nb", "Error at position 4096."} << QList<int>{};
    QTest::newRow("non-ASCII names") << Lines{"/m/Grüße €.txt", "/m/日本"} << QList<int>{1};
}

void ReportWriterTest::batchesReadAsLinesAppendedOneByOne() {
    QFETCH(Lines, lines);
    QFETCH(QList<int>, flushes);
    QPlainTextEdit oneByOne;
    // The reference report: each line passed to appendPlainText on its own call.
    for (const std::string& line : lines) oneByOne.appendPlainText(QString::fromStdString(line));

    QPlainTextEdit memo;
    StatusPanel status;
    ReportWriter writer(&memo, &status);
    int written = 0;
    for (int flushAt : flushes) {
        // written carries over from one flush to the next, so each flush gets only the lines added
        // since the previous one.
        for (; written < flushAt; ++written) writer.AppendLine(lines[written]);
        writer.Flush();
    }
    for (; written < static_cast<int>(lines.size()); ++written) writer.AppendLine(lines[written]);
    writer.Flush();
    QCOMPARE(memo.toPlainText(), oneByOne.toPlainText());
    // The blocks must match one for one, not only the joined text.
    QCOMPARE(memo.blockCount(), oneByOne.blockCount());
}

void ReportWriterTest::viewFollowsTheEndWhileItShowsTheEnd() {
    QPlainTextEdit memo;
    // The view is a few lines high, so 100 lines overflow it and give the scroll bar a range; the
    // first check below relies on this.
    memo.resize(300, 100);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    StatusPanel status;
    ReportWriter writer(&memo, &status);
    QScrollBar* bar = memo.verticalScrollBar();
    const auto writeLines = [&](int n) {
        for (int i = 0; i < n; ++i) writer.AppendLine("line " + std::to_string(i));
        writer.Flush();
    };
    writeLines(100);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    writeLines(100);
    // The view is still at the end after a second batch, even though the maximum has grown.
    QCOMPARE(bar->value(), bar->maximum());
    // Scrolled up by the reader, the view stays where the reader put it.
    bar->setValue(10);
    // The value 10 is away from the end, so this batch must leave the view where it is.
    writeLines(100);
    QCOMPARE(bar->value(), 10);
}

VELLUM_UI_TEST_MAIN(ReportWriterTest)
#include "report_writer_test.moc"
