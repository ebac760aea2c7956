#pragma once

#include <QObject>
#include <QUrl>

class QLabel;
class QWidget;

namespace vellum::ui {
class TForm1;
}

// The about panel (Panel3): the product's name, the window's icon and the logo, who made Vellum
// and what it is built with. Five of its labels are links: the author (Label4), the two web
// addresses shown (Label5, Label7) and the two tools named (Label8, Label10).
namespace vellum::ui::main_window {

// Creates Panel3 on parent and its labels and paint boxes into form's members, at their design
// places in a panel kRightColumnWidth wide. The labels are tagged 1, to be centred by
// CentreTaggedControls; the links get the hand cursor.
void BuildAboutPanel(TForm1& form, QWidget* parent);

// Centres each control of form tagged 1 (the about panel's labels) in the about panel's width
// as it is now. FormCreate does it once, so narrowing the column later does not move them.
void CentreTaggedControls(TForm1& form);

// What a link opens. MailAddress: the address in the label's hint, blanks trimmed, with the
// application's title as the subject. ShownAddress: the web address the label shows.
// HintAddress: the web address in the label's hint.
QUrl MailAddress(const QLabel& label);
QUrl ShownAddress(const QLabel& label);
QUrl HintAddress(const QLabel& label);

// Sends the mouse events of the five link labels to form's handlers: entering and leaving to
// Label4MouseEnter and Label4MouseLeave, a left click released over the label to Label4Click
// (the author), Label5Click (Label5 and Label7) or Label8Click (Label8 and Label10). Lives as
// long as the labels; GUI thread only.
class AboutLinks : public QObject {
    Q_OBJECT

public:
    explicit AboutLinks(TForm1& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& form_;
};

}  // namespace vellum::ui::main_window
