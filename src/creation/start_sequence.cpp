#include "creation/start_sequence.h"

#include "creation/folder_dialog.h"
#include "creation/folderlock.h"
#include "creation/generation.h"
#include "creation/page_steps.h"
#include "creation/picturefolder.h"
#include "creation/thumbnailpass.h"
#include "model/error.h"
#include "model/texts.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace pictora {

namespace {

void Generate(Album& a, AlbumDialogs& d, ThumbnailPassOptions options) {
    // One thumbnail cache for the run: pages with the same cell size share their thumbnails.
    ThumbnailCache cache;
    if (!options.cancel) options.cancel = d.cancelToken();
    HTMLFormer(a, d, d,
               [&](Album& album, Dialogs& dialogs) { MakeThumbnails(album, dialogs, cache, options); });
}

} // namespace

void GenerateAlbum(Album& a, AlbumDialogs& d, const ThumbnailPassOptions& options) {
    if (!CanEnterFolder(a.ImageDir)) throw Error(Msg(Message::FolderNotFound, a.Lang) + a.ImageDir);
    const FolderLock lock(a.ImageDir, a.Lang);
    Generate(a, d, options);
}

void Button1Click(Album& a, AlbumDialogs& d, const ThumbnailPassOptions& options) {
    const bool newAlbum = !a.HasFileName && !a.Generated;
    // The run holds the album folder to its end, so a second run on it stops instead of deleting the
    // thumbnails this one links to.
    std::optional<FolderLock> lock;
    if (!newAlbum) {
        // A picture folder that was moved or removed stops the run before anything changes: the scan
        // would find nothing, and a save afterwards would lose every comment and placed picture.
        if (!CanEnterFolder(a.ImageDir)) throw Error(Msg(Message::FolderNotFound, a.Lang) + a.ImageDir);
        lock.emplace(a.ImageDir, a.Lang);
    }
    a.Cancelled = false;
    a.LastPlacedImage = 0;
    auto stopped = [&] {
        if (a.Cancelled) d.closeMainWindow();
        return a.Cancelled;
    };

    if (newAlbum) {
        FolderDialog folder(a, d);
        d.runFolderDialog(folder);
        if (!a.Cancelled) lock.emplace(a.ImageDir, a.Lang);
    } else {
        a.ScanTotal = a.SavedImageCount;
        if (!QFileInfo(a.ThumbDir).isDir() && !QDir().mkdir(a.ThumbDir))
            throw Error(Msg(Message::CannotCreateFolder, a.Lang) + a.ThumbDir);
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

    Generate(a, d, options);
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
