// TForm13: the design of the picture pages reached from one index page.
#pragma once

#include "appearance/check_box.h"
#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

class PictureDesignDialog {
public:
    PictureDesignDialog(Album& album, Dialogs& dialogs);

    QString caption() const; // also Label1

    QString edit2;                              // path of a chosen background picture
    CheckBoxState checkBox1;                    // use this for next pages
    CheckBoxState checkBox2{true, true, true};  // open in a separate window
    CheckBoxState checkBox3{true, true, false}; // build the pages with a script

    void chooseBackgroundPicture(); // Button5
    void chooseBackgroundColor();   // BitBtn2
    void chooseFont();              // Button4
    void Ok();

private:
    Album& a_;
    Dialogs& d_;
};

} // namespace pictora
