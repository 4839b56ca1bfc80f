// The layout editor's logic: opening, placing, swapping, browsing, comments and OK.
#include "creation/layout_editor.h"
#include "imaging/thumbnail.h"
#include "model/error.h"
#include "model/names.h"
#include "model/texts.h"
#include "support/album_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace pictora;
using namespace pictora::test;

namespace {

// An English album in a temporary folder: count pictures p1.jpg.. with thumbnails for page 1, a
// 2 x 3 table on each page.
class Editor : public ::testing::Test {
protected:
    // May be called several times in one test: the album is rebuilt from scratch, but the
    // temporary folder stays, so files of an earlier round are still there. Columns come before
    // rows in the arguments, while cells are addressed row first. A failed ASSERT leaves only this
    // function, not the test that called it.
    void make(int count, int pages = 1, int cols = 3, int rows = 2) {
        ASSERT_TRUE(dir.isValid());
        a = Album();
        std::vector<TPg> records(static_cast<std::size_t>(pages), MakePage(cols, rows, cols * 100, "Page"));
        StartAlbum(a, dir.path(), 1, records);
        a.ImageCount = count;
        for (int k = 1; k <= count; ++k) {
            // Names are stored from index 0 and kinds from index 1, so picture k has its name at k
            // - 1 and its kind at k.
            a.ImageNames[static_cast<std::size_t>(k - 1)] = QStringLiteral("p%1.jpg").arg(k);
            a.ImageKinds[static_cast<std::size_t>(k)] = 1;
            for (int p = 1; p <= pages; ++p)
                QFile(ThumbFileName(a, p, k)).open(QIODevice::WriteOnly);
        }
        a.CurPage = 1;
        a.LoadCurrentSettings(a.Pages[1]);
    }
    // Runs the editor of each page in turn, pressing OK at once; returns the cells of every page.
    std::vector<std::vector<int>> pressOkOnEveryPage() {
        // The editors run one after another on the same album, so LastPlacedImage carries over
        // from page to page. Page p ends up at index p - 1 of the result.
        std::vector<std::vector<int>> result;
        for (int p = 1; p <= a.PageCount; ++p) {
            a.CurPage = p;
            LayoutEditor e(a);
            e.Button1Click();
            result.push_back(cellsOf(p));
        }
        return result;
    }
    std::vector<int> cellsOf(int p) const {
        // Cells are listed row by row: in a table of 3 columns, cell (2, 1) is element 3 of the
        // result.
        std::vector<int> v;
        const TPg& pg = a.Pages[static_cast<std::size_t>(p)];
        for (int r = 1; r <= pg.Rows; ++r)
            for (int c = 1; c <= pg.Cols; ++c)
                v.push_back(pg.Cells(r, c));
        return v;
    }
    // The editor's working cells of page 1.
    std::vector<int> editCells() const {
        // The loop bounds come from page 1 even when another page is open, which works because
        // make gives every page the same table size.
        std::vector<int> v;
        const TPg& pg = a.Pages[1];
        for (int r = 1; r <= pg.Rows; ++r)
            for (int c = 1; c <= pg.Cols; ++c)
                v.push_back(a.EditCells(r, c));
        return v;
    }
    QString comment(int k) const { return a.Comments[static_cast<std::size_t>(k - 1)]; }

    // GoogleTest builds a new fixture for each test, so a test starts with an empty folder, and
    // QTemporaryDir deletes it at the end.
    QTemporaryDir dir;
    Album a;
};

// Lists from..to and pads with zeros, the value of an empty cell. With from greater than to the
// run is empty, so Range(1, 0, 6) is six empty cells. A padTo smaller than the run would cut it
// off.
std::vector<int> Range(int from, int to, int padTo) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    v.resize(static_cast<std::size_t>(padTo), 0);
    return v;
}

// A page holds 4 x 6 = 24 cells. Page 1 takes pictures 1 to 24, page 2 the remaining 6 and then 18
// empty cells, and page 3 begins again at picture 1 because page 2 used up the list.
TEST_F(Editor, AutoFillRunsThroughThePagesAndStartsAgain) {
    // 30 pictures, three pages of 4 rows x 6 columns
    make(30, 3, 6, 4);
    a.AutoFill = true;
    const auto pages = pressOkOnEveryPage();
    EXPECT_EQ(pages[0], Range(1, 24, 24));
    EXPECT_EQ(pages[1], Range(25, 30, 24));
    EXPECT_EQ(pages[2], Range(1, 24, 24));
}

TEST_F(Editor, AutoFillWithExactlyOnePageOfPictures) {
    make(24, 2, 6, 4);
    a.AutoFill = true;
    a.CurPage = 1;
    {
        LayoutEditor e(a);
        // The counter is checked before OK is pressed: filling the page uses all 24 pictures, and
        // opening already leaves it at 0 instead of 24.
        EXPECT_EQ(a.LastPlacedImage, 0);
        e.Button1Click();
    }
    // This opens page 1 a second time before page 2. Each opening uses the whole list, so page 2
    // must again begin at picture 1.
    const auto pages = pressOkOnEveryPage();
    EXPECT_EQ(pages[1], Range(1, 24, 24));
}

TEST_F(Editor, WithoutAutoFillPagesOpenEmptyAtTheNextPicture) {
    make(5, 3);
    std::vector<int> opened;
    for (int p = 1; p <= 3; ++p) {
        a.CurPage = p;
        LayoutEditor e(a);
        opened.push_back(e.currentImage());
        EXPECT_EQ(editCells(), Range(1, 0, 6));
        // The list counts from 0 and pictures from 1, hence the difference of one.
        EXPECT_EQ(e.listIndex(), e.currentImage() - 1);
        EXPECT_EQ(e.shownThumbnail(), ThumbFileName(a, p, e.currentImage()));
        e.Button1Click();
    }
    EXPECT_EQ(opened, (std::vector<int>{1, 2, 3}));
}

TEST_F(Editor, KnownAlbumOpensWithThePageCells) {
    // Either flag alone, Generated or HasFileName, is enough for the editor to take over the
    // page's stored cells. AutoFill is on in both rounds to prove that it does not overwrite them.
    for (bool generated : {false, true}) {
        make(6);
        a.AutoFill = true;
        a.Generated = generated;
        a.HasFileName = !generated;
        a.Pages[1].Cells(2, 3) = 4;
        a.LastPlacedImage = 2;
        LayoutEditor e(a);
        EXPECT_EQ(editCells(), (std::vector<int>{0, 0, 0, 0, 0, 4}));
        EXPECT_EQ(e.cells()(2, 3), 4);
        EXPECT_EQ(a.LastPlacedImage, 3); // advanced by one, not by the table
        EXPECT_EQ(e.currentImage(), 3);
    }
}

TEST_F(Editor, NamesAsCommentsFillOnlyEmptyComments) {
    make(3);
    a.NamesAsComments = true;
    // Index 1 belongs to picture 2, whose own comment must survive while its neighbours receive
    // their file names.
    a.Comments[1] = QStringLiteral("mine");
    LayoutEditor e(a);
    EXPECT_EQ(comment(1), "p1.jpg");
    EXPECT_EQ(comment(2), "mine");
    EXPECT_EQ(comment(3), "p3.jpg");
    EXPECT_EQ(e.commentText(), "p1.jpg");
}

TEST_F(Editor, OpeningBeyondTheLastPictureStartsAtOne) {
    make(3);
    // The counter names the picture before the one to open, so 3 would lead to picture 4 of 3. The
    // editor falls back to picture 1 and leaves the counter at 0, whereas an ordinary opening at
    // picture 1 leaves it at 1.
    a.LastPlacedImage = 3;
    LayoutEditor e(a);
    EXPECT_EQ(e.currentImage(), 1);
    EXPECT_EQ(a.LastPlacedImage, 0);
}

TEST_F(Editor, InsertModePlacesTheCurrentPicture) {
    make(4);
    LayoutEditor e(a);
    e.DrawGrid1SelectCell(1, 1);
    // Moves on from picture 1 to picture 2. Placing a picture does not advance by itself, which is
    // why the next two clicks both place picture 2.
    e.Image1Click();
    e.DrawGrid1SelectCell(1, 1); // the second picture wins
    e.DrawGrid1SelectCell(2, 3); // and may stand twice
    e.DrawGrid1SelectCell(3, 1); // outside the table: ignored
    EXPECT_EQ(editCells(), (std::vector<int>{2, 0, 0, 0, 0, 2}));
    // Reads the matrix directly, because editCells covers just the 2 x 3 table and would not
    // reveal a write to row 3.
    EXPECT_EQ(e.cells()(3, 1), 0);
}

TEST_F(Editor, ReplaceModeSwapsTwoCells) {
    make(4);
    LayoutEditor e(a);
    e.DrawGrid1SelectCell(1, 1); // picture 1
    e.BitBtn1Click();
    EXPECT_TRUE(e.replaceMode());
    // In Replace mode the first click remembers the cell and makes its picture current; cells
    // change only with the second click.
    e.DrawGrid1SelectCell(1, 1);
    EXPECT_TRUE(e.swapPending());
    EXPECT_EQ(e.currentImage(), 1);
    e.DrawGrid1SelectCell(2, 2); // empty: the picture moves
    EXPECT_FALSE(e.swapPending());
    EXPECT_EQ(editCells(), (std::vector<int>{0, 0, 0, 0, 1, 0}));
    // After a swap the current picture is the one the second cell held before it. That cell was
    // empty, so the current picture is 0, and thumbnail and comment are blank.
    EXPECT_EQ(e.currentImage(), 0);
    EXPECT_TRUE(e.shownThumbnail().isEmpty());
    EXPECT_TRUE(e.commentText().isEmpty());
    // the same cell twice changes nothing
    e.DrawGrid1SelectCell(2, 2);
    // This second click completes a swap of the cell with itself, so picture 1 has to remain where
    // it is.
    e.DrawGrid1SelectCell(2, 2);
    EXPECT_EQ(editCells(), (std::vector<int>{0, 0, 0, 0, 1, 0}));
}

TEST_F(Editor, SwapOfTwoFilledCellsShowsTheSecondCellsPicture) {
    make(4);
    a.Comments[2] = QStringLiteral("three");
    LayoutEditor e(a);
    e.DrawGrid1SelectCell(1, 1);
    // List index 2 is picture 3, so the first row holds 1, 3 before the swap and 3, 1 after it.
    // The picture shown is then 3, which the second cell held when it was clicked.
    e.ComboBox1Change(2);
    e.DrawGrid1SelectCell(1, 2);
    e.BitBtn1Click();
    e.DrawGrid1SelectCell(1, 1);
    e.DrawGrid1SelectCell(1, 2);
    EXPECT_EQ(editCells(), (std::vector<int>{3, 1, 0, 0, 0, 0}));
    EXPECT_EQ(e.currentImage(), 3);
    EXPECT_EQ(e.commentText(), "three");
    EXPECT_EQ(e.listIndex(), 2);
}

TEST_F(Editor, EmptyCellInReplaceModeThenInsertEmptiesCells) {
    make(4);
    // Marks the album as known, so the editor starts from the cells set on the page instead of an
    // empty table.
    a.Generated = true;
    a.Pages[1].Cells(1, 2) = 2;
    LayoutEditor e(a);
    e.BitBtn1Click();
    e.DrawGrid1SelectCell(1, 1); // empty: no current picture
    e.BitBtn1Click();
    EXPECT_EQ(e.currentImage(), 0);
    // With current picture 0 there is no comment this text could belong to. The loop at the end
    // checks that no later step stores it under one of the four pictures.
    e.setCommentText("lost");
    // Insert mode writes the current picture number into the cell, and here that number is 0, so
    // picture 2 is removed from it.
    e.DrawGrid1SelectCell(1, 2);
    EXPECT_EQ(e.cells()(1, 2), 0);
    e.Image1Click(); // continues at picture 1
    EXPECT_EQ(e.currentImage(), 1);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NE(comment(k), "lost");
}

TEST_F(Editor, HalfMadeSwapIsDroppedByTheModeButton) {
    make(4);
    a.Generated = true;
    a.Pages[1].Cells(1, 1) = 1;
    a.Pages[1].Cells(1, 2) = 2;
    LayoutEditor e(a);
    e.BitBtn1Click();
    e.DrawGrid1SelectCell(1, 1);
    e.BitBtn1Click();
    // The two presses leave Replace mode and enter it again. If the first cell were still
    // remembered, the next click would swap 1 and 2 instead of starting a new swap.
    e.BitBtn1Click();
    e.DrawGrid1SelectCell(1, 2); // a new first click, not the end of the old swap
    EXPECT_TRUE(e.swapPending());
    EXPECT_EQ(editCells(), (std::vector<int>{1, 2, 0, 0, 0, 0}));
}

TEST_F(Editor, NextPictureWrapsAndTheNextPageOpensAtOne) {
    make(3, 2);
    // Opening advances the counter from 2 to 3, the last picture, so a single click on the image
    // is enough to wrap to picture 1.
    a.LastPlacedImage = 2;
    a.CurPage = 1;
    {
        LayoutEditor e(a);
        EXPECT_EQ(e.currentImage(), 3);
        e.Image1Click();
        EXPECT_EQ(e.currentImage(), 1);
        EXPECT_EQ(e.listIndex(), 0);
        e.Button1Click();
    }
    a.CurPage = 2;
    // The first editor is gone by now; what links the two pages is the counter in the album. Page
    // 2 opens at picture 1, the one page 1 was showing after the wrap.
    LayoutEditor next(a);
    EXPECT_EQ(next.currentImage(), 1);
}

TEST_F(Editor, BrowsingSetsWhereTheNextPageOpens) {
    make(6, 2);
    a.CurPage = 1;
    {
        LayoutEditor e(a);
        e.ComboBox1Change(3); // picture 4
        // Browsing stores one less than the picture shown, because opening a page adds one.
        // Picture 4 gives 3; after the click picture 5 is shown, and page 2 opens at 5 as well,
        // not at 6.
        EXPECT_EQ(a.LastPlacedImage, 3);
        e.Image1Click();
        EXPECT_EQ(e.currentImage(), 5);
        e.Button1Click();
    }
    a.CurPage = 2;
    LayoutEditor next(a);
    EXPECT_EQ(next.currentImage(), 5);
}

TEST_F(Editor, ChangeImageSkipsPicturesWithoutThumbnails) {
    make(5);
    // The thumbnails of pictures 2 and 3 are missing, so one click has to go from 1 directly to 4,
    // and list, comment and thumbnail must all follow to the same picture.
    QFile::remove(ThumbFileName(a, 1, 2));
    QFile::remove(ThumbFileName(a, 1, 3));
    a.Comments[3] = QStringLiteral("four");
    LayoutEditor e(a);
    e.Image1Click();
    EXPECT_EQ(e.currentImage(), 4);
    EXPECT_EQ(e.listIndex(), 3);
    EXPECT_EQ(e.commentText(), "four");
    EXPECT_EQ(e.shownThumbnail(), ThumbFileName(a, 1, 4));
    EXPECT_EQ(a.LastPlacedImage, 1); // set before the skip
}

TEST_F(Editor, ChangeImageWithNoThumbnailsLeavesThePictureShown) {
    make(3);
    a.Comments[0] = QStringLiteral("one");
    LayoutEditor e(a);
    for (int k = 1; k <= 3; ++k)
        QFile::remove(ThumbFileName(a, 1, k));
    e.setCommentText("");
    e.Image1Click();
    EXPECT_EQ(e.shownThumbnail(), ThumbFileName(a, 1, 1));
    // The box keeps the emptied text; reloading the comment of picture 1 would have brought back
    // "one".
    EXPECT_EQ(e.commentText(), "");
    EXPECT_FALSE(e.busy());
}

// Where the comment box is stored: a table of (action, box text, stored comment of picture 1).
TEST_F(Editor, CommentsAreStoredWhereTheRulesSay) {
    // An empty box is the telling case: browsing by image or list keeps the old comment, while the
    // mode button and OK store the empty text and so erase it. A click on a cell stores nothing,
    // nor does leaving Replace mode.
    struct Case {
        const char* action;
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {"next picture", "new", "new"},
        {"next picture", "", "old"},
        {"list choice", "new", "new"},
        {"list choice", "", "old"},
        {"to replace", "", ""},
        {"to replace", "new", "new"},
        {"ok", "", ""},
        {"ok", "new", "new"},
        {"cell click", "new", "old"},
        {"replace then edit", "new", "old"},
    };
    for (const Case& c : cases) {
        // Each case gets a new album, so a comment stored by one case cannot make the next one
        // pass.
        make(3);
        a.Comments[0] = QStringLiteral("old");
        LayoutEditor e(a);
        // Copied into a std::string so that the comparisons below compare the text and not the
        // pointers.
        const std::string action = c.action;
        if (action == "replace then edit") {
            e.BitBtn1Click();
            e.setCommentText(c.typed);
            e.BitBtn1Click(); // back to Insert: nothing stored
        } else {
            e.setCommentText(c.typed);
            if (action == "next picture") e.Image1Click();
            if (action == "list choice") e.ComboBox1Change(2);
            if (action == "to replace") e.BitBtn1Click();
            if (action == "ok") e.Button1Click();
            if (action == "cell click") e.DrawGrid1SelectCell(1, 1);
        }
        EXPECT_EQ(comment(1), c.stored) << c.action << " with '" << c.typed.toStdString() << "'";
    }
}

TEST_F(Editor, ReplaceModeIgnoresBrowsing) {
    make(4);
    LayoutEditor e(a);
    e.BitBtn1Click();
    e.Image1Click();
    e.ComboBox1Change(3);
    EXPECT_EQ(e.currentImage(), 1);
    EXPECT_EQ(e.listIndex(), 0);
    // Opening at picture 1 set the counter to 1. Browsing in Insert mode would have changed it, so
    // the next page's start is protected along with the display.
    EXPECT_EQ(a.LastPlacedImage, 1);
}

TEST_F(Editor, QuotesTypedBecomeAsterisks) {
    QString typed;
    // The key filter handles one character at a time and returns its replacement. The apostrophe
    // and both double quotes change; the other characters pass through.
    for (QChar ch : QStringLiteral("it's \"ok\""))
        typed += LayoutEditor::Edit1KeyPress(ch);
    EXPECT_EQ(typed, "it*s *ok*");
}

TEST_F(Editor, CaptionHintAndButtonFollowTheMode) {
    for (int lang : {0, 1}) {
        make(2);
        // make starts the album in language 1, so the language has to be set before the editor is
        // built.
        a.Lang = static_cast<uint8_t>(lang);
        a.CurPage = 1;
        LayoutEditor e(a);
        EXPECT_EQ(e.caption(), Msg(62, lang) + "1." + Msg(66, lang));
        EXPECT_EQ(e.hint(), Msg(69, lang));
        EXPECT_EQ(e.modeButtonText(), Msg(63, lang));
        e.BitBtn1Click();
        EXPECT_EQ(e.caption(), Msg(62, lang) + "1." + Msg(70, lang));
        EXPECT_EQ(e.hint(), Msg(72, lang));
        EXPECT_EQ(e.modeButtonText(), Msg(64, lang));
    }
    // The checks in the loop build both sides from the same message table. This one fixes the
    // English wording and spacing literally.
    EXPECT_EQ(Msg(62, 1) + "1." + Msg(66, 1), "Place small images into the table 1.  Insert images.");
    EXPECT_EQ(LayoutEditor::HelpLines(1),
              (QStringList{Msg(65, 1), " ", Msg(66, 1), "", Msg(67, 1), "", Msg(70, 1), "", Msg(71, 1)}));
}

TEST_F(Editor, ListHoldsThePictureNames) {
    make(3);
    LayoutEditor e(a);
    EXPECT_EQ(e.listItems(), (QStringList{"p1.jpg", "p2.jpg", "p3.jpg"}));
}

TEST_F(Editor, CellsAndTheListAreNamedForAScreenReaderInBothLanguages) {
    for (int lang : {0, 1}) {
        make(3);
        a.Lang = static_cast<uint8_t>(lang);
        LayoutEditor e(a);
        e.DrawGrid1SelectCell(1, 2); // picture 1, without a comment
        a.Comments[1] = QStringLiteral("Hill at dawn");
        // Written straight into the working cells after opening, without a click. The cell texts
        // must therefore be put together from the album as it is when they are asked for.
        a.EditCells(2, 3) = 2;
        a.EditCells(2, 1) = 99; // no picture of the scan: read as empty, as it is painted
        // QString::arg fills the lowest numbered place first, so the row goes in before the
        // column.
        const QString at12 = Msg(CellPosition, lang).arg(1).arg(2) + ": ";
        EXPECT_EQ(e.cellText(1, 2), at12 + "p1.jpg");
        EXPECT_EQ(e.cellText(2, 3), Msg(CellPosition, lang).arg(2).arg(3) + ": p2.jpg, Hill at dawn");
        EXPECT_EQ(e.cellText(1, 1), Msg(CellPosition, lang).arg(1).arg(1) + ": " + Msg(EmptyCell, lang));
        EXPECT_TRUE(e.cellText(2, 1).endsWith(Msg(EmptyCell, lang)));
        EXPECT_EQ(e.listCaption(), Msg(PictureList, lang));
    }
    EXPECT_EQ(Msg(CellPosition, 1).arg(2).arg(3), "row 2, column 3");
}

TEST_F(Editor, WindowSeesThePagesTableCellsAndThumbnails) {
    // The table has 4 columns and 3 rows. Page 2 gets its own cell height so that sizes taken from
    // page 1 would be noticed.
    make(3, 2, 4, 3);
    a.Pages[2].CellHeight = 77;
    a.CurPage = 2;
    a.Generated = true;
    a.Pages[2].Cells(1, 1) = 2;
    a.Pages[2].Cells(3, 4) = 3;
    a.Pages[2].Cells(3, 5) = 1; // outside the 3 x 4 table
    a.Pages[2].Cells(2, 2) = 7; // a number the scan no longer has
    LayoutEditor e(a);
    const TPg& pg = a.Pages[2];
    EXPECT_EQ(e.table(), (EditorTable{pg.TableWidth, 4, 3, pg.CellWidth, 77}));
    EXPECT_EQ(e.cellPicture(1, 1), 2);
    EXPECT_EQ(e.cellPicture(3, 4), 3);
    EXPECT_EQ(e.cellPicture(3, 5), 0);
    EXPECT_EQ(e.cellPicture(0, 1), 0);
    EXPECT_EQ(e.cellPicture(4, 1), 0);
    // An unknown picture number is passed on as it is; it is thumbnailFile(7) that turns it into
    // no file. A position outside the table, in contrast, reads as 0 even where the matrix holds a
    // picture.
    EXPECT_EQ(e.cellPicture(2, 2), 7);
    // each picture's thumbnail of this page; nothing for an empty cell or an unknown number
    EXPECT_EQ(e.thumbnailFile(2), ThumbFileName(a, 2, 2));
    EXPECT_TRUE(e.thumbnailFile(2).endsWith("s_2_1_p2.jpg"));
    EXPECT_EQ(e.thumbnailFile(0), QString());
    EXPECT_EQ(e.thumbnailFile(7), QString());
    EXPECT_EQ(e.language(), 1);
    e.DrawGrid1SelectCell(2, 3);
    EXPECT_EQ(e.cellPicture(2, 3), e.currentImage());
}

TEST_F(Editor, DamagedTableSizesStayWithinTheCellMatrix) {
    make(1);
    // Sizes are limited on both sides: 500 rows come down to CellStorage, the negative column
    // count and width go up to 0. With no columns, even cell (1, 1) lies outside the table.
    a.Pages[1].Rows = 500;
    a.Pages[1].Cols = -3;
    a.Pages[1].CellWidth = -1;
    LayoutEditor e(a);
    EXPECT_EQ(e.table().rows, CellStorage);
    EXPECT_EQ(e.table().cols, 0);
    EXPECT_EQ(e.table().cellWidth, 0);
    EXPECT_EQ(e.cellPicture(1, 1), 0);
}

TEST_F(Editor, OkStoresTheCellsOfTheTableOnlyAndWritesThePage) {
    make(3);
    // OK copies cell by cell within the table. Copying the whole matrix would replace this 9 with
    // the editor's own value.
    a.Pages[1].Cells(3, 3) = 9; // outside the 2 x 3 table: kept
    LayoutEditor e(a);
    e.DrawGrid1SelectCell(2, 1);
    e.Button1Click();
    EXPECT_TRUE(e.closed());
    EXPECT_EQ(cellsOf(1), (std::vector<int>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(a.Pages[1].Cells(3, 3), 9);
    EXPECT_TRUE(QFile::exists(dir.filePath("index.htm")));
}

TEST_F(Editor, FailedWriteKeepsTheEditorOpenForAnotherTry) {
    make(3);
    LayoutEditor e(a);
    e.DrawGrid1SelectCell(1, 1);
    e.setCommentText("first");
    // A folder of the same name makes it impossible to open index.htm for writing, which forces
    // the failure without touching permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir("index.htm"));
    try {
        e.Button1Click();
        FAIL() << "no error";
    } catch (const Error& err) {
        EXPECT_TRUE(err.text().contains(dir.filePath("index.htm")));
    }
    EXPECT_FALSE(e.closed());
    // The busy state has to be cleared on the way out of the exception too, or the editor would
    // stay marked as busy.
    EXPECT_FALSE(e.busy());
    // the comment and the layout are already in the model
    EXPECT_EQ(comment(1), "first");
    EXPECT_EQ(a.Pages[1].Cells(1, 1), 1);
    // Changes the layout between the two tries, so the second OK must store the cells anew and not
    // just repeat the write.
    e.DrawGrid1SelectCell(1, 2);
    ASSERT_TRUE(QDir(dir.path()).rmdir("index.htm"));
    e.Button1Click();
    EXPECT_TRUE(e.closed());
    EXPECT_EQ(a.Pages[1].Cells(1, 2), 1);
}

TEST_F(Editor, AlbumWithoutPicturesOpensAndCloses) {
    make(0);
    LayoutEditor e(a);
    // The current picture is 1 although there is none, while the list has no selection at all.
    // Browsing and OK must cope with a number that has no name, comment or thumbnail behind it.
    EXPECT_EQ(e.currentImage(), 1);
    EXPECT_EQ(e.listIndex(), -1);
    e.Image1Click();
    e.ComboBox1Change(0);
    e.Button1Click();
    EXPECT_TRUE(e.closed());
}

} // namespace

namespace {

// Thumbnails made for screens of twice the density are shown at the size the page gives them.
TEST_F(Editor, ShowsHighDensityThumbnailsAtThePagesSize) {
    make(1);
    // Sizes are derived from the page's own thumbnail box. With a box of 100 and HiDpi on, a 200 x
    // 199 file is shown at 100 x 99, the odd side rounded down; an 80 x 30 file already fits and
    // is not halved.
    const int box = ThumbnailBox(a.Pages[1]);
    const struct {
        bool hiDpi;
        QSize file, shown;
    } cases[] = {{false, {box, box / 2}, {box, box / 2}},
                 {true, {2 * box, box}, {box, box / 2}},
                 {true, {2 * box, 2 * box - 1}, {box, box - 1}},
                 {true, {box - 20, 30}, {box - 20, 30}}}; // smaller than the box: as it is
    for (const auto& c : cases) {
        // Set before the editor is built, so each case opens with its own density setting.
        a.Options.HiDpi = c.hiDpi;
        LayoutEditor e(a);
        EXPECT_EQ(e.shownSize(c.file), c.shown) << c.hiDpi << " " << c.file.width() << "x" << c.file.height();
    }
}

} // namespace
