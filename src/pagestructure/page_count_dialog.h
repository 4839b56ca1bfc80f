// TForm6: how many index pages the new album gets.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

class PageCountDialog {
public:
    PageCountDialog(Album& album, Dialogs& dialogs);

    QString caption() const;     // also the large label
    QString exitCaption() const; // BitBtn2
    QString helpCaption() const; // BitBtn3
    QString helpText() const;    // what the help button shows
    QString edit1 = QStringLiteral("1");

    // OK: stores the number; returns true when the dialog closes (a number of 500 or less, any
    // number below 1 included). Errors are shown through the Dialogs port.
    bool Ok();
    // Exit: the user quits the program.
    void Exit();
    bool closed() const { return closed_; }

private:
    Album& a_;
    Dialogs& d_;
    bool closed_ = false;
};

} // namespace pictora
