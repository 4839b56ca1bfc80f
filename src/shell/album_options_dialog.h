// The album options dialog: web-sized picture copies, thumbnails for 2x screens, pages that fit a phone,
// captions from the photo and the viewer for keyboards and phones, the program's own options of the album.
#pragma once

#include "appearance/check_box.h"
#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

class AlbumOptionsDialog {
public:
    AlbumOptionsDialog(Album& album, Dialogs& dialogs);

    QString caption() const;
    QString webCopiesCaption() const;
    QString webSizeCaption() const;
    QString hiDpiCaption() const;
    QString fitPhonesCaption() const;
    QString cameraCaptionsCaption() const;
    QString viewerCaption() const;
    QString cancelCaption() const;

    CheckBoxState webCopies; // picture pages show a web-sized copy
    QString webSize;         // its long side in pixels, as typed
    CheckBoxState hiDpi;
    CheckBoxState fitPhones;
    CheckBoxState cameraCaptions;
    CheckBoxState viewer;

    // The long side can be typed only while web-sized copies are on.
    bool webSizeEnabled() const { return webCopies.checked; }

    // OK: checks the long side (when copies are on) and stores the options; an album whose options
    // changed counts as modified. Returns whether the dialog closes; errors are shown through the port.
    bool Ok();
    // Cancel and Esc: nothing changes.
    void Cancel() {}

private:
    Album& a_;
    Dialogs& d_;
};

} // namespace pictora
