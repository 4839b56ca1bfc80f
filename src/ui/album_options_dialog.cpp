/*
 * Builds the album options window and moves values between its controls and the logic object,
 * which holds the state and makes the decisions. Ticking one of three boxes sends every control's
 * value to the logic and then redraws from it, so enabled fields and the notes on files left out
 * follow at once. Ok pushes the values and closes only if the logic agrees; Cancel closes without
 * a push. Because a redraw itself changes check boxes, the three connected ones are silenced while
 * it runs.
 */
#include "album_options_dialog.h"

#include "check_box_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictora::ui {

TAlbumOptions::TAlbumOptions(AlbumOptionsDialog& logic, QWidget* parent)
    : DialogView(parent, true), logic_(logic) {
    setWindowTitle(logic_.caption());
    // Only makes and names the box; its state comes from refresh, and its place from the layout
    // below.
    auto box = [this](const QString& text, const char* name) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    CheckBox1 = box(logic_.webCopiesCaption(), "CheckBox1");
    Label1 = new QLabel(logic_.webSizeCaption(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(6);
    // Six characters at most can be typed, but the width is that of seven zeros plus 12 pixels, so
    // a full entry fits without scrolling.
    Edit1->setFixedWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    // The buddy link gives the field the label's shortcut key and its name for screen readers.
    Label1->setBuddy(Edit1);
    CheckBox2 = box(logic_.hiDpiCaption(), "CheckBox2");
    CheckBox3 = box(logic_.fitPhonesCaption(), "CheckBox3");
    CheckBox4 = box(logic_.cameraCaptionsCaption(), "CheckBox4");
    CheckBox5 = box(logic_.viewerCaption(), "CheckBox5");
    CheckBox6 = box(logic_.newerFormatsCaption(), "CheckBox6");
    CheckBox7 = box(logic_.modernPagesCaption(), "CheckBox7");
    CheckBox8 = box(logic_.downloadZipCaption(), "CheckBox8");
    CheckBox10 = box(logic_.noOriginalsCaption(), "CheckBox10");
    // Created without text: refresh fills this label and hides it when there is nothing to report,
    // as it does with Label3.
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    CheckBox9 = box(logic_.videosCaption(), "CheckBox9");
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    QPushButton* cancel = buttons->addButton(logic_.cancelCaption(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn2"));

    auto* size = new QHBoxLayout;
    size->addSpacing(24); // under the box it belongs to
    size->addWidget(Label1);
    size->addWidget(Edit1);
    size->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox1);
    layout->addLayout(size);
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox3);
    layout->addWidget(CheckBox4);
    layout->addWidget(CheckBox5);
    layout->addWidget(CheckBox6);
    auto* leftOut = new QHBoxLayout;
    leftOut->addSpacing(24); // under the box it belongs to
    leftOut->addWidget(Label2, 1);
    layout->addLayout(leftOut);
    layout->addWidget(CheckBox7);
    layout->addWidget(CheckBox8);
    layout->addWidget(CheckBox10);
    layout->addWidget(CheckBox9);
    auto* clipsLeftOut = new QHBoxLayout;
    clipsLeftOut->addSpacing(24);
    clipsLeftOut->addWidget(Label3, 1);
    layout->addLayout(clipsLeftOut);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    // Ticking the copies box is an event for the logic: it decides whether the size can be typed.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { forward([] {}); });
    // So is ticking the newer formats: the line of files left out goes once they are taken in.
    connect(CheckBox6, &QCheckBox::toggled, this, [this] { forward([] {}); });
    // The empty step is enough, since forward pushes and refreshes around it. A size being typed
    // in Edit1 survives the redraw because push stores it in the logic first.
    connect(CheckBox9, &QCheckBox::toggled, this, [this] { forward([] {}); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // The default button is the one PressDefaultButton looks for, so Return and Ctrl+Return depend
    // on this.
    ok->setDefault(true);
    // Comes last because it touches every control, and all of them must exist by now.
    refresh();
}

void TAlbumOptions::refresh() {
    // Without the blocker, setChecked would emit toggled and start a push in mid-redraw. On the
    // first refresh, with webCopies and hiDpi both ticked in the logic, ticking CheckBox1 would
    // push the still empty CheckBox2 and turn hiDpi off before it was ever shown. The blocker
    // lasts to the end of the function.
    const QSignalBlocker block(CheckBox1);
    ShowCheckBox(CheckBox1, logic_.webCopies);
    Edit1->setText(logic_.webSize);
    Edit1->setEnabled(logic_.webSizeEnabled());
    Label1->setEnabled(logic_.webSizeEnabled());
    ShowCheckBox(CheckBox2, logic_.hiDpi);
    ShowCheckBox(CheckBox3, logic_.fitPhones);
    ShowCheckBox(CheckBox4, logic_.cameraCaptions);
    ShowCheckBox(CheckBox5, logic_.viewer);
    const QSignalBlocker blockNewer(CheckBox6);
    ShowCheckBox(CheckBox6, logic_.newerFormats);
    Label2->setText(logic_.newerFormatsLeftOut());
    ShowCheckBox(CheckBox7, logic_.modernPages);
    ShowCheckBox(CheckBox8, logic_.downloadZip);
    ShowCheckBox(CheckBox10, logic_.noOriginals);
    // Visibility follows the text just set, so an empty string from the logic removes the line
    // from the window.
    Label2->setVisible(!Label2->text().isEmpty());
    const QSignalBlocker blockVideos(CheckBox9);
    ShowCheckBox(CheckBox9, logic_.videos);
    Label3->setText(logic_.videosLeftOut());
    Label3->setVisible(!Label3->text().isEmpty());
}

// Writes only the checked part of each box; whether a box is visible or enabled stays the logic's
// to decide. The size goes over as raw text, even while its field is disabled.
void TAlbumOptions::push() {
    logic_.webCopies.checked = CheckBox1->isChecked();
    logic_.webSize = Edit1->text();
    logic_.hiDpi.checked = CheckBox2->isChecked();
    logic_.fitPhones.checked = CheckBox3->isChecked();
    logic_.cameraCaptions.checked = CheckBox4->isChecked();
    logic_.viewer.checked = CheckBox5->isChecked();
    logic_.newerFormats.checked = CheckBox6->isChecked();
    logic_.modernPages.checked = CheckBox7->isChecked();
    logic_.downloadZip.checked = CheckBox8->isChecked();
    logic_.noOriginals.checked = CheckBox10->isChecked();
    logic_.videos.checked = CheckBox9->isChecked();
}

// A refusal from the logic keeps the dialog open. The values are shown again, and the size is
// focused and selected so that typing replaces it.
void TAlbumOptions::BitBtn1Click() {
    push();
    if (logic_.Ok()) {
        leave();
        return;
    }
    refresh();
    Edit1->setFocus();
    Edit1->selectAll();
}

// Nothing is pushed here, but values already sent by ticking a connected box are in the logic by
// now. leave reports Accepted on this path too, so the dialog's result does not tell Ok from
// Cancel.
void TAlbumOptions::BitBtn2Click() {
    logic_.Cancel();
    leave();
}

} // namespace pictora::ui
