#include "cli_dialogs.h"

#include "cli.h"
#include "creation/folderlisting.h"
#include "creation/layout_editor.h"
#include "model/texts.h"

#include <cstdio>
#include <unistd.h>

namespace pictora::cli {

const std::atomic<bool>* CliDialogs::cancelToken() const {
    return &InterruptFlag();
}

int CountPictures(const QString& folder, bool newerFormats, bool videos) {
    return static_cast<int>(PictureFileNames(ListFolder(folder), newerFormats, videos).size());
}

CliDialogs::CliDialogs(const Album& album, AlbumAnswers answers)
    : album_(album), answers_(std::move(answers)), confirm_(*this), terminal_(isatty(STDERR_FILENO) != 0) {}

bool CliDialogs::askYesNo(int message, const QString& text) {
    // Only the question about a wrong number is answered Yes (quit): options cannot be typed again.
    // A file of the user's is replaced only when the command line says so.
    const bool yes =
        message == Message::WrongNumberQuit || (message == ForeignPage && answers_.overwriteForeignPages);
    Err(text + (yes ? QStringLiteral(" -> yes\n") : QStringLiteral(" -> no\n")));
    return yes;
}

Answer CliDialogs::askYesNoCancel(int, const QString& text) {
    Err(text + QStringLiteral(" -> no\n"));
    return Answer::No;
}

void CliDialogs::showError(const QString& text) {
    if (barShown_) Err(QStringLiteral("\n"));
    barShown_ = false;
    Err(text + QLatin1Char('\n'));
}

std::optional<QString> CliDialogs::chooseSaveFile(FileKind) {
    auto chosen = saveFile;
    saveFile.reset();
    return chosen;
}

std::optional<QString> CliDialogs::chooseOpenFile(FileKind) {
    if (openFiles.empty()) return std::nullopt;
    QString f = openFiles.front();
    openFiles.pop_front();
    return f;
}

void CliDialogs::progress(int position, int maximum) {
    if (!terminal_ || !answers_.pageProgress || maximum <= 0) return;
    constexpr int width = 40;
    const int filled = std::clamp(position * width / maximum, 0, width);
    Err(QStringLiteral("\rPage %1 thumbnails [%2%3] %4/%5")
            .arg(album_.CurPage)
            .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
            .arg(position)
            .arg(maximum));
    barShown_ = true;
}

void CliDialogs::openWait() {}

void CliDialogs::closeWait() {
    if (barShown_) Err(QStringLiteral("\n"));
    barShown_ = false;
}

void CliDialogs::runLayoutEditor(LayoutEditor& editor) {
    if (terminal_ && answers_.pageProgress) Err(QStringLiteral("Writing page %1\n").arg(album_.CurPage));
    confirm_.runLayoutEditor(editor);
}

void CliDialogs::runFolderDialog(FolderDialog& d) {
    d.edit1 = answers_.folder;
    d.radioButton1 = answers_.smallFolder;
    if (!d.Ok()) d.Cancel(); // the error is already printed; a command line cannot be corrected
}

void CliDialogs::runPageCountDialog(PageCountDialog& d) {
    int pages = 1;
    if (answers_.pages) {
        pages = *answers_.pages;
    } else {
        // The table of page 1: from the options, else from an opened template, else the default.
        const bool fromTemplate = album_.TemplateLoaded && album_.Pages.size() > 1;
        const int perPage = answers_.cols.value_or(fromTemplate ? album_.Pages[1].Cols : 6) *
                            answers_.rows.value_or(fromTemplate ? album_.Pages[1].Rows : 4);
        const int pictures =
            CountPictures(answers_.folder, album_.Options.NewerFormats, album_.Options.Videos);
        pages = std::max(1, (pictures + perPage - 1) / std::max(1, perPage));
    }
    d.edit1 = QString::number(pages);
    if (!d.Ok()) d.Exit();
}

void CliDialogs::runAutoFillDialog(AutoFillDialog& d) {
    if (answers_.autoFill) d.checkBox1.checked = *answers_.autoFill;
    if (answers_.namesAsComments) d.checkBox2.checked = *answers_.namesAsComments;
    d.Ok();
}

void CliDialogs::runTableSizeDialog(TableSizeDialog& d) {
    if (answers_.width) d.edit1 = QString::number(*answers_.width);
    d.Ok();
    if (d.closed()) return;
    if (answers_.cols) d.edit1 = QString::number(*answers_.cols);
    if (answers_.rows) d.edit2 = QString::number(*answers_.rows);
    if (d.Ok()) return;
    // Refused counts or a table too high: quit as the user of the window would have to.
    while (!d.closed()) {
        d.edit1 = QStringLiteral("0");
        d.Ok();
    }
}

void CliDialogs::runHeaderDialog(HeaderDialog& d) {
    if (answers_.header) d.edit1 = *answers_.header;
    d.checkBox2.checked = answers_.pageSelector;
    d.Ok();
}

void CliDialogs::runIndexDesignDialog(IndexDesignDialog& d) {
    d.firstPageName = answers_.firstPageName;
    d.Ok();
}

void CliDialogs::runPictureDesignDialog(PictureDesignDialog& d) {
    d.checkBox2.checked = !answers_.sameWindow;
    d.checkBox3.checked = answers_.scriptPages;
    d.Ok();
}

void CliDialogs::runInsertTextDialog(InsertTextDialog& d) {
    d.Ok(currentYear());
}

void CliDialogs::runMovePagesDialog(MovePagesDialog& d) {
    d.Cancel();
}

} // namespace pictora::cli
