// TForm2: the table size dialog of one index page — first the width, then pictures per row and column.
#pragma once

#include "dialog_view.h"
#include "pagestructure/table_size_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pictora::ui {

class TForm2 : public DialogView {
public:
    TForm2(TableSizeDialog& logic, int lang, QWidget* parent);
    void refresh() override;

private:
    void BitBtn3Click(); // OK
    void BitBtn2Click(); // Help

    TableSizeDialog& logic_;
    QLabel* Label1;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* BitBtn3;
};

} // namespace pictora::ui
