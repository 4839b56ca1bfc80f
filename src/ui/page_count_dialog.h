// TForm6: the page count dialog — how many index pages the new album gets.
#pragma once

#include "dialog_view.h"
#include "pagestructure/page_count_dialog.h"

class QLineEdit;

namespace pictora::ui {

class TForm6 : public DialogView {
public:
    TForm6(PageCountDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Exit
    void BitBtn3Click(); // Help
    void escape() override { BitBtn2Click(); }

    PageCountDialog& logic_;
    QLineEdit* Edit1;
};

} // namespace pictora::ui
