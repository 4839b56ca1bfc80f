/*
 * Asks for a folder, typed or picked in a chooser, and for one of two places for the thumbnails.
 * The fields are filled from the logic object and written back when OK is pressed, after which the
 * logic decides whether the dialog may close. The chooser only changes the text field, so a picked
 * folder is treated just like a typed one.
 */
#include "folder_dialog.h"

#include "accessibility.h"
#include "file_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pictora::ui {

// Passing false leaves the title bar without a close button.
TForm3::TForm3(FolderDialog& logic, QWidget* parent) : DialogView(parent, false), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label1 = HeadingLabel(logic_.label(), this, 1.2);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setAlignment(Qt::AlignCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(420);
    auto* button1 = new QPushButton(QStringLiteral("-->"), this);
    button1->setObjectName(QStringLiteral("Button1"));
    button1->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    // Keeps this button from becoming the dialog's default, so Return in the text field accepts
    // the dialog instead of opening the chooser.
    button1->setAutoDefault(false);
    // The arrow says nothing to a reader: the button is named, and hinted, by what it does.
    button1->setToolTip(logic_.chooserCaption());
    SetAccessibleName(button1, button1->toolTip());
    label1->setBuddy(Edit1);
    auto* label3 = new QLabel(logic_.thumbnailsLabel(), this);
    label3->setObjectName(QStringLiteral("Label3"));
    // Works on a copy of the label's font, so the family and size stay as they were and only the
    // weight changes.
    QFont bold = label3->font();
    bold.setBold(true);
    label3->setFont(bold);
    RadioButton1 = new QRadioButton(logic_.subFolderCaption(), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(logic_.sameFolderCaption(), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // These are standard buttons, so their captions and order come from the toolkit and not from
    // the logic.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BitBtn1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BitBtn2"));
    label3->setBuddy(RadioButton1);

    auto* entry = new QHBoxLayout;
    entry->addWidget(Edit1, 1);
    entry->addWidget(button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addLayout(entry);
    layout->addSpacing(8);
    layout->addWidget(label3);
    layout->addWidget(RadioButton1);
    layout->addWidget(RadioButton2);
    layout->addWidget(buttons);

    connect(button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Button2Click(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { Button3Click(); });
    refresh();
}

// One flag covers both radio buttons: they share a parent and exclude each other, so checking one
// clears the other.
void TForm3::refresh() {
    Edit1->setText(logic_.edit1);
    (logic_.radioButton1 ? RadioButton1 : RadioButton2)->setChecked(true);
}

void TForm3::push() {
    logic_.edit1 = Edit1->text();
    logic_.radioButton1 = RadioButton1->isChecked();
}

// The chooser starts at whatever the field holds. Cancelling it leaves the text alone, and the
// logic learns of a new folder only through push.
void TForm3::Button1Click() {
    if (const auto folder = ChooseFolder(this, Edit1->text())) Edit1->setText(*folder);
}

// If the logic refuses, the dialog stays open and shows the logic's values again, including any it
// changed during the check.
void TForm3::Button2Click() {
    push();
    if (logic_.Ok())
        leave();
    else
        refresh();
}

// There is no push here, so text and choice are dropped, and the logic is told before the window
// closes.
void TForm3::Button3Click() {
    logic_.Cancel();
    leave();
}

} // namespace pictora::ui
