/*
 * Changes the album's pages: resizes their tables, swaps two, adds one or drops the last. Pages
 * are numbered from 1, and the steps called here work on the album's CurPage and PageCount, so
 * these are set before each call. A cancelled dialog shows up as a.Cancelled, which the resizing
 * and adding commands answer by closing the main window.
 */
#include "shell/page_commands.h"

#include "creation/page_steps.h"
#include "model/texts.h"
#include "pagestructure/page_management.h"

namespace pictora {

void N11Click(Album& a, AlbumDialogs& d) {
    a.Modified = true;
    const int32_t remembered = a.CurPage;
    for (int p = 1; p <= a.PageCount; ++p) {
        a.CurPage = p;
        // After a cancel the remaining rounds do nothing, and CurPage is still restored below.
        if (!a.Cancelled) TableSizing(a, d);
    }
    a.CurPage = remembered;
    if (a.Cancelled) d.closeMainWindow();
}

void N12Click(Album& a, AlbumDialogs& d) {
    MovePagesDialog dialog(a, d);
    d.runMovePagesDialog(dialog);
    // Zero in either number means no pair was chosen, and the album stays unmodified.
    if (a.MovePageA > 0 && a.MovePageB > 0) {
        ReplacePages(a, a.MovePageA, a.MovePageB);
        a.Modified = true;
    }
}

void N13Click(Album& a, AlbumDialogs& d) {
    if (!d.askYesNo(Message::AddPageCommand, Msg(Message::AddPageCommand, a.Lang) + QLatin1Char('?'))) return;
    ++a.PageCount;
    // With MaxPages pages the count goes one over, is reported and is put back before Modified is
    // set or a record appended.
    if (a.PageCount > MaxPages) {
        d.showError(Msg(Message::TooManyPages, a.Lang));
        a.PageCount = MaxPages;
        return;
    }
    a.Modified = true;
    a.CurPage = a.PageCount;
    AppendPageRecord(a);
    // The new page's dialogs run as for a new album, with the page before it as their start.
    const bool hadFile = a.HasFileName;
    a.HasFileName = false;
    a.AddingPage = true;
    NewPage(a, d);
    a.AddingPage = false;
    // Restored before the cancel check, so both ways out keep the album's file name flag.
    a.HasFileName = hadFile;
    if (a.Cancelled) {
        d.closeMainWindow();
        return;
    }
    if (a.PageCount > 1) {
        a.Window.setEnabled(Command::MovePages, true);
        a.Window.setEnabled(Command::DeleteLastPage, true);
    }
}

void N14Click(Album& a, AlbumDialogs& d) {
    if (!d.askYesNo(Message::DeleteLastPageCommand,
                    Msg(Message::DeleteLastPageCommand, a.Lang) + QLatin1Char('?')))
        return;
    --a.PageCount;
    if (a.PageCount < 1) {
        a.PageCount = 1; // the only page is never deleted
        return;
    }
    DropPagesBeyondCount(a);
    a.Modified = true;
    // Going from 2 pages to 1 switches the command off.
    if (a.PageCount < 2) {
        a.Window.setEnabled(Command::DeleteLastPage, false);
        a.PageSelectForm = false;
    }
}

} // namespace pictora
