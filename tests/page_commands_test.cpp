// Resizing, swapping, adding and deleting index pages.
#include "model/texts.h"
#include "shell/page_commands.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pictora;
using pictora::testing::ScriptedDialogs;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// An album of n built pages, each different: width, counts, header, design and cells.
Album BuiltAlbum(int n) {
    Album a;
    a.Lang = 1;
    a.PageCount = n;
    // Pages gets n + 1 records, because page numbers start at 1 and Pages[0] is scratch. PageCount
    // is set on its own, so the two must be kept in step.
    a.ResizePages(n);
    a.Generated = true;
    for (int p = 1; p <= n; ++p) {
        TPg& g = a.Pages[p];
        g.TableWidth = 500 + p;
        g.Cols = 5;
        g.Rows = 3;
        g.CellWidth = g.CellHeight = g.TableWidth / g.Cols;
        g.HeadText = U("Page ") + QString::number(p);
        g.IndexFontName = U("Font") + QString::number(p);
        // True on even pages only, so that pages 1 and 2 differ in this flag too and a swap that
        // missed it would show.
        g.ScriptPages = p % 2 == 0;
        g.Cells(1, 1) = p;
        // Row 3, column 5 is the last cell of the 3 by 5 table. The resizing test shrinks the
        // table and looks here for 10 on page 1 and 20 on page 2.
        g.Cells(3, 5) = 10 * p;
        // File names are kept beside the page records, not in them: index.html for page 1,
        // photo2.htm for page 2.
        a.PageFiles[p] = p == 1 ? U("index.html") : U("photo") + QString::number(p) + U(".htm");
    }
    a.CurPage = 1;
    a.AllEnabled();
    return a;
}

} // namespace

TEST(MovePages, SwapMovesTheRecordButNotTheFileNames) {
    Album a = BuiltAlbum(2);
    // These must be copies, not references, since the swap overwrites both records before they are
    // compared.
    const TPg one = a.Pages[1], two = a.Pages[2];
    ScriptedDialogs d;
    // The handler plays the user while N12Click has the dialog up. Box 0 is left at page 1, as its
    // preview shows, and only box 1 is set.
    d.onMovePages = [](MovePagesDialog& m) {
        EXPECT_EQ(m.items(), (QStringList{U("1"), U("2")}));
        EXPECT_EQ(m.preview(0), U("Page 1"));
        m.setComboText(1, U("2"));
        EXPECT_EQ(m.preview(1), U("Page 2"));
        EXPECT_TRUE(m.Ok());
    };
    N12Click(a, d);
    EXPECT_EQ(a.Pages[1], two);
    EXPECT_EQ(a.Pages[2], one);
    EXPECT_EQ(a.PageFiles[1], U("index.html"));
    EXPECT_TRUE(a.Modified);
}

TEST(MovePages, SamePageCancelAndNumbersOutsideTheAlbum) {
    Album a = BuiltAlbum(3);
    const Album before = a;
    ScriptedDialogs d;
    // 2 with 2 changes nothing but marks the album modified.
    d.onMovePages = [](MovePagesDialog& m) {
        m.setComboText(0, U("2"));
        m.setComboText(1, U("2"));
        m.Ok();
    };
    N12Click(a, d);
    EXPECT_TRUE(
        std::equal(a.Pages.begin() + 1, a.Pages.end(), before.Pages.begin() + 1)); // Pages[0] is scratch
    EXPECT_TRUE(a.Modified);

    // Cancel, or closing the window, swaps nothing and leaves Modified as it was.
    a.Modified = false;
    d.onMovePages = [](MovePagesDialog& m) { m.Cancel(); };
    N12Click(a, d);
    EXPECT_FALSE(a.Modified);

    // A typed number above the page count is refused and the dialog stays; 0 swaps nothing.
    d.onMovePages = [&](MovePagesDialog& m) {
        // With three pages, 4 is one too many. Choosing it only empties the preview; the error
        // comes with Ok().
        m.setComboText(1, U("4"));
        EXPECT_TRUE(m.preview(1).isEmpty());
        EXPECT_FALSE(m.Ok());
        // Text that is no number is reported at once on the change, and again by Ok().
        m.setComboText(1, U("seven"));
        EXPECT_FALSE(m.Ok());
        // Ok() accepts 0, but unlike 2 with 2 it leaves Modified false.
        m.setComboText(1, U("0"));
        EXPECT_TRUE(m.Ok());
    };
    N12Click(a, d);
    // The same ScriptedDialogs served the two earlier clicks, so this count also shows that they
    // raised no error.
    EXPECT_EQ(d.errors.size(), 3); // 4 on OK; "seven" on change and on OK
    EXPECT_TRUE(
        std::equal(a.Pages.begin() + 1, a.Pages.end(), before.Pages.begin() + 1)); // Pages[0] is scratch
    EXPECT_FALSE(a.Modified);
}

TEST(AddPage, OnAOnePageAlbum) {
    Album a = BuiltAlbum(1);
    // Starts false so that the check at the end proves that the second page turned it on.
    a.PageSelectForm = false;
    a.HasFileName = true;
    ScriptedDialogs d;
    d.yesNo.push_back(true);
    // One dialog asks twice and reuses edit1: it holds the width, 501, until the first Ok(), then
    // the columns, 5, with the rows in edit2. The second Ok() finishes.
    d.onTableSize = [](TableSizeDialog& t) {
        EXPECT_EQ(t.caption(), U("Page 2"));
        EXPECT_EQ(t.edit1, U("501")); // from page 1
        t.Ok();
        EXPECT_EQ(t.edit1, U("5"));
        EXPECT_EQ(t.edit2, U("3"));
        t.Ok();
    };
    // The album is captured by reference to see its state in the middle of the command: AddingPage
    // is set and HasFileName cleared here, and both are back when N13Click returns.
    d.onHeader = [&](HeaderDialog& h) {
        EXPECT_TRUE(a.AddingPage);
        EXPECT_FALSE(a.HasFileName);
        EXPECT_EQ(h.edit1, U("Page 1")); // the page before
        EXPECT_TRUE(h.checkBox2.enabled);
        h.Ok();
    };
    N13Click(a, d);
    EXPECT_EQ(d.questions, QStringList{Msg(12, 1) + U("?")});
    EXPECT_EQ(d.dialogsShown,
              (QStringList{U("TableSize 2"), U("Header"), U("IndexDesign"), U("PictureDesign")}));
    EXPECT_EQ(a.PageCount, 2);
    EXPECT_EQ(a.Pages.size(), 3u);
    // The new page takes its header from page 1, but its cells start out empty.
    EXPECT_EQ(a.Pages[2].Cells, CellMatrix{});
    EXPECT_EQ(a.Pages[2].HeadText, U("Page 1"));
    EXPECT_TRUE(a.PageSelectForm);
    EXPECT_TRUE(a.HasFileName);
    EXPECT_FALSE(a.AddingPage);
    EXPECT_TRUE(a.Modified);
    EXPECT_TRUE(a.Window.enabled(Command::MovePages));
    EXPECT_TRUE(a.Window.enabled(Command::DeleteLastPage));
}

TEST(AddPage, NoAtTheQuestionAndTheFiveHundredFirstPage) {
    Album a = BuiltAlbum(2);
    ScriptedDialogs d;
    // No answer is queued in yesNo, so the question gets No.
    N13Click(a, d); // No
    EXPECT_EQ(a.PageCount, 2);
    EXPECT_FALSE(a.Modified);

    Album full = BuiltAlbum(1);
    // Puts the album at its limit directly instead of adding 499 pages through the dialogs.
    full.PageCount = MaxPages;
    full.ResizePages(MaxPages);
    d.yesNo.push_back(true);
    N13Click(full, d);
    EXPECT_EQ(full.PageCount, 500);
    EXPECT_EQ(d.errors, QStringList{Msg(47, 1)});
    // No dialog was shown by either click, so the refusal comes before the table size is asked
    // for.
    EXPECT_TRUE(d.dialogsShown.isEmpty());
}

TEST(AddPage, QuittingTheTableSizeClosesTheProgram) {
    Album a = BuiltAlbum(2);
    ScriptedDialogs d;
    d.yesNo = {true, true}; // add; then "Wrong number. Exit?" Yes
    d.onTableSize = [](TableSizeDialog& t) {
        // A width of 0 is refused, and the second queued Yes then agrees to exit.
        t.edit1 = U("0");
        t.Ok();
    };
    N13Click(a, d);
    EXPECT_TRUE(a.Cancelled);
    EXPECT_EQ(d.closeRequests, 1);
    EXPECT_EQ(d.dialogsShown, QStringList{U("TableSize 3")}); // no page dialogs after quitting
}

TEST(DeleteLastPage, NeverBelowOnePageAndNoFileTouched) {
    Album a = BuiltAlbum(2);
    a.PageSelectForm = true;
    ScriptedDialogs d;
    d.yesNo = {true, true};
    N14Click(a, d);
    EXPECT_EQ(d.questions.first(), Msg(13, 1) + U("?"));
    EXPECT_EQ(a.PageCount, 1);
    // One page still needs two records, the scratch one and its own.
    EXPECT_EQ(a.Pages.size(), 2u);
    EXPECT_FALSE(a.Window.enabled(Command::DeleteLastPage));
    EXPECT_TRUE(a.Window.enabled(Command::MovePages)); // keeps its state
    EXPECT_FALSE(a.PageSelectForm);
    EXPECT_TRUE(a.Modified);

    // Cleared so that a refused deletion can be told from one that marks the album.
    a.Modified = false;
    N14Click(a, d); // the only page
    EXPECT_EQ(a.PageCount, 1);
    EXPECT_EQ(a.Pages.size(), 2u);
    EXPECT_FALSE(a.Modified);
}

TEST(TableSizeCommand, ResizesEveryPageAndKeepsCellsOutsideTheTable) {
    Album a = BuiltAlbum(2);
    a.HasFileName = true;
    // The command goes through both pages, so starting on page 2 shows whether it comes back to
    // the current one.
    a.CurPage = 2;
    ScriptedDialogs d;
    // Runs the command with one script for every page: the first Ok() keeps the width, the second
    // takes the new columns and rows.
    auto resize = [&](const char* cols, const char* rows) {
        d.onTableSize = [=](TableSizeDialog& t) {
            t.Ok();
            t.edit1 = U(cols);
            t.edit2 = U(rows);
            t.Ok();
        };
        N11Click(a, d);
    };
    resize("3", "2");
    EXPECT_EQ(a.Pages[1].Cols, 3);
    EXPECT_EQ(a.Pages[2].Rows, 2);
    // The table is now 3 columns by 2 rows, so row 3, column 5 is outside it both ways. Keeping
    // its value lets the later growth to 5 by 3 bring it back.
    EXPECT_EQ(a.Pages[1].Cells(3, 5), 10); // outside the table, kept
    EXPECT_EQ(a.CurPage, 2);
    EXPECT_TRUE(a.Modified);
    resize("5", "3");
    EXPECT_EQ(a.Pages[1].Cells(3, 5), 10);
    EXPECT_EQ(a.Pages[2].Cells(3, 5), 20);
    EXPECT_EQ(d.closeRequests, 0);
}

TEST(TableSizeCommand, QuittingSkipsTheRestAndClosesTheProgram) {
    Album a = BuiltAlbum(3);
    a.HasFileName = true;
    ScriptedDialogs d;
    d.yesNo.push_back(true);
    d.onTableSize = [](TableSizeDialog& t) {
        t.edit1 = U("99999");
        t.Ok();
    };
    N11Click(a, d);
    // Of three pages only the first was asked about: Yes to exit ends the loop over the pages.
    EXPECT_EQ(d.dialogsShown, QStringList{U("TableSize 1")});
    EXPECT_EQ(d.closeRequests, 1);
}
