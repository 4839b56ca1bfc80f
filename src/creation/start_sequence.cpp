#include "creation/start_sequence.h"

#include "creation/folder_dialog.h"
#include "creation/generation.h"
#include "creation/page_steps.h"
#include "creation/thumbnailpass.h"
#include "model/error.h"
#include "model/texts.h"

#include <QDir>

namespace pictora {

void GenerateAlbum(Album& a, AlbumDialogs& d) {
    // One thumbnail cache for the run: pages with the same cell size share their thumbnails.
    ThumbnailCache cache;
    ThumbnailPassOptions options;
    options.cancel = d.cancelToken();
    HTMLFormer(a, d, d,
               [&](Album& album, Dialogs& dialogs) { MakeThumbnails(album, dialogs, cache, options); });
}

void Button1Click(Album& a, AlbumDialogs& d) {
    a.Cancelled = false;
    a.LastPlacedImage = 0;
    const bool newAlbum = !a.HasFileName && !a.Generated;
    auto stopped = [&] {
        if (a.Cancelled) d.closeMainWindow();
        return a.Cancelled;
    };

    if (newAlbum) {
        FolderDialog folder(a, d);
        d.runFolderDialog(folder);
    } else {
        a.ScanTotal = a.SavedImageCount;
        if (!QDir(a.ThumbDir).exists() && !QDir().mkpath(a.ThumbDir))
            throw Error(Msg(38, a.Lang) + a.ThumbDir);
    }
    if (stopped()) return;
    if (a.HasFileName) std::fill(a.Comments.begin(), a.Comments.end(), QString());
    if (newAlbum) {
        PageCountDialog pages(a, d);
        d.runPageCountDialog(pages);
    }
    if (a.PageCount < 1) a.PageCount = 1;
    if (stopped()) return;
    a.ResizePages(a.PageCount);
    if (newAlbum) {
        AutoFillDialog autoFill(a);
        d.runAutoFillDialog(autoFill);
        if (stopped()) return;
        for (a.CurPage = 1; a.CurPage <= a.PageCount; ++a.CurPage)
            NewPage(a, d);
        a.CurPage = a.PageCount;
    }
    if (stopped()) return;

    GenerateAlbum(a, d);
    if (stopped()) return;

    a.AllEnabled();
    a.Modified = false;
    a.Generated = true;
    a.Window.setEnabled(Command::View, true);
    a.SavedImageCount = a.ImageCount;
    for (int k = 0; k < a.ImageCount; ++k) {
        a.SavedImageNames[k] = a.ImageNames[k];
        a.SavedComments[k] = a.Comments[k];
    }
}

} // namespace pictora
