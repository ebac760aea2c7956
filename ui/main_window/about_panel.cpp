/*
 * Builds the about panel at fixed design coordinates, centres its tagged labels and turns the
 * mouse events of its five link labels into calls to the form's handlers. BuildAboutPanel has to
 * run first: CentreTaggedControls and AboutLinks read the labels it stores in form's members. Each
 * link's address comes from the label's shown text or its hint, with the surrounding blanks
 * trimmed.
 */
#include "about_panel.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

#include "Unit1.h"
#include "about_text.h"
#include "layout.h"
#include "product.h"
#include "widgets/paint_box.h"
#include "widgets/tag.h"

namespace vellum::ui::main_window {

namespace {

// Removes every character up to and including the blank at both ends, control characters too.
QString TrimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= ' ') ++start;
    while (end > start && text[end - 1].unicode() <= ' ') --end;
    return text.mid(start, end - start);
}

// The five link labels, used both for the hand cursor and for installing the event filter.
QList<QLabel*> Links(const TForm1& form) {
    return {form.Label4, form.Label5, form.Label7, form.Label8, form.Label10};
}

}  // namespace

void BuildAboutPanel(TForm1& form, QWidget* parent) {
    QFrame* panel = MakePanel(parent, "Panel3");
    form.Panel3 = panel;
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The design size, which CentreTaggedControls centres the labels in.
    panel->resize(kRightColumnWidth, 280);
    const auto centred = Qt::AlignHCenter;
    form.Label1 = MakeLabel(panel, "Label1", QString::fromUtf8(product::kTitle) + QLatin1Char(' '),
                            0, 8, 102, 18, centred);
    QFont title = form.font();
    title.setPixelSize(15);
    title.setBold(true);
    form.Label1->setFont(title);
    form.Label1->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // Label1 grows to its text's width plus 2 pixels but never below 102, so a longer title is not
    // clipped; the height stays 18.
    form.Label1->resize(
        std::max(102, form.Label1->fontMetrics().horizontalAdvance(form.Label1->text()) + 2), 18);
    form.Label2 = MakeLabel(panel, "Label2", QStringLiteral("freeware"), 0, 25, 41, 13, centred);
    form.PaintBox1 = new PaintBox(panel);
    form.PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    form.PaintBox1->setGeometry(8, 48, 32, 32);
    form.PaintBox2 = new PaintBox(panel);
    form.PaintBox2->setObjectName(QStringLiteral("PaintBox2"));
    form.PaintBox2->setGeometry(145, 48, 32, 32);
    form.Label3 =
        MakeLabel(panel, "Label3", QStringLiteral(" programming "), 0, 54, 66, 13, centred);
    form.Label4 = MakeLabel(panel, "Label4", about::kAuthor, 0, 65, 66, 13, centred);
    QPalette blue = form.Label4->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    form.Label4->setPalette(blue);
    form.Label4->setToolTip(about::kAuthorMail);
    form.Label5 = MakeLabel(panel, "Label5", about::kMakerAddress, 0, 104, 121, 13, centred);
    form.Label7 = MakeLabel(panel, "Label7", about::kToolVendorAddress, 0, 128, 91, 13, centred);
    form.Label9 = MakeLabel(panel, "Label9", QStringLiteral(" Used components & tools: "), 0, 176,
                            129, 13, Qt::AlignLeft);
    QFont underlined = form.font();
    underlined.setUnderline(true);
    form.Label9->setFont(underlined);
    QPalette black = form.Label9->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    form.Label9->setPalette(black);
    form.Label8 = MakeLabel(panel, "Label8", about::kToolkitName, 0, 216, 115, 13, Qt::AlignLeft);
    form.Label8->setToolTip(about::kToolkitAddress);
    form.Label10 = MakeLabel(panel, "Label10", about::kBuildToolName, 0, 240, 28, 13, centred);
    form.Label10->setToolTip(about::kBuildToolAddress);
    // The paint boxes are not tagged, so they keep their x of 8 and 145 while the labels are
    // centred.
    for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4, form.Label5,
                          form.Label7, form.Label9, form.Label8, form.Label10}) {
        SetTag(label, 1);
    }
    for (QLabel* link : Links(form)) link->setCursor(Qt::PointingHandCursor);
}

void CentreTaggedControls(TForm1& form) {
    // Every descendant of the form tagged 1 is moved, wherever it sits, against Panel3's width. It
    // must therefore run before anything else carries tag 1, since Button1 does while a job runs.
    // In a panel 200 wide, a label 66 wide goes to x 67.
    const int width = form.Panel3->width();
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (Tag(control) == 1) control->move((width - control->width()) / 2, control->y());
    }
}

QUrl MailAddress(const QLabel& label) {
    // The trimmed hint with "?subject=" and the application's display name appended.
    return QUrl(TrimBlanks(label.toolTip()) + QStringLiteral("?subject=") +
                QApplication::applicationDisplayName());
}

QUrl ShownAddress(const QLabel& label) {
    // fromUserInput turns a bare host name into a web address.
    return QUrl::fromUserInput(TrimBlanks(label.text()));
}

QUrl HintAddress(const QLabel& label) {
    return QUrl::fromUserInput(TrimBlanks(label.toolTip()));
}

AboutLinks::AboutLinks(TForm1& form) : form_(form) {
    // Must follow BuildAboutPanel, since it filters the labels stored in form.
    for (QLabel* link : Links(form_)) link->installEventFilter(this);
}

bool AboutLinks::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    // Anything that is not a label passes through unhandled.
    if (!label) return false;
    switch (event->type()) {
        case QEvent::Enter:
            form_.Label4MouseEnter(label);
            break;
        case QEvent::Leave:
            form_.Label4MouseLeave(label);
            // Entering and leaving are passed on but not consumed, so the label still handles them
            // itself.
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A click counts only when the left button is released inside the label, so pressing
            // and then dragging off the label opens nothing.
            if (mouse->button() != Qt::LeftButton ||
                !label->rect().contains(mouse->position().toPoint())) {
                break;
            }
            if (label == form_.Label4) {
                form_.Label4Click(label);
            } else if (label == form_.Label5 || label == form_.Label7) {
                form_.Label5Click(label);
            } else {
                // Reached by Label8 and Label10, the only remaining links.
                form_.Label8Click(label);
            }
            // Consumed, so the label does not handle the click itself.
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace vellum::ui::main_window
