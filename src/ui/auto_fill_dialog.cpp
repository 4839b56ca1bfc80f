/*
 * Shows three check boxes whose captions and states come from the logic object, and writes the
 * ticks back only when Ok is pressed. No box has a handler of its own, so until then the logic
 * knows nothing of what the user changed. Both buttons end by closing the dialog.
 */
#include "auto_fill_dialog.h"

#include "check_box_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictora::ui {

TAddAuto::TAddAuto(AutoFillDialog& logic, QWidget* parent) : DialogView(parent, true), logic_(logic) {
    setWindowTitle(logic_.caption());
    CheckBox1 = new QCheckBox(logic_.autoFillCaption(), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(logic_.namesCaption(), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(logic_.cameraCaption(), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = buttons->addButton(logic_.cancelCaption(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox3);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    ok->setDefault(true);
    refresh();
}

// No signal blocking is needed here, since nothing listens to these boxes.
void TAddAuto::refresh() {
    ShowCheckBox(CheckBox1, logic_.checkBox1);
    ShowCheckBox(CheckBox2, logic_.checkBox2);
    ShowCheckBox(CheckBox3, logic_.checkBox3);
}

// The ticks must be stored before Ok is called, so that the logic acts on what is shown. Its
// answer is not used: the dialog closes either way.
void TAddAuto::BitBtn1Click() {
    logic_.checkBox1.checked = CheckBox1->isChecked();
    logic_.checkBox2.checked = CheckBox2->isChecked();
    logic_.checkBox3.checked = CheckBox3->isChecked();
    logic_.Ok();
    leave();
}

// The boxes are not read, so changed ticks are dropped with the window.
void TAddAuto::BitBtn2Click() {
    logic_.Cancel();
    leave();
}

} // namespace pictora::ui
