// TForm10: the index page design dialog — background, comment font, table border and, on page 1, the
// first page's file name. TBorderForm: the table border's width and colour.
#pragma once

#include "appearance/index_design_dialog.h"
#include "dialog_view.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pictora::ui {

class TForm10 : public DialogView {
public:
    TForm10(IndexDesignDialog& logic, Album& album, Dialogs& dialogs, QWidget* parent);
    void refresh() override;

private:
    void push() override;
    void Button2Click();   // background picture
    void BitBtn1Click();   // background colour
    void CheckBox2Click(); // table with border
    void BitBtn3Click();   // border dialog
    void Button1Click();   // comment font
    void BitBtn2Click();   // OK

    IndexDesignDialog& logic_;
    Album& album_;
    Dialogs& dialogs_;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* BitBtn3;
    QGroupBox* Panel1;
    QRadioButton* RadioButton[3];
};

class TBorderForm : public DialogView {
public:
    TBorderForm(BorderDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // border colour
    // The close button leaves the width as it was.
    void escape() override { QDialog::reject(); }

    BorderDialog& logic_;
    QLineEdit* Edit1;
};

} // namespace pictora::ui
