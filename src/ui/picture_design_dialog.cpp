/*
 * Puts the design settings of a PictureDesignDialog on screen and carries the user's changes back
 * to it. The logic object holds the state: refresh() copies it into the widgets, and push()
 * returns the check box ticks. The background, colour and font buttons hand their logic call to
 * the inherited forward(), while OK pushes, calls Ok() and leaves without a condition.
 */
#include "picture_design_dialog.h"

#include "check_box_view.h"
#include "model/texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictora::ui {

TForm13::TForm13(PictureDesignDialog& logic, int lang, QWidget* parent)
    : DialogView(parent, false), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label1 = HeadingLabel(logic_.caption(), this, 1.5);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label3 = new QLabel(Msg(Message::PictureBackground, lang), this);
    label3->setObjectName(QStringLiteral("Label3"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // The field only displays the logic's text. The user changes it through the buttons, so push()
    // has nothing to read back from it.
    Edit2->setReadOnly(true);
    Edit2->setMinimumWidth(320);
    label3->setBuddy(Edit2);
    auto* button5 = new QPushButton(Msg(Message::SelectFile, lang), this);
    button5->setObjectName(QStringLiteral("Button5"));
    auto* bitBtn2 = new QPushButton(Msg(Message::BackgroundColour, lang), this);
    bitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* button4 = new QPushButton(Msg(Message::PictureFont, lang), this);
    button4->setObjectName(QStringLiteral("Button4"));
    CheckBox2 = new QCheckBox(Msg(Message::OpenInNewWindow, lang), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(Msg(Message::UseJavaScript, lang), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox1 = new QCheckBox(Msg(Message::UseForNextPages, lang), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a QDialog are auto-default, so one that has the focus would take Enter for
    // itself. With that turned off for these three, Enter stays with OK.
    for (QPushButton* b : {button5, bitBtn2, button4})
        b->setAutoDefault(false);
    ok->setDefault(true);

    auto* background = new QGridLayout;
    background->addWidget(label3, 0, 0, 1, 2);
    background->addWidget(Edit2, 1, 0);
    background->addWidget(button5, 1, 1);
    background->addWidget(bitBtn2, 2, 1);
    background->addWidget(button4, 3, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addLayout(background);
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox3);
    layout->addWidget(CheckBox1);
    layout->addWidget(buttons);

    connect(button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(bitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    refresh();
}

void TForm13::refresh() {
    Edit2->setText(logic_.edit2);
    ShowCheckBox(CheckBox1, logic_.checkBox1);
    ShowCheckBox(CheckBox2, logic_.checkBox2);
    ShowCheckBox(CheckBox3, logic_.checkBox3);
}

// Only the checked flag of each box goes back. Anything else ShowCheckBox takes from these states
// is the logic's to decide and is left untouched here.
void TForm13::push() {
    logic_.checkBox1.checked = CheckBox1->isChecked();
    logic_.checkBox2.checked = CheckBox2->isChecked();
    logic_.checkBox3.checked = CheckBox3->isChecked();
}

void TForm13::Button5Click() {
    forward([this] { logic_.chooseBackgroundPicture(); });
}

void TForm13::BitBtn2Click() {
    forward([this] { logic_.chooseBackgroundColor(); });
}

void TForm13::Button4Click() {
    forward([this] { logic_.chooseFont(); });
}

void TForm13::BitBtn1Click() {
    // OK does not go through forward(), so it has to push by itself, and before Ok(). Otherwise a
    // box ticked just before OK would still have its old value in the logic.
    push();
    logic_.Ok();
    leave();
}

} // namespace pictora::ui
