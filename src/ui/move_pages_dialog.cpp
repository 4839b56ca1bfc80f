/*
 * Shows two editable combo boxes, each beside a read-only line with a preview of its choice. Typed
 * text goes to logic_ at once, and logic_ supplies the preview; refresh copies its state back to
 * the widgets. OK closes the dialog only when logic_ accepts.
 */
#include "move_pages_dialog.h"

#include "accessibility.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pictora::ui {

TForm15::TForm15(MovePagesDialog& logic, QWidget* parent) : DialogView(parent, true), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label1 = new QLabel(logic_.label(), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* grid = new QGridLayout;
    for (int box = 0; box < 2; ++box) {
        ComboBox[box] = new QComboBox(this);
        ComboBox[box]->setObjectName(QStringLiteral("ComboBox%1").arg(box + 1));
        ComboBox[box]->setEditable(true);
        // Otherwise pressing Enter in the box would add the typed text to its list.
        ComboBox[box]->setInsertPolicy(QComboBox::NoInsert);
        ComboBox[box]->addItems(logic_.items());
        Edit[box] = new QLineEdit(this);
        Edit[box]->setObjectName(QStringLiteral("Edit%1").arg(box + 1));
        Edit[box]->setReadOnly(true);
        Edit[box]->setMinimumWidth(300);
        // Both boxes answer the one label; each line beside them shows a page's header.
        SetAccessibleName(ComboBox[box], label1->text());
        SetAccessibleName(Edit[box], logic_.previewCaption());
        grid->addWidget(ComboBox[box], box, 0);
        grid->addWidget(Edit[box], box, 1);
        // Connected only after addItems, because filling an empty combo box selects its first item
        // and would send that text to logic_.
        connect(ComboBox[box], &QComboBox::editTextChanged, this, [this, box] { ComboBoxChange(box); });
    }
    label1->setBuddy(ComboBox[0]);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(logic_.cancelCaption(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    refresh();
}

void TForm15::refresh() {
    for (int box = 0; box < 2; ++box) {
        // Without the blocker, setEditText would call ComboBoxChange and write the text straight
        // back to logic_. The comparison spares an unchanged box, whose cursor would otherwise
        // jump to the end.
        const QSignalBlocker blocker(ComboBox[box]);
        if (ComboBox[box]->currentText() != logic_.comboText(box))
            ComboBox[box]->setEditText(logic_.comboText(box));
        Edit[box]->setText(logic_.preview(box));
    }
}

void TForm15::ComboBoxChange(int box) {
    logic_.setComboText(box, ComboBox[box]->currentText());
    // Only this row's preview is updated; the box itself is left alone while the user types.
    Edit[box]->setText(logic_.preview(box));
}

void TForm15::BitBtn1Click() {
    for (int box = 0; box < 2; ++box)
        if (logic_.comboText(box) != ComboBox[box]->currentText())
            logic_.setComboText(box, ComboBox[box]->currentText());
    // When Ok() returns false the dialog stays open, and refresh shows the texts and previews
    // logic_ now holds.
    if (logic_.Ok()) leave();
    refresh();
}

void TForm15::BitBtn2Click() {
    logic_.Cancel();
    leave();
}

} // namespace pictora::ui
