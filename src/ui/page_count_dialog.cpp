/*
 * Shows one text field and hands what was typed to a PageCountDialog, which decides whether it is
 * accepted. OK copies the field into the logic and asks it: a yes closes the window, a no keeps it
 * open. Exit informs the logic before leaving, and Help only puts up an information box over the
 * dialog.
 */
#include "page_count_dialog.h"

#include "information_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictora::ui {

TForm6::TForm6(PageCountDialog& logic, QWidget* parent) : DialogView(parent, false), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label1 = HeadingLabel(logic_.caption(), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setAlignment(Qt::AlignCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label1->setBuddy(Edit1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* exit = buttons->addButton(logic_.exitCaption(), QDialogButtonBox::RejectRole);
    exit->setObjectName(QStringLiteral("BitBtn2"));
    auto* help = buttons->addButton(logic_.helpCaption(), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("BitBtn3"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(Edit1);
    layout->addWidget(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(exit, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(help, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    ok->setDefault(true);
    refresh();
    // Has to follow refresh(), because setText drops any selection. With the whole text selected,
    // the first key typed replaces the preset value.
    Edit1->selectAll();
}

void TForm6::refresh() {
    Edit1->setText(logic_.edit1);
}

void TForm6::BitBtn1Click() {
    logic_.edit1 = Edit1->text();
    // On a refusal, refresh() replaces the typed text with whatever Ok() left in edit1.
    if (logic_.Ok())
        leave();
    else
        refresh();
}

void TForm6::BitBtn2Click() {
    logic_.Exit();
    leave();
}

void TForm6::BitBtn3Click() {
    ShowInformationBox(this, logic_.helpText());
}

} // namespace pictora::ui
