// PixelFontDialog: the font dialog of the design dialogs — face, character height in pixels and
// colour. (Qt's own font dialog works in points and has no colour.)
#pragma once

#include "model/dialogs.h"

#include <QDialog>

class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace pictora::ui {

class PixelFontDialog : public QDialog {
public:
    PixelFontDialog(const FontChoice& preset, QWidget* parent);

    FontChoice choice() const;
    void setChoice(const FontChoice& font);

    // Runs the dialog: the confirmed font, or nothing when cancelled.
    static std::optional<FontChoice> ask(const FontChoice& preset, QWidget* parent);

private:
    void chooseColor();
    void showSample();

    QFontComboBox* face_;
    QSpinBox* height_;
    QPushButton* color_;
    QLabel* sample_;
    QColor chosen_;
};

// The colour dialog of the toolkit, started at a colour; the confirmed colour or nothing.
std::optional<QColor> AskColor(const QColor& start, QWidget* parent);

} // namespace pictora::ui
