// TForm3: the picture folder dialog — the folder entry with the toolkit's folder chooser, and where
// the thumbnails go.
#pragma once

#include "creation/folder_dialog.h"
#include "dialog_view.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pictora::ui {

class TForm3 : public DialogView {
public:
    TForm3(FolderDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void push() override;
    void Button1Click(); // the folder chooser
    void Button2Click(); // OK
    void Button3Click(); // Cancel
    void escape() override { Button3Click(); }

    FolderDialog& logic_;
    QLineEdit* Edit1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
};

} // namespace pictora::ui
