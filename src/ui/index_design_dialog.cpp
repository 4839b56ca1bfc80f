/*
 * Puts two dialogs on screen: the index page design and, opened from it, the table border. Each is
 * a view over a logic object that holds the values; refresh copies them into the widgets, and the
 * click handlers pass the user's choices back. Most buttons of the first dialog run a logic call
 * through forward, while OK pushes the widgets' values, calls Ok and then leaves. Both dialogs can
 * stand open together, the border dialog working on the same album as the design dialog's
 * captions.
 */
#include "index_design_dialog.h"

#include "check_box_view.h"
#include "model/texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pictora::ui {

TForm10::TForm10(IndexDesignDialog& logic, Album& album, Dialogs& dialogs, QWidget* parent)
    : DialogView(parent, false), logic_(logic), album_(album), dialogs_(dialogs) {
    const int lang = album_.Lang;
    setWindowTitle(logic_.caption());
    auto* label1 = HeadingLabel(logic_.caption(), this, 1.5);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(Msg(Message::IndexBackground, lang), this);
    label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The background is changed through the buttons, so this entry just displays the logic's text
    // and push doesn't read it back.
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(320);
    label2->setBuddy(Edit1);
    auto* button2 = new QPushButton(Msg(Message::SelectFile, lang), this);
    button2->setObjectName(QStringLiteral("Button2"));
    auto* bitBtn1 = new QPushButton(Msg(Message::BackgroundColour, lang), this);
    bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    CheckBox2 = new QCheckBox(Msg(Message::TableWithBorder, lang), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    BitBtn3 = new QPushButton(Msg(Message::TableBorder, lang), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    auto* button1 = new QPushButton(Msg(Message::IndexFont, lang), this);
    button1->setObjectName(QStringLiteral("Button1"));
    Panel1 = new QGroupBox(Msg(Message::FirstPageFileName, lang), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* names = new QHBoxLayout(Panel1);
    // The list must hold at least three names, one for each radio button, in the order that
    // firstPageName counts them.
    const QStringList fileNames = IndexDesignDialog::firstPageNames();
    for (int i = 0; i < 3; ++i) {
        // Sharing Panel1 as parent makes the buttons exclude one another. Their index runs from 0
        // while the object names run from 1, so RadioButton[0] is named RadioButton1.
        RadioButton[i] = new QRadioButton(fileNames[i], Panel1);
        RadioButton[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        names->addWidget(RadioButton[i]);
    }
    CheckBox1 = new QCheckBox(Msg(Message::UseForNextPages, lang), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    // A focused button with autoDefault would take over Enter, which is meant to stay with OK.
    for (QPushButton* b : {button2, bitBtn1, BitBtn3, button1})
        b->setAutoDefault(false);
    ok->setDefault(true);

    auto* background = new QGridLayout;
    background->addWidget(label2, 0, 0, 1, 2);
    background->addWidget(Edit1, 1, 0);
    background->addWidget(button2, 1, 1);
    background->addWidget(bitBtn1, 2, 1);
    background->addWidget(CheckBox2, 3, 0);
    background->addWidget(BitBtn3, 3, 1);
    background->addWidget(button1, 4, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addLayout(background);
    layout->addWidget(Panel1);
    layout->addWidget(CheckBox1);
    layout->addWidget(buttons);

    connect(button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(bitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // clicked comes from the user and not from setChecked, so setting the box from code doesn't
    // call the handler again.
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Fills the widgets, so it has to come after they have all been created.
    refresh();
}

void TForm10::refresh() {
    Edit1->setText(logic_.edit1);
    ShowCheckBox(CheckBox1, logic_.checkBox1);
    ShowCheckBox(CheckBox2, logic_.checkBox2);
    BitBtn3->setEnabled(logic_.borderButtonEnabled);
    Panel1->setEnabled(logic_.firstPageNameEnabled);
    // firstPageName is used as an index and must lie between 0 and 2. Checking one button unchecks
    // the other two.
    RadioButton[logic_.firstPageName]->setChecked(true);
}

// Covers just what the user can change directly in the widgets; colour, font and background
// picture reach the logic through their own buttons.
void TForm10::push() {
    logic_.checkBox1.checked = CheckBox1->isChecked();
    logic_.checkBox2.checked = CheckBox2->isChecked();
    // If no button is checked, firstPageName keeps its earlier value.
    for (int i = 0; i < 3; ++i)
        if (RadioButton[i]->isChecked()) logic_.firstPageName = i;
}

void TForm10::Button2Click() {
    forward([this] { logic_.chooseBackgroundPicture(); });
}

void TForm10::BitBtn1Click() {
    forward([this] { logic_.chooseBackgroundColor(); });
}

void TForm10::CheckBox2Click() {
    // Hands over the new tick at once instead of leaving it until OK.
    forward([this] { logic_.setTableBorder(CheckBox2->isChecked()); });
}

void TForm10::BitBtn3Click() {
    forward([this] {
        // The form keeps a reference to this logic object, so the object is created first and
        // outlives the form, a temporary that ends with the next statement.
        BorderDialog border(album_, dialogs_);
        TBorderForm(border, this).run();
    });
}

void TForm10::Button1Click() {
    forward([this] { logic_.chooseFont(); });
}

void TForm10::BitBtn2Click() {
    // The ticks and the file name choice live in the widgets until now; without this call Ok would
    // work with older values.
    push();
    logic_.Ok();
    leave();
}

TBorderForm::TBorderForm(BorderDialog& logic, QWidget* parent) : DialogView(parent, true), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label1 = new QLabel(logic_.sizeLabel(), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label1->setBuddy(Edit1);
    auto* bitBtn2 = new QPushButton(logic_.colorButtonCaption(), this);
    bitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    bitBtn2->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(label1);
    row->addWidget(Edit1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(bitBtn2);
    layout->addWidget(buttons);

    connect(bitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    refresh();
}

void TBorderForm::refresh() {
    // Overwrites whatever is typed in the box, so handlers must store the text before they call
    // this.
    Edit1->setText(logic_.edit1);
}

void TBorderForm::BitBtn1Click() {
    // The size goes over as raw text; nothing here checks that it is a number or that it isn't
    // empty.
    logic_.edit1 = Edit1->text();
    logic_.Ok();
    leave();
}

void TBorderForm::BitBtn2Click() {
    // Stores the typed size before the colour is chosen, because the refresh below would otherwise
    // put the old size back.
    logic_.edit1 = Edit1->text();
    logic_.chooseColor();
    refresh();
}

} // namespace pictora::ui
