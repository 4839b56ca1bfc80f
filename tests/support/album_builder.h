// Helpers for tests that build whole albums: pictures on disk, a thumbnail pass, page records and a
// Dialogs port that records what it was asked.
#pragma once

#include "creation/generation.h"
#include "model/album.h"
#include "model/dialogs.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <ostream>
#include <vector>

// Lets GoogleTest print texts readably.
void PrintTo(const QString& text, std::ostream* os);

namespace pictora::test {

// Saves a w x h picture filled with colour (format from the extension: jpg, jpeg, bmp, ico).
void SavePicture(const QString& path, int w, int h, QColor colour = QColor(40, 120, 200));

// A stand-in for the real thumbnail pass: finds the pictures of ImageDir by kind (jpg, jpeg, bmp,
// ico, gif, emf, wmf; names sorted within a kind; "s_" names skipped), numbers them, and writes a JPEG
// thumbnail of page CurPage for each into ThumbDir. Sets NoImages and Cancelled when none is found.
void TestThumbnailPass(Album& album, Dialogs& dialogs);

// A page of the given table in plain settings (English-looking fonts, no backgrounds, no border).
TPg MakePage(int cols, int rows, int tableWidth, const QString& header);

// An album in folder dir with thumbnails in dir/small and the page records; the index pages are named
// (index.htm, photo2.htm ...).
void StartAlbum(Album& album, const QString& dir, int lang, const std::vector<TPg>& pages);

// The lines of a generated file: Windows-1251 decoded, split at CR LF. Fails the test when a line
// does not end in CR LF.
QStringList ReadPageLines(const QString& path);

// One filled cell of an expected index page: the picture page, the thumbnail reference, the comment.
struct ExpectedCell {
    QString link, thumb, comment;
};

// An English index page of a one-page album in MakePage's settings with no option set and one row of
// filled cells, line by line as the writer must give it.
QStringList ExpectedPlainIndexPage(const QString& header, int tableWidth,
                                   const std::vector<ExpectedCell>& cells);

// Every entry below root with its size ("a/b.jpg 1234"), folders with a trailing "/" ("small/"),
// sorted: what a run may have changed in a folder.
QStringList FolderTree(const QString& root);

// Index of the first line of block inside lines, or -1.
qsizetype FindBlock(const QStringList& lines, const QStringList& block);

// Expects each block of lines to stand in lines, the blocks in this order.
void ExpectBlocksInOrder(const QStringList& lines, const std::vector<QStringList>& blocks);

class RecordingDialogs : public Dialogs {
public:
    bool askYesNo(int message, const QString& text) override;
    Answer askYesNoCancel(int message, const QString& text) override;
    void showError(const QString& text) override { errors << text; }
    std::optional<QString> chooseSaveFile(FileKind) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(FileKind) override { return std::nullopt; }
    std::optional<FontChoice> chooseFont(const FontChoice&) override { return std::nullopt; }
    std::optional<int32_t> chooseColor() override { return std::nullopt; }
    void progress(int, int) override {}

    QStringList errors;
    QStringList questions;
};

// Generation windows that only confirm each editor and count the wait windows.
class CountingWindows : public ConfirmAtOnce {
public:
    explicit CountingWindows(Dialogs& d) : ConfirmAtOnce(d) {}
    void openWait() override { ++opened; }
    void closeWait() override { ++closed; }
    int opened = 0;
    int closed = 0;
};

// Runs a script on each page's editor (by page number) before pressing OK.
class ScriptedEditor : public CountingWindows {
public:
    explicit ScriptedEditor(Dialogs& d) : CountingWindows(d) {}
    void runLayoutEditor(LayoutEditor& editor) override;
    std::map<int, std::function<void(LayoutEditor&)>> scripts;
    int editors = 0;
};

} // namespace pictora::test
