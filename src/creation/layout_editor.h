// The layout editor's logic: which picture goes into which cell of an index page, and the comments.
// The window (src/ui) shows this state and forwards clicks and keys; OK writes the index page.
#pragma once

#include "model/album.h"

#include <QChar>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pictora {

// The table of the page being laid out, as the grid shows it (pixels and cell counts of the page).
struct EditorTable {
    int tableWidth = 0;
    int cols = 0;
    int rows = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    bool operator==(const EditorTable&) const = default;
};

class LayoutEditor {
public:
    // Opens the editor for page CurPage: current picture, cells (from the page, by auto-fill or
    // empty), LastPlacedImage advanced, file names as comments.
    explicit LayoutEditor(Album& album);

    // A cell was selected (row and column from 1): places the current picture (Insert mode) or takes
    // part in a swap (Replace mode). Cells outside the page's table are ignored.
    void DrawGrid1SelectCell(int row, int col);
    // A click on the current picture: the next picture (Insert mode only).
    void Image1Click();
    // A picture chosen in the list by its 0-based index (Insert mode only).
    void ComboBox1Change(int index);
    // The mode button: Insert <-> Replace.
    void BitBtn1Click();
    // OK: stores the comment and the cells into the page and writes the index page. Throws Error
    // naming the file when the page cannot be written; the editor then stays open for another try.
    void Button1Click();

    // The comment box as the user typed it.
    void setCommentText(const QString& text) { edit1_ = text; }
    // A typed character as it enters the comment box: quotes and apostrophes become asterisks.
    static QChar Edit1KeyPress(QChar key);
    // The nine lines of the help text in a language.
    static QStringList HelpLines(int lang);

    // --- What the window shows ---
    int page() const { return page_; }
    int language() const { return album_.Lang; }
    // The page's table; rows and columns within what the cell matrix holds, sizes never negative.
    EditorTable table() const;
    // The picture in a cell (row and column from 1), 0 for an empty cell or one outside the table.
    int cellPicture(int row, int col) const;
    // The thumbnail file of picture k on this page; empty when k is no picture of the scan.
    QString thumbnailFile(int k) const;
    // The size a thumbnail file of that size is shown at on this page: its own, or half of it for
    // thumbnails made for screens of twice the density.
    QSize shownSize(QSize file) const;
    int currentImage() const { return album_.CurImage; }
    const QString& commentText() const { return edit1_; }
    // The thumbnail shown as the current picture; empty for the blank cell picture.
    const QString& shownThumbnail() const { return image1_; }
    // The selected item of the picture list (0-based, -1 for none).
    int listIndex() const { return comboIndex_; }
    QStringList listItems() const;
    // The picture list as a screen reader names it.
    QString listCaption() const;
    // A cell as a screen reader reads it: its position, then the picture's name and comment, or that
    // it is empty.
    QString cellText(int row, int col) const;
    const CellMatrix& cells() const { return album_.EditCells; }
    bool replaceMode() const { return album_.ReplaceMode; }
    bool swapPending() const { return swapPending_; }
    // The window caption, the window hint and the mode button's text for the current mode.
    QString caption() const;
    QString hint() const;
    QString modeButtonText() const;
    // A handler is at work: painting waits.
    bool busy() const { return editorBusy_; }
    // OK has written the index page; the window closes.
    bool closed() const { return closed_; }

private:
    // Picture numbers that have a slot in the picture lists (a damaged album file may hold others).
    static bool hasSlot(int k) { return k >= 1 && k <= MaxImages; }
    QString& comment(int k) { return album_.Comments[static_cast<std::size_t>(k - 1)]; }
    void showPicture(int n);
    void storeCommentIfTyped();
    void ChangeImage();

    Album& album_;
    int page_;
    QString edit1_;
    QString image1_;
    int comboIndex_ = -1;
    bool swapPending_ = false;
    int swapRow_ = 0;
    int swapCol_ = 0;
    int swapImage_ = 0;
    bool editorBusy_ = false;
    bool cellClickActive_ = false;
    bool closed_ = false;
};

} // namespace pictora
