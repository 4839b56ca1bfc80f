// TForm2: the table of one index page, first its width, then thumbnails per row and per column.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

class TableSizeDialog {
public:
    // The dialog for Pages[CurPage], starting in the width stage.
    TableSizeDialog(Album& album, Dialogs& dialogs);

    QString caption() const;     // "Page N", also Label4
    QString stageTitle() const;  // Label1
    QString rowLabel() const;    // Label2, beside Edit1
    QString columnLabel() const; // Label3, beside Edit2
    QString helpText() const;
    bool widthStage() const { return WidthStage; }
    bool edit2Visible() const { return !WidthStage; } // Edit2 and Label3

    QString edit1;
    QString edit2;

    // OK in the current stage. Returns true when the dialog closes (counts accepted, or the user
    // chose to quit at the question about a wrong number).
    bool Ok();
    bool closed() const { return closed_; }

private:
    bool WidthOk();
    bool CountsOk();
    bool AskQuit(); // "Wrong number. Exit?"

    Album& a_;
    Dialogs& d_;
    TPg& page_;
    bool WidthStage = true;
    bool closed_ = false;
};

// The starting values of Pages[CurPage] before its table size dialog: page 1 of a new album without a
// template 600 x 6 x 4, a later page those of the page before it; an album with a file keeps its own.
void PresetTableSize(Album& album);

} // namespace pictora
