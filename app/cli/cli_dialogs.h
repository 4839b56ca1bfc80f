// The Dialogs port of pictora-cli: every dialog answered from the command line's options, every
// message box printed to standard error in the program's words.
#pragma once

#include "creation/album_dialogs.h"
#include "creation/folder_dialog.h"
#include "creation/generation.h"
#include "interrupt.h"
#include "model/album.h"

#include <QString>

#include <atomic>
#include <deque>
#include <optional>

namespace pictora::cli {

// The answers a whole album needs, as the options gave them.
struct AlbumAnswers {
    QString folder;
    bool smallFolder = true;
    std::optional<int> pages; // default: as many as auto-fill needs for all pictures
    std::optional<int> width, cols, rows;
    std::optional<bool> autoFill; // unset: the dialog's own start (a template's, or off)
    std::optional<bool> namesAsComments;
    std::optional<QString> header; // for all pages
    int firstPageName = 0;         // index.htm, index.html, photo.htm
    bool scriptPages = false;
    bool sameWindow = false;
    bool pageSelector = true;
    bool overwriteForeignPages = false; // a file with a page's name that we did not write
    bool pageProgress = true;           // a bar per page on a terminal (a tree shows its own)
};

class CliDialogs : public AlbumDialogs {
public:
    explicit CliDialogs(const Album& album, AlbumAnswers answers = {});

    std::deque<QString> openFiles;
    std::optional<QString> saveFile;
    bool closeRequested() const { return closeRequested_; }

    bool askYesNo(int message, const QString& text) override;
    Answer askYesNoCancel(int message, const QString& text) override;
    void showError(const QString& text) override;
    std::optional<QString> chooseSaveFile(FileKind kind) override;
    std::optional<QString> chooseOpenFile(FileKind kind) override;
    void progress(int position, int maximum) override;
    // A command line has no font or colour to pick: the design keeps what it has.
    std::optional<FontChoice> chooseFont(const FontChoice&) override { return std::nullopt; }
    std::optional<int32_t> chooseColor() override { return std::nullopt; }

    void runFolderDialog(FolderDialog& dialog) override;
    void runPageCountDialog(PageCountDialog& dialog) override;
    void runAutoFillDialog(AutoFillDialog& dialog) override;
    void runTableSizeDialog(TableSizeDialog& dialog) override;
    void runHeaderDialog(HeaderDialog& dialog) override;
    void runIndexDesignDialog(IndexDesignDialog& dialog) override;
    void runPictureDesignDialog(PictureDesignDialog& dialog) override;
    void runInsertTextDialog(InsertTextDialog& dialog) override;
    void runMovePagesDialog(MovePagesDialog& dialog) override;
    void closeMainWindow() override { closeRequested_ = true; }

    void openWait() override;
    void closeWait() override;
    void runLayoutEditor(LayoutEditor& editor) override;
    // Ctrl+C (see StopOnInterrupt).
    const std::atomic<bool>* cancelToken() const override;

private:
    const Album& album_;
    AlbumAnswers answers_;
    ConfirmAtOnce confirm_;
    bool closeRequested_ = false;
    bool terminal_ = false;
    bool barShown_ = false;
};

// The number of pictures the folder's scan will find (for the default page count).
int CountPictures(const QString& folder, bool newerFormats, bool videos = false);

} // namespace pictora::cli
