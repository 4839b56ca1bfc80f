// The Dialogs port of pictora-cli: every dialog answered from the command line's options, every
// message box printed to standard error in the program's words.
#pragma once

#include "creation/answered_dialogs.h"
#include "interrupt.h"
#include "model/album.h"

#include <QString>

#include <atomic>

namespace pictora::cli {

using pictora::AlbumAnswers;
using pictora::CountPictures;

class CliDialogs : public AnsweredDialogs {
public:
    explicit CliDialogs(const Album& album, AlbumAnswers answers = {});

    void showError(const QString& text) override;
    void progress(int position, int maximum) override;

    void openWait() override;
    void closeWait() override;
    void runLayoutEditor(LayoutEditor& editor) override;
    // Ctrl+C (see StopOnInterrupt).
    const std::atomic<bool>* cancelToken() const override;

protected:
    void answered(const QString& question, bool yes) override;

private:
    bool terminal_ = false;
    bool barShown_ = false;
};

} // namespace pictora::cli
