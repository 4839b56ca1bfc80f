// Whole albums generated page by page: thumbnails, layout editor, index pages and picture pages.
#include "creation/generation.h"
#include "creation/layout_editor.h"
#include "model/error.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/exif_fixtures.h"
#include "support/picturefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <map>

using namespace pictora;
using namespace pictora::test;

namespace {

// The footer check in the Russian album test builds its expected link from this value, so it
// follows the address the program reports.
const QString Site = MakerSiteAddress();

// googletest builds a new fixture object for each test, so folder, album and recorded calls start
// fresh. Inside one test they carry over: a second run() works on the same album and folder, which
// the viewer and record tests rely on.
class Generation : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes pictures to an
    // invalid path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void pictures(const QStringList& names) {
        for (const QString& n : names)
            SavePicture(dir.filePath(n), 64, 48);
    }
    // Uses the fixture's album and windows. Tests that need another thumbnail pass, dialogs or
    // windows call HTMLFormer directly instead.
    void run() { HTMLFormer(a, dialogs, windows, TestThumbnailPass); }
    // Returns text, not bytes: Cyrillic pages compare equal to ordinary strings here. A check on
    // the encoding has to read the file itself, as the Russian album test does.
    QStringList lines(const QString& file) const { return ReadPageLines(dir.filePath(file)); }
    // QDir::Files leaves out folders, which matters where a test blocks a page by making a folder
    // with its name. The list is sorted by name, so the expected lists must be too.
    QStringList htmlFiles() const {
        return QDir(dir.path()).entryList({"*.htm", "*.html"}, QDir::Files, QDir::Name);
    }
    // Gives an empty list when the folder "small" does not exist.
    QStringList thumbnails() const {
        return QDir(dir.filePath("small")).entryList({"s_*"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    Album a;
    RecordingDialogs dialogs;
    // Must stay declared after dialogs: members are initialised in declaration order and this one
    // is built from dialogs.
    ScriptedEditor windows{dialogs};
};

// Three pictures for a page of two cells: sorted by name, a.jpg and b.jpg fill it and c.bmp is
// left over, so it gets neither a thumbnail nor a picture page.
TEST_F(Generation, OnePageAlbumLineByLine) {
    pictures({"b.jpg", "a.jpg", "c.bmp"});
    // The 1 selects English texts, 0 Russian ones. MakePage takes columns, rows, table width and
    // heading, so this page is two cells side by side in a table 200 wide.
    StartAlbum(a, dir.path(), 1, {MakePage(2, 1, 200, "Holiday")});
    a.AutoFill = true;
    run();
    EXPECT_EQ(htmlFiles(), (QStringList{"1_1_a.htm", "1_1_b.htm", "index.htm"}));
    EXPECT_EQ(thumbnails(), (QStringList{"s_1_1_a.jpg", "s_1_1_b.jpg"})); // c.bmp is not placed
    EXPECT_EQ(windows.editors, 1);
    EXPECT_EQ(windows.opened, 1);
    EXPECT_EQ(windows.closed, 1);
    // The whole page is compared, not a block of it, so one added, missing or moved line fails
    // here.
    const QStringList expected = ExpectedPlainIndexPage(
        "Holiday", 200, {{"1_1_a.htm", "small/s_1_1_a.jpg", ""}, {"1_1_b.htm", "small/s_1_1_b.jpg", ""}});
    EXPECT_EQ(lines("index.htm"), expected);
    EXPECT_GE(FindBlock(lines("1_1_b.htm"), {"<center>", "<img src=\"b.jpg\">", "</center>"}), 0);
    // PageFiles is indexed by page number from 1, and entry 2 can be read even when the album has
    // one page.
    EXPECT_EQ(a.PageFiles[2], QString()); // one page: no names given
}

TEST_F(Generation, ThreePagesWithSelectorAndLinks) {
    pictures({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    StartAlbum(a, dir.path(), 1,
               {MakePage(2, 1, 200, "One"), MakePage(2, 1, 200, "Two"), MakePage(2, 1, 200, "Three")});
    a.PageFiles[1] = QStringLiteral("photo.htm");
    // The first page keeps the name given to it, while later names are set anew by the run, so
    // this one must come out as photo3.htm.
    a.PageFiles[3] = QStringLiteral("stale.htm"); // renamed by the run
    a.PageSelectForm = true;
    a.AutoFill = true;
    run();
    EXPECT_EQ(a.PageFiles[2], "photo2.htm");
    EXPECT_EQ(a.PageFiles[3], "photo3.htm");
    // Picture pages are named page number, kind, base name: 2_1_3.htm is 3.jpg on page 2. Five
    // pictures over three pages of two cells leave the last cell of page 3 empty.
    EXPECT_EQ(htmlFiles(), (QStringList{"1_1_1.htm", "1_1_2.htm", "2_1_3.htm", "2_1_4.htm", "3_1_5.htm",
                                        "photo.htm", "photo2.htm", "photo3.htm"}));
    const QStringList selector = {"<OPTION VALUE=0 selected>", "Select album page",
                                  "<OPTION VALUE=1>1.  One",   "<OPTION VALUE=2>2.  Two",
                                  "<OPTION VALUE=3>3.  Three", "</SELECT>"};
    // There is no branch for value 0, the "Select album page" entry, so choosing that entry leads
    // nowhere.
    const QStringList script = {"function goselect(myurl){",
                                "if (myurl ==1) self.location.href=\"photo.htm\";",
                                "if (myurl ==2) self.location.href=\"photo2.htm\";",
                                "if (myurl ==3) self.location.href=\"photo3.htm\";",
                                "}",
                                "</script>"};
    // The first page has no link back and the last none forward; the middle one has both, previous
    // before next.
    const struct {
        const char* file;
        QStringList bottomLinks;
    } pages[] = {
        {"photo.htm", {"<a href=\"photo2.htm\"> Next page</a>"}},
        {"photo2.htm", {"<a href=\"photo.htm\">Previous page</a>", "<a href=\"photo3.htm\"> Next page</a>"}},
        {"photo3.htm", {"<a href=\"photo2.htm\">Previous page</a>"}},
    };
    for (const auto& p : pages) {
        const QStringList l = lines(p.file);
        EXPECT_GE(FindBlock(l, selector), 0) << p.file;
        EXPECT_GE(FindBlock(l, script), 0) << p.file;
        EXPECT_GE(FindBlock(l, QStringList{"<H2>", "<center>"} + p.bottomLinks + QStringList{"</center>"}), 0)
            << p.file;
        // "page</a>" occurs in both the previous and the next link, so an equal count proves that
        // no second set of links stands elsewhere on the page.
        EXPECT_EQ(l.filter("page</a>").size(), p.bottomLinks.size()) << p.file; // none at the top
    }
    // Back leads to the index page that shows the picture, here page 2, not to the start of the
    // album.
    EXPECT_TRUE(lines("2_1_3.htm").contains("<a href=\"photo2.htm\"><b>Back</b></a>"));
}

TEST_F(Generation, ScriptPagesInOneWindowAndInANewOne) {
    pictures({"a.jpg", "b.jpg"});
    TPg same = MakePage(2, 1, 200, "Same");
    same.ScriptPages = true;
    // The copy takes over ScriptPages, so the two pages differ just in heading and window.
    TPg separate = same;
    separate.HeadText = "Separate";
    separate.SeparateWindow = true;
    StartAlbum(a, dir.path(), 1, {same, separate});
    a.AutoFill = true;
    // Makes the file name the second argument of docopen below. Without it a picture that has no
    // comment passes an empty string, as the Russian album shows.
    a.NamesAsComments = true;
    run();
    EXPECT_EQ(htmlFiles(), (QStringList{"index.htm", "photo2.htm"})); // no picture pages at all
    // Page 1 has used up both pictures, so filling starts again at a.jpg for page 2. A page that
    // runs out halfway is not refilled from the start: see page 3 of the three-page album.
    EXPECT_EQ(thumbnails(), (QStringList{"s_1_1_a.jpg", "s_1_1_b.jpg", "s_2_1_a.jpg", "s_2_1_b.jpg"}));
    const QStringList one = lines("index.htm");
    EXPECT_GE(FindBlock(one, {"function docopen(filename, imgtext){", "new_window = self;"}), 0);
    // The script replaces the album page in its own window, so the written page needs a way back.
    // The separate window further down has no Back link, as the album stays open behind it.
    EXPECT_TRUE(one.contains("new_window.document.writeln(\"<a href='index.htm'><b>Back</b></a>\");"));
    EXPECT_TRUE(one.contains("<a href='javascript:void(0)' onClick='docopen(\"a.jpg\", \"a.jpg\")'>"));
    const QStringList two = lines("photo2.htm");
    EXPECT_TRUE(two.contains(
        "new_window=window.open(\"about:blank\",\"_blank\",\"scrollbars=1\",\"resizable=yes\");"));
    EXPECT_EQ(two.filter("<b>Back</b>").size(), 0);
}

TEST_F(Generation, InsertedTextsOnEveryPage) {
    pictures({"a.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "Texts")});
    a.AutoFill = true;
    // The two top flags place the same text before and after the heading of the index page, so the
    // banner is expected twice there.
    a.InsertTopBefore = a.InsertTopAfter = a.InsertBottom = true;
    a.TopInsertText = QStringList{"<b>Banner</b>"};
    a.BottomInsertText = QStringList{"<i>Bye</i>", "<i>again</i>"};
    a.CopyrightHtml = "&copy; 2026 Ann";
    run();
    const QStringList index = lines("index.htm");
    EXPECT_GE(FindBlock(index, {"<BODY>", "<center>", "<b>Banner</b>", "</center>", "<H1 Align='center'>",
                                "Texts", "</H1>", "<H2 Align='center'>", "</H2>", "<center>", "<b>Banner</b>",
                                "</center>", "<Table Width =100 Align = \"center\">"}),
              0);
    EXPECT_GE(FindBlock(index, {"</Table>", "<center>", "<i>Bye</i>", "<i>again</i>", "</center>", "<H2>"}),
              0);
    EXPECT_GE(FindBlock(index, {"</center>", "&copy; 2026 Ann", "</H2>", "</BODY>", "</HTML>"}), 0);
    const QStringList picture = lines("1_1_a.htm");
    EXPECT_GE(FindBlock(picture, {"<BODY>", "<center>", "<b>Banner</b>", "</center>", "<center>",
                                  "<img src=\"a.jpg\">"}),
              0);
    // A picture page carries the banner once, even with both top flags set.
    EXPECT_EQ(picture.count("<b>Banner</b>"), 1);
    EXPECT_GE(FindBlock(picture, {"</H1>", "<center>", "<i>Bye</i>", "<i>again</i>", "</center>", "<center>",
                                  "<a href=\"index.htm\"><b>Back</b></a>"}),
              0);
    EXPECT_GE(FindBlock(picture, {"</center>", "&copy; 2026 Ann", "</BODY>", "</HTML>"}), 0);
}

TEST_F(Generation, EditorPlacesAndSwapsPicturesOnTwoPages) {
    pictures({"a.jpg", "b.jpg", "c.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(3, 1, 300, "First"), MakePage(2, 1, 200, "Second")});
    // Scripts are keyed by page number. AutoFill is off, so the cells hold just what these clicks
    // put there.
    windows.scripts[1] = [](LayoutEditor& e) {
        // picture 1 in two cells, picture 3 in the third, then swap cells 1 and 3
        e.DrawGrid1SelectCell(1, 1);
        e.DrawGrid1SelectCell(1, 2);
        // The argument counts from 0: 2 chooses picture 3, c.jpg. Cells 1 and 2 already hold
        // picture 1, so the next cell click gives 1, 1, 3.
        e.ComboBox1Change(2);
        e.setCommentText("Cat");
        e.DrawGrid1SelectCell(1, 3);
        // Switches to Replace mode, where two cell clicks exchange their contents: 1, 1, 3 becomes
        // 3, 1, 1. The comment typed before is stored for picture 3, which is entry 2 of Comments.
        e.BitBtn1Click();
        e.DrawGrid1SelectCell(1, 1);
        e.DrawGrid1SelectCell(1, 3);
    };
    // Leaves the first cell of page 2 empty on purpose and puts a.jpg in the second.
    windows.scripts[2] = [](LayoutEditor& e) {
        e.ComboBox1Change(0);
        e.DrawGrid1SelectCell(1, 2);
    };
    run();
    EXPECT_EQ(a.Pages[1].Cells(1, 1), 3);
    EXPECT_EQ(a.Pages[1].Cells(1, 2), 1);
    EXPECT_EQ(a.Pages[1].Cells(1, 3), 1);
    EXPECT_EQ(a.Comments[2], "Cat"); // stored by the switch into Replace mode
    // a.jpg stands in two cells of page 1 but has one page and one thumbnail there. On page 2 it
    // gets its own pair, since the names begin with the page number.
    EXPECT_EQ(htmlFiles(), (QStringList{"1_1_a.htm", "1_1_c.htm", "2_1_a.htm", "index.htm", "photo2.htm"}));
    EXPECT_EQ(thumbnails(), (QStringList{"s_1_1_a.jpg", "s_1_1_c.jpg", "s_2_1_a.jpg"}));
    EXPECT_EQ(lines("index.htm").count("<a href=\"1_1_a.htm\">"), 2);
    EXPECT_GE(FindBlock(lines("index.htm"),
                        {"<a href=\"1_1_c.htm\">", "<center>", "<img src = \"small/s_1_1_c.jpg\" border=0>",
                         "</center>", "<P Align=\"center\" Valign=\"Top\">", "Cat"}),
              0);
    EXPECT_TRUE(lines("1_1_a.htm").contains("<a href=\"index.htm\"><b>Back</b></a>"));
    EXPECT_TRUE(lines("2_1_a.htm").contains("<a href=\"photo2.htm\"><b>Back</b></a>"));
    // An empty cell is still written as an opening and closing td, so a.jpg stays in the second
    // column. Each cell is 100 wide: the table's 200 over two columns.
    EXPECT_GE(FindBlock(lines("photo2.htm"),
                        {"<td width= \"100\" valign=\"top\" align=\"center\">", "</td>",
                         "<td width= \"100\" valign=\"top\" align=\"center\">", "<a href=\"2_1_a.htm\">"}),
              0);
}

// Both pictures have the base name a, so the second number, 1 for jpg and 3 for bmp, is what keeps
// their pages and thumbnails apart. The thumbnail is a .jpg for either kind.
TEST_F(Generation, SameBaseNameWithTwoKinds) {
    pictures({"a.jpg", "a.bmp"});
    StartAlbum(a, dir.path(), 1, {MakePage(2, 1, 200, "Kinds")});
    a.AutoFill = true;
    run();
    EXPECT_EQ(htmlFiles(), (QStringList{"1_1_a.htm", "1_3_a.htm", "index.htm"}));
    EXPECT_EQ(thumbnails(), (QStringList{"s_1_1_a.jpg", "s_1_3_a.jpg"}));
    const QStringList index = lines("index.htm");
    EXPECT_TRUE(index.contains("<img src = \"small/s_1_3_a.jpg\" border=0>"));
    EXPECT_TRUE(lines("1_3_a.htm").contains("<img src=\"a.bmp\">"));
}

TEST_F(Generation, RussianAlbumInWindows1251) {
    pictures({"пляж.jpg", "море.jpg"});
    TPg first = MakePage(2, 1, 200, "Лето у моря");
    TPg second = MakePage(2, 1, 200, "Осень");
    second.ScriptPages = true;
    StartAlbum(a, dir.path(), 0, {first, second});
    a.AutoFill = true;
    a.PageSelectForm = true;
    // The comment goes to picture 1, which is the one chosen when the editor opens and no entry
    // has been picked.
    windows.scripts[1] = [](LayoutEditor& e) {
        e.setCommentText("Наш пляж");
        e.Image1Click();
    };
    run();
    // names sorted: море.jpg is picture 1, пляж.jpg picture 2
    EXPECT_EQ(a.Comments[0], "Наш пляж");
    // Read as raw bytes, because lines() would hide both the encoding and the line ends.
    QFile f(dir.filePath("index.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // In Windows-1251 each Cyrillic letter is one byte: Л is CB, е is E5. The surrounding CR LF
    // pairs also fix the line ends and show that the heading has a line of its own.
    EXPECT_TRUE(bytes.contains("\r\n\xCB\xE5\xF2\xEE \xF3 \xEC\xEE\xF0\xFF\r\n")); // the header
    EXPECT_TRUE(bytes.contains("\r\n\xCD\xE0\xF8 \xEF\xEB\xFF\xE6\r\n"));          // the comment
    // Cyrillic letters in a link are left as Windows-1251 bytes, not percent-encoded, whereas a
    // space in a file name becomes %20 (see the background image in the page settings test).
    EXPECT_TRUE(bytes.contains("<a href=\"1_1_\xEC\xEE\xF0\xE5.htm\">"));          // the link, byte for byte
    const QStringList index = lines("index.htm");
    EXPECT_TRUE(index.contains("Выберите страницу альбома"));
    EXPECT_TRUE(index.contains("<OPTION VALUE=1>1.  Лето у моря"));
    EXPECT_TRUE(index.contains("<a href=\"photo2.htm\"> Следующая страница</a>"));
    // The footer stays in English in a Russian album.
    EXPECT_TRUE(index.contains("Page created by <a href=\"" + Site + "\"><b>Pictora</b></a>"));
    EXPECT_TRUE(lines("1_1_море.htm").contains("<a href=\"index.htm\"><b>Вернуться</b></a>"));
    const QStringList two = lines("photo2.htm");
    EXPECT_TRUE(two.contains("<a href=\"index.htm\">Предыдущая страница</a>"));
    EXPECT_TRUE(two.contains("new_window.document.writeln(\"<a href='photo2.htm'><b>Вернуться</b></a>\");"));
    EXPECT_TRUE(two.contains("<a href='javascript:void(0)' onClick='docopen(\"пляж.jpg\", \"\")'>"));
}

TEST_F(Generation, PagesKeepTheirOwnSettings) {
    pictures({"a.jpg", "b.jpg"});
    TPg first = MakePage(1, 1, 150, "Blue");
    // Colours are written in the order of the hex digits: 0x0000FF becomes #0000FF. Blue on one
    // page and red on the other would show up any swap of the bytes.
    first.IndexFontColor = 0x0000FF;
    first.TableBorder = true;
    first.BorderSize = 3;
    first.BorderColor = 0x00FF00;
    // This colour belongs to the picture pages: 1_1_a.htm gets it, while the index page keeps a
    // plain BODY.
    first.ImageBackColorSet = true;
    first.ImageBackColor = 0x111111;
    TPg second = MakePage(1, 1, 250, "Red");
    second.IndexFontColor = 0xFF0000;
    second.IndexBackImageSet = true;
    second.IndexBackImage = "my paper.jpg";
    second.SeparateWindow = true;
    StartAlbum(a, dir.path(), 1, {first, second});
    a.AutoFill = true;
    run();
    const QStringList one = lines("index.htm");
    EXPECT_TRUE(one.contains("a:link {TEXT-DECORATION: none; color: #0000FF}"));
    EXPECT_TRUE(one.contains("<Table Width =150 Align = \"center\" border=3 bordercolor = #00FF00>"));
    EXPECT_TRUE(one.contains("<BODY>"));
    EXPECT_TRUE(one.contains("<a href=\"1_1_a.htm\">"));
    EXPECT_TRUE(lines("1_1_a.htm").contains("<BODY BgColor= #111111>"));
    const QStringList two = lines("photo2.htm");
    EXPECT_TRUE(two.contains("a:link {TEXT-DECORATION: none; color: #FF0000}"));
    // Page 2 sets no border, so the absence of border attributes shows that nothing is left over
    // from page 1.
    EXPECT_TRUE(two.contains("<Table Width =250 Align = \"center\">"));
    EXPECT_TRUE(two.contains("<BODY BackGround=\"my%20paper.jpg\">"));
    EXPECT_TRUE(two.contains("<a href=\"2_1_b.htm\" target=_blank>"));
    const QStringList picture = lines("2_1_b.htm");
    EXPECT_TRUE(picture.contains("<BODY>"));
    EXPECT_TRUE(picture.filter("<b>Back</b>").isEmpty());
    // the current settings end with the last page's values
    EXPECT_EQ(a.CurHeadText, "Red");
    EXPECT_TRUE(a.CurSeparateWindow);
}

// With the viewer a run writes its two files once every page is done, and reads each photo's alt text
// again, so an edited photo is seen; a stopped run writes neither; without it they go.
TEST_F(Generation, ViewerFilesAfterTheLastPageAndAltTextsOfEachRun) {
    // Opening for writing empties the file first, and the QFile closes as the lambda returns, so
    // the next run reads the complete new picture. A failed ASSERT leaves just the lambda, not the
    // test.
    const auto photo = [&](const char* alt) {
        QFile f(dir.filePath("a.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WithXmp(JpegWithExif({}), XmpWithAltText({{"x-default", alt}})));
    };
    photo("Old boats");
    pictures({"b.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "First"), MakePage(1, 1, 100, "Second")});
    a.AutoFill = true;
    a.Options.Viewer = true;
    a.Cancelled = true;
    run();
    EXPECT_FALSE(QFile::exists(dir.filePath("pictora-viewer.js")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pictora-album.js")));

    // A run does not clear a flag that was set before it started, so the test has to.
    a.Cancelled = false;
    run();
    EXPECT_TRUE(QFile::exists(dir.filePath("pictora-viewer.js")));
    const QByteArray list = ReadBytes(dir.filePath("pictora-album.js"));
    // The first number counts album pages from 0, while the file name counts them from 1: entry 0
    // goes with 1_1_a.htm.
    EXPECT_TRUE(list.contains("[0,1,\"a.jpg\",\"1_1_a.htm\"")) << list.toStdString();
    EXPECT_TRUE(list.contains("[1,1,\"b.jpg\",\"2_1_b.htm\"")) << list.toStdString();
    EXPECT_TRUE(lines("index.htm").join('\n').contains("alt=\"Old boats\""));

    photo("New boats");
    run();
    EXPECT_TRUE(lines("index.htm").join('\n').contains("alt=\"New boats\""));

    // Switching the viewer off removes the two files that the earlier runs left in the folder, and
    // the alt texts go from the pages as well.
    a.Options.Viewer = false;
    run();
    EXPECT_FALSE(QFile::exists(dir.filePath("pictora-viewer.js")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pictora-album.js")));
    EXPECT_FALSE(lines("index.htm").join('\n').contains("alt="));
}

// Cancelling skips the work on a page but not the loading of its settings: the current values end
// as those of the last page and the later pages still get their names.
TEST_F(Generation, CancelledAlbumLoadsEveryPageButMakesNothing) {
    pictures({"a.jpg"});
    TPg last = MakePage(1, 1, 100, "Last");
    last.BorderColor = 0x123456;
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "First"), last});
    a.Cancelled = true;
    run();
    EXPECT_TRUE(htmlFiles().isEmpty());
    EXPECT_EQ(windows.opened, 0);
    EXPECT_EQ(a.CurHeadText, "Last");
    EXPECT_EQ(a.CurBorderColor, 0x123456);
    EXPECT_EQ(a.PageFiles[2], "photo2.htm");
}

TEST_F(Generation, PassThatCancelsStillFinishesItsPage) {
    pictures({"a.jpg", "b.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "One"), MakePage(1, 1, 100, "Two")});
    a.AutoFill = true;
    // The flag goes up after the thumbnails of page 1 are made. That page still gets its editor,
    // index page and picture page; page 2 is the first to be skipped.
    HTMLFormer(a, dialogs, windows, [](Album& album, Dialogs& d) {
        TestThumbnailPass(album, d);
        album.Cancelled = true; // as after a thumbnail that could not be written
    });
    EXPECT_EQ(htmlFiles(), (QStringList{"1_1_a.htm", "index.htm"}));
    EXPECT_EQ(windows.editors, 1);
}

// Windows whose stop request is raised as the first page's editor opens (after that page's pass).
class StoppedAfterFirstPass : public ScriptedEditor {
public:
    using ScriptedEditor::ScriptedEditor;
    // The run keeps no copy of the flag but reads it through this pointer, so this object has to
    // outlive the run.
    const std::atomic<bool>* cancelToken() const override { return &stop; }
    void runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& d) override {
        ++passes;
        // The override must call the pass itself, otherwise no thumbnails are made.
        pass(album, d);
    }
    void runLayoutEditor(LayoutEditor& editor) override {
        // Raised before the base class plays the editor, so page 1 is already past its pass and is
        // completed; the request takes effect before the pass of page 2.
        stop = true;
        ScriptedEditor::runLayoutEditor(editor);
    }
    std::atomic<bool> stop{false};
    int passes = 0;
};

TEST_F(Generation, StopAskedForBetweenPassesSkipsTheLaterPages) {
    pictures({"a.jpg", "b.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "One"), MakePage(1, 1, 100, "Two")});
    a.AutoFill = true;
    StoppedAfterFirstPass stopping(dialogs);
    HTMLFormer(a, dialogs, stopping, TestThumbnailPass);
    // The request arrives through the token, and the run turns it into the album's own Cancelled
    // flag.
    EXPECT_TRUE(a.Cancelled);
    EXPECT_EQ(stopping.passes, 1);
    EXPECT_EQ(stopping.editors, 1);
    EXPECT_EQ(stopping.opened, 1);
    EXPECT_EQ(htmlFiles(), (QStringList{"1_1_a.htm", "index.htm"}));
}

TEST_F(Generation, NoPicturesGivesMessage25AndStillOpensTheEditor) {
    StartAlbum(a, dir.path(), 0, {MakePage(1, 1, 100, "Empty"), MakePage(1, 1, 100, "Two")});
    run();
    // The message is shown once for an album of two pages, and page 2 is not made.
    EXPECT_EQ(dialogs.errors, QStringList{Msg(25, 0)});
    EXPECT_EQ(windows.editors, 1);
    EXPECT_EQ(htmlFiles(), QStringList{"index.htm"});
}

TEST_F(Generation, FolderThatCannotBeEnteredEndsTheRunWithoutFiles) {
    pictures({"a.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "One"), MakePage(1, 1, 100, "Two")});
    a.ImageDir = dir.filePath("gone");
    bool passRan = false;
    try {
        HTMLFormer(a, dialogs, windows, [&](Album&, Dialogs&) { passRan = true; });
        // Not fatal, so the checks after the catch still run and show how far the run got.
        ADD_FAILURE() << "ran without its folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), Msg(39, 1) + dir.filePath("gone"));
    }
    EXPECT_FALSE(passRan);
    EXPECT_EQ(windows.editors, 0);
    EXPECT_EQ(windows.opened, 1);
    EXPECT_EQ(windows.closed, 1); // the wait window does not outlive the run
    EXPECT_TRUE(htmlFiles().isEmpty());
    // The run must not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

TEST_F(Generation, PassThatThrowsClosesTheWaitWindowAndEndsTheRun) {
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "One"), MakePage(1, 1, 100, "Two")});
    // No pictures are needed: the pass throws before anything looks at them. The error has to pass
    // through HTMLFormer to the caller with the wait window closed on the way.
    EXPECT_THROW(HTMLFormer(a, dialogs, windows, [](Album&, Dialogs&) { throw Error("disk gone"); }), Error);
    EXPECT_EQ(windows.opened, 1);
    EXPECT_EQ(windows.closed, 1);
    EXPECT_EQ(windows.editors, 0);
}

TEST_F(Generation, PicturePageThatCannotBeWrittenEndsTheRun) {
    pictures({"a.jpg", "b.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(2, 1, 200, "One"), MakePage(2, 1, 200, "Two")});
    a.AutoFill = true;
    // A folder with the page's name makes the write fail with EISDIR, without depending on file
    // permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir("1_1_a.htm"));
    try {
        run();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), FileErrorText(58, dir.filePath("1_1_a.htm"), EISDIR, 1));
    }
    // The index page is written before its picture pages, so it exists when 1_1_a.htm fails. The
    // error ends the run there: 1_1_b.htm and page 2 are never reached.
    EXPECT_EQ(htmlFiles(), QStringList{"index.htm"});
    EXPECT_EQ(windows.editors, 1);
}

// A Dialogs port whose error box lets the user clear the way before the next try.
class FixingDialogs : public RecordingDialogs {
public:
    std::function<void()> fix;
    void showError(const QString& text) override {
        RecordingDialogs::showError(text);
        // Runs after the error is recorded and before the caller tries again. An empty
        // std::function must not be called, as that throws.
        if (fix) fix();
    }
};

TEST_F(Generation, IndexPageWriteIsTriedOnceMoreWithoutAScreen) {
    pictures({"a.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(1, 1, 100, "One")});
    ASSERT_TRUE(QDir(dir.path()).mkdir("index.htm"));
    FixingDialogs fixing;
    fixing.fix = [&] { QDir(dir.path()).rmdir("index.htm"); };
    ConfirmAtOnce confirm(fixing);
    HTMLFormer(a, fixing, confirm, TestThumbnailPass);
    // One error box and then success: the folder is gone by the second try.
    EXPECT_EQ(fixing.errors, QStringList{FileErrorText(58, dir.filePath("index.htm"), EISDIR, 1)});
    EXPECT_TRUE(QFileInfo(dir.filePath("index.htm")).isFile());

    // a second failure ends the run with the error
    QFile::remove(dir.filePath("index.htm"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("index.htm"));
    RecordingDialogs recording;
    ConfirmAtOnce stubborn(recording);
    EXPECT_THROW(HTMLFormer(a, recording, stubborn, TestThumbnailPass), Error);
    // The first failure is shown in the error box; the second is thrown, not shown again.
    EXPECT_EQ(recording.errors.size(), 1);
}

} // namespace

namespace {

// Answers every Yes/No question the same way and notes which message each question was.
class AnsweringDialogs : public RecordingDialogs {
public:
    explicit AnsweringDialogs(bool yes) : yes_(yes) {}
    bool askYesNo(int message, const QString& text) override {
        // Called so that the base class records the question's text. Its answer is dropped in
        // favour of yes_.
        RecordingDialogs::askYesNo(message, text);
        asked.push_back(message);
        return yes_;
    }
    std::vector<int> asked;

private:
    bool yes_;
};

// It has no footer of ours and its tag is in lower case, so startsWith("<HTML>") tells a generated
// page from this one.
const QByteArray UsersOwnPage("<html><body>My own page</body></html>\n");

} // namespace

// A file of the user's with the name of a page the run would write: replaced only when the user says
// Yes; a No ends the run naming it, before any page of the album is written.
TEST_F(Generation, UsersOwnFileWithAPageNameIsReplacedOnlyOnYes) {
    const struct {
        const char* file;
        bool yes;
        QStringList pagesAfterNo; // what the run wrote before it stopped
    } cases[] = {
        {"index.htm", false, {"index.htm"}},
        {"index.htm", true, {}},
        {"1_1_b.htm", false, {"1_1_b.htm", "index.htm"}},
        {"1_1_b.htm", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.yes ? " yes" : " no"));
        // Each case gets its own folder and album, so a page or record left by one case cannot
        // decide whether the next one asks.
        QTemporaryDir folder;
        for (const char* n : {"a.jpg", "b.jpg"})
            SavePicture(folder.filePath(n), 64, 48);
        const QString path = folder.filePath(c.file);
        WriteBytes(path, UsersOwnPage);
        Album album;
        StartAlbum(album, folder.path(), 1, {MakePage(2, 1, 200, "Mine")});
        album.AutoFill = true;
        AnsweringDialogs answers(c.yes);
        ScriptedEditor editor(answers);
        if (c.yes) {
            HTMLFormer(album, answers, editor, TestThumbnailPass);
            EXPECT_TRUE(ReadBytes(path).startsWith("<HTML>"));
            // After a Yes the page counts as ours, so a later run replaces it without asking.
            // After a No it must stay out of the record.
            EXPECT_TRUE(FolderRecord::Read(folder.path()).holds("page", c.file));
        } else {
            try {
                HTMLFormer(album, answers, editor, TestThumbnailPass);
                FAIL() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.text(), Msg(ForeignPageKept, 1).arg(QDir::toNativeSeparators(path)));
            }
            EXPECT_EQ(ReadBytes(path), UsersOwnPage);
            EXPECT_EQ(QDir(folder.path()).entryList({"*.htm"}, QDir::Files, QDir::Name), c.pagesAfterNo);
            EXPECT_FALSE(FolderRecord::Read(folder.path()).holds("page", c.file));
        }
        // One entry means that one question was asked, about the user's file and no other page.
        EXPECT_EQ(answers.asked, std::vector<int>{ForeignPage});
        EXPECT_EQ(answers.questions, QStringList{Msg(ForeignPage, 1).arg(QDir::toNativeSeparators(path))});
    }
}

// Pages the record holds, and pages of albums made before there was a record (known by their footer),
// are ours: replaced without a question. The record also carries the album's strip location option.
TEST_F(Generation, OurPagesAreReplacedWithoutAQuestion) {
    pictures({"a.jpg", "b.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(2, 1, 200, "Ours")});
    a.AutoFill = true;
    a.Options.StripLocation = true;
    run();
    const FolderRecord record = FolderRecord::Read(dir.path());
    for (const char* page : {"index.htm", "1_1_a.htm", "1_1_b.htm"})
        EXPECT_TRUE(record.holds("page", page)) << page;
    EXPECT_TRUE(record.option(QLatin1String(StripLocationOption)));
    // Kept to show that a run without the record writes the same bytes again, so the page really
    // was replaced by an equal one.
    const QByteArray index = ReadBytes(dir.filePath("index.htm"));

    // An earlier version's album: the same pages, no record.
    ASSERT_TRUE(QFile::remove(dir.filePath(QLatin1String(FolderRecordName))));
    // Changed between the runs, so the new record must hold this album's option and not the first
    // run's.
    a.Options.StripLocation = false;
    run();
    EXPECT_TRUE(dialogs.questions.isEmpty()) << dialogs.questions.join('\n').toStdString();
    EXPECT_EQ(ReadBytes(dir.filePath("index.htm")), index);
    EXPECT_FALSE(FolderRecord::Read(dir.path()).option(QLatin1String(StripLocationOption)));

    // A page the record holds, whatever became of it since.
    WriteBytes(dir.filePath("1_1_a.htm"), UsersOwnPage);
    // The content has no footer to be known by now, so the entry in the record is what spares the
    // question.
    run();
    EXPECT_TRUE(dialogs.questions.isEmpty()) << dialogs.questions.join('\n').toStdString();
    EXPECT_TRUE(ReadBytes(dir.filePath("1_1_a.htm")).startsWith("<HTML>"));
}

// Pictures whose names differ only in letter case get a thumbnail and a page each, with names that
// stay apart on a case-insensitive disk or server, and every link leads to its own picture.
TEST_F(Generation, CaseOnlyNamesGetTheirOwnThumbnailsAndPages) {
    // Needs a case-sensitive file system. Elsewhere these names are one file and the check of
    // ImageCount stops the test.
    pictures({"a.jpg", "a.JPG", "A.jpg"});
    StartAlbum(a, dir.path(), 1, {MakePage(3, 1, 300, "Case")});
    a.AutoFill = true;
    run();
    ASSERT_EQ(a.ImageCount, 3);
    const QStringList pages = htmlFiles();
    EXPECT_EQ(pages.size(), 4) << pages.join(' ').toStdString();
    // Once letter case is folded away, three picture pages and the index must still be four
    // different names.
    QStringList folded;
    for (const QString& page : pages)
        folded << page.toCaseFolded();
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), 4);
    EXPECT_EQ(thumbnails().size(), 3);
    const QStringList index = lines("index.htm");
    QStringList seen;
    for (int k = 1; k <= 3; ++k) {
        // Picture numbers count from 1, entries of ImageNames from 0.
        const QString name = a.ImageNames[static_cast<std::size_t>(k - 1)];
        const QString page = ImagePageFile(a, 1, k);
        seen << name;
        EXPECT_TRUE(QFile::exists(dir.filePath(page))) << page.toStdString();
        EXPECT_TRUE(QFile::exists(ThumbFileName(a, 1, k))) << name.toStdString();
        EXPECT_TRUE(lines(page).contains("<img src=\"" + name + "\">")) << page.toStdString();
        EXPECT_TRUE(index.contains("<a href=\"" + page + "\">")) << page.toStdString();
        // indexOf with a regular expression has to match the whole line, hence the ".*" for the
        // rest of the tag. The reference is escaped because its dots would match any character.
        EXPECT_GE(index.indexOf(QRegularExpression(
                      "<img src = \"" + QRegularExpression::escape(ThumbReference(a, 1, k)) + "\".*")),
                  0)
            << ThumbReference(a, 1, k).toStdString();
    }
    seen.sort();
    // The sort goes by character code, capitals first: A before a, then J before j. Three
    // different names show that no picture was listed twice in place of another.
    EXPECT_EQ(seen, (QStringList{"A.jpg", "a.JPG", "a.jpg"}));
    // The first of the three keeps the name it always had.
    EXPECT_EQ(ImagePageFile(a, 1, 1), ChangeExt("1_1_" + a.ImageNames[0], "htm"));
}
