// The album options dialog: web-sized picture copies, thumbnails for 2x screens, pages that fit a phone,
// captions from the photo, the viewer for keyboards and phones, pictures in newer formats, pages for
// today's browsers, the download-all ZIP and leaving the originals out, the program's own options of the
// album.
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
    QString newerFormatsCaption() const;
    QString modernPagesCaption() const;
    QString downloadZipCaption() const;
    QString noOriginalsCaption() const;
    QString videosCaption() const;
    // The line under the videos box while it is off and the folder holds clips: how many it leaves out.
    QString videosLeftOut() const;
    // The line under that box while it is off and the album's folder holds files in those formats: how
    // many it leaves out. Empty otherwise.
    QString newerFormatsLeftOut() const;
    QString cancelCaption() const;

    CheckBoxState webCopies; // picture pages show a web-sized copy
    QString webSize;         // its long side in pixels, as typed
    CheckBoxState hiDpi;
    CheckBoxState fitPhones;
    CheckBoxState cameraCaptions;
    CheckBoxState viewer;
    CheckBoxState newerFormats;
    CheckBoxState modernPages;
    CheckBoxState downloadZip;
    CheckBoxState noOriginals;
    CheckBoxState videos;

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
    int leftOut_ = 0;      // files in newer formats the album's folder holds, counted when the dialog opened
    int clipsLeftOut_ = 0; // and its video clips
};

} // namespace pictora
