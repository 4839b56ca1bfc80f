// TForm10: the design of one index page (background, comment font, table border) and, on page 1,
// the first page's file name; TBorderForm: the table border's width and colour.
#pragma once

#include "appearance/check_box.h"
#include "model/album.h"
#include "model/dialogs.h"

#include <QStringList>

namespace pictora {

class IndexDesignDialog {
public:
    IndexDesignDialog(Album& album, Dialogs& dialogs);

    QString caption() const;             // also Label1
    static QStringList firstPageNames(); // the three radio buttons

    QString edit1;                             // path of a chosen background picture
    CheckBoxState checkBox1;                   // use this for next pages
    CheckBoxState checkBox2{true, true, true}; // table with border
    bool borderButtonEnabled = true;           // BitBtn3
    bool firstPageNameEnabled = false;         // Panel1 and its radio buttons
    int firstPageName = 0;                     // 0 index.htm, 1 index.html, 2 photo.htm

    void chooseBackgroundPicture(); // Button2
    void chooseBackgroundColor();   // BitBtn1
    void chooseFont();              // Button1
    void setTableBorder(bool on);   // CheckBox2 clicked
    void Ok();

private:
    Album& a_;
    Dialogs& d_;
};

class BorderDialog {
public:
    BorderDialog(Album& album, Dialogs& dialogs);

    QString caption() const;
    QString sizeLabel() const;
    QString colorButtonCaption() const;

    QString edit1; // the border width

    void chooseColor();
    // OK stores any integer typed and always closes; text that is not a number is reported and the
    // width keeps its value.
    void Ok();

private:
    Album& a_;
    Dialogs& d_;
};

} // namespace pictora
