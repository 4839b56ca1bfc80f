// TAlbumOptions: the album options dialog — web-sized picture copies and their size, thumbnails for 2x
// screens, pages that fit a phone, captions from the photo, the viewer for keyboards and phones,
// pictures in newer formats (with how many the album leaves out while that is off).
#pragma once

#include "dialog_view.h"
#include "shell/album_options_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pictora::ui {

class TAlbumOptions : public DialogView {
public:
    TAlbumOptions(AlbumOptionsDialog& logic, QWidget* parent);
    void refresh() override;

private:
    void push() override;
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel
    void escape() override { BitBtn2Click(); }

    AlbumOptionsDialog& logic_;
    QCheckBox* CheckBox1; // web-sized copies
    QLabel* Label1;
    QLineEdit* Edit1;     // their long side
    QCheckBox* CheckBox2; // thumbnails for 2x screens
    QCheckBox* CheckBox3; // pages that fit a phone
    QCheckBox* CheckBox4; // captions from the photo
    QCheckBox* CheckBox5; // viewer for keyboards and phones
    QCheckBox* CheckBox6; // pictures in newer formats
    QLabel* Label2;       // how many files in those formats the album leaves out
    QCheckBox* CheckBox7; // pages for today's browsers
    QCheckBox* CheckBox8; // the download-all ZIP

    // The originals left out.
    QCheckBox* CheckBox10;

    // Video clips, and how many of them the album leaves out.
    QCheckBox* CheckBox9;
    QLabel* Label3;
};

} // namespace pictora::ui
