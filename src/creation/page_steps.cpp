/*
 * Decides for each page which settings dialogs open, and applies the shared settings to pages that
 * skip theirs. Each step works on the album's CurPage, so the commands for all pages move CurPage
 * from 1 to PageCount and put it back afterwards.
 */
#include "creation/page_steps.h"

namespace pictora {
namespace {

// Runs step for every page in order and leaves CurPage as it was; the album is then modified.
template <class Step> void ForAllPages(Album& a, AlbumDialogs& d, Step step) {
    const int32_t remembered = a.CurPage;
    for (int p = 1; p <= a.PageCount; ++p) {
        a.CurPage = p;
        step(a, d);
    }
    a.CurPage = remembered;
    a.Modified = true;
}

} // namespace

void TableSizing(Album& a, AlbumDialogs& d) {
    PresetTableSize(a);
    TableSizeDialog dialog(a, d);
    d.runTableSizeDialog(dialog);
}

void Header(Album& a, AlbumDialogs& d) {
    // When one header serves all pages, only page 1 asks; the a.Header() call below still runs for
    // later pages. Header1 and Pictures follow the same pattern.
    if (!a.HeadForAll || a.CurPage == 1) {
        HeaderDialog dialog(a, d, d.screenDpi());
        d.runHeaderDialog(dialog);
    }
    a.Header();
}

void Header1(Album& a, AlbumDialogs& d) {
    if (!a.IndexLookForAll || a.CurPage == 1) {
        IndexDesignDialog dialog(a, d);
        d.runIndexDesignDialog(dialog);
    }
    a.Header1();
}

void Pictures(Album& a, AlbumDialogs& d) {
    if (!a.ImageLookForAll || a.CurPage == 1) {
        PictureDesignDialog dialog(a, d);
        d.runPictureDesignDialog(dialog);
    }
    a.Pictures();
}

void OtherText(Album& a, AlbumDialogs& d) {
    InsertTextDialog dialog(a);
    d.runInsertTextDialog(dialog);
}

// An album that has a file name opens no dialog here. Cancelled is tested again after the table
// size dialog, so that a cancel there stops the remaining steps.
void NewPage(Album& a, AlbumDialogs& d) {
    if (!a.Cancelled && !a.HasFileName) TableSizing(a, d);
    if (a.Cancelled) return;
    if (!a.HasFileName) {
        Header(a, d);
        Header1(a, d);
        Pictures(a, d);
    }
    if (a.CurPage == 1 && !a.HasFileName) OtherText(a, d);
}

void N17Click(Album& a, AlbumDialogs& d) {
    ForAllPages(a, d, Header);
}

void N18Click(Album& a, AlbumDialogs& d) {
    ForAllPages(a, d, Header1);
}

void N19Click(Album& a, AlbumDialogs& d) {
    ForAllPages(a, d, Pictures);
}

} // namespace pictora
