/*
 * Builds the two modal text boxes and the calls that run them. TForm12 shows a wrapped text above
 * the build's version and a clickable address, while TForm14 shows a list of lines in a read-only,
 * scrolling memo. ShowInformationBox and ShowHelpBox each create their box on the stack, fill it
 * and wait in exec until it closes. Both boxes get their font from BoxFont and their OK button
 * from OkButton.
 */
#include "information_box.h"

#include "accessibility.h"
#include "buildsettings.h"
#include "model/texts.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pictora::ui {

namespace {

// The style hint lets Qt pick another sans-serif face where Arial is not installed.
QFont BoxFont(bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(11);
    f.setBold(bold);
    return f;
}

// The box is a child of the dialog, which deletes it; the caller still has to put it in its
// layout. The Ok button carries the accept role, so a click reaches QDialog::accept through the
// accepted signal.
QDialogButtonBox* OkButton(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->setCenterButtons(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    AcceptWithKeys(dialog);
    return buttons;
}

} // namespace

// The page name is appended without a separator, so the base address has to end in one. The link's
// text, its target and the click handler all take the address from here and cannot drift apart.
QString SiteAddress() {
    return MakerSiteAddress() + QStringLiteral("vuvudaz.htm");
}

// The customize hint with only a title bar asks for a window without a close button.
TForm12::TForm12(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QString());

    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setFont(BoxFont(true));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setWordWrap(true);
    label1_->setMinimumSize(420, 160);
    label1_->setMargin(12);
    label1_->setAutoFillBackground(true);
    // The text on a panel of its own, in the theme's colours for text on a base.
    label1_->setBackgroundRole(QPalette::Base);
    label1_->setForegroundRole(QPalette::Text);
    label1_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The version the build was made with (the project's version in CMake), the one pictora-cli prints.
    auto* version = new QLabel(QStringLiteral("Pictora %1").arg(QString::fromLatin1(build::Version)), this);
    version->setObjectName(QStringLiteral("VersionLabel"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* label2 = new QLabel(QStringLiteral("Program URL:"), this);
    label2->setObjectName(QStringLiteral("Label2"));

    // The address as a link: clickable, and reachable with Tab and Enter.
    auto* staticText1 = new QLabel(this);
    staticText1->setObjectName(QStringLiteral("StaticText1"));
    // The single argument fills both places marked %1, the link's target and its visible text. It
    // is escaped because an ampersand or a quote in the address would otherwise be read as markup.
    staticText1->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(SiteAddress().toHtmlEscaped()));
    staticText1->setTextFormat(Qt::RichText);
    staticText1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    staticText1->setCursor(Qt::PointingHandCursor);
    // The label does not open links by itself, so the click has to be handled here. The signal's
    // link argument is dropped; the slot asks SiteAddress again and gets the unescaped form.
    connect(staticText1, &QLabel::linkActivated, this, &TForm12::StaticText1Click);

    auto* address = new QHBoxLayout;
    address->addWidget(label2);
    address->addWidget(staticText1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_, 1);
    layout->addWidget(version);
    layout->addLayout(address);
    layout->addWidget(OkButton(this));
    // The dialog follows its layout's size hint, so it resizes when setText puts in a longer text
    // after construction, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm12::setText(const QString& text) {
    label1_->setText(text);
}

QString TForm12::text() const {
    return label1_->text();
}

void TForm12::StaticText1Click() {
    QDesktopServices::openUrl(QUrl(SiteAddress()));
}

TForm14::TForm14(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Help"));
    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setReadOnly(true);
    memo1_->setAccessibleName(windowTitle());
    memo1_->setTabChangesFocus(true);
    memo1_->setFont(BoxFont(false));
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long help lines wrap at the box's width rather than scroll sideways.
    memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo1_->setMinimumSize(460, 300);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo1_, 1);
    QDialogButtonBox* buttons = OkButton(this);
    layout->addWidget(buttons);
    // Reading the help starts with the text, which the keyboard can scroll; Enter still means OK.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
}

// Replaces the earlier lines. Appending leaves the view near the end of a long text, so the cursor
// goes back to the start and the help opens at its first line.
void TForm14::setLines(const QStringList& lines) {
    memo1_->clear();
    for (const QString& line : lines)
        memo1_->appendPlainText(line);
    memo1_->moveCursor(QTextCursor::Start);
}

// Splits the memo's text at line breaks, so an entry that itself held a break comes back as two.
// An empty memo gives a list with one empty string, not an empty list.
QStringList TForm14::lines() const {
    return memo1_->toPlainText().split(QLatin1Char('\n'));
}

void ShowInformationBox(QWidget* parent, const QString& text) {
    TForm12 box(parent);
    box.setText(text);
    box.exec();
}

void ShowHelpBox(QWidget* parent, const QStringList& lines) {
    TForm14 box(parent);
    box.setLines(lines);
    box.exec();
}

} // namespace pictora::ui
