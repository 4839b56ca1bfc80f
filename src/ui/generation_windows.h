// The generation run's windows in the desktop program: the wait window while a page's thumbnails are
// made on a worker thread, and the layout editor of each page.
#pragma once

#include "creation/generation.h"
#include "model/album.h"
#include "model/dialogs.h"
#include "wait_window.h"

#include <QPointer>
#include <QWidget>

#include <atomic>

namespace pictora::ui {

class UiGenerationWindows : public GenerationWindows {
public:
    // album: the album of the runs (the wait window's scale and language); errors: where the layout
    // editor reports an OK that failed; parent: the main window.
    UiGenerationWindows(Album& album, Dialogs& errors, QWidget* parent = nullptr);
    ~UiGenerationWindows() override;

    void openWait() override;
    void closeWait() override;
    // Runs the pass on a worker thread while this (the GUI) thread keeps the windows alive. The wait
    // window is application-modal meanwhile, so no command can reach the album the pass owns. What
    // the pass asks of `dialogs` is run on this thread, one call at a time in the pass's order; the
    // worker waits for each. Progress goes to the wait window's bar.
    void runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& dialogs) override;
    const std::atomic<bool>* cancelToken() const override { return &cancel_; }
    // TForm5, modal, until its OK has written the index page.
    void runLayoutEditor(LayoutEditor& editor) override;

    TForm8* waitWindow() const { return wait_; }

private:
    Album& album_;
    Dialogs& errors_;
    QPointer<QWidget> parent_;
    QPointer<TForm8> wait_;
    std::atomic<bool> cancel_{false};
};

} // namespace pictora::ui
