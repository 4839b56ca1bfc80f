/*
 * Shows the header text in the font and colours of the page itself and passes edits on to a
 * HeaderDialog, which holds the state. refresh copies that state into the widgets and push copies
 * the widgets back, so the two must stay mirror images. The entry box runs its text through
 * QuoteFilter, which rewrites characters instead of refusing them.
 */
#include "header_dialog.h"

#include "check_box_view.h"
#include "model/convert.h"
#include "toolkit_color.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictora::ui {

// Works in place and keeps the length, which validate relies on for the cursor.
void QuoteFilter::fixup(QString& input) const {
    for (QChar& c : input)
        c = FilterQuoteKey(c);
}

QValidator::State QuoteFilter::validate(QString& input, int&) const {
    // One character for one: the cursor position stays right.
    fixup(input);
    // Even changed or empty text is acceptable, so no keystroke is refused; the line edit takes
    // over the altered input.
    return Acceptable;
}

TForm9::TForm9(HeaderDialog& logic, QWidget* parent) : DialogView(parent, false), logic_(logic) {
    setWindowTitle(logic_.caption());
    auto* label1 = HeadingLabel(logic_.caption(), this, 1.5);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValidator(new QuoteFilter(Edit1));
    Edit1->setMinimumWidth(480);
    label1->setBuddy(Edit1);
    auto* bitBtn1 = new QPushButton(logic_.fontButtonCaption(), this);
    bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Keeps the font button from becoming the default when it has the focus, so Enter still means
    // OK.
    bitBtn1->setAutoDefault(false);
    CheckBox1 = new QCheckBox(logic_.forAllCaption(), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(logic_.selectorCaption(), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    ok->setDefault(true);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(bitBtn1);
    fontRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(Edit1);
    layout->addLayout(fontRow);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addWidget(buttons);

    connect(bitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    refresh();
}

void TForm9::refresh() {
    // setText moves the cursor to the end, so equal text is left alone.
    if (Edit1->text() != logic_.edit1) Edit1->setText(logic_.edit1);
    QFont f(logic_.font.face);
    // QFont needs a pixel size above zero: -24 becomes 24, and 0 becomes 1.
    f.setPixelSize(std::max(1, std::abs(logic_.font.pixelHeight)));
    Edit1->setFont(f);
    // The page's colours, whatever the desktop's theme: the header as the page will show it.
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Text, ToQColor(logic_.font.color));
    palette.setColor(QPalette::Base, ToQColor(logic_.pageColor));
    Edit1->setPalette(palette);
    ShowCheckBox(CheckBox1, logic_.checkBox1);
    ShowCheckBox(CheckBox2, logic_.checkBox2);
}

void TForm9::push() {
    logic_.edit1 = Edit1->text();
    logic_.checkBox1.checked = CheckBox1->isChecked();
    logic_.checkBox2.checked = CheckBox2->isChecked();
}

void TForm9::BitBtn1Click() {
    forward([this] { logic_.chooseFont(); });
}

void TForm9::BitBtn2Click() {
    // Ok works on the logic's fields, so the widgets' latest values must be there first.
    push();
    logic_.Ok();
    leave();
}

} // namespace pictora::ui
