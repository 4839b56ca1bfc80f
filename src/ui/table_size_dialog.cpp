/*
 * Takes a table's measures in two stages within one window. The widgets are built once, and the
 * logic supplies the title, the texts and whether the second field shows, which refresh() reads
 * anew. OK writes both fields back and calls Ok(): true closes the window, while false keeps it
 * open, either on the same stage or on the next one.
 */
#include "table_size_dialog.h"

#include "information_box.h"
#include "model/texts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictora::ui {

TForm2::TForm2(TableSizeDialog& logic, int lang, QWidget* parent) : DialogView(parent, false), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label4 = HeadingLabel(logic_.caption(), this, 1.0);
    label4->setObjectName(QStringLiteral("Label4"));
    Label1 = HeadingLabel(QString(), this, 1.3);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Wide enough for the longer title of either stage, so the dialog keeps its size between them.
    Label1->setMinimumWidth(360);
    auto* label2 = new QLabel(logic_.rowLabel(), this);
    label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(logic_.columnLabel(), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    auto* buttons = new QDialogButtonBox(this);
    BitBtn3 = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    auto* help = buttons->addButton(Msg(Message::HelpButton, lang), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("BitBtn2"));

    auto* grid = new QGridLayout;
    grid->addWidget(label2, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label4);
    layout->addWidget(Label1);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(help, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    BitBtn3->setDefault(true);
    refresh();
    // The focus starts on OK rather than in a field, so Enter accepts the preset values at once.
    BitBtn3->setFocus();
}

void TForm2::refresh() {
    Label1->setText(logic_.stageTitle());
    Edit1->setText(logic_.edit1);
    Edit2->setText(logic_.edit2);
    // The label and its field have to appear and vanish together. Edit2 gets its text even while
    // hidden, so when BitBtn3Click() copies both fields back, a hidden one returns the logic's own
    // text instead of clearing it.
    Label3->setVisible(logic_.edit2Visible());
    Edit2->setVisible(logic_.edit2Visible());
}

void TForm2::BitBtn3Click() {
    // Read before Ok(), which may move the logic on to its next stage. Afterwards the old answer
    // could no longer be had.
    const bool widthStage = logic_.widthStage();
    logic_.edit1 = Edit1->text();
    logic_.edit2 = Edit2->text();
    if (logic_.Ok()) return leave();
    refresh();
    // True before and false after means the width was taken and the second stage began, so OK gets
    // the focus for the new presets. True both times means the stage did not change, and the focus
    // is left alone for a correction.
    if (widthStage && !logic_.widthStage()) BitBtn3->setFocus();
}

void TForm2::BitBtn2Click() {
    ShowInformationBox(this, logic_.helpText());
}

} // namespace pictora::ui
