#include "creation/generation.h"

#include "creation/camera_caption.h"
#include "creation/downloadzip.h"
#include "creation/layout_editor.h"
#include "creation/pageownership.h"
#include "creation/picturefolder.h"
#include "creation/webcopies.h"
#include "html/index_page.h"
#include "html/picture_pages.h"
#include "html/viewer.h"
#include "model/error.h"
#include "model/texts.h"

namespace pictora {

void ConfirmAtOnce::runLayoutEditor(LayoutEditor& editor) {
    try {
        editor.Button1Click();
    } catch (const Error& e) {
        dialogs_.showError(e.text());
        editor.Button1Click();
    }
}

void NamePageFiles(Album& a) {
    for (int p = 2; p <= a.PageCount; ++p)
        a.PageFiles[static_cast<std::size_t>(p)] =
            QStringLiteral("photo") + QString::number(p) + QStringLiteral(".htm");
}

void HTMLFormer(Album& a, Dialogs& dialogs, GenerationWindows& windows, const ThumbnailPass& thumbnails) {
    NamePageFiles(a);
    // Before any file is written: a page name that is already the user's file stops the run here. A
    // folder that cannot be entered is reported by the page loop, as when it goes away later.
    if (CanEnterFolder(a.ImageDir)) {
        ClaimPageFiles(a, dialogs,
                       QStringList(a.PageFiles.begin() + 1, a.PageFiles.begin() + 1 + a.PageCount));
        // Before the first page, which links to it.
        ClaimDownloadZip(a, dialogs);
    }
    // A photo's alt text is read again each run: it may have been edited since the last.
    a.PhotoAltTexts.clear();
    for (int p = 1; p <= a.PageCount; ++p) {
        a.CurPage = p;
        a.LoadCurrentSettings(a.Pages[static_cast<std::size_t>(p)]);
        // A stop asked for after the last pass ended skips the later pages just the same.
        if (const std::atomic<bool>* stop = windows.cancelToken(); stop && stop->load()) a.Cancelled = true;
        if (a.Cancelled) continue;
        if (p == 1) a.ScanTotal = a.SavedImageCount;
        windows.openWait();
        if (!CanEnterFolder(a.ImageDir)) {
            // The folder went away during the run: it ends here, before a scan could find it empty and
            // the album lose its pictures, comments and cells.
            windows.closeWait();
            throw Error(Msg(Message::FolderNotFound, a.Lang) + a.ImageDir);
        }
        a.NoImages = false;
        try {
            windows.runThumbnailPass(thumbnails, a, dialogs);
        } catch (...) {
            windows.closeWait(); // the run ends; the wait window must not outlive it
            throw;
        }
        windows.closeWait();
        if (a.NoImages) dialogs.showError(Msg(Message::NoImages, a.Lang));
        // The index pages' alt texts: what each photo says for screen readers.
        if (a.Options.Viewer || a.Options.ModernPages) ReadPhotoAltTexts(a);
        a.ReplaceMode = false;
        {
            LayoutEditor editor(a);
            windows.runLayoutEditor(editor);
        }
        // Pictures browsers cannot show get their copies once placed; an index page that builds its
        // picture pages itself names the copies, so it is written again when new ones came.
        if (MakeBrowserCopies(a, dialogs) && a.CurScriptPages) WriteIndexPage(a);
        MakeClipCopies(a, dialogs);
        ClaimPageFiles(a, dialogs, PicturePageFiles(a));
        DelFile(a);
    }
    // Copies no page shows any more go, as the thumbnails of unplaced pictures do; a stopped run
    // leaves them, its later pages were not written.
    if (a.Cancelled) return;
    PruneWebCopies(a);
    // The viewer's files are written once for the album, when every page has its pictures.
    WriteViewerFiles(a);
    // Last: the pictures it holds are those the pages placed.
    UpdateDownloadZip(a, dialogs, windows.cancelToken());
}

} // namespace pictora
