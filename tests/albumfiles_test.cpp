/*
 * Checks reading and writing of album and template files, mostly by running the menu handlers as a
 * user would: a test queues file names and yes/no answers in dialogs, calls a handler and then
 * inspects both the album and the bytes on disk. A file picker with nothing queued counts as
 * cancelled. The helpers at the top build a rich sample album, write the same album in older
 * layouts and compare two albums. Refusals arrive as Error, and most of those tests compare with a
 * copy taken beforehand, so the queueing and the copy must come before the handler call.
 */
#include "albumfiles/binaryio.h"
#include "albumfiles/commands.h"
#include "albumfiles/configfile.h"
#include "model/error.h"
#include "model/safefile.h"
#include "model/textcodec.h"
#include "model/texts.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace pictora;
using pictora::testing::ScriptedDialogs;

namespace {

// The literals hold Cyrillic, accents and emoji as UTF-8, so they go through fromUtf8 rather than
// a Latin-1 conversion, which would turn each byte into a letter of its own.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// EXPECT is used because the ASSERT macros need a function that returns void. When the file cannot
// be opened the failure is recorded and an empty array comes back, so the caller's comparison
// still runs.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// WriteOnly truncates, so a test can reuse one name for many contents. The bytes reach the disk
// when f is destroyed at the end of the function. A failed ASSERT leaves this helper alone, not
// the test that called it.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A two-page album with pictures, comments in several scripts, cells, borders and inserted texts.
Album TwoPageAlbum() {
    Album a;
    a.ImageDir = U("/home/user/Фото");
    a.ThumbDir = U("/home/user/Фото/small");
    a.SmallFolder = true;
    a.PageCount = 2;
    // Must come before Pages[p] is used. Pages are counted from 1 and record 0 is a spare, so two
    // pages mean three records, while pictures and their comments are counted from 0.
    a.ResizePages(2);
    a.ImageCount = 3;
    a.ImageNames[0] = U("пляж.jpg");
    a.Comments[0] = U("Море, ёлки и №5");
    a.ImageNames[1] = U("café.gif");
    // These characters have no place in Windows-1251, so this comment exercises the numeric
    // references used for them in the file, and the emoji also exercises a character that takes
    // two QChars.
    a.Comments[1] = U("Crème brûlée 中文 😀");
    a.ImageNames[2] = U("c.bmp");
    // Text that already looks like a reference has to come back exactly as typed. If reading
    // decoded it, the comment would end in "A by hand" and the round trip would fail.
    a.Comments[2] = U("typed &#65; by hand");
    for (int p = 1; p <= 2; ++p) {
        TPg& g = a.Pages[p];
        g.TableWidth = 600 + p;
        // The pages differ in shape so that a mix-up between them shows. Page 1 has 4 columns and
        // width 601, giving cells of 601 / 4 = 150; page 2 has 5 columns and width 602, giving
        // 120.
        g.Cols = 3 + p;
        g.Rows = 2;
        g.CellWidth = g.TableWidth / g.Cols;
        g.CellHeight = g.CellWidth;
        g.HeadFontSize = 32;
        g.HeadFontName = U("MS Sans Serif");
        g.HeadFontColor = 0x800000;
        g.HeadText = p == 1 ? U("Отпуск") : U("Page two");
        g.IndexFontSize = 13;
        g.IndexFontName = U("Arial");
        g.IndexFontColor = 0x000080;
        g.IndexBackImageSet = p == 2;
        g.IndexBackImage = U("bg.jpg");
        g.IndexBackColorSet = true;
        g.IndexBackColor = 0x123456;
        g.TableBorder = p == 1;
        g.ImageFontSize = 23;
        g.ImageFontName = U("Verdana");
        g.ImageFontColor = 0x654321;
        g.ImageBackImageSet = false;
        g.ImageBackColorSet = p == 1;
        g.ImageBackColor = 0xABCDEF;
        g.SeparateWindow = true;
        g.ScriptPages = p == 2;
        // Gives neighbouring cells different values from 0 to 3, so swapped rows and columns are
        // noticed. On page 1 the first row is 1, 2, 3, 0 and the second is 0, 1, 2, 3.
        for (int r = 1; r <= g.Rows; ++r)
            for (int c = 1; c <= g.Cols; ++c)
                g.Cells(r, c) = (r * 7 + c + p) % 4;
        g.BorderSize = 5 + p;
        g.BorderColor = 0xFFFF00;
        a.PageFiles[p] = p == 1 ? U("index.html") : U("photo2.htm");
    }
    a.HeadForAll = true;
    a.ImageLookForAll = true;
    a.PageSelectForm = true;
    a.InsertTopAfter = true;
    a.InsertBottom = true;
    a.CopyrightHtml = U(
        "<center><br>Copyright &copy; 2026 <a href=\"mailto:me@x.org\">Я</A> All rights reserved.</center>");
    // The empty line in the middle must survive as a line of its own, so the list has to come back
    // with three entries and not two.
    a.TopInsertText = {U("<b>banner</b>"), QString(), U("второй")};
    // At 300 characters the line is longer than a one-byte count could express.
    a.BottomInsertText = {QString(QLatin1Char('x')).repeated(300)};
    return a;
}

// The album file of an earlier version, written field by field as such a file lies on disk.
QByteArray WriteOldVersion(const Album& a, int version) {
    // Works from the same Album fields as the current writer but spells out the order by hand, so
    // the old layouts stay fixed when the production writer changes. The version number decides
    // which groups appear: cells from 2 on, border from 3 on, and the three "for all" flags in
    // every version but 3.
    FieldWriter w;
    w.Int(version);
    WriteText(w, a.ImageDir);
    w.Flag(a.SmallFolder);
    WriteText(w, a.ThumbDir);
    w.Int(a.PageCount);
    w.Int(a.ImageCount);
    for (int k = 0; k < a.ImageCount; ++k) {
        WriteText(w, a.ImageNames[k]);
        WriteText(w, a.Comments[k]);
    }
    for (int p = 1; p <= a.PageCount; ++p) {
        const TPg& g = a.Pages[p];
        // The order in the braces is the order on disk. The reader finds fields by position alone,
        // so moving one name here would shift the meaning of the values after it.
        for (int v : {g.TableWidth, g.Cols, g.Rows, g.CellWidth, g.CellHeight, g.HeadFontSize})
            w.Int(v);
        WriteText(w, g.HeadFontName);
        w.Int(g.HeadFontColor);
        WriteText(w, g.HeadText);
        w.Int(g.IndexFontSize);
        WriteText(w, g.IndexFontName);
        w.Int(g.IndexFontColor);
        // On disk the two switches come first, then the colour, then the picture name, which is
        // not the order in which TwoPageAlbum fills them. The image-page group further down
        // follows the same pattern.
        w.Flag(g.IndexBackImageSet);
        w.Flag(g.IndexBackColorSet);
        w.Int(g.IndexBackColor);
        WriteText(w, g.IndexBackImage);
        w.Flag(g.TableBorder);
        w.Int(g.ImageFontSize);
        WriteText(w, g.ImageFontName);
        w.Int(g.ImageFontColor);
        w.Flag(g.ImageBackImageSet);
        w.Flag(g.ImageBackColorSet);
        w.Int(g.ImageBackColor);
        WriteText(w, g.ImageBackImage);
        w.Flag(g.SeparateWindow);
        w.Flag(g.ScriptPages);
        WriteText(w, a.PageFiles[p]);
        // Cells go row by row with no count in front. The reader can know how many to take only
        // from Rows and Cols written earlier in the same page record, so 2 rows of 4 columns add 8
        // integers.
        if (version >= 2)
            for (int r = 1; r <= g.Rows; ++r)
                for (int c = 1; c <= g.Cols; ++c)
                    w.Int(g.Cells(r, c));
        if (version >= 3) {
            w.Int(g.BorderColor);
            w.Int(g.BorderSize);
        }
    }
    // The test is "not 3" rather than a threshold because versions 1 and 2 hold these flags,
    // version 3 lacks them and version 4 has them again.
    if (version != 3) {
        w.Flag(a.HeadForAll);
        w.Flag(a.IndexLookForAll);
        w.Flag(a.ImageLookForAll);
    }
    for (bool f : {a.PageSelectForm, a.InsertTopBefore, a.InsertTopAfter, a.InsertBottom})
        w.Flag(f);
    WriteText(w, a.CopyrightHtml);
    w.Int(static_cast<int32_t>(a.TopInsertText.size()));
    for (const QString& l : a.TopInsertText)
        WriteText(w, l);
    w.Int(static_cast<int32_t>(a.BottomInsertText.size()));
    for (const QString& l : a.BottomInsertText)
        WriteText(w, l);
    return w.bytes();
}

// The album part that a file carries, compared field by field.
void ExpectSameAlbumContent(const Album& got, const Album& want) {
    EXPECT_EQ(got.ImageDir, want.ImageDir);
    EXPECT_EQ(got.ThumbDir, want.ThumbDir);
    EXPECT_EQ(got.SmallFolder, want.SmallFolder);
    // The counts are asserted, not merely expected, because the loops below index both albums by
    // them; going on with a shorter list would read past its end.
    ASSERT_EQ(got.PageCount, want.PageCount);
    ASSERT_EQ(got.ImageCount, want.ImageCount);
    // Opening a file also fills a second set of names and comments, the Saved ones, which must
    // match what was just read. The comparison is therefore with want's ordinary lists, and want's
    // own Saved lists play no part.
    EXPECT_EQ(got.SavedImageCount, want.ImageCount);
    for (int k = 0; k < want.ImageCount; ++k) {
        EXPECT_EQ(got.ImageNames[k], want.ImageNames[k]);
        EXPECT_EQ(got.Comments[k], want.Comments[k]);
        EXPECT_EQ(got.SavedImageNames[k], want.ImageNames[k]);
        EXPECT_EQ(got.SavedComments[k], want.Comments[k]);
    }
    for (int p = 1; p <= want.PageCount; ++p) {
        // Compares the page record as a whole, with its fonts, colours, border and cells, so a
        // field added to that comparison is covered here without a new line.
        EXPECT_EQ(got.Pages[p], want.Pages[p]) << "page " << p;
        EXPECT_EQ(got.PageFiles[p], want.PageFiles[p]);
    }
    EXPECT_EQ(got.HeadForAll, want.HeadForAll);
    EXPECT_EQ(got.IndexLookForAll, want.IndexLookForAll);
    EXPECT_EQ(got.ImageLookForAll, want.ImageLookForAll);
    EXPECT_EQ(got.PageSelectForm, want.PageSelectForm);
    EXPECT_EQ(got.InsertTopBefore, want.InsertTopBefore);
    EXPECT_EQ(got.InsertTopAfter, want.InsertTopAfter);
    EXPECT_EQ(got.InsertBottom, want.InsertBottom);
    EXPECT_EQ(got.CopyrightHtml, want.CopyrightHtml);
    EXPECT_EQ(got.TopInsertText, want.TopInsertText);
    EXPECT_EQ(got.BottomInsertText, want.BottomInsertText);
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder
// and no queued answers, and the folder is removed with the object. Tests cannot see each other's
// files.
class AlbumFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // For files that should open. An Error passes through to the test, so those that expect a
    // refusal queue the name and call N9Click themselves, inside a try block.
    void Open(Album& a, const QString& file) {
        dialogs.openFiles.push_back(file);
        N9Click(a, dialogs);
    }
};

} // namespace

// The count is a four-byte integer, lowest byte first, and an empty text is a bare count of zero.
// The length 11 = 4 + 3 + 4 has to be given, since a QByteArray made from a plain literal would
// stop at its first zero byte.
TEST(FieldEncoding, TextIsCountThenBytes) {
    FieldWriter w;
    WriteText(w, U("abc"));
    WriteText(w, QString());
    EXPECT_EQ(w.bytes(), QByteArray("\x03\x00\x00\x00"
                                    "abc"
                                    "\x00\x00\x00\x00",
                                    11));
}

// The second count is -1. Neither it nor the zero may swallow any of the bytes that follow,
// otherwise "ok" would not be read from its proper place; the 14 bytes are three counts and two
// letters.
TEST(FieldEncoding, CountOfZeroOrBelowReadsAsEmptyAndConsumesOnlyTheCount) {
    const QByteArray bytes("\x00\x00\x00\x00"
                           "\xFF\xFF\xFF\xFF"
                           "\x02\x00\x00\x00"
                           "ok",
                           14);
    FieldReader r(bytes);
    EXPECT_EQ(ReadText(r), QString());
    EXPECT_EQ(ReadText(r), QString());
    EXPECT_EQ(ReadText(r), U("ok"));
    EXPECT_EQ(r.remaining(), 0);
}

// 70000 is above 65535, so a count kept in 16 bits anywhere on the way would cut this text short.
TEST(FieldEncoding, LongTextsAreWrittenAndReadWhole) {
    const QString longText = U("ж").repeated(70000);
    FieldWriter w;
    WriteText(w, longText);
    FieldReader r(w.bytes());
    EXPECT_EQ(ReadText(r), longText);
}

// An album with one page, no pictures and no inserted text, byte for byte.
TEST_F(AlbumFiles, OnePageAlbumLayout) {
    Album a;
    a.ImageDir = U("C");
    a.ThumbDir = U("D");
    a.SmallFolder = true;
    a.PageCount = 1;
    a.ResizePages(1);
    TPg& g = a.Pages[1];
    g.TableWidth = 600;
    g.Cols = 2;
    g.Rows = 1;
    g.CellWidth = g.CellHeight = 300;
    g.Cells(1, 1) = 0;
    g.Cells(1, 2) = 0;
    g.BorderColor = 0xFFFF00;
    g.BorderSize = 4;
    a.PageFiles[1] = U("index.htm");

    // The expected file is built field by field with the same low-level writer, so this pins the
    // order and kind of the fields. How an integer itself is stored is pinned by the check of the
    // first four raw bytes at the end.
    FieldWriter e;
    e.Int(4);
    WriteText(e, U("C"));
    e.Flag(true);
    WriteText(e, U("D"));
    e.Int(1);
    e.Int(0);
    for (int v : {600, 2, 1, 300, 300, 0})
        e.Int(v);
    WriteText(e, QString()); // HeadFontName
    e.Int(0);
    WriteText(e, QString()); // HeadText
    e.Int(0);
    WriteText(e, QString());
    e.Int(0);
    e.Flag(false);
    e.Flag(false);
    e.Int(0);
    WriteText(e, QString());
    e.Flag(false);
    e.Int(0);
    WriteText(e, QString());
    e.Int(0);
    e.Flag(false);
    e.Flag(false);
    e.Int(0);
    WriteText(e, QString());
    e.Flag(false);
    e.Flag(false);
    WriteText(e, U("index.htm"));
    e.Int(0); // cells: Rows x Cols
    e.Int(0);
    e.Int(0xFFFF00); // border colour before border size
    e.Int(4);
    // Seven flags in a row: the three "for all" flags, then the page select form and the three
    // insert switches. This album never sets them, so the test also relies on their being off in a
    // new Album.
    for (int i = 0; i < 7; ++i)
        e.Flag(false); // fields 9-15
    WriteText(e, QString());
    // The last two integers are the line counts of the top and bottom inserted texts. With no
    // lines, nothing follows them and the file ends here.
    e.Int(0);
    e.Int(0);

    dialogs.saveFiles.push_back(path("one.alb"));
    // The last argument is the routine that regenerates the pages. It can be empty here because
    // the album has no unsaved change, so the question that leads to it does not come up.
    N8Click(a, dialogs, {});
    EXPECT_EQ(ReadAll(path("one.alb")), e.bytes());
    EXPECT_EQ(ReadAll(path("one.alb")).left(4), QByteArray("\x04\x00\x00\x00", 4));
}

TEST_F(AlbumFiles, RoundTripKeepsEverything) {
    Album a = TwoPageAlbum();
    a.Modified = true;
    dialogs.yesNo.push_back(false); // "Create HTML pages?" — No: save without regenerating
    dialogs.saveFiles.push_back(path("trip.alb"));
    bool regenerated = false;
    N8Click(a, dialogs, [&] { regenerated = true; });
    EXPECT_FALSE(regenerated);
    // The list holds exactly one entry, so a Save that asked anything further would fail here as
    // well.
    ASSERT_EQ(dialogs.questions, QStringList{Msg(23, a.Lang)});
    EXPECT_TRUE(a.HasFileName);
    EXPECT_FALSE(a.Modified);
    EXPECT_EQ(a.ConfigFileName, path("trip.alb"));
    EXPECT_EQ(a.Window.Caption, U("Pictora v.3.2.  trip.alb"));
    EXPECT_TRUE(a.Window.enabled(Command::Save));
    EXPECT_TRUE(a.Window.enabled(Command::MovePages));

    Album b;
    // Generated and the View command are switched on beforehand so that the checks after Open
    // prove they were reset. Left at their starting values they might pass without the open having
    // done anything.
    b.Generated = true;
    b.Window.setEnabled(Command::View, true);
    Open(b, path("trip.alb"));
    ExpectSameAlbumContent(b, a);
    EXPECT_EQ(b.FileVersion, 4);
    EXPECT_TRUE(b.HasFileName);
    EXPECT_FALSE(b.Generated);
    EXPECT_FALSE(b.Window.enabled(Command::View));
    EXPECT_TRUE(b.Window.enabled(Command::SaveTemplate));
    EXPECT_EQ(b.Window.Caption, U("Pictora v.3.2.  trip.alb"));
    EXPECT_EQ(b.ConfigFileName, path("trip.alb"));
    // The current settings come from page 1.
    EXPECT_EQ(b.CurHeadText, U("Отпуск"));
    EXPECT_EQ(b.CurImageBackColor, 0xABCDEF);
    // Page 1 was given border 5 + 1 = 6, while page 2 has 7, so this value tells which page the
    // settings were taken from.
    EXPECT_EQ(b.CurBorderSize, 6);
    EXPECT_TRUE(b.CurTableBorder);
    // Windows-1251 bytes in the file: the Cyrillic picture name is one byte a letter.
    EXPECT_TRUE(ReadAll(path("trip.alb")).contains(QByteArray("\xEF\xEB\xFF\xE6.jpg")));
    // The letter è is U+00E8, decimal 232, and is missing from Windows-1251, so the file holds it
    // as a decimal reference between plain letters.
    EXPECT_TRUE(ReadAll(path("trip.alb")).contains(QByteArray("Cr&#232;me")));
}

TEST_F(AlbumFiles, SavingWhenModifiedCanRegenerateFirst) {
    Album a = TwoPageAlbum();
    a.Modified = true;
    // With a file name already set, Save goes straight to that file. No save dialog is queued, and
    // the check for regen.alb proves none was needed.
    a.HasFileName = true;
    a.ConfigFileName = path("regen.alb");
    dialogs.yesNo.push_back(true);
    int regenerated = 0;
    N8Click(a, dialogs, [&] { ++regenerated; });
    EXPECT_EQ(regenerated, 1);
    EXPECT_TRUE(QFile::exists(path("regen.alb")));
}

TEST_F(AlbumFiles, SaveWithCancelledDialogWritesNothing) {
    Album a = TwoPageAlbum();
    N8Click(a, dialogs, {});
    // The name is taken over only once a file has been chosen, so backing out leaves the album
    // unnamed and the caption without a file part.
    EXPECT_FALSE(a.HasFileName);
    EXPECT_EQ(a.Window.Caption, U("Pictora v.3.2.  "));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(AlbumFiles, SaveAsCancelledKeepsThePreviousFile) {
    Album a = TwoPageAlbum();
    a.HasFileName = true;
    a.ConfigFileName = path("first.alb");
    // Save as asks for a place even though the album has a name. Cancelling must bring that name
    // back and must not fall through to a plain Save, which is why first.alb may not exist
    // afterwards.
    N15Click(a, dialogs, {}); // dialog cancelled
    EXPECT_TRUE(a.HasFileName);
    EXPECT_EQ(a.ConfigFileName, path("first.alb"));
    EXPECT_FALSE(QFile::exists(path("first.alb")));

    dialogs.saveFiles.push_back(path("second.alb"));
    N15Click(a, dialogs, {});
    EXPECT_TRUE(a.HasFileName);
    EXPECT_EQ(a.ConfigFileName, path("second.alb"));
    EXPECT_TRUE(QFile::exists(path("second.alb")));
}

TEST_F(AlbumFiles, OldVersionsIntoAFreshAlbum) {
    const Album source = TwoPageAlbum();
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const QString file = path("old.alb");
        WriteAll(file, WriteOldVersion(source, version));
        Album b;
        // Each of the three flags starts as the opposite of its value in the source album. After
        // opening, a changed flag therefore came from the file and an unchanged one was left
        // alone.
        b.HeadForAll = false;
        b.IndexLookForAll = true;
        b.ImageLookForAll = false;
        Open(b, file);
        EXPECT_EQ(b.FileVersion, version);
        for (int p = 1; p <= 2; ++p) {
            const TPg& g = b.Pages[p];
            EXPECT_EQ(g.HeadText, source.Pages[p].HeadText);
            // Compares two truth values, so it also demands that the cells differ for version 1.
            // Those files hold no cells, and a fresh album has none to keep, hence the empty
            // matrix below.
            EXPECT_EQ(g.Cells == source.Pages[p].Cells, version >= 2);
            if (version == 1) {
                EXPECT_EQ(g.Cells, CellMatrix{});
            }
            // A version without border fields gets size 4 and white. The source pages have sizes 6
            // and 7 and another colour, so defaults and file values cannot be confused.
            EXPECT_EQ(g.BorderSize, version >= 3 ? source.Pages[p].BorderSize : 4);
            EXPECT_EQ(g.BorderColor, version >= 3 ? source.Pages[p].BorderColor : 0xFFFFFF);
        }
        if (version == 3) { // no fields 9-11: the flags keep their values
            EXPECT_FALSE(b.HeadForAll);
            EXPECT_TRUE(b.IndexLookForAll);
            EXPECT_FALSE(b.ImageLookForAll);
        } else {
            EXPECT_TRUE(b.HeadForAll);
            EXPECT_FALSE(b.IndexLookForAll);
            EXPECT_TRUE(b.ImageLookForAll);
        }
        EXPECT_EQ(b.PageSelectForm, source.PageSelectForm);
        EXPECT_EQ(b.TopInsertText, source.TopInsertText);
        EXPECT_EQ(b.BottomInsertText, source.BottomInsertText);
    }
}

TEST_F(AlbumFiles, VersionOneOverAnExistingAlbumKeepsItsCells) {
    Album existing = TwoPageAlbum();
    // Five records are indexes 0 to 4, two more than the two-page file needs. Opening must shrink
    // the list to indexes 0 to 2, which is the size of 3 checked at the end.
    existing.Pages.resize(5); // records beyond the file's page count
    existing.Pages[4].HeadText = U("stays");
    const CellMatrix before = existing.Pages[2].Cells;

    Album source = TwoPageAlbum();
    source.Pages[2].HeadText = U("from file");
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 5; ++c)
            source.Pages[2].Cells(r, c) = 99;
    WriteAll(path("v1.alb"), WriteOldVersion(source, 1));
    Open(existing, path("v1.alb"));
    EXPECT_EQ(existing.Pages[2].HeadText, U("from file"));
    EXPECT_EQ(existing.Pages[2].Cells, before);
    EXPECT_EQ(existing.Pages.size(), 3u);
}

TEST_F(AlbumFiles, EveryTruncationIsRefusedAndChangesNothing) {
    // The sample album has its options off, so the file ends with its last documented field and
    // any cut removes something required. With an options block at the end, cuts inside the block
    // would open normally, as the damaged block test shows.
    const QByteArray whole = WriteConfiguration(TwoPageAlbum());
    const QString file = path("cut.alb");
    Album a = TwoPageAlbum();
    // The name and caption are set before the copy is taken, so the comparison also catches a
    // refused open that had already switched the album to the other file.
    a.HasFileName = true;
    a.ConfigFileName = path("mine.alb");
    a.SetCaptionForFile(a.ConfigFileName);
    const Album before = a;
    // Runs from the empty file to one byte short of the whole, so the cuts fall inside integers
    // and texts as well as between fields. The message must be the same wherever the cut falls.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        WriteAll(file, whole.left(n));
        dialogs.openFiles.push_back(file);
        try {
            N9Click(a, dialogs);
            ADD_FAILURE() << "accepted a file cut at " << n;
        } catch (const Error& e) {
            ASSERT_EQ(e.text(), FileErrorText(106, file, FileNotOurs, a.Lang)) << n;
        }
        ASSERT_TRUE(a == before) << "changed by a file cut at " << n;
    }
}

TEST_F(AlbumFiles, DamagedCountsAreRefusedAndChangeNothing) {
    const Album good = TwoPageAlbum();
    const QByteArray whole = WriteConfiguration(good);
    // Offsets of the fields the reader checks, found from the layout.
    FieldWriter head;
    // Offsets are found by writing the same leading fields again and taking the length. This
    // follows the sample album when its texts change, where fixed numbers would go stale.
    head.Int(4);
    WriteText(head, good.ImageDir);
    head.Flag(good.SmallFolder);
    WriteText(head, good.ThumbDir);
    const qsizetype pageCountAt = head.bytes().size();
    const qsizetype pictureCountAt = pageCountAt + 4;
    const qsizetype firstNameAt = pictureCountAt + 4;
    const qsizetype firstRowsAt = [&] {
        FieldWriter w;
        w.Int(4);
        WriteText(w, good.ImageDir);
        w.Flag(good.SmallFolder);
        WriteText(w, good.ThumbDir);
        w.Int(2);
        w.Int(good.ImageCount);
        for (int k = 0; k < good.ImageCount; ++k) {
            WriteText(w, good.ImageNames[k]);
            WriteText(w, good.Comments[k]);
        }
        // At this point the writer stands at the first page record, and 8 skips TableWidth and
        // Cols, four bytes each, to land on Rows. The column case below goes back 4 from here.
        return w.bytes().size() + 8;
    }();

    // Overwrites four bytes in a copy and keeps the length, so every other field stays at its
    // offset and the patched value is the only damage.
    auto patched = [&](qsizetype at, int32_t v) {
        QByteArray b = whole;
        FieldWriter w;
        w.Int(v);
        b.replace(at, 4, w.bytes());
        return b;
    };
    // Most values lie one step outside what the reader accepts: 0 and 501 pages, -1 and 2001
    // pictures, -1 and 101 rows. The text length of 1 << 30 must be refused against the bytes that
    // are left. A wrong version has message 105 of its own; the other damage counts as a file that
    // is not ours, message 106.
    const struct {
        const char* what;
        QByteArray bytes;
        int message;
    } cases[] = {
        {"version 0", patched(0, 0), 105},
        {"version 5", patched(0, 5), 105},
        {"no pages", patched(pageCountAt, 0), 106},
        {"501 pages", patched(pageCountAt, 501), 106},
        {"negative picture count", patched(pictureCountAt, -1), 106},
        {"2001 pictures", patched(pictureCountAt, 2001), 106},
        {"text longer than the file", patched(firstNameAt, 1 << 30), 106},
        {"101 rows", patched(firstRowsAt, 101), 106},
        {"negative rows", patched(firstRowsAt, -1), 106},
        {"101 columns", patched(firstRowsAt - 4, 101), 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path("bad.alb"), c.bytes);
        Album a = TwoPageAlbum();
        const Album before = a;
        dialogs.openFiles.push_back(path("bad.alb"));
        try {
            N9Click(a, dialogs);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), c.message == 106 ? FileErrorText(106, path("bad.alb"), FileNotOurs, a.Lang)
                                                 : Msg(105, a.Lang) + " " + path("bad.alb"));
        }
        EXPECT_TRUE(a == before);
    }
    // The patches hit real fields: the unpatched file opens.
    WriteAll(path("good.alb"), whole);
    Album a;
    Open(a, path("good.alb"));
    EXPECT_EQ(a.Pages[1].Rows, good.Pages[1].Rows);
}

// A refused file keeps the album's own file as its target: the next Save does not overwrite the
// file that failed to open.
TEST_F(AlbumFiles, FailedOpenKeepsTheAlbumsFile) {
    Album a = TwoPageAlbum();
    a.HasFileName = true;
    a.ConfigFileName = path("mine.alb");
    // Four bytes are enough: the file is a bare version number, 7, which the reader does not know.
    WriteAll(path("other.alb"), QByteArray("\x07\x00\x00\x00", 4));
    dialogs.openFiles.push_back(path("other.alb"));
    EXPECT_THROW(N9Click(a, dialogs), Error);
    // No save dialog is queued, so this Save can only go to the name the album already holds. Had
    // the failed open changed it, other.alb would be overwritten here.
    N8Click(a, dialogs, {});
    EXPECT_EQ(ReadAll(path("other.alb")), QByteArray("\x07\x00\x00\x00", 4));
    EXPECT_TRUE(QFile::exists(path("mine.alb")));
}

TEST_F(AlbumFiles, OpenCancelledOrMissingFile) {
    Album a = TwoPageAlbum();
    const Album before = a;
    N9Click(a, dialogs); // cancelled
    EXPECT_TRUE(a == before);
    // Each failure names the file and the system's reason, in the interface language.
    QDir(dir.path()).mkdir("folder.alb");
    // Opening a pipe for reading normally blocks until someone opens the other end. No writer
    // exists here, so an open that did not check the file type first would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.alb")).constData(), 0600), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.alb", "нет такого файла или папки"},
        {"folder.alb", "это папка"},
        {"pipe.alb", "это не обычный файл"}, // refused at once, never waited on
    };
    a.Lang = 0;
    // A second copy, taken after the language is switched to Russian, since the first one still
    // holds the earlier language setting.
    const Album russian = a;
    for (const auto& c : cases) {
        dialogs.openFiles.push_back(path(c.name));
        try {
            N9Click(a, dialogs);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), U("Ошибка открытия файла! ") + path(c.name) + ": " + U(c.reason));
        }
        EXPECT_TRUE(a == russian);
    }
}

namespace {
// Lets this process write files of at most `bytes` bytes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process when a write passes the limit. Once it is
        // ignored, the write fails with EFBIG instead, and that is the reason the test looks for
        // in the message.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};
} // namespace

TEST_F(AlbumFiles, FailedSaveKeepsTheOldFileByteForByte) {
    Album a = TwoPageAlbum();
    dialogs.saveFiles.push_back(path("keep.alb"));
    N8Click(a, dialogs, {});
    const QByteArray old = ReadAll(path("keep.alb"));

    a.Comments[0] = QString(QLatin1Char('y')).repeated(5000); // grows the file past the limit
    a.Modified = true;
    {
        // The old file would still fit, with 100 bytes to spare, but the new one is about 5000
        // bytes longer. The limit holds for the whole process, so the inner block keeps it to this
        // one save.
        FileSizeLimit limit(static_cast<rlim_t>(old.size()) + 100);
        try {
            N8Click(a, dialogs, {});
            ADD_FAILURE() << "a write past the size limit succeeded";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), FileErrorText(106, path("keep.alb"), EFBIG, a.Lang));
        }
    }
    // The failure must come before the old file is touched, so the new content cannot have been
    // written straight over it.
    EXPECT_EQ(ReadAll(path("keep.alb")), old);
    EXPECT_TRUE(a.Modified); // nothing was saved
    // The listing must show the album file and nothing else, so a visible partial file left by the
    // failed save would be caught.
    QStringList leftovers = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList{U("keep.alb")});
}

// Save, Save as and Save template never replace what is not a file: a folder, a pipe or a device is
// refused with message 106, the path and the reason, and stays what it was.
TEST_F(AlbumFiles, SaveToAPlaceThatCannotHoldAFile) {
    QDir(dir.path()).mkdir(U("folder.alb"));
    WriteAll(path("folder.alb/inside.txt"), "kept");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.alb")).constData(), 0600), 0);
    // Each target is paired with the reason expected in the message: system codes for the folder
    // and the missing path, the program's own code for what exists but is no regular file. The
    // devices would mislead if opened: /dev/null accepts any write, and /dev/full fails with "no
    // space", yet both must be refused for what they are.
    const struct {
        QString target;
        int error;
    } cases[] = {
        {path("folder.alb"), EISDIR},        {path("pipe.alb"), FileNotRegular},
        {path("missing/sub/x.alb"), ENOENT}, {U("/dev/null"), FileNotRegular},
        {U("/dev/full"), FileNotRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        Album a = TwoPageAlbum();
        dialogs.saveFiles.push_back(c.target);
        try {
            N8Click(a, dialogs, {});
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), FileErrorText(106, c.target, c.error, a.Lang));
        }
        // The album already names the chosen file, as after any failed Save.
        EXPECT_TRUE(a.HasFileName);
        EXPECT_EQ(a.ConfigFileName, c.target);

        // Save as over the album's own file, and Save template, refuse it the same way.
        Album b = TwoPageAlbum();
        b.HasFileName = true;
        b.ConfigFileName = path("own.alb");
        dialogs.saveFiles.push_back(c.target);
        EXPECT_THROW(N15Click(b, dialogs, {}), Error);
        // Save as keeps the newly chosen name when the write fails, but restores the old one when
        // the dialog is cancelled.
        EXPECT_EQ(b.ConfigFileName, c.target);
        dialogs.saveFiles.push_back(c.target);
        try {
            Template1Click(b, dialogs);
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), FileErrorText(106, c.target, c.error, b.Lang));
        }
    }
    EXPECT_TRUE(QFileInfo(path("folder.alb")).isDir());
    EXPECT_EQ(ReadAll(path("folder.alb/inside.txt")), QByteArray("kept"));
    struct stat st {};
    // lstat looks at the entry itself and does not follow links, so a pipe or device that had been
    // replaced by something else would be seen.
    ASSERT_EQ(::lstat(QFile::encodeName(path("pipe.alb")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const char* device : {"/dev/null", "/dev/full"}) {
        ASSERT_EQ(::lstat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }
    // The album's own file was only named, never written; a refused Save as must not fall back to
    // saving there.
    EXPECT_FALSE(QFile::exists(path("own.alb")));
}

// An album file saved over a symbolic link replaces the link; the file it pointed to is not written.
TEST_F(AlbumFiles, SaveOverASymbolicLinkReplacesTheLink) {
    QDir(dir.path()).mkdir("outside");
    WriteAll(path("outside/v1.txt"), "precious");
    ASSERT_TRUE(QFile::link(path("outside/v1.txt"), path("album.alb")));
    Album a = TwoPageAlbum();
    dialogs.saveFiles.push_back(path("album.alb"));
    N8Click(a, dialogs, {});
    EXPECT_EQ(ReadAll(path("outside/v1.txt")), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(path("album.alb")).isSymLink());
    // The regular file now under this name holds the complete album, not merely a shortened or
    // partly written one.
    EXPECT_EQ(ReadAll(path("album.alb")), WriteConfiguration(a));
}

// An album file names its folders relative to itself when it was edited or moved with them; the
// thumbnail folder and the page names come from the album's own rules, whatever the file says.
TEST_F(AlbumFiles, FoldersAndPageNamesFromAFileStayInsideTheAlbum) {
    Album written = TwoPageAlbum();
    // A relative picture folder is resolved against the folder of the album file, not the working
    // directory, so "pics" in albums/crafted.alb becomes albums/pics.
    written.ImageDir = U("pics");
    written.ThumbDir = U("/etc");
    written.PageFiles[1] = U("../outside/alb.htm");
    written.PageFiles[2] = U("../../x.htm");
    QDir(dir.path()).mkdir("albums");
    WriteAll(path("albums/crafted.alb"), WriteConfiguration(written));

    Album a;
    Open(a, path("albums/crafted.alb"));
    EXPECT_EQ(a.ImageDir, path("albums/pics"));
    // With SmallFolder on, the thumbnail folder is worked out as the picture folder plus "small",
    // and the "/etc" from the file is dropped. With it off, as in the next part, thumbnails share
    // the picture folder.
    EXPECT_EQ(a.ThumbDir, path("albums/pics/small"));
    // A name that leads out of the album is replaced by the default for its page number: index.htm
    // for page 1, photo2.htm for page 2. A plain name such as photo.htm, tried below, is kept.
    EXPECT_EQ(a.PageFiles[1], U("index.htm"));
    EXPECT_EQ(a.PageFiles[2], U("photo2.htm"));

    written.SmallFolder = false;
    // The closing slash has to go while the path is read, since the thumbnail folder is derived
    // from this one and must equal it.
    written.ImageDir = path("elsewhere/");
    written.ThumbDir = U("pics/small");
    written.PageFiles[1] = U("photo.htm");
    WriteAll(path("albums/crafted.alb"), WriteConfiguration(written));
    Open(a, path("albums/crafted.alb"));
    EXPECT_EQ(a.ImageDir, path("elsewhere"));
    EXPECT_EQ(a.ThumbDir, path("elsewhere"));
    EXPECT_EQ(a.PageFiles[1], U("photo.htm"));

    // Empty folder texts stay empty: the Start that follows reports the missing folder.
    written.ImageDir.clear();
    written.ThumbDir.clear();
    WriteAll(path("albums/crafted.alb"), WriteConfiguration(written));
    Open(a, path("albums/crafted.alb"));
    EXPECT_TRUE(a.ImageDir.isEmpty());
    EXPECT_TRUE(a.ThumbDir.isEmpty());
}

TEST_F(AlbumFiles, TemplatePageNameOutsideTheAlbumReadsAsIndexHtm) {
    Album a = TwoPageAlbum();
    a.PageFiles[1] = U("../outside/alb.htm");
    // A template carries the name of one page, so page 1 is the only one to check, and it falls
    // under the same rule as in an album file.
    WriteAll(path("crafted.ptm"), WriteTemplate(a));
    Album b;
    dialogs.openFiles.push_back(path("crafted.ptm"));
    Template2Click(b, dialogs, {});
    EXPECT_EQ(b.PageFiles[1], U("index.htm"));
}

TEST_F(AlbumFiles, TemplateRoundTripLeavesHeaderTextAndCellsOut) {
    Album a = TwoPageAlbum();
    a.AutoFill = true;
    a.NamesAsComments = false;
    a.TemplateLoaded = false;
    dialogs.saveFiles.push_back(path("design.ptm"));
    Template1Click(a, dialogs);
    EXPECT_TRUE(a.TemplateLoaded);
    EXPECT_EQ(a.FileVersion, 1);
    EXPECT_EQ(a.Window.Caption, U("Pictora v.3.2.  ")); // caption untouched
    const QByteArray bytes = ReadAll(path("design.ptm"));
    // The heading has to be encoded before the search, because the file does not hold it as UTF-8
    // and the raw literal would be absent in any case.
    EXPECT_FALSE(bytes.contains(EncodeText(U("Отпуск"))));

    Album b = TwoPageAlbum();
    b.Generated = true;
    // Different from the header in any page, so the check at the end can tell that neither the
    // template nor the old page 1 wrote over it.
    b.CurHeadText = U("current stays");
    dialogs.yesNo.push_back(false); // "Do you want to save album options?" — No
    dialogs.openFiles.push_back(path("design.ptm"));
    Template2Click(b, dialogs, {});
    EXPECT_EQ(dialogs.questions.last(), Msg(24, b.Lang));
    EXPECT_TRUE(b.TemplateLoaded);
    EXPECT_FALSE(b.Generated);
    EXPECT_FALSE(b.HasFileName);
    EXPECT_EQ(b.PageCount, 1);
    // Two pages shrink to the one a template describes, plus the spare record 0, which must be
    // back in its untouched state.
    ASSERT_EQ(b.Pages.size(), 2u);
    EXPECT_EQ(b.Pages[0], TPg{});
    // What should be loaded is the saved page without its header text and cells, since a template
    // describes the look and not the content. Comparing whole records also proves that the loaded
    // page kept neither from the album it replaced.
    TPg expected = a.Pages[1];
    expected.HeadText.clear();
    expected.Cells.clear();
    EXPECT_EQ(b.Pages[1], expected);
    EXPECT_EQ(b.PageFiles[1], U("index.html"));
    EXPECT_TRUE(b.PageSelectForm);
    EXPECT_TRUE(b.AutoFill);
    EXPECT_FALSE(b.NamesAsComments);
    EXPECT_EQ(b.CurHeadText, U("current stays")); // current settings are not loaded
    EXPECT_FALSE(b.Window.enabled(Command::Save));
    EXPECT_EQ(b.Window.Caption, U("Pictora v.3.2.  "));
}

TEST_F(AlbumFiles, CancelledTemplateSaveClearsTemplateLoaded) {
    Album a = TwoPageAlbum();
    // Set beforehand so that the cancelled save has something to clear. The flag is cleared even
    // though an earlier template had been loaded.
    a.TemplateLoaded = true;
    Template1Click(a, dialogs);
    EXPECT_FALSE(a.TemplateLoaded);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(AlbumFiles, RefusedTemplateChangesNothing) {
    Album a = TwoPageAlbum();
    dialogs.saveFiles.push_back(path("album.alb"));
    N8Click(a, dialogs, {});
    const Album before = a;
    // The album file starts with version 4 where a template has 1, so it gets the wrong-version
    // message. The second case has a valid version and then half an integer, and the last has no
    // version to read; both count as files that are not ours.
    const struct {
        QByteArray bytes;
        int message;
    } cases[] = {
        {ReadAll(path("album.alb")), 105}, // an album file chosen as a template
        {QByteArray("\x01\x00\x00\x00\x58\x02", 6), 106},
        {QByteArray(), 106},
    };
    for (const auto& c : cases) {
        WriteAll(path("t.ptm"), c.bytes);
        dialogs.openFiles.push_back(path("t.ptm"));
        try {
            Template2Click(a, dialogs, {});
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), c.message == 106 ? FileErrorText(106, path("t.ptm"), FileNotOurs, a.Lang)
                                                 : Msg(105, a.Lang) + " " + path("t.ptm"));
        }
        EXPECT_TRUE(a == before);
    }
    EXPECT_TRUE(dialogs.questions.isEmpty()); // refused before New configuration could ask
}

TEST_F(AlbumFiles, NewConfigurationAsksYesNoAndEmptiesTheAlbumWhateverHappens) {
    Album a = TwoPageAlbum();
    a.Modified = true;
    // Switches the commands on so that the later check of Save shows a change made by New
    // configuration.
    a.AllEnabled();
    // One answer is queued and it goes to the first question, 24. The second, 23, is asked inside
    // the save. Although the save then comes to nothing, the album is emptied all the same.
    dialogs.yesNo.push_back(true); // save — but the save dialog is cancelled
    N16Click(a, dialogs, {});
    // The save asks first whether to regenerate, since the album was modified.
    EXPECT_EQ(dialogs.questions, (QStringList{Msg(24, a.Lang), Msg(23, a.Lang)}));
    EXPECT_TRUE(a.Pages.empty());
    EXPECT_FALSE(a.Modified);
    EXPECT_FALSE(a.Window.enabled(Command::Save));
    EXPECT_EQ(a.ImageDir, U("/home/user/Фото")); // folders and lists keep their values
    EXPECT_EQ(a.PageFiles[1], U("index.html"));
}

namespace {

// One record of the options block, as the file holds it.
QByteArray BlockRecord(const char* key, const QByteArray& value) {
    // A record is a four-byte key, the length of the value as an integer, and the value. The
    // length lets a reader step over a key it does not know. WEBS with one integer takes 4 + 4 + 4
    // = 12 bytes.
    FieldWriter w;
    w.Raw(QByteArray(key, 4));
    w.Int(static_cast<int32_t>(value.size()));
    w.Raw(value);
    return w.bytes();
}

QByteArray IntBytes(int32_t v) {
    FieldWriter w;
    w.Int(v);
    return w.bytes();
}

// The length after the tag counts the body alone and not the 8 bytes of tag and length, so an
// empty block is 8 bytes with length 0.
QByteArray Block(const QByteArray& body) {
    FieldWriter w;
    w.Raw("PXOP");
    w.Int(static_cast<int32_t>(body.size()));
    w.Raw(body);
    return w.bytes();
}

// Leaves one flag off among options that are on, so the tests can see that an off value is written
// out as 0 and not skipped.
AlbumOptions SomeOptions() {
    AlbumOptions o;
    o.WebSize = 1600;
    o.HiDpi = true;
    o.FitPhones = false;
    o.CameraCaptions = true;
    return o;
}

} // namespace

// The documented fields stay as they are; the options follow them in one block, and only when one is on.
TEST(OptionsBlock, FollowsTheDocumentedFieldsOfAlbumAndTemplate) {
    Album plain = TwoPageAlbum();
    Album with = plain;
    with.Options = SomeOptions();
    // The zero byte is made with QByteArray(1, '\0') because the literal "\0" would convert to an
    // empty array. The four earlier options are all written as soon as there is a block, in this
    // fixed order, even those that are off.
    const QByteArray block = Block(BlockRecord("WEBS", IntBytes(1600)) + BlockRecord("HDPI", "\1") +
                                   BlockRecord("FITP", QByteArray(1, '\0')) + BlockRecord("CCAP", "\1"));
    EXPECT_EQ(WriteConfiguration(with), WriteConfiguration(plain) + block);
    EXPECT_EQ(WriteTemplate(with), WriteTemplate(plain) + block);

    // Each option alone is enough for the block; all off is no block at all.
    for (AlbumOptions one : {AlbumOptions{.WebSize = 200}, AlbumOptions{.HiDpi = true},
                             AlbumOptions{.FitPhones = true}, AlbumOptions{.CameraCaptions = true},
                             AlbumOptions{.Viewer = true}, AlbumOptions{.SiteUrl = "https://example.org/a"},
                             AlbumOptions{.NewerFormats = true}, AlbumOptions{.ModernPages = true},
                             AlbumOptions{.DownloadZip = true}, AlbumOptions{.NoOriginals = true},
                             AlbumOptions{.Videos = true}}) {
        with.Options = one;
        // The album without options must be an exact prefix, so the block is appended and no
        // documented field moves. Reading it back must give this one option and leave the others
        // off.
        EXPECT_TRUE(WriteConfiguration(with).startsWith(WriteConfiguration(plain) + "PXOP"));
        EXPECT_EQ(ReadConfiguration(WriteConfiguration(with)).options, one);
    }
    with.Options = {};
    EXPECT_EQ(WriteConfiguration(with), WriteConfiguration(plain));
    EXPECT_EQ(WriteTemplate(with), WriteTemplate(plain));

    // The viewer and the site address are records of their own after the others, and only when set: a
    // block of the earlier options alone stays byte for byte what it was.
    with.Options = SomeOptions();
    with.Options.Viewer = true;
    with.Options.SiteUrl = QStringLiteral("https://example.org/a%20b");
    with.Options.NewerFormats = true;
    // The address is stored in UTF-8 with its %20 left as it stands, so it is neither decoded nor
    // escaped a second time.
    const QByteArray url = QStringLiteral("https://example.org/a%20b").toUtf8();
    EXPECT_EQ(WriteConfiguration(with),
              WriteConfiguration(plain) +
                  Block(BlockRecord("WEBS", IntBytes(1600)) + BlockRecord("HDPI", "\1") +
                        BlockRecord("FITP", QByteArray(1, '\0')) + BlockRecord("CCAP", "\1") +
                        BlockRecord("VIEW", "\1") + BlockRecord("SURL", url) + BlockRecord("NEWF", "\1")));
    EXPECT_EQ(ReadConfiguration(WriteConfiguration(with)).options, with.Options);
}

TEST_F(AlbumFiles, OptionsRoundTripThroughAlbumFileAndTemplate) {
    // Covers a mixed set, a web size of 10000 with phones on, and no options at all. In the last
    // case no block is written, so opening has to clear what the album had before.
    const AlbumOptions cases[] = {SomeOptions(), AlbumOptions{.WebSize = 10000, .FitPhones = true}, {}};
    for (const AlbumOptions& o : cases) {
        Album a = TwoPageAlbum();
        a.Options = o;
        dialogs.saveFiles.push_back(path("o.alb"));
        N8Click(a, dialogs, {});
        dialogs.saveFiles.push_back(path("o.ptm"));
        Template1Click(a, dialogs);

        // Opened over an album with other options: the file's options (or none) replace them.
        Album b = TwoPageAlbum();
        b.Options = AlbumOptions{.WebSize = 999, .HiDpi = true, .FitPhones = true, .CameraCaptions = true};
        Open(b, path("o.alb"));
        ExpectSameAlbumContent(b, a);
        EXPECT_EQ(b.Options, o);

        // A template is the design: opening one brings its options.
        Album c = TwoPageAlbum();
        // Starts the third album with options that differ from the expected ones. The second
        // album's options were just checked equal to o, so an empty o begins with SomeOptions and
        // any other begins with none, and the template has to cause a change either way.
        c.Options = b.Options == AlbumOptions{} ? SomeOptions() : AlbumOptions{};
        dialogs.openFiles.push_back(path("o.ptm"));
        Template2Click(c, dialogs, {});
        EXPECT_EQ(c.Options, o);
    }
}

// A reader of the documented fields alone stops where they end: what follows is not its business. A
// block that is not ours stands for such a reader here, since ours skips it just as a plain reader would.
TEST_F(AlbumFiles, FileWithTheBlockReadsAsTheSameAlbumWithoutIt) {
    Album a = TwoPageAlbum();
    const QByteArray plain = WriteConfiguration(a);
    a.Options = SomeOptions();
    QByteArray withBlock = WriteConfiguration(a);
    // The block starts where the plain file ends, so this changes its tag and keeps its length.
    // The reader has to ignore an unknown tag without calling the file damaged.
    withBlock.replace(plain.size(), 4, "XXXX");
    WriteAll(path("foreign.alb"), withBlock);
    Album b;
    Open(b, path("foreign.alb"));
    a.Options = {};
    ExpectSameAlbumContent(b, a);
    EXPECT_EQ(b.Options, AlbumOptions{});
    // The same for a template.
    Album t = TwoPageAlbum();
    t.Options = SomeOptions();
    QByteArray ptm = WriteTemplate(t);
    // There is no plain template at hand to give the offset, so the tag is searched for; none of
    // the sample texts contains it.
    ptm.replace(ptm.indexOf("PXOP"), 4, "XXXX");
    t.Options = {};
    ASSERT_NO_THROW(ReadTemplate(ptm));
    EXPECT_EQ(ReadTemplate(ptm).options, AlbumOptions{});
    EXPECT_EQ(ReadTemplate(ptm).page.TableWidth, t.Pages[1].TableWidth);
}

TEST_F(AlbumFiles, DamagedOptionsBlockOpensTheAlbumWithoutOptions) {
    Album a = TwoPageAlbum();
    const QByteArray plain = WriteConfiguration(a);
    a.Options = SomeOptions();
    const QByteArray whole = WriteConfiguration(a);
    // Every cut inside the block.
    for (qsizetype n = plain.size(); n < whole.size(); ++n) {
        const ConfigFile f = ReadConfiguration(whole.left(n));
        ASSERT_EQ(f.options, AlbumOptions{}) << "cut at " << n;
        ASSERT_EQ(f.pictures.size(), 3u);
    }
    const QByteArray webs = BlockRecord("WEBS", IntBytes(1600));
    // Damage to the structure or a flag other than 0 or 1 drops the whole block, which is why a
    // good WEBS beside a bad HDPI yields nothing. A web size out of range is adjusted instead: 5
    // becomes 200, 1 << 30 becomes 10000, a negative one means off. A bad site address costs only
    // itself, so VIEW beside it stays. In the patched cases, offset 4 is the length that follows a
    // tag or key.
    const struct {
        const char* what;
        QByteArray block;
        AlbumOptions want;
    } cases[] = {
        {"negative length", Block(webs).replace(4, 4, IntBytes(-1)), {}},
        {"length past the end", Block(webs).replace(4, 4, IntBytes(1 << 30)), {}},
        {"record past the body", Block(webs.left(8) + QByteArray("\x40\x06", 2)), {}},
        {"record length negative", Block(BlockRecord("HDPI", "\1").replace(4, 4, IntBytes(-4))), {}},
        {"flag neither 0 nor 1", Block(webs + BlockRecord("HDPI", "\2")), {}},
        {"flag of two bytes", Block(BlockRecord("FITP", "\1\1")), {}},
        {"short web size", Block(BlockRecord("WEBS", "\x40\x06")), {}},
        {"web size too small", Block(BlockRecord("WEBS", IntBytes(5))), {.WebSize = 200}},
        {"web size too large", Block(BlockRecord("WEBS", IntBytes(1 << 30))), {.WebSize = 10000}},
        {"web size negative", Block(BlockRecord("WEBS", IntBytes(-1600))), {}},
        {"unknown keys are skipped",
         Block(BlockRecord("ZZZZ", "later") + BlockRecord("CCAP", "\1") + BlockRecord("QQQQ", QByteArray())),
         {.CameraCaptions = true}},
        {"bytes after the block are left alone",
         Block(BlockRecord("FITP", "\1")) + "more",
         {.FitPhones = true}},
        {"empty body", Block(QByteArray()), {}},
        {"viewer flag of 2", Block(BlockRecord("VIEW", "\2")), {}},
        {"modern pages flag of 2", Block(BlockRecord("MODP", "\2")), {}},
        {"modern pages", Block(webs + BlockRecord("MODP", "\1")), {.WebSize = 1600, .ModernPages = true}},
        {"download-all ZIP", Block(webs + BlockRecord("DZIP", "\1")), {.WebSize = 1600, .DownloadZip = true}},
        {"download-all ZIP flag of 2", Block(BlockRecord("DZIP", "\2")), {}},
        {"originals left out", Block(BlockRecord("NOOR", "\1")), {.NoOriginals = true}},
        {"originals left out flag of 2", Block(BlockRecord("NOOR", "\2")), {}},
        {"viewer off written by someone", Block(BlockRecord("VIEW", QByteArray(1, '\0'))), {}},
        {"site address that is no web address is dropped",
         Block(BlockRecord("VIEW", "\1") + BlockRecord("SURL", "javascript:alert(1)")),
         {.Viewer = true}},
        {"site address with a quote is dropped", Block(BlockRecord("SURL", "https://a.org/\"><script>")), {}},
        {"site address loses its trailing slash",
         Block(BlockRecord("SURL", "http://a.org:8080/x/")),
         {.SiteUrl = "http://a.org:8080/x"}},
    };
    for (const auto& c : cases) {
        WriteAll(path("d.alb"), plain + c.block);
        Album b;
        Open(b, path("d.alb"));
        EXPECT_EQ(b.Options, c.want) << c.what;
        // Whatever is wrong with the options, the pictures must still load, because the documented
        // fields end before the block.
        EXPECT_EQ(b.ImageCount, 3) << c.what;
        // The same bytes behind a template must give the same result, so album and template have
        // to treat the block alike.
        EXPECT_EQ(ReadTemplate(WriteTemplate(TwoPageAlbum()) + c.block).options, c.want) << c.what;
    }
}

TEST_F(AlbumFiles, NewConfigurationTurnsTheOptionsOff) {
    Album a = TwoPageAlbum();
    a.Options = SomeOptions();
    // Options belong to the design and go back to their defaults here, unlike the folders and
    // lists, which New configuration leaves in place.
    N16Click(a, dialogs, {});
    EXPECT_EQ(a.Options, AlbumOptions{});
}
