// TForm9: the header dialog — one index page's header text and font, and on page 1 whether later
// pages share it and whether the pages carry the page selector.
#pragma once

#include "appearance/header_dialog.h"
#include "dialog_view.h"

#include <QValidator>

class QCheckBox;
class QLineEdit;

namespace pictora::ui {

// Every quote that reaches the header box, typed or pasted, anywhere in the text, becomes an
// asterisk where it stands; the cursor stays where it was.
class QuoteFilter : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

class TForm9 : public DialogView {
public:
    TForm9(HeaderDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void push() override;
    void BitBtn1Click(); // Font
    void BitBtn2Click(); // OK

    HeaderDialog& logic_;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
};

} // namespace pictora::ui
