/*
 * Plays the user of each settings dialog: a run method copies the given answers into the dialog's
 * fields and then calls its Ok, as a window would. An answer left unset keeps the dialog's
 * starting value. Where Ok refuses, the dialog is cancelled or exited, since asking again would
 * bring the same answer. Questions are settled by their message number and passed to answered for
 * reporting.
 */
#include "creation/answered_dialogs.h"

#include "creation/folderlisting.h"
#include "creation/layout_editor.h"
#include "model/texts.h"

#include <algorithm>

namespace pictora {

int CountPictures(const QString& folder, bool newerFormats, bool videos) {
    return static_cast<int>(PictureFileNames(ListFolder(folder), newerFormats, videos).size());
}

// The album is held by reference, so it must outlive this object; the answers are moved in.
AnsweredDialogs::AnsweredDialogs(const Album& album, AlbumAnswers answers)
    : album_(album), answers_(std::move(answers)), confirm_(*this) {}

bool AnsweredDialogs::askYesNo(int message, const QString& text) {
    const bool yes =
        message == Message::WrongNumberQuit || (message == ForeignPage && answers_.overwriteForeignPages);
    answered(text, yes);
    return yes;
}

// Cancel is never returned, so a flow goes on as if No had been pressed.
Answer AnsweredDialogs::askYesNoCancel(int, const QString& text) {
    answered(text, false);
    return Answer::No;
}

// The name serves one request; a second one, unless saveFile is set again, counts as cancelled.
std::optional<QString> AnsweredDialogs::chooseSaveFile(FileKind) {
    auto chosen = saveFile;
    saveFile.reset();
    return chosen;
}

std::optional<QString> AnsweredDialogs::chooseOpenFile(FileKind) {
    if (openFiles.empty()) return std::nullopt;
    QString f = openFiles.front();
    openFiles.pop_front();
    return f;
}

void AnsweredDialogs::runLayoutEditor(LayoutEditor& editor) {
    confirm_.runLayoutEditor(editor);
}

void AnsweredDialogs::runFolderDialog(FolderDialog& d) {
    d.edit1 = answers_.folder;
    d.radioButton1 = answers_.smallFolder;
    if (!d.Ok()) d.Cancel(); // the error is already said; the answers cannot be corrected
}

void AnsweredDialogs::runPageCountDialog(PageCountDialog& d) {
    int pages = 1;
    if (answers_.pages) {
        pages = *answers_.pages;
    } else {
        // The table of page 1: from the answers, else from an opened template, else the default.
        const bool fromTemplate = album_.TemplateLoaded && album_.Pages.size() > 1;
        // Each factor falls back on its own: 5 columns with no row count and no template make 5 *
        // 4 = 20 places.
        const int perPage = answers_.cols.value_or(fromTemplate ? album_.Pages[1].Cols : 6) *
                            answers_.rows.value_or(fromTemplate ? album_.Pages[1].Rows : 4);
        const int pictures = CountPictures(answers_.folder, album_.Options.NewerFormats, album_.Options.Videos);
        // Rounds up: 50 pictures at 24 a page give 73 / 24 = 3 pages. An empty folder still gets 1
        // page, and the inner max prevents division by zero.
        pages = std::max(1, (pictures + perPage - 1) / std::max(1, perPage));
    }
    d.edit1 = QString::number(pages);
    if (!d.Ok()) d.Exit();
}

void AnsweredDialogs::runAutoFillDialog(AutoFillDialog& d) {
    if (answers_.autoFill) d.checkBox1.checked = *answers_.autoFill;
    if (answers_.namesAsComments) d.checkBox2.checked = *answers_.namesAsComments;
    d.Ok();
}

// The dialog asks in two steps and reuses edit1: the first Ok takes the width, and only then may
// the columns and rows go in.
void AnsweredDialogs::runTableSizeDialog(TableSizeDialog& d) {
    if (answers_.width) d.edit1 = QString::number(*answers_.width);
    d.Ok();
    if (d.closed()) return;
    if (answers_.cols) d.edit1 = QString::number(*answers_.cols);
    if (answers_.rows) d.edit2 = QString::number(*answers_.rows);
    if (d.Ok()) return;
    // Refused counts or a table too high: quit as the user of the window would have to.
    while (!d.closed()) {
        // The field is set anew before each try, and the loop ends only when the dialog reports
        // itself closed.
        d.edit1 = QStringLiteral("0");
        d.Ok();
    }
}

// checkBox1 is left as the dialog set it, checked on page 1, so in an album of several pages this
// header is shared. The selector answer counts only on pages where the dialog's Ok heeds it.
void AnsweredDialogs::runHeaderDialog(HeaderDialog& d) {
    if (answers_.header) d.edit1 = *answers_.header;
    d.checkBox2.checked = answers_.pageSelector;
    d.Ok();
}

void AnsweredDialogs::runIndexDesignDialog(IndexDesignDialog& d) {
    d.firstPageName = answers_.firstPageName;
    d.Ok();
}

// These two answers are not optional, so they replace options taken from a template.
void AnsweredDialogs::runPictureDesignDialog(PictureDesignDialog& d) {
    d.checkBox2.checked = !answers_.sameWindow;
    d.checkBox3.checked = answers_.scriptPages;
    d.Ok();
}

void AnsweredDialogs::runInsertTextDialog(InsertTextDialog& d) {
    d.Ok(currentYear());
}

void AnsweredDialogs::runMovePagesDialog(MovePagesDialog& d) {
    d.Cancel();
}

} // namespace pictora
