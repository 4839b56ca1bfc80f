// TForm11: the inserted-text dialog — HTML put into every page and the copyright line.
#pragma once

#include "appearance/insert_text_dialog.h"
#include "dialog_view.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace pictora::ui {

class TForm11 : public DialogView {
public:
    // year: the clock's year, which the copyright line carries.
    TForm11(InsertTextDialog& logic, int lang, int year, QWidget* parent);
    void refresh() override;

private:
    void push() override;
    void ComboBox1Change(); // the link kind's text changed
    void BitBtn1Click();    // OK

    InsertTextDialog& logic_;
    int year_;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QComboBox* ComboBox1;
};

} // namespace pictora::ui
