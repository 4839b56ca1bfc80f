// The generation run: every index page in turn gets its thumbnails, its layout editor (whose OK
// writes the index page) and its picture pages.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

#include <atomic>
#include <functional>

namespace pictora {

class LayoutEditor;

// The thumbnail pass of one page (CurPage): scans ImageDir, fills ImageNames, ImageKinds and
// ImageCount and writes the page's thumbnails; sets NoImages and Cancelled as it finds.
using ThumbnailPass = std::function<void(Album& album, Dialogs& dialogs)>;

// The windows of a generation run that the Dialogs port does not cover. Every method is called on
// the thread that runs the flow (the GUI thread in the desktop program).
class GenerationWindows {
public:
    virtual ~GenerationWindows() = default;
    // The wait window (progress bar 0..ScanTotal-1) shown before a page's thumbnail pass, with the
    // Start button disabled; closed again, Start enabled, once the pass is over or the page skipped.
    virtual void openWait() {}
    virtual void closeWait() {}
    // Runs one page's thumbnail pass and returns once it has ended (an Error it throws comes out
    // here). A window implementation may run it on another thread while its own thread keeps the
    // interface alive; `album` then belongs to that thread alone until the pass is over, and the pass
    // reaches the user only through `dialogs` (showError, showMessage, progress), which the
    // implementation forwards to its own thread.
    virtual void runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& dialogs) {
        pass(album, dialogs);
    }
    // A request to stop the run's thumbnail passes after the picture in progress (the wait window's
    // Cancel, a Ctrl+C), or nothing when the run cannot be stopped. Set from any thread; the pass then
    // ends as when a thumbnail cannot be written: Cancelled is set and the later pages are skipped.
    virtual const std::atomic<bool>* cancelToken() const { return nullptr; }
    // Runs the layout editor of page CurPage until its OK has written the index page. An Error thrown
    // from here ends the run.
    virtual void runLayoutEditor(LayoutEditor& editor) = 0;
};

// Without a screen: the editor is confirmed at once. A failed index page write is reported through
// the Dialogs port and tried once more; a second failure ends the run with its error.
class ConfirmAtOnce : public GenerationWindows {
public:
    explicit ConfirmAtOnce(Dialogs& dialogs) : dialogs_(dialogs) {}
    void runLayoutEditor(LayoutEditor& editor) override;

private:
    Dialogs& dialogs_;
};

// The index page names: page 1 keeps its own, page p >= 2 is "photo<p>.htm".
void NamePageFiles(Album& album);

// Produces the whole album. A picture page that cannot be written throws Error and ends the run.
void HTMLFormer(Album& album, Dialogs& dialogs, GenerationWindows& windows, const ThumbnailPass& thumbnails);

} // namespace pictora
