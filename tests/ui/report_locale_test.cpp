// The report's date line is the same text in the window and in vellum-cli under the same locale.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>

#include "Unit1.h"
#include "cli_run.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/tag.h"

using namespace vellum::ui;
using namespace vellum::ui::test;

namespace {

// The date line (the third) of the window's report after READ! over folder.
QString WindowDateLine(const QString& folder) {
    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(folder);
    QTest::qWait(20);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const auto lines = [&] { return form.Memo1->toPlainText().split(QLatin1Char('\n')); };
    if (!QTest::qWaitFor([&] { return Tag(form.Button1) == 0 && lines().last() == "Done."; },
                         60000)) {
        return QStringLiteral("<no report>");
    }
    return lines().value(2);
}

QString CliDateLine(const QString& folder, const QString& locale) {
    vellum::test::CliSetup setup;
    setup.lc_all = locale.toStdString();
    vellum::test::CliProcess cli({folder.toStdString()}, setup);
    cli.Wait();
    return QString::fromStdString(cli.Out()).split(QLatin1Char('\n')).value(2);
}

}  // namespace

class ReportLocaleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dateLineIsTheCliDateLine_data();
    void dateLineIsTheCliDateLine();
};

void ReportLocaleTest::dateLineIsTheCliDateLine_data() {
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        QTest::newRow(locale) << QString::fromLatin1(locale);
    }
}

void ReportLocaleTest::dateLineIsTheCliDateLine() {
    QFETCH(QString, locale);
    // The program takes its locale from the environment at start-up, as Qt sets it.
    qputenv("LC_ALL", locale.toUtf8());
    if (std::setlocale(LC_ALL, "") == nullptr) {
        QSKIP(qPrintable(locale + " is not installed (scripts/test.sh generates it)"));
    }
    QTemporaryDir dir;
    MakeFile(dir.path() + "/a.bin", 100);
    // The two reports are made a moment apart: a second may tick over between them.
    QString window;
    QString cli;
    for (int attempt = 0; attempt < 3 && (window.isEmpty() || window != cli); ++attempt) {
        cli = CliDateLine(dir.path(), locale);
        window = WindowDateLine(dir.path());
    }
    std::setlocale(LC_ALL, "C");
    QVERIFY(!window.isEmpty());
    if (window != cli) {
        // On a busy machine every attempt may have straddled a second: then the two must still
        // be the same text but for the time's digits.
        const QRegularExpression digit(QStringLiteral("[0-9]"));
        QCOMPARE(QString(window).replace(digit, QStringLiteral("#")),
                 QString(cli).replace(digit, QStringLiteral("#")));
        return;
    }
    QCOMPARE(window, cli);
}

VELLUM_UI_TEST_MAIN(ReportLocaleTest)

#include "report_locale_test.moc"
