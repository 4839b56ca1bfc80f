/*
 * Lets the user pick a face, a pixel height and a colour beside a live sample, and hands the
 * result back as a FontChoice. The two entry boxes hold the face and the height themselves, while
 * the colour has no entry of its own and lives in chosen_. A change to one of the three ends in
 * showSample, which redraws the sample and the button's swatch from that state. ask wraps a whole
 * run of the dialog, and AskColor does the same for a lone colour.
 */
#include "font_dialog.h"

#include "accessibility.h"
#include "interface_texts.h"
#include "toolkit_color.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pictora::ui {
namespace {
// Qt's own dialogs carry these words in every language Qt is translated to.
QString QtText(const char* context, const char* text) {
    // Context and text must match Qt's own source string, mnemonic included; otherwise the lookup
    // finds nothing and returns the English text as given.
    return QCoreApplication::translate(context, text);
}
// The pages accept any height; the box only guards against nonsense.
constexpr int kMaxPixelHeight = 10000;
} // namespace

PixelFontDialog::PixelFontDialog(const FontChoice& preset, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QtText("QFontDialog", "Select Font"));
    face_ = new QFontComboBox(this);
    face_->setObjectName(QStringLiteral("Face"));
    height_ = new QSpinBox(this);
    height_->setObjectName(QStringLiteral("PixelHeight"));
    height_->setRange(1, kMaxPixelHeight);
    height_->setSuffix(QStringLiteral(" px"));
    color_ = new QPushButton(QtText("QColorDialog", "Select Color"), this);
    color_->setObjectName(QStringLiteral("Color"));
    sample_ = new QLabel(QStringLiteral("AaBbYyZz АаБбЯя 123"), this);
    sample_->setObjectName(QStringLiteral("Sample"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumSize(360, 90);
    sample_->setFrameShape(QFrame::StyledPanel);

    auto* form = new QFormLayout;
    form->addRow(QtText("QFontDialog", "&Font"), face_);
    form->addRow(QtText("QFontDialog", "&Size"), height_);
    form->addRow(QString(), color_);
    SetAccessibleName(face_, WithoutMnemonic(QtText("QFontDialog", "&Font")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(sample_, 1);
    layout->addWidget(buttons);

    // The preset goes in before the signals are connected, so the sample is drawn once, with
    // chosen_ already set.
    setChoice(preset);
    connect(face_, &QFontComboBox::currentTextChanged, this, [this] { showSample(); });
    connect(height_, &QSpinBox::valueChanged, this, [this] { showSample(); });
    connect(color_, &QPushButton::clicked, this, [this] { chooseColor(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    AcceptWithKeys(this);
}

void PixelFontDialog::setChoice(const FontChoice& font) {
    face_->setCurrentFont(QFont(font.face));
    // A face this system lacks stays named as it was, not replaced by its substitute.
    face_->setEditText(font.face);
    // The sign is dropped, so -16 shows as 16. The box clamps 0 to 1 and a larger height to
    // kMaxPixelHeight.
    height_->setValue(std::abs(font.pixelHeight));
    chosen_ = ToQColor(font.color);
    showSample();
}

FontChoice PixelFontDialog::choice() const {
    return {face_->currentText().trimmed(), height_->value(), FromQColor(chosen_)};
}

void PixelFontDialog::chooseColor() {
    if (const auto c = AskColor(chosen_, this)) {
        chosen_ = *c;
        showSample();
    }
}

void PixelFontDialog::showSample() {
    QFont f(face_->currentText());
    // setPixelSize needs a size above zero, which the box's lower limit of 1 guarantees.
    f.setPixelSize(height_->value());
    sample_->setFont(f);
    sample_->setStyleSheet(QStringLiteral("color: %1").arg(chosen_.name()));
    QPixmap swatch(16, 16);
    swatch.fill(chosen_);
    color_->setIcon(QIcon(swatch));
}

std::optional<FontChoice> PixelFontDialog::ask(const FontChoice& preset, QWidget* parent) {
    PixelFontDialog dialog(preset, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

std::optional<QColor> AskColor(const QColor& start, QWidget* parent) {
    QColorDialog dialog(start, parent);
    // Cancel yields nullopt, so chooseColor leaves chosen_ and the swatch as they were.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

} // namespace pictora::ui
