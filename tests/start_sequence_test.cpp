// The Start command as a whole: dialogs in order, thumbnails, editor, pages, and the state it leaves.
#include "albumfiles/commands.h"
#include "creation/folderlock.h"
#include "creation/layout_editor.h"
#include "creation/start_sequence.h"
#include "model/error.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "shell/main_window_logic.h"
#include "support/album_builder.h"
#include "support/picturefixtures.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace pictora;
using pictora::testing::ScriptedDialogs;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

class StartCommand : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Album a;
    ScriptedDialogs d;
    QString originalCurrent = QDir::currentPath();

    void SetUp() override {
        a.Lang = 1;
        d.folder = dir.path();
    }
    void TearDown() override { QDir::setCurrent(originalCurrent); }

    // Pictures p01.jpg .. pNN.jpg, numbered in that order by the scan.
    void MakePictures(int n) {
        for (int i = 1; i <= n; ++i)
            test::SavePicture(dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), 64, 48,
                              QColor(i * 7 % 256, 90, 160));
    }
    void PageCount(int n) {
        d.onPageCount = [n](PageCountDialog& p) {
            p.edit1 = QString::number(n);
            p.Ok();
        };
    }
    QStringList Cells(int page) const {
        QStringList row;
        const TPg& g = a.Pages[page];
        for (int r = 1; r <= g.Rows; ++r)
            for (int c = 1; c <= g.Cols; ++c)
                row.append(QString::number(g.Cells(r, c)));
        return row;
    }
    static QStringList Numbers(int from, int to, int total) {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l.append(QString::number(i));
        while (l.size() < total)
            l.append(QStringLiteral("0"));
        return l;
    }
    void AutoFill(bool on, bool names = false) {
        d.onAutoFill = [on, names](AutoFillDialog& f) {
            f.checkBox1.checked = on;
            f.checkBox2.checked = names;
            f.Ok();
        };
    }
};

} // namespace

TEST_F(StartCommand, NewAlbumOfThirtyPicturesOnThreePages) {
    MakePictures(30);
    PageCount(3);
    AutoFill(true);
    Button1Click(a, d);

    EXPECT_EQ(d.dialogsShown,
              (QStringList{U("Folder"), U("PageCount"), U("AutoFill"), U("TableSize 1"), U("Header"),
                           U("IndexDesign"), U("PictureDesign"), U("InsertText"), U("TableSize 2"),
                           U("TableSize 3"), U("LayoutEditor 1"), U("LayoutEditor 2"), U("LayoutEditor 3")}));
    EXPECT_EQ(Cells(1), Numbers(1, 24, 24));
    EXPECT_EQ(Cells(2), Numbers(25, 30, 24));
    EXPECT_EQ(Cells(3), Numbers(1, 24, 24));
    EXPECT_EQ(d.closeRequests, 0);
    EXPECT_FALSE(a.Modified);
    EXPECT_TRUE(a.Generated);
    EXPECT_TRUE(a.Window.enabled(Command::View));
    EXPECT_TRUE(a.Window.enabled(Command::Save));
    EXPECT_TRUE(a.Window.enabled(Command::MovePages));
    ASSERT_EQ(a.SavedImageCount, 30);
    EXPECT_EQ(a.SavedImageNames[0], U("p01.jpg"));
    EXPECT_EQ(a.SavedImageNames[29], U("p30.jpg"));
    // The pages and the placed pictures' picture pages are on disk; unplaced thumbnails are gone.
    for (const char* f :
         {"index.htm", "photo2.htm", "photo3.htm", "1_1_p01.htm", "2_1_p30.htm", "3_1_p24.htm"})
        EXPECT_TRUE(QFile::exists(dir.filePath(U(f)))) << f;
    EXPECT_FALSE(QFile::exists(dir.filePath(U("2_1_p01.htm"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(U("small/s_2_1_p25.jpg"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(U("small/s_2_1_p01.jpg"))));
}

TEST_F(StartCommand, TwentyFourPicturesFillEveryPageFromTheStart) {
    MakePictures(24);
    PageCount(2);
    AutoFill(true);
    Button1Click(a, d);
    EXPECT_EQ(Cells(1), Numbers(1, 24, 24));
    EXPECT_EQ(Cells(2), Numbers(1, 24, 24));
    EXPECT_EQ(a.LastPlacedImage, 0);
}

TEST_F(StartCommand, ASecondStartAsksNothingAndKeepsTheLayout) {
    MakePictures(5);
    AutoFill(true);
    Button1Click(a, d);
    const QStringList before = Cells(1);
    d.dialogsShown.clear();
    // A picture added to the folder keeps the cells' numbers, which now follow the new scan.
    test::SavePicture(dir.filePath(U("a00.jpg")), 64, 48);
    Button1Click(a, d);
    EXPECT_EQ(d.dialogsShown, QStringList{U("LayoutEditor 1")});
    EXPECT_EQ(Cells(1), before);
    EXPECT_EQ(a.ImageNames[0], U("a00.jpg"));
    EXPECT_EQ(a.SavedImageCount, 6);
}

TEST_F(StartCommand, CancelInTheAutoFillDialogClosesWithoutPageSettings) {
    MakePictures(3);
    d.onAutoFill = [](AutoFillDialog& f) { f.Cancel(); };
    Button1Click(a, d);
    EXPECT_EQ(d.dialogsShown, (QStringList{U("Folder"), U("PageCount"), U("AutoFill")}));
    EXPECT_EQ(d.closeRequests, 1);
    EXPECT_FALSE(a.Generated);
    EXPECT_FALSE(QFile::exists(dir.filePath(U("index.htm"))));
}

TEST_F(StartCommand, QuitsAndFailedChecksCloseTheMainWindow) {
    MakePictures(2);
    const struct {
        const char* what;
        std::function<void(ScriptedDialogs&)> setup;
        QStringList shown;
    } cases[] = {
        {"folder cancelled",
         [](ScriptedDialogs& s) { s.onFolder = [](FolderDialog& f) { f.Cancel(); }; },
         {U("Folder")}},
        {"exit in the page count",
         [](ScriptedDialogs& s) { s.onPageCount = [](PageCountDialog& p) { p.Exit(); }; },
         {U("Folder"), U("PageCount")}},
        {"quit in the table size",
         [](ScriptedDialogs& s) {
             s.yesNo.push_back(true);
             s.onTableSize = [](TableSizeDialog& t) {
                 t.edit1 = U("0");
                 t.Ok();
             };
         },
         {U("Folder"), U("PageCount"), U("AutoFill"), U("TableSize 1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Album album;
        ScriptedDialogs s;
        s.folder = dir.path();
        c.setup(s);
        Button1Click(album, s);
        EXPECT_EQ(s.dialogsShown, c.shown);
        EXPECT_EQ(s.closeRequests, 1);
        EXPECT_TRUE(album.Cancelled);
    }
}

TEST_F(StartCommand, FolderWithoutPicturesEndsTheSequence) {
    Button1Click(a, d);
    EXPECT_EQ(d.errors, QStringList{Msg(41, 1)});
    EXPECT_EQ(d.closeRequests, 1);
}

TEST_F(StartCommand, PageCountBelowOneBecomesOne) {
    MakePictures(2);
    PageCount(0);
    Button1Click(a, d);
    EXPECT_EQ(a.PageCount, 1);
    EXPECT_TRUE(a.Generated);
}

TEST_F(StartCommand, RegeneratingAnAlbumWithAFileCarriesCommentsAndCellsByName) {
    MakePictures(3); // p01 p02 p03
    AutoFill(true);
    Button1Click(a, d);
    a.Comments[0] = U("first");
    a.Comments[1] = U("second");
    a.Comments[2] = U("third");
    d.saveFiles.push_back(dir.filePath(U("album.alb")));
    Save(a, d);

    // p02 renamed to p02b; a picture a00 added in front.
    ASSERT_TRUE(QFile::rename(dir.filePath(U("p02.jpg")), dir.filePath(U("p02b.jpg"))));
    test::SavePicture(dir.filePath(U("a00.jpg")), 64, 48);

    Album b;
    b.Lang = 1;
    ScriptedDialogs e;
    e.openFiles.push_back(dir.filePath(U("album.alb")));
    N9Click(b, e);
    Button1Click(b, e);
    EXPECT_EQ(e.dialogsShown, QStringList{U("LayoutEditor 1")});
    ASSERT_EQ(b.ImageCount, 4);
    const QStringList names{b.ImageNames[0], b.ImageNames[1], b.ImageNames[2], b.ImageNames[3]};
    EXPECT_EQ(names, (QStringList{U("a00.jpg"), U("p01.jpg"), U("p02b.jpg"), U("p03.jpg")}));
    EXPECT_EQ(b.Comments[0], QString()); // new picture: no comment
    EXPECT_EQ(b.Comments[1], U("first"));
    EXPECT_EQ(b.Comments[2], QString()); // renamed: comment lost
    EXPECT_EQ(b.Comments[3], U("third"));
    // Old cells 1 2 3 become 2 (p01), empty (p02 gone), 4 (p03).
    EXPECT_EQ(Cells(1).mid(0, 3), (QStringList{U("1"), U("2"), U("3")}));
    QStringList regenerated;
    for (int c = 1; c <= 3; ++c)
        regenerated.append(QString::number(b.Pages[1].Cells(1, c)));
    EXPECT_EQ(regenerated, (QStringList{U("2"), U("0"), U("4")}));
    EXPECT_TRUE(QFile::exists(dir.filePath(U("1_1_p03.htm"))));
}

TEST_F(StartCommand, MissingThumbnailFolderOfAnOpenedAlbum) {
    MakePictures(2);
    Button1Click(a, d);
    QDir(dir.filePath(U("small"))).removeRecursively();
    d.dialogsShown.clear();
    Button1Click(a, d);
    EXPECT_TRUE(QDir(dir.filePath(U("small"))).exists()); // made again

    // A thumbnail folder that cannot be made: message 38 and the folder, nothing else happens.
    test::SavePicture(dir.filePath(U("blocker.jpg")), 8, 8);
    a.ThumbDir = dir.filePath(U("blocker.jpg/small"));
    try {
        Button1Click(a, d);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), Msg(38, 1) + a.ThumbDir);
    }
    EXPECT_EQ(d.closeRequests, 0);
}

// A moved or missing picture folder loses nothing: the Start stops with message 39 and the folder,
// creates nothing, changes nothing of the album, and a Save that offers the Start writes no file.
TEST_F(StartCommand, MovedPictureFolderStopsBeforeAnythingChanges) {
    QDir(dir.path()).mkdir(U("pics"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        test::SavePicture(dir.filePath(U("pics/") + U(name)), 64, 48);
    d.folder = dir.filePath(U("pics"));
    AutoFill(true, true);
    Button1Click(a, d);
    d.saveFiles.push_back(dir.filePath(U("trip.alb")));
    Save(a, d);
    ASSERT_TRUE(a.HasFileName);
    const QByteArray saved = test::ReadBytes(dir.filePath(U("trip.alb")));

    Album opened;
    opened.Lang = 1;
    d.openFiles.push_back(dir.filePath(U("trip.alb")));
    N9Click(opened, d);
    ASSERT_EQ(opened.Comments[0], U("a.jpg"));
    ASSERT_TRUE(QDir(dir.path()).rename(U("pics"), U("moved")));
    const QStringList before = test::FolderTree(dir.path());

    for (const QString& imageDir : {opened.ImageDir, QString()}) {
        Album b = opened;
        b.ImageDir = imageDir; // also an album file whose folder texts are empty
        b.ThumbDir = imageDir.isEmpty() ? QString() : b.ThumbDir;
        const Album unchanged = b;
        try {
            Button1Click(b, d);
            ADD_FAILURE() << "started without its folder";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), Msg(39, 1) + imageDir);
        }
        EXPECT_TRUE(b == unchanged);
        b.Modified = true;
        d.yesNo.push_back(true); // regenerate before saving: the Start fails, nothing is saved
        EXPECT_THROW(Save(b, d), Error);
        EXPECT_EQ(d.closeRequests, 0);
    }
    EXPECT_EQ(test::FolderTree(dir.path()), before); // the folder was not made again, nothing else changed
    EXPECT_EQ(test::ReadBytes(dir.filePath(U("trip.alb"))), saved);
}

// A folder typed as a relative path is taken against the current folder once; the run does not
// change the process's current folder.
TEST_F(StartCommand, RelativeFolderEntryBecomesAFullPath) {
    MakePictures(2);
    const QString current = QDir::currentPath();
    d.folder = QDir(current).relativeFilePath(dir.path());
    ASSERT_TRUE(QDir::isRelativePath(d.folder));
    Button1Click(a, d);
    EXPECT_EQ(a.ImageDir, QDir::cleanPath(dir.path()));
    EXPECT_EQ(a.ThumbDir, QDir::cleanPath(dir.path()) + U("/small"));
    EXPECT_EQ(QDir::currentPath(), current);
    EXPECT_TRUE(QFile::exists(dir.filePath(U("index.htm"))));
}

// Two runs on one folder: the second stops at once with a message naming the folder and changes
// nothing; the lock goes with the run, and a lock file left by a crashed run is taken over.
TEST_F(StartCommand, SecondRunOnTheSameFolderStops) {
    MakePictures(2);
    Button1Click(a, d);
    EXPECT_FALSE(QFile::exists(dir.filePath(U(FolderLockName)))); // removed at the end
    const QStringList before = test::FolderTree(dir.path());
    {
        FolderLock other(a.ImageDir, 1);
        const Album unchanged = a;
        try {
            Button1Click(a, d);
            ADD_FAILURE() << "ran beside another run";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), Msg(FolderInUse, 1) + a.ImageDir);
        }
        QStringList during = test::FolderTree(dir.path());
        during.removeIf([](const QString& e) { return e.startsWith(U(FolderLockName)); });
        EXPECT_EQ(during, before);
        EXPECT_TRUE(a == unchanged);
        // So does the regeneration Exit offers.
        EXPECT_THROW(GenerateAlbum(a, d), Error);
        EXPECT_TRUE(a == unchanged);
        // A new album on the same folder stops the same way after its folder dialog.
        Album fresh;
        fresh.Lang = 0;
        EXPECT_THROW(Button1Click(fresh, d), Error);
    }
    EXPECT_EQ(test::FolderTree(dir.path()), before);

    // A lock file nobody holds (its run crashed) does not stop the next run.
    {
        QFile stale(dir.filePath(U(FolderLockName)));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("12345\n");
    }
    Button1Click(a, d);
    EXPECT_FALSE(QFile::exists(dir.filePath(U(FolderLockName))));
    EXPECT_EQ(d.closeRequests, 0);
}

TEST(MainWindow, ExitAndClosePrompts) {
    // Nothing to ask: closes at once.
    {
        Album a;
        ScriptedDialogs d;
        Button2Click(a, d);
        EXPECT_TRUE(d.questions.isEmpty());
        EXPECT_EQ(d.closeRequests, 1);
        EXPECT_TRUE(FormClose(a, d));
        EXPECT_TRUE(d.questions.isEmpty());
    }
    // Modified: "Create HTML pages?" (No), then the close prompt, whose Cancel keeps the window.
    {
        Album a;
        a.Lang = 1;
        a.Modified = true;
        ScriptedDialogs d;
        Button2Click(a, d);
        EXPECT_EQ(d.questions, QStringList{Msg(23, 1)});
        EXPECT_TRUE(a.Generated);
        d.yesNoCancel.push_back(Answer::Cancel);
        EXPECT_FALSE(FormClose(a, d));
        EXPECT_EQ(d.questions.last(), Msg(24, 1));
        EXPECT_TRUE(a.Generated);
    }
    // The close box with Modified asks only message 24; No closes without saving.
    {
        Album a;
        a.Modified = true;
        ScriptedDialogs d;
        d.yesNoCancel.push_back(Answer::No);
        EXPECT_TRUE(FormClose(a, d));
        EXPECT_EQ(d.questions.size(), 1);
    }
}

TEST(MainWindow, CloseKeepsTheWindowWhenTheSaveFails) {
    QTemporaryDir dir;
    Album a;
    a.Lang = 1;
    a.Generated = true;
    a.PageCount = 1;
    a.ResizePages(1);
    ScriptedDialogs d;
    d.yesNoCancel.push_back(Answer::Yes);
    d.saveFiles.push_back(dir.filePath(U("no/such/folder/a.alb")));
    EXPECT_FALSE(FormClose(a, d));
    EXPECT_EQ(d.errors, QStringList{FileErrorText(106, dir.filePath(U("no/such/folder/a.alb")), ENOENT, 1)});
}

TEST(MainWindow, StartUpLanguageAndToggle) {
    Album a;
    ScriptedDialogs d;
    FormCreate(a, d, {U("English"), U("Русский")});
    EXPECT_EQ(a.Lang, 0);
    EXPECT_EQ(a.FileVersion, 4);
    EXPECT_TRUE(a.Pages.empty());
    FormCreate(a, d, {U("English"), U("Deutsch")});
    EXPECT_EQ(a.Lang, 1);
    BitBtn2Click(a);
    EXPECT_EQ(a.Lang, 0);
    BitBtn2Click(a);
    EXPECT_EQ(a.Lang, 1);
    N21Click(a);
    EXPECT_EQ(a.Lang, 0);
    N22Click(a);
    EXPECT_EQ(a.Lang, 1);
    EXPECT_THROW(FormCreate(a, d, QStringList(30001, U("x"))), Error);
}
