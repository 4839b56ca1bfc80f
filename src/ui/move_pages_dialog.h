// TForm15: the move pages dialog — the two index pages to swap, each with its header beside it.
#pragma once

#include "dialog_view.h"
#include "pagestructure/page_management.h"

class QComboBox;
class QLineEdit;

namespace pictora::ui {

class TForm15 : public DialogView {
public:
    TForm15(MovePagesDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void ComboBoxChange(int box);
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel
    void escape() override { BitBtn2Click(); }

    MovePagesDialog& logic_;
    QComboBox* ComboBox[2];
    QLineEdit* Edit[2];
};

} // namespace pictora::ui
