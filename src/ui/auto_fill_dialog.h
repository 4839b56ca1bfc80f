// TAddAuto: the auto-fill dialog — fill the pages with the pictures in order, file names or the photos'
// own captions as comments.
#pragma once

#include "creation/auto_fill_dialog.h"
#include "dialog_view.h"

class QCheckBox;

namespace pictora::ui {

class TAddAuto : public DialogView {
public:
    TAddAuto(AutoFillDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void BitBtn1Click(); // Ok
    void BitBtn2Click(); // Cancel
    void escape() override { BitBtn2Click(); }

    AutoFillDialog& logic_;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
};

} // namespace pictora::ui
