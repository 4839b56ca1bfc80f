// TForm9: the header of one index page, and on page 1 whether later pages share it and whether the
// index pages carry the page selector.
#pragma once

#include "appearance/check_box.h"
#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

// The default header font of a new album: the edit box's own font, maroon, 40 pixels high at 120 dpi
// and scaled with the screen's resolution like the rest of the dialog.
FontChoice DefaultHeaderFont(int screenDpi = 96);

class HeaderDialog {
public:
    HeaderDialog(Album& album, Dialogs& dialogs, int screenDpi = 96);

    QString caption() const; // also Label1
    QString fontButtonCaption() const;
    QString forAllCaption() const;
    QString selectorCaption() const;

    QString edit1;   // the header text
    FontChoice font; // the edit box's font (toolkit colour)
    // What the header stands on in the page (toolkit colour): the page's background colour, else the
    // browser's white. The box shows the header on it, so that it reads as it will in the page.
    int32_t pageColor = 0xFFFFFF;
    CheckBoxState checkBox1; // use this for next pages
    CheckBoxState checkBox2; // page selector

    // A key typed into the header box: quotes arrive as asterisks.
    void typeKey(QChar key);
    // The font button: the font dialog preset to the box's font; a confirmed font replaces it.
    void chooseFont();
    // OK: the current header settings, HeadForAll and PageSelectForm.
    void Ok();

private:
    Album& a_;
    Dialogs& d_;
};

} // namespace pictora
