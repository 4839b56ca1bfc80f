/*
 * Holds the state of laying out one index page: a working grid of picture numbers in the album's
 * EditCells, the current picture and the comment box. The constructor fills the grid and picks the
 * current picture; clicks then change only the grid, the comments and the album's position fields.
 * The page's own Cells receive the grid in Button1Click, just before the index page is written.
 * Picture numbers start at 1 and 0 means a blank cell, so the name and comment lists are read at k
 * - 1.
 */
#include "creation/layout_editor.h"

#include "creation/camera_caption.h"
#include "html/index_page.h"
#include "html/pagetext.h"
#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/texts.h"

#include <QFileInfo>

#include <algorithm>

namespace pictora {
namespace {

// The comment that fills an empty one: what the photo says about itself, else its file name, as each
// option allows. Both come from outside the album, so neither may put markup into a page.
QString FilledComment(const Album& a, int k) {
    // Names are indexed from 0 but kinds from 1, so the same picture k uses two different
    // subscripts here.
    const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
    QString text;
    const int kind = a.ImageKinds[static_cast<std::size_t>(k)];
    if (a.Options.CameraCaptions && CarriesPhotoMetadata(kind))
        text = CameraCaptionOfFile(JoinPath(a.ImageDir, name), a.Lang);
    // The file name is only the fallback: it is used when the camera caption is switched off, does
    // not apply to this kind or came back empty.
    if (text.isEmpty() && a.NamesAsComments) text = name;
    return NameAsComment(text);
}

} // namespace

// Resumes where the previous page stopped: with LastPlacedImage 12 the current picture is 13, or 1
// again when the scan holds only 12. With no pictures CurImage is still 1, so the list index falls
// to -1 instead of pointing at an item.
LayoutEditor::LayoutEditor(Album& a) : album_(a), page_(a.CurPage) {
    editorBusy_ = true;
    a.CurImage = a.LastPlacedImage + 1;
    if (a.CurImage > a.ImageCount) a.CurImage = 1;
    image1_ = ThumbFileName(a, page_, a.CurImage);
    comboIndex_ = a.CurImage <= a.ImageCount ? a.CurImage - 1 : -1;

    const TPg& pg = a.Pages[static_cast<std::size_t>(page_)];
    // Cells already stored in the page win over auto-fill, so reopening an album or a generated
    // page keeps its layout.
    const bool fromPage = a.HasFileName || a.Generated;
    const bool autoFill = !fromPage && a.AutoFill;
    // Taken before LastPlacedImage is advanced below; the numbering of the cells depends on the
    // old value.
    const int first = a.LastPlacedImage;
    for (int r = 1; r <= pg.Rows; ++r)
        for (int c = 1; c <= pg.Cols; ++c) {
            if (fromPage) {
                a.EditCells(r, c) = pg.Cells(r, c);
            } else if (autoFill) {
                // Counts row by row: with first 12 and 4 columns, row 2, column 3 gets 12 + 4 + 3
                // = 19. Numbers past the last picture leave the cell blank.
                const int n = first + (r - 1) * pg.Cols + c;
                a.EditCells(r, c) = n <= a.ImageCount ? n : 0;
            } else {
                a.EditCells(r, c) = 0;
            }
        }

    // Sets the start of the next page. A 3 by 4 auto-filled page moves 12 to 24; if the scan has
    // 20 pictures that wraps to 0, and the next page begins with picture 1. Without auto-fill the
    // position moves by one picture.
    a.LastPlacedImage += autoFill ? pg.Rows * pg.Cols : 1;
    if (a.LastPlacedImage >= a.ImageCount) a.LastPlacedImage = 0;

    // Has to run before the comment box is loaded below, or the box would show an empty text and
    // OK would store it over the filled one. Comments that already hold text are kept.
    if (a.NamesAsComments || a.Options.CameraCaptions)
        for (int k = 1; k <= a.ImageCount && k <= MaxImages; ++k)
            if (comment(k).isEmpty()) comment(k) = FilledComment(a, k);

    edit1_ = comment(a.CurImage);
    editorBusy_ = false;
    cellClickActive_ = false;
}

EditorTable LayoutEditor::table() const {
    const TPg& pg = album_.Pages[static_cast<std::size_t>(page_)];
    return {std::max(pg.TableWidth, 0), std::clamp(pg.Cols, 0, CellStorage),
            std::clamp(pg.Rows, 0, CellStorage), std::max(pg.CellWidth, 0), std::max(pg.CellHeight, 0)};
}

// The number is returned as stored and may exceed ImageCount, so callers check it before using it
// as an index.
int LayoutEditor::cellPicture(int row, int col) const {
    const EditorTable t = table();
    if (row < 1 || row > t.rows || col < 1 || col > t.cols) return 0;
    return album_.EditCells(row, col);
}

QString LayoutEditor::thumbnailFile(int k) const {
    if (k < 1 || k > album_.ImageCount || !hasSlot(k)) return {};
    return ThumbFileName(album_, page_, k);
}

QSize LayoutEditor::shownSize(QSize file) const {
    if (!album_.Options.HiDpi) return file;
    const ThumbSize shown = ThumbnailSize(file.width(), file.height(),
                                          ThumbnailBox(album_.Pages[static_cast<std::size_t>(page_)]));
    return {shown.width, shown.height};
}

QStringList LayoutEditor::listItems() const {
    QStringList items;
    for (int k = 1; k <= album_.ImageCount && k <= MaxImages; ++k)
        items << album_.ImageNames[static_cast<std::size_t>(k - 1)];
    return items;
}

QString LayoutEditor::listCaption() const {
    return Msg(PictureList, album_.Lang);
}

// A number with no picture in the scan reads as an empty cell. A comment equal to the file name is
// left out, so the name is not spoken twice.
QString LayoutEditor::cellText(int row, int col) const {
    const QString position = Msg(CellPosition, album_.Lang).arg(row).arg(col) + QStringLiteral(": ");
    const int k = cellPicture(row, col);
    if (!hasSlot(k) || k > album_.ImageCount) return position + Msg(EmptyCell, album_.Lang);
    const QString& text = album_.Comments[static_cast<std::size_t>(k - 1)];
    const QString& name = album_.ImageNames[static_cast<std::size_t>(k - 1)];
    return text.isEmpty() || text == name ? position + name : position + name + QStringLiteral(", ") + text;
}

QString LayoutEditor::caption() const {
    return Msg(Message::LayoutEditorTitle, album_.Lang) + QString::number(page_) + QLatin1Char('.') +
           Msg(album_.ReplaceMode ? Message::ReplaceModeHeading : Message::InsertModeHeading, album_.Lang);
}

QString LayoutEditor::hint() const {
    return Msg(album_.ReplaceMode ? Message::ReplaceModeHint : Message::PlacePictureHint, album_.Lang);
}

QString LayoutEditor::modeButtonText() const {
    return Msg(album_.ReplaceMode ? Message::InsertMode : Message::ReplaceMode, album_.Lang);
}

QChar LayoutEditor::Edit1KeyPress(QChar key) {
    return key == QLatin1Char('"') || key == QLatin1Char('\'') ? QLatin1Char('*') : key;
}

QStringList LayoutEditor::HelpLines(int lang) {
    return {Msg(Message::ModesHelp, lang),          QStringLiteral(" "),
            Msg(Message::InsertModeHeading, lang),  QString(),
            Msg(Message::InsertModeHelp, lang),     QString(),
            Msg(Message::ReplaceModeHeading, lang), QString(),
            Msg(Message::ReplaceModeHelp, lang)};
}

// For a blank cell (0) the picture and the text are cleared, but the list keeps its last
// selection.
void LayoutEditor::showPicture(int n) {
    if (hasSlot(n)) {
        image1_ = ThumbFileName(album_, page_, n);
        edit1_ = comment(n);
        comboIndex_ = n - 1;
    } else {
        image1_.clear();
        edit1_.clear();
    }
}

// Replace mode takes two clicks. If the first cell holds 5 and the second 8, the first click
// remembers 5 and its position; the second reads 8, writes 5 there and puts 8 into the first cell.
// Clicking the same cell twice changes nothing.
void LayoutEditor::DrawGrid1SelectCell(int r, int c) {
    const TPg& pg = album_.Pages[static_cast<std::size_t>(page_)];
    if (r < 1 || r > pg.Rows || c < 1 || c > pg.Cols) return;
    editorBusy_ = true;
    cellClickActive_ = true;
    CellMatrix& cells = album_.EditCells;
    if (!album_.ReplaceMode) {
        cells(r, c) = album_.CurImage;
    } else if (!swapPending_) {
        swapRow_ = r;
        swapCol_ = c;
        album_.CurImage = cells(r, c);
        swapPending_ = true;
        showPicture(album_.CurImage);
        swapImage_ = album_.CurImage;
    } else {
        // Must be read before the cell is overwritten two lines below, as it is the number that
        // goes back to the first cell.
        album_.CurImage = cells(r, c);
        swapPending_ = false;
        cells(r, c) = swapImage_;
        showPicture(album_.CurImage);
        cells(swapRow_, swapCol_) = album_.CurImage;
    }
    editorBusy_ = false;
    cellClickActive_ = false;
}

// An empty box leaves the stored comment alone when moving to another picture; Button1Click, by
// contrast, stores an empty text too.
void LayoutEditor::storeCommentIfTyped() {
    if (!edit1_.isEmpty() && hasSlot(album_.CurImage)) comment(album_.CurImage) = edit1_;
}

void LayoutEditor::Image1Click() {
    if (album_.ReplaceMode) return;
    editorBusy_ = true;
    storeCommentIfTyped();
    album_.CurImage += 1;
    // Keeps the next page's editor in step: its constructor adds 1 and so opens on this picture.
    // ChangeImage handles a CurImage that has run past the end and also clears the busy flag set
    // here.
    album_.LastPlacedImage = album_.CurImage - 1;
    ChangeImage();
}

void LayoutEditor::ComboBox1Change(int index) {
    if (album_.ReplaceMode) {
        // Undoes the selection, since in Replace mode the current picture follows the clicked
        // cells.
        comboIndex_ = album_.CurImage - 1;
        return;
    }
    if (index < 0 || index >= album_.ImageCount) return;
    editorBusy_ = true;
    storeCommentIfTyped();
    album_.CurImage = index + 1;
    album_.LastPlacedImage = album_.CurImage - 1;
    ChangeImage();
}

// Skips pictures whose thumbnail file is missing, trying each picture at most once. With 3
// pictures and a start at 2 it tries 2, 3, 1; if none exists it is back at 2, and the shown
// thumbnail and comment stay as they were.
void LayoutEditor::ChangeImage() {
    Album& a = album_;
    if (a.CurImage > a.ImageCount) a.CurImage = 1;
    comboIndex_ = a.ImageCount > 0 ? a.CurImage - 1 : -1;
    const int start = a.CurImage;
    bool found = false;
    for (int step = 0; step < a.ImageCount; ++step) {
        if (QFileInfo::exists(ThumbFileName(a, page_, a.CurImage))) {
            found = true;
            break;
        }
        a.CurImage = a.CurImage >= a.ImageCount ? 1 : a.CurImage + 1;
    }
    if (found) {
        if (a.CurImage != start) comboIndex_ = a.CurImage - 1;
        image1_ = ThumbFileName(a, page_, a.CurImage);
        edit1_ = comment(a.CurImage);
    }
    editorBusy_ = false;
}

void LayoutEditor::BitBtn1Click() {
    album_.ReplaceMode = !album_.ReplaceMode;
    swapPending_ = false;
    // Tests the mode just switched to. The text is saved on entering Replace mode because the swap
    // clicks load other comments into the box.
    if (album_.ReplaceMode && hasSlot(album_.CurImage)) comment(album_.CurImage) = edit1_;
}

void LayoutEditor::Button1Click() {
    Album& a = album_;
    // Stored before the write, so the index page is built with the text now in the box.
    if (hasSlot(a.CurImage)) comment(a.CurImage) = edit1_;
    editorBusy_ = true;
    cellClickActive_ = true;
    TPg& pg = a.Pages[static_cast<std::size_t>(page_)];
    for (int r = 1; r <= pg.Rows; ++r)
        for (int c = 1; c <= pg.Cols; ++c)
            pg.Cells(r, c) = a.EditCells(r, c);
    try {
        WriteIndexPage(a);
    } catch (...) {
        // The editor stays open and usable for another try.
        editorBusy_ = false;
        cellClickActive_ = false;
        throw;
    }
    closed_ = true;
}

} // namespace pictora
