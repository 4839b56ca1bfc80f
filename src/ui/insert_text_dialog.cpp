/*
 * Shows the fields of an InsertTextDialog as widgets and writes the user's changes back to it. The
 * constructor builds the widgets, connects them and ends with refresh, which copies the logic's
 * fields into them. Texts and check marks stay in the widgets until OK calls push, but the link
 * kind goes to the logic as soon as it changes. Signals of the combo box are blocked whenever the
 * code itself sets its text, since that would otherwise count as a user's edit.
 */
#include "insert_text_dialog.h"

#include "accessibility.h"
#include "check_box_view.h"
#include "model/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pictora::ui {

// The logic is held by reference and must outlive the dialog. The language is used only while
// building, so the captions stay in it for the dialog's life.
TForm11::TForm11(InsertTextDialog& logic, int lang, int year, QWidget* parent)
    : DialogView(parent, false), logic_(logic), year_(year) {
    setWindowTitle(logic_.caption());
    auto* label1 = HeadingLabel(Msg(Message::InsertInAllPages, lang), this, 1.2);
    label1->setObjectName(QStringLiteral("Label1"));
    auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves on to the next widget instead of typing a tab character into the HTML.
        m->setTabChangesFocus(true);
        m->setMinimumSize(480, 90);
        return m;
    };
    auto box = [this](int message, int lang, const char* name) {
        auto* b = new QCheckBox(Msg(message, lang), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    // Qt's default tab order follows creation order, so the widgets are created in the order in
    // which the layout below shows them. Moving a line here changes the keyboard's path.
    Memo1 = memo("Memo1");
    CheckBox2 = box(Message::InsertBeforeHeader, lang, "CheckBox2");
    CheckBox3 = box(Message::InsertAfterHeader, lang, "CheckBox3");
    Memo2 = memo("Memo2");
    // The heading names the upper text; the lower one is what the bottom of each page gets.
    label1->setBuddy(Memo1);
    SetAccessibleName(Memo2, Msg(Message::InsertAtBottom, lang));
    CheckBox1 = box(Message::InsertAtBottom, lang, "CheckBox1");
    CheckBox4 = box(Message::InsertCopyright, lang, "CheckBox4");
    auto* label2 = new QLabel(Msg(Message::CopyrightName, lang), this);
    label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label2->setBuddy(Edit1);
    auto* label3 = new QLabel(Msg(Message::CopyrightLink, lang), this);
    label3->setObjectName(QStringLiteral("Label3"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Pressing Enter in the edit field must not add the typed text to the list of kinds.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumContentsLength(9); // "mailto: " whole
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->addItems(InsertTextDialog::linkKinds());
    // Filling an empty combo box selects its first entry; -1 undoes that, so no kind counts as
    // chosen before the user picks one.
    ComboBox1->setCurrentIndex(-1);
    label3->setBuddy(ComboBox1);
    SetAccessibleName(ComboBox1, label3->text());
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    SetAccessibleName(Edit2, label3->text()); // the address after its kind
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);

    auto* copyright = new QGridLayout;
    copyright->addWidget(label2, 0, 0);
    copyright->addWidget(Edit1, 0, 1, 1, 2);
    copyright->addWidget(label3, 1, 0);
    copyright->addWidget(ComboBox1, 1, 1);
    copyright->addWidget(Edit2, 1, 2);
    copyright->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(Memo1);
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox3);
    layout->addWidget(Memo2);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox4);
    layout->addLayout(copyright);
    layout->addWidget(buttons);

    // Connected after the list is filled, so filling it does not reach the logic. The activated
    // signal also comes when the user picks the current entry again, where the text may not
    // change. One pick can raise both signals, and the handler then runs twice.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    // OK is connected to the button itself, not to the button box's accepted signal, so the
    // handler decides when the dialog closes.
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    refresh();
}

void TForm11::refresh() {
    // Blocks until the function returns. Without it, setting the edit text at the end would run
    // ComboBox1Change, which could replace the stored link kind with the one for the current
    // index.
    const QSignalBlocker blocker(ComboBox1);
    Memo1->setPlainText(logic_.memo1.join(QLatin1Char('\n')));
    Memo2->setPlainText(logic_.memo2.join(QLatin1Char('\n')));
    ShowCheckBox(CheckBox1, logic_.checkBox1);
    ShowCheckBox(CheckBox2, logic_.checkBox2);
    ShowCheckBox(CheckBox3, logic_.checkBox3);
    ShowCheckBox(CheckBox4, logic_.checkBox4);
    Edit1->setText(logic_.edit1);
    Edit2->setText(logic_.edit2);
    ComboBox1->setEditText(logic_.linkKind);
}

// Leaves out the link kind, which ComboBox1Change has already stored. Of each check box only the
// checked member is written back.
void TForm11::push() {
    logic_.memo1 = InsertTextDialog::memoLines(Memo1->toPlainText());
    logic_.memo2 = InsertTextDialog::memoLines(Memo2->toPlainText());
    logic_.checkBox1.checked = CheckBox1->isChecked();
    logic_.checkBox2.checked = CheckBox2->isChecked();
    logic_.checkBox3.checked = CheckBox3->isChecked();
    logic_.checkBox4.checked = CheckBox4->isChecked();
    logic_.edit1 = Edit1->text();
    logic_.edit2 = Edit2->text();
}

// The logic gets the list index, not the typed text, and the kind it then holds is written into
// the field. Whatever was typed is thus replaced by the logic's own text. The blocker keeps that
// write from calling this handler again.
void TForm11::ComboBox1Change() {
    logic_.selectLinkKind(ComboBox1->currentIndex());
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->setEditText(logic_.linkKind);
}

// Ok is handed nothing but the year, so push has to bring the widgets' values into the logic
// first. The year is the one given at construction, even if the dialog stays open past New Year.
void TForm11::BitBtn1Click() {
    push();
    logic_.Ok(year_);
    leave();
}

} // namespace pictora::ui
