// TForm13: the picture page design dialog — background, comment font and options of the picture
// pages reached from one index page.
#pragma once

#include "appearance/picture_design_dialog.h"
#include "dialog_view.h"

class QCheckBox;
class QLineEdit;

namespace pictora::ui {

class TForm13 : public DialogView {
public:
    TForm13(PictureDesignDialog& logic, int lang, QWidget* parent);
    void refresh() override;

private:
    void push() override;
    void Button5Click(); // background picture
    void BitBtn2Click(); // background colour
    void Button4Click(); // comment font
    void BitBtn1Click(); // OK

    PictureDesignDialog& logic_;
    QLineEdit* Edit2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
};

} // namespace pictora::ui
