// Changing the page structure of an album: swapping two pages, appending and removing the last.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

#include <QStringList>

namespace pictora {

// Exchanges the whole records Pages[a] and Pages[b] through the swap record Pages[0].
void ReplacePages(Album& album, int a, int b);

// Appends one page (PageCount already raised): earlier records kept, the new one all empty.
void AppendPageRecord(Album& album);

// Drops the records beyond PageCount (PageCount already lowered).
void DropPagesBeyondCount(Album& album);

// TForm15: the two page numbers to swap.
class MovePagesDialog {
public:
    MovePagesDialog(Album& album, Dialogs& dialogs);

    QString caption() const;
    QString label() const;
    QString cancelCaption() const;
    // What the header lines beside the combo boxes show, as a screen reader names them.
    QString previewCaption() const;
    QStringList items() const; // "1" .. PageCount

    // The editable texts of the two combo boxes and the header previews beside them.
    QString comboText(int box) const { return combo_[box]; }
    QString preview(int box) const { return preview_[box]; }
    // A change of a combo box's text refreshes its preview; a text that is not a number reports the
    // conversion error, a number outside the album shows no header.
    void setComboText(int box, const QString& text);

    // OK: both numbers chosen; returns true when the dialog closes. A number above the page count is
    // refused with an error and the dialog stays open; 0 or below is passed on (nothing is swapped).
    bool Ok();
    // Cancel, or the window's close button: no swap.
    void Cancel();

private:
    Album& a_;
    Dialogs& d_;
    QString combo_[2] = {QStringLiteral("1"), QStringLiteral("1")};
    QString preview_[2];
};

} // namespace pictora
