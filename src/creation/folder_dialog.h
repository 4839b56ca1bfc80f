// TForm3: the picture folder and where the thumbnails go.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

class FolderDialog {
public:
    FolderDialog(Album& album, Dialogs& dialogs);

    QString caption() const;
    QString label() const;
    QString thumbnailsLabel() const;
    QString subFolderCaption() const;
    QString sameFolderCaption() const;
    // The button that opens the folder chooser, as its hint and a screen reader name it.
    QString chooserCaption() const;

    QString edit1;            // the folder entry, at first the current folder
    bool radioButton1 = true; // a new sub-folder "small" (else the picture folder itself)

    // OK: checks and records the folder; returns true when the dialog closes (accepted, or with
    // Cancelled set); false when an error was shown and the user may correct the entry.
    bool Ok();
    // Cancel: the start sequence ends.
    void Cancel();
    bool closed() const { return closed_; }

private:
    Album& a_;
    Dialogs& d_;
    bool closed_ = false;
};

} // namespace pictora
