// The settings dialogs' logic, driven as a user would drive their windows.
#include "appearance/design_common.h"
#include "creation/page_steps.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "shell/album_options_dialog.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pictora;
using pictora::testing::ScriptedDialogs;

namespace {

// Literals are decoded as UTF-8. Some case tables below leave a text pointer null, and those rows
// never reach the check that would pass it here.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Pages are numbered from 1, so the tests use Pages[1] up to Pages[pages]. The language set here
// must match the 1 passed to Msg in the expectations, or the message texts would not compare
// equal.
Album NewAlbum(int pages) {
    Album a;
    a.Lang = 1;
    a.PageCount = pages;
    a.ResizePages(pages);
    a.CurPage = 1;
    return a;
}

} // namespace

// ---------------------------------------------------------------- page count

TEST(PageCountDialog, AcceptsUpToFiveHundredAndAnythingBelowOne) {
    // The row for 501 differs from the others: the dialog stays open and reports message 47, yet
    // the count is expected in the album, so the value is stored before the upper limit is
    // checked. Zero and negative counts close the dialog without a message.
    const struct {
        const char* text;
        bool closes;
        int stored;
        int message; // error shown, -1 none
    } cases[] = {
        {"500", true, 500, -1}, {"501", false, 501, 47}, {"0", true, 0, -1},
        {"-3", true, -3, -1},   {" 7 ", true, 7, -1},
    };
    for (const auto& c : cases) {
        Album a = NewAlbum(1);
        ScriptedDialogs d;
        PageCountDialog dialog(a, d);
        // The box opens with the album's present count, here the 1 given to NewAlbum.
        EXPECT_EQ(dialog.edit1, U("1"));
        dialog.edit1 = U(c.text);
        EXPECT_EQ(dialog.Ok(), c.closes) << c.text;
        EXPECT_EQ(a.PageCount, c.stored);
        // The whole error list is compared, so a second or unexpected message fails the case as
        // well as a missing one.
        EXPECT_EQ(d.errors, c.message < 0 ? QStringList{} : QStringList{Msg(c.message, 1)});
        EXPECT_FALSE(a.Cancelled);
    }
}

// Unlike 501, which is stored although refused, text that cannot be read as a number must leave
// the old count of 3 alone.
TEST(PageCountDialog, TextThatIsNoNumberIsReportedAndNotStored) {
    Album a = NewAlbum(3);
    ScriptedDialogs d;
    PageCountDialog dialog(a, d);
    dialog.edit1 = U("many");
    EXPECT_FALSE(dialog.Ok());
    EXPECT_EQ(a.PageCount, 3);
    ASSERT_EQ(d.errors.size(), 1);
    EXPECT_TRUE(d.errors[0].contains(U("many")));
    // A refused OK leaves the dialog open; it is Exit that marks the album cancelled and closes
    // the window.
    dialog.Exit();
    EXPECT_TRUE(a.Cancelled);
    EXPECT_TRUE(dialog.closed());
}

// ---------------------------------------------------------------- table size

TEST(TableSizeDialog, WidthStage) {
    // Widths from 1 to 10000 are accepted. The two refusals treat the box differently: 10001 stays
    // as typed when the question comes up, while 0 and -5 have already been replaced by 10000.
    const struct {
        const char* typed;
        bool accepted;
        const char* boxAtQuestion; // the box's text when the question is asked
    } cases[] = {
        {"10000", true, nullptr}, {"1", true, nullptr},   {"10001", false, "10001"},
        {"0", false, "10000"},    {"-5", false, "10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Album a = NewAlbum(1);
        // These three values are what the dialog shows: the width in the first stage, then 6 and 4
        // in the second. A refused width must leave the 600 in place.
        a.Pages[1].TableWidth = 600;
        a.Pages[1].Cols = 6;
        a.Pages[1].Rows = 4;
        ScriptedDialogs d;
        TableSizeDialog dialog(a, d);
        EXPECT_EQ(dialog.caption(), U("Page 1"));
        EXPECT_TRUE(dialog.widthStage());
        EXPECT_FALSE(dialog.edit2Visible());
        dialog.edit1 = U(c.typed);
        // The answer is queued for every row, but an accepted width asks nothing and leaves it
        // unused, which the empty question list confirms.
        d.yesNo.push_back(false); // No: stay
        // False is expected even for a good width, because accepting it moves the same window on
        // to the column and row counts and does not close it.
        EXPECT_FALSE(dialog.Ok());
        EXPECT_EQ(dialog.widthStage(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(a.Pages[1].TableWidth, U(c.typed).toInt());
            // The first box is reused: it held the width and now holds the number of columns,
            // while the second box, hidden until now, holds the rows.
            EXPECT_EQ(dialog.edit1, U("6"));
            EXPECT_EQ(dialog.edit2, U("4"));
            EXPECT_EQ(dialog.stageTitle(), Msg(50, 1));
            EXPECT_TRUE(d.questions.isEmpty());
        } else {
            EXPECT_EQ(d.questions, QStringList{Msg(51, 1)});
            EXPECT_EQ(dialog.edit1, U(c.boxAtQuestion));
            EXPECT_EQ(a.Pages[1].TableWidth, 600);
            EXPECT_FALSE(a.Cancelled);
        }
    }
}

// The first OK refuses 0 and puts 10000 in the box, and No keeps the dialog open. The second OK
// then reads that 10000, which is the highest accepted width, and moves on to the counts.
TEST(TableSizeDialog, ZeroWidthThenNoThenOkAcceptsTenThousand) {
    Album a = NewAlbum(1);
    a.Pages[1].Cols = 6;
    a.Pages[1].Rows = 4;
    ScriptedDialogs d;
    TableSizeDialog dialog(a, d);
    dialog.edit1 = U("0");
    d.yesNo.push_back(false);
    dialog.Ok();
    dialog.Ok();
    EXPECT_EQ(a.Pages[1].TableWidth, 10000);
    EXPECT_FALSE(dialog.widthStage());
}

TEST(TableSizeDialog, CountsStage) {
    // The cell side is the table width divided by the columns in whole numbers, and the height
    // checked is that side times the rows. So 600 by 1 column gives 600, and 33 rows make 19800,
    // which passes, while 34 make 20400 and bring message 52. For 601 by 6 columns the side is
    // 100.
    const struct {
        int width;
        const char* cols;
        const char* rows;
        bool closes;
        // The 34-row case expects 600 here although OK is refused: the cell size is stored before
        // the height is checked. A count outside its range is caught earlier and stores no cell
        // size.
        int cellWidth; // -1: nothing stored
        int message;   // error shown, -1 none
        bool question;
    } cases[] = {
        {600, "1", "33", true, 600, -1, false},      // 19800 high
        {600, "1", "34", false, 600, 52, false},     // 20400 high: stays in the counts stage
        {10000, "100", "100", true, 100, -1, false}, // 10000 high
        {601, "6", "4", true, 100, -1, false},       // rounding down
        {600, "101", "4", false, -1, -1, true},      {600, "6", "0", false, -1, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cols) + "x" + c.rows);
        Album a = NewAlbum(1);
        a.Pages[1].TableWidth = c.width;
        ScriptedDialogs d;
        TableSizeDialog dialog(a, d);
        // The box already holds the page's width, so one OK without typing reaches the counts
        // stage.
        dialog.Ok(); // width accepted as shown
        ASSERT_FALSE(dialog.widthStage());
        dialog.edit1 = U(c.cols);
        dialog.edit2 = U(c.rows);
        EXPECT_EQ(dialog.Ok(), c.closes);
        // A row with -1 expects 0, the value the cell size has on a page that was never sized.
        EXPECT_EQ(a.Pages[1].CellWidth, c.cellWidth < 0 ? 0 : c.cellWidth);
        // Cells are square, so the height must follow the width in the stored and the untouched
        // cases alike.
        EXPECT_EQ(a.Pages[1].CellHeight, a.Pages[1].CellWidth);
        EXPECT_EQ(d.errors, c.message < 0 ? QStringList{} : QStringList{Msg(c.message, 1)});
        EXPECT_EQ(d.questions.size(), c.question ? 1 : 0);
        EXPECT_FALSE(dialog.widthStage());
    }
}

// Yes makes OK return true although 20000 was not accepted. The return value tells that the window
// closed, not that the input was good; Cancelled is what separates the two.
TEST(TableSizeDialog, YesToTheQuestionQuits) {
    Album a = NewAlbum(1);
    ScriptedDialogs d;
    TableSizeDialog dialog(a, d);
    dialog.edit1 = U("20000");
    d.yesNo.push_back(true);
    EXPECT_TRUE(dialog.Ok());
    EXPECT_TRUE(a.Cancelled);
    EXPECT_TRUE(dialog.closed());
}

// Unreadable text gives an error message in either stage, and the dialog stays in the stage it was
// in.
TEST(TableSizeDialog, TextThatIsNoNumberKeepsTheStage) {
    Album a = NewAlbum(1);
    a.Pages[1].TableWidth = 600;
    ScriptedDialogs d;
    TableSizeDialog dialog(a, d);
    dialog.edit1 = U("wide");
    EXPECT_FALSE(dialog.Ok());
    EXPECT_TRUE(dialog.widthStage());
    EXPECT_EQ(d.errors.size(), 1);
    EXPECT_EQ(a.Pages[1].TableWidth, 600);
    dialog.edit1 = U("700");
    dialog.Ok();
    // The columns are valid and the rows are not. Both boxes have to be read before either is
    // stored, otherwise Cols would become 7.
    dialog.edit1 = U("7");
    dialog.edit2 = U("x");
    EXPECT_FALSE(dialog.Ok());
    EXPECT_EQ(a.Pages[1].Cols, 0); // nothing of that OK stored
    // The width was stored by the earlier OK that ended the first stage, so a failure in the
    // second stage does not take it back.
    EXPECT_EQ(a.Pages[1].TableWidth, 700);
}

// TableSizing chooses the starting values before it shows the dialog; a dialog built directly, as
// in the tests above, shows what the page already holds.
TEST(TableSizing, StartingValues) {
    ScriptedDialogs d;
    // A new album: page 1 at 600, 6, 4; page 2 from page 1 as accepted.
    Album a = NewAlbum(2);
    // The callback plays the user while the dialog is open. Its first OK ends the width stage, so
    // the boxes mean columns and rows from then on.
    d.onTableSize = [](TableSizeDialog& t) {
        EXPECT_EQ(t.edit1, U("600"));
        t.edit1 = U("800");
        t.Ok();
        EXPECT_EQ(t.edit1, U("6"));
        EXPECT_EQ(t.edit2, U("4"));
        t.edit1 = U("5");
        t.edit2 = U("3");
        t.Ok();
    };
    TableSizing(a, d);
    d.onTableSize = [](TableSizeDialog& t) {
        EXPECT_EQ(t.edit1, U("800"));
        t.Ok();
        EXPECT_EQ(t.edit1, U("5"));
        EXPECT_EQ(t.edit2, U("3"));
        t.Ok();
    };
    // Page 2 has to come after page 1 here, because it starts from the values page 1 was given:
    // 800, 5 and 3 instead of 600, 6 and 4.
    a.CurPage = 2;
    TableSizing(a, d);
    // Page 2 accepted everything as shown, so its cell side is 800 / 5 = 160.
    EXPECT_EQ(a.Pages[2].CellWidth, 160);

    // An album with a file shows each page's own values; a template's page 1 keeps the template's.
    for (bool file : {true, false}) {
        Album b = NewAlbum(2);
        // The two passes are opposites: one album has a file and no template, the other a template
        // and no file. Either flag is enough to keep 900, 9 and 2 from being replaced by the new
        // album's defaults.
        b.HasFileName = file;
        b.TemplateLoaded = !file;
        b.Pages[1].TableWidth = 900;
        b.Pages[1].Cols = 9;
        b.Pages[1].Rows = 2;
        d.onTableSize = [](TableSizeDialog& t) {
            EXPECT_EQ(t.edit1, U("900"));
            t.Ok();
            EXPECT_EQ(t.edit1, U("9"));
            EXPECT_EQ(t.edit2, U("2"));
            t.Ok();
        };
        TableSizing(b, d);
    }
}

// ---------------------------------------------------------------- header

TEST(HeaderDialog, OnePageAlbumHidesBothBoxesAndSetsNeither) {
    // The first box is hidden but still ticked. OK must not take that tick at face value, since a
    // one-page album has no other pages to spread a header to or select.
    Album a = NewAlbum(1);
    ScriptedDialogs d;
    HeaderDialog dialog(a, d);
    EXPECT_FALSE(dialog.checkBox1.visible);
    EXPECT_FALSE(dialog.checkBox2.visible);
    EXPECT_TRUE(dialog.checkBox1.checked);
    dialog.Ok();
    EXPECT_FALSE(a.HeadForAll);
    EXPECT_FALSE(a.PageSelectForm);
}

TEST(HeaderDialog, DefaultFontOfANewAlbum) {
    Album a = NewAlbum(2);
    ScriptedDialogs d;
    HeaderDialog dialog(a, d);
    // The dialog holds colours with red in the lowest byte, while the album stores red in the
    // highest. The same maroon is therefore 0x000080 here and 0x800000 once OK has stored it.
    EXPECT_EQ(dialog.font, (FontChoice{U("MS Sans Serif"), 32, 0x000080}));
    EXPECT_EQ(DefaultHeaderFont(120).pixelHeight, 40);
    EXPECT_EQ(dialog.caption(), U("Enter a header of page 1"));
    dialog.Ok();
    EXPECT_EQ(a.CurHeadFontColor, 0x800000); // maroon, written #800000
    EXPECT_EQ(a.CurHeadFontSize, 32);
    EXPECT_EQ(a.CurHeadFontName, U("MS Sans Serif"));
    // Both boxes were left as they opened, so with two pages the defaults turn both options on.
    EXPECT_TRUE(a.HeadForAll);
    EXPECT_TRUE(a.PageSelectForm);
}

TEST(HeaderDialog, StartingValues) {
    // Size and face name mark which page a header came from: size 10 goes with \"Face10\" and size
    // 20 with \"Face20\", so one number identifies the source.
    auto page = [](const char* text, int size, int color) {
        TPg g;
        g.HeadText = U(text);
        g.HeadFontSize = size;
        g.HeadFontName = U("Face") + QString::number(size);
        g.HeadFontColor = color;
        // Only the page of size 20 has a background colour, so the colour also shows the source.
        // The row for a new page 2 expects white although page 2 has a colour set, because its
        // header came from page 1.
        g.IndexBackColorSet = size == 20;
        g.IndexBackColor = 0x102030;
        return g;
    };
    // The flags choose the source. An album with a file or a generated one shows the current
    // page's own header, but a page being added takes the one before it even when the album has a
    // file. A template's page 1 gives its font and an empty text, and a plain new page 1 gets the
    // default font.
    const struct {
        const char* what;
        bool file, generated, adding, templ;
        int curPage;
        const char* text;
        int size;
    } cases[] = {
        {"existing album, own page", true, false, false, false, 2, "two", 20},
        {"generated album, own page", false, true, false, false, 2, "two", 20},
        {"new page 2 from page 1", false, false, false, false, 2, "one", 10},
        {"added page from the page before", true, false, true, false, 2, "one", 10},
        {"template page 1: font, no text", false, false, false, true, 1, "", 10},
        {"new page 1: default font", false, false, false, false, 1, "", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Album a = NewAlbum(2);
        a.Pages[1] = page("one", 10, 0x112233);
        a.Pages[2] = page("two", 20, 0x445566);
        a.HasFileName = c.file;
        a.Generated = c.generated;
        a.AddingPage = c.adding;
        a.TemplateLoaded = c.templ;
        a.CurPage = c.curPage;
        ScriptedDialogs d;
        HeaderDialog dialog(a, d);
        EXPECT_EQ(dialog.edit1, U(c.text));
        EXPECT_EQ(dialog.font.pixelHeight, c.size);
        // Page one's stored 0x112233 has its outer bytes swapped for display, giving 0x332211.
        if (c.size == 10) {
            EXPECT_EQ(dialog.font.color, 0x332211); // shown in the toolkit's form
        }
        // the header shown on the page's own background, else on a browser's white
        EXPECT_EQ(dialog.pageColor, c.size == 20 ? 0x302010 : 0xFFFFFF);
    }
}

// A box can be ticked and disabled at once. On page 2 of a new album the selector box shows a tick
// while the option is off, and OK must then leave the option off.
TEST(HeaderDialog, BoxesOnLaterAndAddedPages) {
    Album a = NewAlbum(2);
    a.CurPage = 2;
    a.PageSelectForm = false;
    ScriptedDialogs d;
    {
        HeaderDialog dialog(a, d);
        EXPECT_FALSE(dialog.checkBox1.enabled);
        EXPECT_FALSE(dialog.checkBox1.checked);
        EXPECT_FALSE(dialog.checkBox2.enabled);
        EXPECT_TRUE(dialog.checkBox2.checked);
        dialog.Ok();
        EXPECT_FALSE(a.PageSelectForm); // page 2 of a new album cannot switch it on
    }
    // The flag is set before the second dialog is built, since the box's enabled state is checked
    // straight after construction.
    a.AddingPage = true;
    {
        HeaderDialog dialog(a, d);
        EXPECT_TRUE(dialog.checkBox2.enabled);
        dialog.Ok();
        EXPECT_TRUE(a.PageSelectForm); // a second page added to a one-page album may
    }
}

// The selector option can be switched on through its box but not off: OK with the box cleared
// leaves PageSelectForm true. The other box does work both ways, and HeadForAll ends up false.
TEST(HeaderDialog, UntickingTheSelectorLeavesItOnAndQuotesBecomeAsterisks) {
    Album a = NewAlbum(3);
    a.PageSelectForm = true;
    ScriptedDialogs d;
    d.fonts.push_back(FontChoice{U("Verdana"), 16, 0x0000FF});
    HeaderDialog dialog(a, d);
    // The text goes in key by key because the replacement belongs to typing. Both the single and
    // the double quote turn into an asterisk.
    for (QChar ch : U("Mom's \"best\""))
        dialog.typeKey(ch);
    dialog.checkBox2.checked = false;
    dialog.checkBox1.checked = false;
    dialog.chooseFont();
    dialog.Ok();
    EXPECT_EQ(a.CurHeadText, U("Mom*s *best*"));
    EXPECT_TRUE(a.PageSelectForm);
    EXPECT_FALSE(a.HeadForAll);
    EXPECT_EQ(a.CurHeadFontSize, 16);
    EXPECT_EQ(a.CurHeadFontName, U("Verdana"));
    // The chosen 0x0000FF is red in the dialog's byte order and is stored as 0xFF0000.
    EXPECT_EQ(a.CurHeadFontColor, 0xFF0000);
}

TEST(Header, HeadForAllSpreadsPageOnesHeader) {
    Album a = NewAlbum(5);
    a.Generated = true;
    ScriptedDialogs d;
    // The callback leaves the header-for-all box as it opened, which is ticked, so page 1's answer
    // is meant for the other pages too.
    d.onHeader = [](HeaderDialog& h) {
        h.edit1 = U("Everywhere");
        h.Ok();
    };
    N17Click(a, d);
    // One dialog is expected for five pages: the pages after the first are filled without asking.
    EXPECT_EQ(d.dialogsShown, QStringList{U("Header")});
    for (int p = 1; p <= 5; ++p) {
        EXPECT_EQ(a.Pages[p].HeadText, U("Everywhere"));
        EXPECT_EQ(a.Pages[p].HeadFontSize, a.Pages[1].HeadFontSize);
    }
    EXPECT_TRUE(a.Modified);
    // Whatever pages were visited on the way, the user must end on the page they started from.
    EXPECT_EQ(a.CurPage, 1);
}

// ---------------------------------------------------------------- index page design

TEST(IndexDesign, ThreePagesWithAndWithoutTheBox) {
    for (bool forAll : {true, false}) {
        SCOPED_TRACE(forAll);
        Album a = NewAlbum(3);
        ScriptedDialogs d;
        // One colour and one font are queued because the page 1 branch alone opens the choosers,
        // even when all three pages show a dialog. This green reads the same in both byte orders,
        // so the later checks need no swap.
        d.colors.push_back(0x00FF00);
        d.fonts.push_back(FontChoice{U("Verdana"), 15, 0x000000});
        int shown = 0;
        d.onIndexDesign = [&](IndexDesignDialog& dlg) {
            ++shown;
            if (a.CurPage == 1) {
                EXPECT_TRUE(dlg.checkBox1.visible && dlg.checkBox1.enabled && dlg.checkBox1.checked);
                EXPECT_TRUE(dlg.firstPageNameEnabled);
                dlg.chooseBackgroundColor();
                dlg.chooseFont();
                // The choice is an index into fixed file names: 0 gives index.htm, 1 index.html
                // and 2 photo.htm, as the checks here and in the next test show.
                dlg.firstPageName = 2;
                dlg.checkBox1.checked = forAll;
            } else {
                EXPECT_FALSE(dlg.checkBox1.enabled || dlg.checkBox1.checked);
                EXPECT_FALSE(dlg.firstPageNameEnabled);
                // This holds before OK is pressed, so the values are taken over when the dialog is
                // built.
                EXPECT_EQ(a.CurIndexFontName, U("Verdana")); // from the page before
            }
            dlg.Ok();
        };
        // The pages must run in ascending order, since each one starts from the page before it.
        for (int p = 1; p <= 3; ++p) {
            a.CurPage = p;
            Header1(a, d);
        }
        // With the box ticked, Header1 is still called for pages 2 and 3 but shows nothing; the
        // loop below proves that they receive the look all the same.
        EXPECT_EQ(shown, forAll ? 1 : 3);
        EXPECT_EQ(a.IndexLookForAll, forAll);
        EXPECT_EQ(a.PageFiles[1], U("photo.htm"));
        for (int p = 1; p <= 3; ++p) {
            EXPECT_EQ(a.Pages[p].IndexFontName, U("Verdana"));
            EXPECT_EQ(a.Pages[p].IndexFontSize, 15);
            EXPECT_EQ(a.Pages[p].IndexBackColor, 0x00FF00);
            EXPECT_TRUE(a.Pages[p].IndexBackColorSet);
            // The border was not touched in any dialog, so these are the starting values: border
            // on, 4 wide, colour 0xFFFF00.
            EXPECT_TRUE(a.Pages[p].TableBorder);
            EXPECT_EQ(a.Pages[p].BorderSize, 4);
            EXPECT_EQ(a.Pages[p].BorderColor, 0xFFFF00);
        }
    }
}

// Even for an existing album the dialog restores only part of the page. Font size and border size
// come from the page, while the background picture, the border box and the first page's file name
// open at their initial state, and OK then overwrites what the page had.
TEST(IndexDesign, NeverTakesBackgroundBorderBoxOrFileNameFromThePage) {
    Album a = NewAlbum(2);
    a.HasFileName = true;
    a.PageFiles[1] = U("photo.htm");
    a.Pages[2].IndexBackImageSet = true;
    a.Pages[2].IndexBackImage = U("bg.jpg");
    a.Pages[2].TableBorder = false;
    a.Pages[2].IndexFontSize = 20;
    a.Pages[2].BorderSize = 9;
    a.CurPage = 2;
    ScriptedDialogs d;
    IndexDesignDialog dlg(a, d);
    EXPECT_TRUE(dlg.edit1.isEmpty());
    EXPECT_TRUE(dlg.checkBox2.checked);
    EXPECT_EQ(a.CurIndexFontSize, 20);
    EXPECT_EQ(a.CurBorderSize, 9);
    dlg.Ok();
    // This member takes no dialogs, unlike the free function of the same name. The page's own
    // fields are checked after it has run.
    a.Header1();
    EXPECT_FALSE(a.Pages[2].IndexBackImageSet);
    EXPECT_TRUE(a.Pages[2].TableBorder);

    a.CurPage = 1;
    IndexDesignDialog first(a, d);
    EXPECT_EQ(first.firstPageName, 0);
    first.Ok();
    // Nobody touched the name, yet photo.htm is replaced, because the dialog opened with choice 0
    // and OK stores whatever is selected.
    EXPECT_EQ(a.PageFiles[1], U("index.htm"));

    // Only a template's page 1 preselects the stored name.
    a.HasFileName = false;
    a.TemplateLoaded = true;
    a.PageFiles[1] = U("index.html");
    IndexDesignDialog templ(a, d);
    EXPECT_EQ(templ.firstPageName, 1);
}

TEST(IndexDesign, BackgroundPictureCopiedAtOnce) {
    // Both folders hold a file of the same name with different bytes, so reading the album's copy
    // tells which one survived.
    QTemporaryDir albumDir, otherDir;
    // ASSERT_TRUE returns from the lambda alone. A file that cannot be opened is recorded as a
    // failure, but the test body carries on.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    Album a = NewAlbum(1);
    a.ImageDir = albumDir.path();
    const QString inAlbum = JoinPath(a.ImageDir, U("bg.jpg"));
    const QString outside = QDir(otherDir.path()).filePath(U("bg.jpg"));
    write(inAlbum, "album's own");
    write(outside, "from elsewhere");

    ScriptedDialogs d;
    // A picture already in the album's folder: no question, no copy.
    d.openFiles.push_back(inAlbum);
    IndexDesignDialog dlg(a, d);
    dlg.chooseBackgroundPicture();
    EXPECT_TRUE(d.questions.isEmpty());
    // The box shows the full path, while the album keeps the bare file name.
    EXPECT_EQ(dlg.edit1, inAlbum);
    EXPECT_TRUE(a.CurIndexBackImageSet);
    EXPECT_EQ(a.CurIndexBackImage, U("bg.jpg"));

    // The same name from elsewhere: "Rewrite file?" No keeps the album's file and uses the name.
    d.openFiles.push_back(outside);
    // Each scripted answer is queued just before the call that uses it, so the path and the reply
    // stay paired.
    d.yesNo.push_back(false);
    dlg.chooseBackgroundPicture();
    EXPECT_EQ(d.questions, QStringList{Msg(88, 1)});
    QFile kept(inAlbum);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("album's own"));
    // A QFile that is already open cannot be opened again, so it has to be closed before the check
    // after the replacement reuses it.
    kept.close();

    // Yes replaces it.
    d.openFiles.push_back(outside);
    d.yesNo.push_back(true);
    dlg.chooseBackgroundPicture();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("from elsewhere"));

    // The same file named another way is never copied onto itself.
    d.openFiles.push_back(albumDir.path() + U("/./bg.jpg"));
    dlg.chooseBackgroundPicture();
    // The count stays at the two questions asked before. The size check below would catch a file
    // emptied by copying it onto itself.
    EXPECT_EQ(d.questions.size(), 2);
    EXPECT_EQ(QFileInfo(inAlbum).size(), QByteArray("from elsewhere").size());

    // A copy that cannot be made says which file and why, and leaves the album's folder as it was.
    const QString fifo = QDir(otherDir.path()).filePath(U("pipe.jpg"));
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The copy has to be refused by the file's kind, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    d.openFiles.push_back(fifo);
    dlg.chooseBackgroundPicture();
    EXPECT_EQ(d.errors, QStringList{FileErrorText(106, fifo, FileNotRegular, 1)});
    // Hidden entries are listed too, so a partly written or temporary file left behind would show
    // up.
    EXPECT_EQ(QDir(albumDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{U("bg.jpg")});
}

TEST(BorderDialog, WidthBelowOneShowsFourAndAnyIntegerIsStored) {
    Album a = NewAlbum(1);
    // A stored width below 1 is corrected as soon as the dialog is built, in the box and in the
    // album, before any OK.
    a.CurBorderSize = 0;
    ScriptedDialogs d;
    d.colors.push_back(0x563412);
    BorderDialog border(a, d);
    EXPECT_EQ(border.edit1, U("4"));
    EXPECT_EQ(a.CurBorderSize, 4);
    border.chooseColor();
    EXPECT_EQ(a.CurBorderColor, 0x123456);
    // OK applies no lower limit: -2 is stored as typed and brings no error.
    border.edit1 = U("-2");
    border.Ok();
    EXPECT_EQ(a.CurBorderSize, -2);
    BorderDialog again(a, d);
    again.edit1 = U("thick");
    again.Ok();
    // The 4 does not come from the failed text. Building the second dialog already turned the
    // stored -2 into 4, and the unreadable \"thick\" left that alone.
    EXPECT_EQ(a.CurBorderSize, 4);
    EXPECT_EQ(d.errors.size(), 1);
}

TEST(IndexDesign, FontColourRoundTripsThroughTheToolkitForm) {
    Album a = NewAlbum(1);
    ScriptedDialogs d;
    d.fonts.push_back(FontChoice{U("Arial"), 12, 0x563412});
    IndexDesignDialog dlg(a, d);
    dlg.chooseFont();
    EXPECT_EQ(a.CurIndexFontColor, 0x123456);
    // The spy records the font it is offered and returns no choice, as a user who cancels would,
    // so the preset can be checked on its own.
    struct Spy : ScriptedDialogs {
        FontChoice seen;
        std::optional<FontChoice> chooseFont(const FontChoice& preset) override {
            seen = preset;
            return std::nullopt;
        }
    } spy;
    // A stored size may be negative; the chooser must be offered its magnitude, 12. Name and
    // colour are still those stored by the first choice, with the colour swapped back to 0x563412.
    a.CurIndexFontSize = -12;
    ChooseStoredFont(spy, a.CurIndexFontSize, a.CurIndexFontName, a.CurIndexFontColor);
    EXPECT_EQ(spy.seen, (FontChoice{U("Arial"), 12, 0x563412}));
}

// ---------------------------------------------------------------- picture page design

TEST(PictureDesign, LaterPageOfANewAlbumTakesFiveValues) {
    // Page 2 takes over the font's size, name and colour and the background colour with its flag.
    // The separate window, script and background picture options are set on page 1 to the opposite
    // of their initial states, so that taking them over by mistake would be noticed.
    Album a = NewAlbum(2);
    TPg& one = a.Pages[1];
    one.ImageFontSize = 30;
    one.ImageFontName = U("Georgia");
    one.ImageFontColor = 0x111111;
    one.ImageBackColorSet = true;
    one.ImageBackColor = 0x222222;
    one.SeparateWindow = false;
    one.ScriptPages = true;
    one.ImageBackImageSet = true;
    one.ImageBackImage = U("paper.gif");
    a.CurPage = 2;
    ScriptedDialogs d;
    PictureDesignDialog dlg(a, d);
    EXPECT_EQ(a.CurImageFontSize, 30);
    EXPECT_EQ(a.CurImageFontName, U("Georgia"));
    EXPECT_EQ(a.CurImageFontColor, 0x111111);
    EXPECT_TRUE(a.CurImageBackColorSet);
    EXPECT_EQ(a.CurImageBackColor, 0x222222);
    EXPECT_TRUE(dlg.checkBox2.checked);  // separate window: initial state
    EXPECT_FALSE(dlg.checkBox3.checked); // script: initial state
    EXPECT_FALSE(a.CurImageBackImageSet);
    EXPECT_FALSE(dlg.checkBox1.enabled);
    dlg.Ok();
    // OK stores what the boxes show, which for these two is their initial state and not page 1's
    // choice.
    EXPECT_TRUE(a.CurSeparateWindow);
    EXPECT_FALSE(a.CurScriptPages);
}

TEST(PictureDesign, ExistingAlbumShowsEachPagesOwnOptions) {
    Album a = NewAlbum(2);
    a.HasFileName = true;
    a.Pages[1].SeparateWindow = true;
    a.Pages[2].SeparateWindow = false;
    a.Pages[2].ScriptPages = true;
    ScriptedDialogs d;
    // The two pages have opposite options, so comparing with the current page number checks both
    // boxes on each page.
    d.onPictureDesign = [&](PictureDesignDialog& dlg) {
        EXPECT_EQ(dlg.checkBox2.checked, a.CurPage == 1);
        EXPECT_EQ(dlg.checkBox3.checked, a.CurPage == 2);
        // Clearing this box on page 1 is what brings up the second dialog. Left ticked, it would
        // spread page 1's look without asking again.
        if (a.CurPage == 1) dlg.checkBox1.checked = false;
        dlg.Ok();
    };
    N19Click(a, d);
    EXPECT_EQ(d.dialogsShown.size(), 2);
    EXPECT_TRUE(a.Pages[2].ScriptPages);
    EXPECT_FALSE(a.ImageLookForAll);
}

TEST(PictureDesign, ScriptPagesOnPageOneSpreadWithTheBox) {
    Album a = NewAlbum(3);
    ScriptedDialogs d;
    d.onPictureDesign = [](PictureDesignDialog& dlg) {
        dlg.checkBox3.checked = true;
        dlg.Ok();
    };
    // Pictures is called for each page, but the box that applies the look to all pages opens
    // ticked, so the first call settles the other two.
    for (int p = 1; p <= 3; ++p) {
        a.CurPage = p;
        Pictures(a, d);
    }
    EXPECT_EQ(d.dialogsShown.size(), 1);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(a.Pages[p].ScriptPages);

    // With a single page the box is hidden, and OK must leave the option off.
    Album one = NewAlbum(1);
    PictureDesignDialog lone(one, d);
    EXPECT_FALSE(lone.checkBox1.visible);
    lone.Ok();
    EXPECT_FALSE(one.ImageLookForAll);
}

// ---------------------------------------------------------------- inserted texts

TEST(InsertTextDialog, OpensBlankAndReplacesAllSix) {
    // The dialog does not show what the album already holds. Pressing OK on the blank form
    // therefore clears the old texts and switches as well.
    Album a = NewAlbum(1);
    a.InsertTopBefore = a.InsertTopAfter = a.InsertBottom = true;
    a.TopInsertText = {U("old top")};
    a.BottomInsertText = {U("old bottom")};
    a.CopyrightHtml = U("old");
    InsertTextDialog dlg(a);
    EXPECT_TRUE(dlg.memo1.isEmpty() && dlg.memo2.isEmpty());
    EXPECT_EQ(dlg.linkKind, U("mailto: "));
    dlg.Ok(2026);
    EXPECT_FALSE(a.InsertTopBefore || a.InsertTopAfter || a.InsertBottom);
    EXPECT_TRUE(a.TopInsertText.isEmpty());
    EXPECT_TRUE(a.BottomInsertText.isEmpty());
    EXPECT_TRUE(a.CopyrightHtml.isEmpty());
}

TEST(InsertTextDialog, CopyrightLines) {
    const struct {
        int select; // -2: left at the starting text
        const char* link;
        const char* name;
        const char* line;
    } cases[] = {
        {-2, "", "",
         "<center><br>Copyright &copy; 2031 <a href=\"mailto: \"></A> All rights reserved.</center>"},
        {0, "me@example.org", "Firma",
         "<center><br>Copyright &copy; 2031 <a href=\"mailto:me@example.org\">Firma</A> All rights "
         "reserved.</center>"},
        {1, "www.example.org", "Site",
         "<center><br>Copyright &copy; 2031 <a href=\"http://www.example.org\">Site</A> All rights "
         "reserved.</center>"},
        {-1, "x", "Nobody",
         "<center><br>Copyright &copy; 2031 <a href=\"x\">Nobody</A> All rights reserved.</center>"},
    };
    for (const auto& c : cases) {
        Album a = NewAlbum(1);
        InsertTextDialog dlg(a);
        dlg.memo1 = {U("<b>top</b>"), U("line 2")};
        dlg.checkBox2.checked = true;
        dlg.checkBox4.checked = true;
        if (c.select != -2) dlg.selectLinkKind(c.select);
        dlg.edit2 = U(c.link);
        dlg.edit1 = U(c.name);
        dlg.Ok(2031);
        EXPECT_EQ(a.CopyrightHtml, U(c.line));
        EXPECT_EQ(a.TopInsertText, (QStringList{U("<b>top</b>"), U("line 2")}));
        EXPECT_TRUE(a.InsertTopBefore);
    }
}

TEST(InsertTextDialog, MemoTextBecomesItsLinesOneForOne) {
    // A line break ends a line and does not begin another, so \"one\" with or without a final
    // break is one line, and a lone break is one empty line. A carriage return with its line feed
    // counts as a single break.
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"one", {U("one")}},
        {"one\n", {U("one")}},
        {"one\n\n", {U("one"), U("")}},
        {"\n", {U("")}},
        {"a\r\nb", {U("a"), U("b")}},
        {"<b>x</b>\n\nlast", {U("<b>x</b>"), U(""), U("last")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertTextDialog::memoLines(U(c.text)), c.lines) << c.text;
}

TEST(OtherText, UsesTheClocksYearAndDoesNotModify) {
    Album a = NewAlbum(1);
    ScriptedDialogs d;
    // The year reaches the dialog through currentYear in the callback, as it would from the real
    // clock.
    d.year = 2040;
    d.onInsertText = [&](InsertTextDialog& dlg) {
        dlg.checkBox4.checked = true;
        dlg.Ok(d.currentYear());
    };
    OtherText(a, d);
    EXPECT_TRUE(a.CopyrightHtml.contains(U("&copy; 2040 ")));
    EXPECT_FALSE(a.Modified);
}

// ---------------------------------------------------------------- auto-fill options

TEST(AutoFillDialog, TemplateTicksTheBoxesOtherwiseBothStartOff) {
    // Without a template, building the dialog clears both options in the album at once, before OK
    // or Cancel.
    Album a = NewAlbum(1);
    a.AutoFill = a.NamesAsComments = true;
    AutoFillDialog plain(a);
    EXPECT_FALSE(plain.checkBox1.checked || plain.checkBox2.checked);
    EXPECT_FALSE(a.AutoFill || a.NamesAsComments);

    a.TemplateLoaded = true;
    // The first dialog has just cleared both options, so they must be set again before the
    // template case.
    a.AutoFill = a.NamesAsComments = true;
    AutoFillDialog templ(a);
    EXPECT_TRUE(templ.checkBox1.checked && templ.checkBox2.checked);
    templ.checkBox2.checked = false;
    templ.Ok();
    EXPECT_TRUE(a.AutoFill);
    EXPECT_FALSE(a.NamesAsComments);

    AutoFillDialog cancelled(a);
    cancelled.Cancel();
    EXPECT_TRUE(a.Cancelled);
}

// ---------------------------------------------------------------- album options

TEST(AlbumOptionsDialog, StartsFromTheAlbumsOptionsWithTheUsualSizeReady) {
    Album a = NewAlbum(1);
    ScriptedDialogs d;
    // A web size of 0 means no copies. The box still offers 1600, ready for when the copies are
    // switched on.
    AlbumOptionsDialog off(a, d);
    EXPECT_FALSE(off.webCopies.checked);
    EXPECT_FALSE(off.webSizeEnabled());
    EXPECT_EQ(off.webSize, U("1600"));
    EXPECT_FALSE(off.hiDpi.checked || off.fitPhones.checked || off.cameraCaptions.checked);

    // The values are mixed on purpose: with one option off among the others, a box tied to the
    // wrong option would show.
    a.Options = {.WebSize = 1024, .HiDpi = true, .FitPhones = false, .CameraCaptions = true};
    AlbumOptionsDialog on(a, d);
    EXPECT_TRUE(on.webCopies.checked);
    EXPECT_TRUE(on.webSizeEnabled());
    EXPECT_EQ(on.webSize, U("1024"));
    EXPECT_TRUE(on.hiDpi.checked);
    EXPECT_FALSE(on.fitPhones.checked);
    EXPECT_TRUE(on.cameraCaptions.checked);
    EXPECT_EQ(on.caption(), U("Album options"));
}

TEST(AlbumOptionsDialog, OkChecksTheSizeOnlyWhenCopiesAreOn) {
    const QString range = U("The copy's size must be from 200 to 10000 pixels");
    // There are two kinds of refusal. A number outside 200 to 10000 gets the range text, and
    // anything that is no whole number gets a message quoting it, including the empty text and
    // \"16OO\", which is typed with letters in place of zeros. Blanks around a number are
    // accepted.
    const struct {
        bool copies;
        const char* size;
        bool closes;
        int32_t stored; // WebSize after OK
        QString error;
    } cases[] = {
        {true, "1600", true, 1600, {}},
        {true, " 800 ", true, 800, {}},
        {true, "200", true, 200, {}},
        {true, "10000", true, 10000, {}},
        {true, "199", false, 0, range},
        {true, "10001", false, 0, range},
        {true, "-1600", false, 0, range},
        {true, "", false, 0, Msg(NotAnInteger, 1).arg(QString())},
        {true, "16OO", false, 0, Msg(NotAnInteger, 1).arg(U("16OO"))},
        {false, "nonsense", true, 0, {}}, // off: the size is not asked for
    };
    for (const auto& c : cases) {
        Album a = NewAlbum(1);
        ScriptedDialogs d;
        AlbumOptionsDialog dialog(a, d);
        dialog.webCopies.checked = c.copies;
        dialog.webSize = U(c.size);
        // This box is ticked in every row as a marker. If OK stored options before checking the
        // size, a refused row would find FitPhones set.
        dialog.fitPhones.checked = true;
        EXPECT_EQ(dialog.Ok(), c.closes) << c.size;
        EXPECT_EQ(a.Options.WebSize, c.stored) << c.size;
        // A refused size changes nothing at all.
        EXPECT_EQ(a.Options.FitPhones, c.closes) << c.size;
        EXPECT_EQ(a.Modified, c.closes) << c.size;
        EXPECT_EQ(d.errors, c.error.isEmpty() ? QStringList{} : QStringList{c.error}) << c.size;
    }
}

// Modified depends on comparing the options before and after OK, so confirming the dialog
// unchanged does not mark the album.
TEST(AlbumOptionsDialog, ModifiedOnlyWhenSomethingChanged) {
    Album a = NewAlbum(1);
    a.Options = {.WebSize = 1600, .HiDpi = true};
    ScriptedDialogs d;
    AlbumOptionsDialog same(a, d);
    EXPECT_TRUE(same.Ok());
    EXPECT_FALSE(a.Modified);
    AlbumOptionsDialog sameSizeTyped(a, d);
    // The comparison is by value: \"01600\" reads as 1600 and counts as no change.
    sameSizeTyped.webSize = U("01600");
    EXPECT_TRUE(sameSizeTyped.Ok());
    EXPECT_FALSE(a.Modified);
    AlbumOptionsDialog cancelled(a, d);
    cancelled.hiDpi.checked = false;
    cancelled.Cancel();
    EXPECT_EQ(a.Options, (AlbumOptions{.WebSize = 1600, .HiDpi = true}));
    EXPECT_FALSE(a.Modified);
    AlbumOptionsDialog copiesOff(a, d);
    // Switching the copies off sets the size back to 0 and leaves HiDpi as it was.
    copiesOff.webCopies.checked = false;
    EXPECT_TRUE(copiesOff.Ok());
    EXPECT_EQ(a.Options, (AlbumOptions{.HiDpi = true}));
    EXPECT_TRUE(a.Modified);
}

// The viewer's box shows and stores the option; the site address, which only the command line sets,
// goes through the dialog untouched.
TEST(AlbumOptionsDialog, ViewerBoxAndTheSiteAddressItKeeps) {
    Album a = NewAlbum(1);
    a.Options = {.HiDpi = true, .SiteUrl = U("https://example.org/a")};
    ScriptedDialogs d;
    AlbumOptionsDialog off(a, d);
    EXPECT_FALSE(off.viewer.checked);
    EXPECT_EQ(off.viewerCaption(), U("Viewer for keyboards and phones"));
    off.viewer.checked = true;
    EXPECT_TRUE(off.Ok());
    EXPECT_EQ(a.Options,
              (AlbumOptions{.HiDpi = true, .Viewer = true, .SiteUrl = U("https://example.org/a")}));
    EXPECT_TRUE(a.Modified);

    // The flag is still set from the OK above and has to be cleared, or the unchanged OK that
    // follows could not be judged.
    a.Modified = false;
    AlbumOptionsDialog on(a, d);
    EXPECT_TRUE(on.viewer.checked);
    EXPECT_TRUE(on.Ok());
    EXPECT_FALSE(a.Modified);
    AlbumOptionsDialog again(a, d);
    again.viewer.checked = false;
    EXPECT_TRUE(again.Ok());
    EXPECT_EQ(a.Options, (AlbumOptions{.HiDpi = true, .SiteUrl = U("https://example.org/a")}));
    EXPECT_TRUE(a.Modified);
    // The same caption is asked for in the other language, through a dialog made just for this
    // call.
    a.Lang = 0;
    EXPECT_EQ(AlbumOptionsDialog(a, d).viewerCaption(), Msg(ViewerOption, 0));
}

// The newer formats' box, and under it while it is off the count of files in those formats that the
// album's folder holds and the album leaves out.
TEST(AlbumOptionsDialog, NewerFormatsBoxSaysHowManyFilesAreLeftOut) {
    QTemporaryDir dir;
    // The files are created empty, so the count can rest on their names alone. The upper-case HEIC
    // must be counted too, and the jpg must not, which gives 3.
    for (const char* name : {"a.jpg", "b.HEIC", "c.png", "d.webp"})
        ASSERT_TRUE(QFile(JoinPath(dir.path(), U(name))).open(QIODevice::WriteOnly));
    Album a = NewAlbum(1);
    ScriptedDialogs d;
    EXPECT_TRUE(AlbumOptionsDialog(a, d).newerFormatsLeftOut().isEmpty()); // no folder yet
    a.ImageDir = dir.path();
    AlbumOptionsDialog off(a, d);
    EXPECT_FALSE(off.newerFormats.checked);
    EXPECT_EQ(off.newerFormatsCaption(), U("Pictures in newer formats (HEIC, HEIF, AVIF, WebP, PNG)"));
    EXPECT_EQ(off.newerFormatsLeftOut(), U("Files in newer formats left out of the album: 3."));
    // The line follows the box as it stands now, before OK has stored anything.
    off.newerFormats.checked = true; // ticked: nothing is left out any more
    EXPECT_TRUE(off.newerFormatsLeftOut().isEmpty());
    EXPECT_TRUE(off.Ok());
    EXPECT_EQ(a.Options, (AlbumOptions{.NewerFormats = true}));
    EXPECT_TRUE(a.Modified);
    AlbumOptionsDialog on(a, d);
    EXPECT_TRUE(on.newerFormats.checked);
    EXPECT_TRUE(on.newerFormatsLeftOut().isEmpty());
    // The language is changed after the dialog was built, so the text must be made when asked for.
    // The box is cleared without OK, and the count of 3 returns although the album's option is
    // still on.
    a.Lang = 0;
    on.newerFormats.checked = false;
    EXPECT_EQ(on.newerFormatsLeftOut(), Msg(FormatsLeftOut, 0).arg(3));
}
