// Album flows run without anyone to ask: every settings dialog and question of a Start answered from
// answers given beforehand. pictora-cli takes them from its options; the desktop program's folder tree
// command from its own window. What is said to the user (errors, progress, the questions with their
// answers) is left to the program that runs the flow.
#pragma once

#include "creation/album_dialogs.h"
#include "creation/generation.h"
#include "model/album.h"

#include <QString>

#include <deque>
#include <optional>

namespace pictora {

// The answers a whole album needs.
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

class AnsweredDialogs : public AlbumDialogs {
public:
    AnsweredDialogs(const Album& album, AlbumAnswers answers);

    // What the open and save dialogs answer, in turn; nothing left: cancelled.
    std::deque<QString> openFiles;
    std::optional<QString> saveFile;
    bool closeRequested() const { return closeRequested_; }

    // Only the question about a wrong number is answered Yes (quit): the answers cannot be given
    // again. A file of the user's is replaced only when the answers say so.
    bool askYesNo(int message, const QString& text) override;
    Answer askYesNoCancel(int message, const QString& text) override;
    std::optional<QString> chooseSaveFile(FileKind kind) override;
    std::optional<QString> chooseOpenFile(FileKind kind) override;
    // No font or colour to pick: the design keeps what it has.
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
    // Each layout editor is confirmed at once.
    void runLayoutEditor(LayoutEditor& editor) override;

protected:
    // A question and the answer it got, for the user to read.
    virtual void answered(const QString& question, bool yes) = 0;
    const AlbumAnswers& answers() const { return answers_; }
    const Album& album() const { return album_; }

private:
    const Album& album_;
    AlbumAnswers answers_;
    ConfirmAtOnce confirm_;
    bool closeRequested_ = false;
};

// The number of pictures the folder's scan will find (for the default page count).
int CountPictures(const QString& folder, bool newerFormats, bool videos = false);

} // namespace pictora
