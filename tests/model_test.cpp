/*
 * Exercises the album model and the file handling around it, from page records and command states
 * up to names, file writes and folder records. A test builds its own Album or temporary folder, so
 * the tests share no state and can run in any order. The album tests set fields directly, call one
 * operation and compare the fields it may and may not touch. The name tests pin the exact text
 * that ends up in links, page files and thumbnails. The file tests use real links, pipes and
 * permissions in a QTemporaryDir, and expect 0 for success or an error code for a refusal.
 */
#include "model/album.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictora;

TEST(Album, StartsEmptyExceptFileVersion) {
    Album a;
    EXPECT_EQ(a.FileVersion, 4);
    EXPECT_TRUE(a.Pages.empty());
    EXPECT_EQ(a.PageCount, 0);
    // Names are stored from index 0, while kinds and page files leave slot 0 spare and count from
    // 1. Picture n therefore has its name in ImageNames[n - 1] and its kind in ImageKinds[n],
    // which is why the sizes are 2000 and 2001.
    EXPECT_EQ(a.ImageNames.size(), 2000u);
    EXPECT_EQ(a.Comments.size(), 2000u);
    EXPECT_EQ(a.ImageKinds.size(), 2001u);
    EXPECT_EQ(a.PageFiles.size(), 501u);
    EXPECT_FALSE(a.Modified || a.Generated || a.HasFileName || a.TemplateLoaded || a.Cancelled);
    EXPECT_EQ(a.Window.Caption, QStringLiteral("Pictora v.3.2.  "));
}

TEST(Album, GrowingPagesKeepsRecordsAndAddsEmptyOnes) {
    Album a;
    // Page numbers start at 1 and are used directly as indexes, so resizing to n pages leaves n +
    // 1 records. After the later ResizePages(3) the size is 4, and slot 0 is not a page.
    a.ResizePages(1);
    a.Pages[1].HeadText = QStringLiteral("first");
    a.Pages[1].Cells(3, 4) = 7;
    a.ResizePages(3);
    ASSERT_EQ(a.Pages.size(), 4u);
    EXPECT_EQ(a.Pages[1].HeadText, QStringLiteral("first"));
    EXPECT_EQ(a.Pages[1].Cells(3, 4), 7);
    EXPECT_EQ(a.Pages[3], TPg{});
    // Page 2 was added by the second resize, so its matrix must come up zeroed over the full
    // storage, rows and columns both starting at 1.
    for (int r = 1; r <= CellStorage; ++r)
        for (int c = 1; c <= CellStorage; ++c)
            ASSERT_EQ(a.Pages[2].Cells(r, c), 0);
}

TEST(Album, CellMatrixCornersAreDistinct) {
    CellMatrix m;
    // The four corners are written before any is read back. If two index pairs mapped to one cell,
    // the earlier value would already be overwritten and its check would fail.
    m(1, 1) = 1;
    m(1, 101) = 2;
    m(101, 1) = 3;
    m(101, 101) = 4;
    EXPECT_EQ(m(1, 1), 1);
    EXPECT_EQ(m(1, 101), 2);
    EXPECT_EQ(m(101, 1), 3);
    EXPECT_EQ(m(101, 101), 4);
}

// Each copy operation moves exactly its own fields; the others stay as they were.
TEST(Album, CopyOperationsMoveOnlyTheirFields) {
    Album a;
    a.ResizePages(2);
    // The copy operations write to the record that CurPage selects. Page 1 exists so that the test
    // can show it was left alone.
    a.CurPage = 2;
    a.CurHeadFontSize = 32;
    a.CurHeadFontName = QStringLiteral("MS Sans Serif");
    a.CurHeadFontColor = 0x800000;
    a.CurHeadText = QStringLiteral("Header");
    a.CurIndexFontSize = 13;
    a.CurIndexFontName = QStringLiteral("Arial");
    a.CurIndexFontColor = 0x80;
    a.CurIndexBackImageSet = true;
    a.CurIndexBackImage = QStringLiteral("bg.jpg");
    a.CurIndexBackColorSet = true;
    a.CurIndexBackColor = 0x123456;
    a.CurBorderColor = 0xFFFF00;
    a.CurBorderSize = 4;
    a.CurTableBorder = true;
    a.CurImageFontSize = 23;
    a.CurImageFontName = QStringLiteral("Verdana");
    a.CurImageFontColor = 0x10;
    a.CurImageBackImageSet = true;
    a.CurImageBackImage = QStringLiteral("pbg.gif");
    a.CurImageBackColorSet = true;
    a.CurImageBackColor = 0x654321;
    a.CurSeparateWindow = true;
    a.CurScriptPages = true;

    // Header() fills the heading fields of the page. The index and picture font sizes still read 0
    // although their current values are 13 and 23, so nothing leaked from the other two groups.
    a.Header();
    EXPECT_EQ(a.Pages[2].HeadText, QStringLiteral("Header"));
    EXPECT_EQ(a.Pages[2].HeadFontSize, 32);
    EXPECT_EQ(a.Pages[2].IndexFontSize, 0);
    EXPECT_EQ(a.Pages[2].ImageFontSize, 0);

    // Header1() carries the index look, including the border colour, border size and table border.
    // SeparateWindow is already true among the current settings but must stay false in the page
    // until Pictures() runs.
    a.Header1();
    EXPECT_EQ(a.Pages[2].IndexFontName, QStringLiteral("Arial"));
    EXPECT_EQ(a.Pages[2].IndexBackImage, QStringLiteral("bg.jpg"));
    EXPECT_EQ(a.Pages[2].BorderColor, 0xFFFF00);
    EXPECT_EQ(a.Pages[2].BorderSize, 4);
    EXPECT_TRUE(a.Pages[2].TableBorder);
    EXPECT_FALSE(a.Pages[2].SeparateWindow);

    a.Pictures();
    EXPECT_EQ(a.Pages[2].ImageFontName, QStringLiteral("Verdana"));
    EXPECT_EQ(a.Pages[2].ImageBackColor, 0x654321);
    EXPECT_TRUE(a.Pages[2].SeparateWindow);
    EXPECT_TRUE(a.Pages[2].ScriptPages);
    EXPECT_EQ(a.Pages[1], TPg{});

    // Loading the page back gives the same 23 current settings.
    Album b;
    // The settings come from the record passed in, so b needs no pages of its own. The six fields
    // compared include some from the heading, index and picture groups, so a group left out of the
    // loading would show.
    b.LoadCurrentSettings(a.Pages[2]);
    EXPECT_EQ(b.CurHeadText, a.CurHeadText);
    EXPECT_EQ(b.CurIndexBackColor, a.CurIndexBackColor);
    EXPECT_EQ(b.CurImageBackImage, a.CurImageBackImage);
    EXPECT_EQ(b.CurBorderSize, a.CurBorderSize);
    EXPECT_EQ(b.CurScriptPages, a.CurScriptPages);
    EXPECT_EQ(b.CurTableBorder, a.CurTableBorder);
}

TEST(Album, AllEnabledLeavesMoveAndDeleteAloneWithOnePage) {
    Album a;
    a.PageCount = 1;
    a.AllEnabled();
    EXPECT_TRUE(a.Window.enabled(Command::Save));
    EXPECT_TRUE(a.Window.enabled(Command::AddPage));
    EXPECT_FALSE(a.Window.enabled(Command::MovePages));
    EXPECT_FALSE(a.Window.enabled(Command::DeleteLastPage));
    // View is not among the commands AllEnabled() switches on, despite the method's name.
    EXPECT_FALSE(a.Window.enabled(Command::View));
    a.PageCount = 2;
    a.AllEnabled();
    EXPECT_TRUE(a.Window.enabled(Command::MovePages));
    // With two pages the call above switched DeleteLastPage on. Going back to one page and calling
    // again leaves it on, so turning page commands off needs a separate step such as
    // AllDisabled().
    a.PageCount = 1;
    a.AllEnabled(); // never disables
    EXPECT_TRUE(a.Window.enabled(Command::DeleteLastPage));
}

TEST(Album, AllDisabledResetsCommandsAndFlags) {
    Album a;
    a.PageCount = 3;
    a.AllEnabled();
    // AllEnabled() does not touch View, so it is switched on by hand here. Otherwise the loop
    // below could not tell whether AllDisabled() clears it.
    a.Window.setEnabled(Command::View, true);
    a.HasFileName = a.TemplateLoaded = a.Modified = a.Generated = a.AddingPage = true;
    a.HeadForAll = a.IndexLookForAll = a.ImageLookForAll = a.PageSelectForm = true;
    a.AutoFill = a.InsertBottom = true;
    a.SetCaptionForFile(QStringLiteral("/x/y/album.alb"));
    a.AllDisabled();
    // Only the album options stay at hand: what they are set to before Start is what the album is made
    // with.
    for (std::size_t c = 0; c < a.Window.Enabled.size(); ++c)
        EXPECT_EQ(a.Window.Enabled[c], static_cast<Command>(c) == Command::AlbumOptions) << c;
    // The reset window must equal that of a new album, caption included. A change to the starting
    // state of the window therefore has to be made in AllDisabled() as well.
    EXPECT_EQ(Album().Window, a.Window);
    EXPECT_FALSE(a.HasFileName || a.TemplateLoaded || a.Modified || a.Generated || a.AddingPage);
    EXPECT_FALSE(a.HeadForAll || a.IndexLookForAll || a.ImageLookForAll || a.PageSelectForm);
    EXPECT_TRUE(a.AutoFill); // album-wide options outside the list keep their values
    EXPECT_TRUE(a.InsertBottom);
    EXPECT_EQ(a.Window.Caption, QStringLiteral("Pictora v.3.2.  "));
}

// The extension is passed without its full stop. Everything after the last full stop is replaced,
// so "a.b.c" with "x" gives "a.b.x", and a text without a full stop gets one added. In
// "dir.v2/file" the last full stop belongs to the folder, so the cut takes "v2/file" away too;
// pass a bare file name.
TEST(ChangeExt, ReplacesAfterTheLastFullStop) {
    const struct {
        const char* in;
        const char* ext;
        const char* out;
    } cases[] = {
        {"3_2_beach.jpeg", "htm", "3_2_beach.htm"}, {"a.b.c", "x", "a.b.x"}, {"readme", "htm", "readme.htm"},
        {"dir.v2/file", "jpg", "dir.jpg"}, // the scan runs over the whole text
        {"trailing.", "jpg", "trailing.jpg"},       {"", "htm", ".htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeExt(QString::fromUtf8(c.in), QString::fromUtf8(c.ext)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(ChangeColor, SwapsLowestAndThirdByteAndClearsTheTop) {
    // The lowest byte 0x12 moves to the third place and 0x56 comes down, while 0x34 in the middle
    // stays, giving 0x123456.
    EXPECT_EQ(ChangeColor(0x563412), 0x123456);
    EXPECT_EQ(ChangeColor(0x123456), 0x563412);
    // The top byte 0xFF is dropped and the lowest 0xFF moves to the third place. Swapping twice
    // therefore gives back the starting value only when its top byte was zero.
    EXPECT_EQ(ChangeColor(static_cast<int32_t>(0xFF0000FFu)), 0xFF0000);
    EXPECT_EQ(ChangeColor(0x0000FF), 0xFF0000);
    EXPECT_EQ(ChangeColor(ChangeColor(0x00ABCDEF)), 0x00ABCDEF);
}

TEST(Names, ThumbnailAndPicturePageNames) {
    Album a;
    a.ThumbDir = QStringLiteral("/pics/small");
    a.SmallFolder = true;
    a.ImageNames[0] = QStringLiteral("sunset.bmp");
    a.ImageKinds[1] = 3;
    a.ImageNames[1] = QStringLiteral("a.b.gif");
    a.ImageKinds[2] = 5;
    a.ImageNames[2] = QStringLiteral("beach.jpeg");
    a.ImageKinds[3] = 2;
    // The arguments are the album, the page number and the picture number counted from 1. Page 2
    // and picture 1 of kind 3 give "s_2_3_" plus the name, whose extension becomes jpg whatever it
    // was.
    EXPECT_EQ(ThumbFileName(a, 2, 1), QStringLiteral("/pics/small/s_2_3_sunset.jpg"));
    EXPECT_EQ(ThumbFileName(a, 1, 2), QStringLiteral("/pics/small/s_1_5_a.b.jpg"));
    EXPECT_EQ(ThumbReference(a, 1, 2), QStringLiteral("small/s_1_5_a.b.jpg"));
    EXPECT_EQ(ImagePageFile(a, 3, 3), QStringLiteral("3_2_beach.htm"));
    a.SmallFolder = false;
    // With SmallFolder off the reference is the bare file name, even though ThumbDir still ends in
    // "small".
    EXPECT_EQ(ThumbReference(a, 2, 1), QStringLiteral("s_2_3_sunset.jpg"));
}

// An album's web address goes into pages as the start of absolute addresses: only plain http(s)
// addresses that need no escaping are kept.
TEST(Names, SiteAddressesAreKeptOnlyWhenTheyAreSafeWebAddresses) {
    // A refused address comes back as an empty string. An accepted one loses its trailing slashes,
    // however many there are, and keeps percent escapes as they stand. The scheme is matched in
    // lower case only, and a query, fragment or user part is enough for a refusal.
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"https://example.org/photos", "https://example.org/photos"},
        {"https://example.org/photos///", "https://example.org/photos"},
        {"http://127.0.0.1:8080/a/b-c_d~e", "http://127.0.0.1:8080/a/b-c_d~e"},
        {"https://example.org", "https://example.org"},
        {"https://example.org/%D1%84", "https://example.org/%D1%84"},
        {"HTTPS://example.org", ""},
        {"ftp://example.org/a", ""},
        {"javascript:alert(1)", ""},
        {"//example.org/a", ""},
        {"https://example.org/a b", ""},
        {"https://example.org/a\"onload=\"x", ""},
        {"https://example.org/a'b", ""},
        {"https://example.org/a?q=1", ""},
        {"https://example.org/a#top", ""},
        {"https://user@example.org/", ""},
        {"https://пример.рф/", ""},
        {"", ""},
        // Nothing may follow the address, not even the line end a pasted or stored text brings.
        {"https://example.org/a\n", ""},
        {"https://example.org\n", ""},
        {"https://example.org/a\nhttps://evil.example/", ""},
        {"https://example.org/a\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckedSiteUrl(QString::fromUtf8(c.given)), QString::fromUtf8(c.kept)) << c.given;
    // The address has 20 + 1000 = 1020 characters, each of them acceptable by itself, so it is the
    // length that gets it refused.
    EXPECT_EQ(CheckedSiteUrl("https://example.org/" + QString(1000, 'a')), QString());
}

// Names read from an album file or a template become paths only through these checks.
TEST(Names, NamesFromFilesStayInsideTheAlbum) {
    // The three accepted names are compared exactly, letter case included. Anything else falls
    // back to index.htm instead of being repaired, so "sub/index.htm" does not keep its folder and
    // an empty name still gives a usable file.
    const struct {
        const char* stored;
        const char* used;
    } pages[] = {
        {"index.htm", "index.htm"},          {"index.html", "index.html"},   {"photo.htm", "photo.htm"},
        {"../outside/alb.htm", "index.htm"}, {"/etc/passwd", "index.htm"},   {"", "index.htm"},
        {"INDEX.HTM", "index.htm"},          {"sub/index.htm", "index.htm"},
    };
    for (const auto& c : pages)
        EXPECT_EQ(CheckedFirstPageFile(QString::fromUtf8(c.stored)), QString::fromUtf8(c.used)) << c.stored;

    // A relative folder is joined to the base and then tidied: "./" and a trailing slash vanish,
    // and "../pics" under /home/u/albums becomes /home/u/pics. An absolute folder ignores the
    // base.
    EXPECT_EQ(AnchoredFolder("pics", "/home/u/albums"), "/home/u/albums/pics");
    EXPECT_EQ(AnchoredFolder("./pics/", "/home/u/albums"), "/home/u/albums/pics");
    EXPECT_EQ(AnchoredFolder("../pics", "/home/u/albums"), "/home/u/pics");
    EXPECT_EQ(AnchoredFolder("/srv/pics/", "/home/u/albums"), "/srv/pics");
    EXPECT_EQ(AnchoredFolder("", "/home/u/albums"), ""); // no folder stays no folder

    EXPECT_EQ(ThumbFolder("/srv/pics", true), "/srv/pics/small");
    EXPECT_EQ(ThumbFolder("/srv/pics", false), "/srv/pics");
    // The root already ends in a slash, so it must not gain a second one. An empty folder stays
    // empty even with the small folder asked for; joining it blindly would point at /small in the
    // root.
    EXPECT_EQ(ThumbFolder("/", true), "/small");
    EXPECT_EQ(ThumbFolder("", true), "");
}

// --- Files: safe replacement, refusals, reasons ---

namespace {

// Returns a marker text when the file cannot be opened, so that a failed read never compares equal
// to an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Lists hidden and system entries too, because a leftover temporary file, a pipe or a dangling
// link would otherwise go unnoticed. QDir sorts by name by default, which lets the tests compare
// whole lists.
QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(SafeFile, ReplacesARegularFileKeepingItsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page.htm");
    ASSERT_EQ(WriteFileReplacing(path, "old"), 0);
    // The mode is set with chmod because the umask does not apply to it, so the starting mode is
    // exactly 0640. The second write has to carry it over to the new content.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    EXPECT_EQ(WriteFileReplacing(path, "new"), 0);
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // st_mode also holds the file type bits, so the mask keeps just the permission part for the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.path()), QStringList{"page.htm"}); // no temporary file left
}

TEST(SafeFile, SymbolicLinkIsReplacedNeverFollowed) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("outside");
    QDir(dir.path()).mkdir("album");
    const QString victim = dir.filePath("outside/v1.txt");
    ASSERT_EQ(WriteFileReplacing(victim, "precious"), 0);
    const QString page = dir.filePath("album/index.htm");
    // A relative link target is resolved from the folder holding the link, so from album/ this
    // leads to outside/v1.txt.
    ASSERT_TRUE(QFile::link("../outside/v1.txt", page));
    // A link to nowhere is replaced the same way.
    const QString dangling = dir.filePath("album/photo2.htm");
    ASSERT_TRUE(QFile::link("../outside/none.txt", dangling));

    EXPECT_EQ(WriteFileReplacing(page, "page"), 0);
    EXPECT_EQ(WriteFileReplacing(dangling, "page 2"), 0);
    EXPECT_EQ(ReadAll(victim), QByteArray("precious"));
    // Writing through the dangling link would have created none.txt here, so the folder listing
    // proves that link was not followed either.
    EXPECT_EQ(Entries(dir.filePath("outside")), QStringList{"v1.txt"});
    // ReadAll() follows links, so matching content alone would not show that the link itself was
    // replaced.
    for (const QString& p : {page, dangling})
        EXPECT_FALSE(QFileInfo(p).isSymLink()) << p.toStdString();
    EXPECT_EQ(ReadAll(page), QByteArray("page"));
}

TEST(SafeFile, WhatIsNotAFileIsRefusedAndLeftAlone) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.alb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.alb");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.alb"));
    // The folder gets a file inside so that any attempt to clear it out of the way would be
    // visible afterwards.
    ASSERT_EQ(WriteFileReplacing(folder + "/inside", "x"), 0);

    // Opening a pipe for writing normally blocks until a reader appears, so returning at all is
    // part of what is checked. A pipe gives the model's own FileNotRegular, while a folder and a
    // missing parent give the usual errno values.
    EXPECT_EQ(WriteFileReplacing(fifo, "album"), FileNotRegular);
    EXPECT_EQ(WriteFileReplacing(folder, "album"), EISDIR);
    EXPECT_EQ(WriteFileReplacing(dir.filePath("no/such/folder.alb"), "album"), ENOENT);

    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(folder), QStringList{"inside"});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Entries(dir.path()), (QStringList{"folder.alb", "pipe.alb"}));
}

TEST(SafeFile, ReadingTakesOnlyRegularFilesAndNeverWaitsOnAPipe) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.alb");
    ASSERT_EQ(WriteFileReplacing(file, "0123456789"), 0);
    const QString fifo = dir.filePath("pipe.alb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The limit is inclusive: the file has 10 bytes, so a limit of 10 reads it and a limit of 9
    // gives EFBIG.
    const struct {
        QString path;
        std::int64_t limit;
        int error;
    } cases[] = {
        {file, 10, 0},
        {file, 9, EFBIG},
        {fifo, 100, FileNotRegular},
        {dir.path(), 100, EISDIR},
        {dir.filePath("none"), 100, ENOENT},
    };
    for (const auto& c : cases) {
        // Starts from a value no case expects, so a call that succeeds without setting error to 0
        // fails the check.
        int error = -99;
        const std::optional<QByteArray> bytes = ReadRegularFile(c.path, c.limit, error);
        EXPECT_EQ(error, c.error) << c.path.toStdString();
        EXPECT_EQ(bytes.has_value(), c.error == 0) << c.path.toStdString();
    }
    // The start of a file: at most so many bytes, whatever the file's size; the same refusals.
    for (const auto& c : cases) {
        int error = -99;
        const std::optional<QByteArray> start = ReadRegularFileStart(c.path, 4, error);
        // Reading just the start has no size refusal, so the row that expects EFBIG above must
        // give 0 here.
        EXPECT_EQ(error, c.error == EFBIG ? 0 : c.error) << c.path.toStdString();
        // Refused rows have no bytes and take the default, which leaves them to the error check
        // above. Rows that were read must give exactly the first four bytes.
        EXPECT_EQ(start.value_or("0123"), QByteArray("0123")) << c.path.toStdString();
    }
    int error = -99;
    EXPECT_EQ(ReadRegularFileStart(file, 100, error), QByteArray("0123456789"));
}

TEST(SafeFile, ErrorTextNamesMessagePathAndReasonInTheInterfaceLanguage) {
    // The last argument selects the language, 0 for Russian and 1 for English, both for the
    // message and for the reason. The parts are joined as message, space, path, colon and reason.
    EXPECT_EQ(FileErrorText(106, "/tmp/x.alb", ENOENT, 0),
              Msg(106, 0) + " /tmp/x.alb: " + QString::fromUtf8("нет такого файла или папки"));
    EXPECT_EQ(FileErrorText(106, "/tmp/x.alb", FileNotRegular, 1),
              Msg(106, 1) + " /tmp/x.alb: not a regular file");
    // Every reason we name has both languages, the Russian one in Cyrillic.
    for (int error : {FileNotRegular, FileNotOurs, ENOENT, EACCES, EPERM, ENOSPC, EDQUOT, EROFS, EISDIR,
                      ENOTDIR, EFBIG, ENAMETOOLONG, EIO, ELOOP}) {
        const QString ru = FileErrorReason(error, 0), en = FileErrorReason(error, 1);
        EXPECT_NE(ru, en) << error;
        EXPECT_TRUE(ru.contains(QRegularExpression("[а-я]"))) << error;
    }
    // Rare ones in the system's own words.
    EXPECT_FALSE(FileErrorReason(EXDEV, 0).isEmpty());
}

TEST(SafeFile, UniqueFdClosesOnEveryPath) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        // Both objects are destroyed at the end of this block, the moved-to one first. The
        // moved-from one must hold no descriptor by then, or it would close the same number again.
        UniqueFd fd(raw);
        UniqueFd moved = std::move(fd);
        EXPECT_FALSE(fd.valid());
        EXPECT_EQ(moved.get(), raw);
    }
    // The kernel hands out the lowest free number, so nothing may open a file between the block
    // and this check, or raw could name a new descriptor.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1); // closed once, by the owner it was moved to
}

// Pictures whose names differ only in letter case (or in the extension, within one kind) would share
// a thumbnail and a page, on a case-insensitive server if not at home: the later one is numbered.
TEST(Names, ClashingPictureNamesAreNumberedFromTheSecondOn) {
    // Names clash when they have the same kind and are equal up to the last full stop, ignoring
    // letter case, also outside ASCII. The number goes before the extension and the name keeps its
    // own case. Names already given out count as taken: in the third row "A.JPG" becomes
    // "A~2.JPG", so the stored "a~2.jpg" clashes with it and becomes "a~2~2.jpg".
    const struct {
        std::vector<std::pair<const char*, int>> pictures; // name and kind
        std::vector<const char*> shown;
    } cases[] = {
        {{{"a.jpg", 1}, {"b.jpg", 1}}, {"a.jpg", "b.jpg"}},
        {{{"a.JPG", 1}, {"a.jpg", 1}}, {"a.JPG", "a~2.jpg"}},
        {{{"a.jpg", 1}, {"A.JPG", 1}, {"a~2.jpg", 1}}, {"a.jpg", "A~2.JPG", "a~2~2.jpg"}},
        {{{"a.jpg", 1}, {"A.jpg", 1}, {"a.JPG", 1}}, {"a.jpg", "A~2.jpg", "a~3.JPG"}},
        {{{"a.jpg", 1}, {"a.bmp", 3}}, {"a.jpg", "a.bmp"}}, // kinds keep them apart already
        {{{"a.jpg", 1}, {"a.jpeg", 1}}, {"a.jpg", "a~2.jpeg"}},
        {{{"Ärger.jpg", 1}, {"ärger.jpg", 1}}, {"Ärger.jpg", "ärger~2.jpg"}},
        {{{"x.y.jpg", 1}, {"X.y.jpg", 1}}, {"x.y.jpg", "X.y~2.jpg"}},
    };
    for (const auto& c : cases) {
        Album a;
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            a.ImageNames[i] = QString::fromUtf8(c.pictures[i].first);
            a.ImageKinds[i + 1] = static_cast<uint8_t>(c.pictures[i].second);
        }
        a.ImageCount = static_cast<int>(c.pictures.size());
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(ShownPictureName(a, static_cast<int>(i + 1)), QString::fromUtf8(c.shown[i]))
                << c.pictures[i].first;
        // Asked in any order (a page asks cell by cell), the answers stay the same.
        for (std::size_t i = c.shown.size(); i-- > 0;)
            EXPECT_EQ(ShownPictureName(a, static_cast<int>(i + 1)), QString::fromUtf8(c.shown[i]))
                << c.pictures[i].first;
    }
    // Pages and thumbnails follow, and a later change of an earlier name is seen.
    Album a;
    a.ThumbDir = QStringLiteral("/album/small");
    a.SmallFolder = true;
    a.ImageNames[0] = QStringLiteral("a.JPG");
    a.ImageNames[1] = QStringLiteral("a.jpg");
    a.ImageKinds[1] = a.ImageKinds[2] = 1;
    a.ImageCount = 2;
    EXPECT_EQ(ImagePageFile(a, 1, 1), QStringLiteral("1_1_a.htm"));
    // Without the number both pictures would get 1_1_a.htm, since the page, the kind and the name
    // without its extension agree.
    EXPECT_EQ(ImagePageFile(a, 1, 2), QStringLiteral("1_1_a~2.htm"));
    EXPECT_EQ(ThumbFileName(a, 2, 2), QStringLiteral("/album/small/s_2_1_a~2.jpg"));
    EXPECT_EQ(ThumbReference(a, 2, 2), QStringLiteral("small/s_2_1_a~2.jpg"));
    // Once picture 1 is called b.jpg, picture 2 loses its "~2". The number depends on the album's
    // present contents, so any remembered answer must be dropped when a name changes.
    a.ImageNames[0] = QStringLiteral("b.jpg");
    EXPECT_EQ(ImagePageFile(a, 1, 2), QStringLiteral("1_1_a.htm"));
    // The names are now the same pair that clashed at first, but kinds 3 and 1 keep them apart.
    // Remembered numbering therefore has to depend on the kinds as well as the names.
    a.ImageKinds[1] = 3;
    a.ImageNames[0] = QStringLiteral("a.JPG");
    EXPECT_EQ(ImagePageFile(a, 1, 2), QStringLiteral("1_1_a.htm"));
    // Picture numbers start at 1, so 0 gives an empty name.
    EXPECT_EQ(ShownPictureName(a, 0), QString());
}

using pictora::test::ReadBytes;
using pictora::test::WriteBytes;

// The folder's record: what it holds comes back as written, whatever the names; a newer version's
// entries survive; anything that is not a record of ours owns nothing.
TEST(FolderRecords, KeepWhatTheyHoldAndNothingElse) {
    QTemporaryDir dir;
    // A line end inside a name would cut its entry in two, and a bare percent sign would look like
    // an escape. They are stored as %0A and %25, while spaces stay as they are.
    const QString odd = QStringLiteral("line\nbreak 100%.htm");
    FolderRecord r;
    r.add(QStringLiteral("page"), QStringLiteral("index.htm"));
    r.add(QStringLiteral("page"), odd);
    r.add(QStringLiteral("page"), QStringLiteral("пляж.htm"));
    r.setOption(QLatin1String(StripLocationOption), true);
    ASSERT_EQ(r.write(dir.path()), 0);
    const QByteArray text = ReadBytes(dir.filePath(QLatin1String(FolderRecordName)));
    EXPECT_TRUE(text.startsWith("pictora-folder 1\n"));
    EXPECT_TRUE(text.contains("page line%0Abreak 100%25.htm\n")) << text.toStdString();

    // Adds an entry of a kind this test never creates through FolderRecord. It must survive the
    // read, the option change and the write below, and still stand at the end.
    WriteBytes(dir.filePath(QLatin1String(FolderRecordName)), text + "video clip.mp4 12345\n");
    FolderRecord back = FolderRecord::Read(dir.path());
    for (const QString& name : {QStringLiteral("index.htm"), odd, QStringLiteral("пляж.htm")})
        EXPECT_TRUE(back.holds(QStringLiteral("page"), name)) << name.toStdString();
    // Would be true if the escaped line end had split the odd name into two entries.
    EXPECT_FALSE(back.holds(QStringLiteral("page"), QStringLiteral("line")));
    EXPECT_TRUE(back.option(QLatin1String(StripLocationOption)));
    back.setOption(QLatin1String(StripLocationOption), false);
    ASSERT_EQ(back.write(dir.path()), 0);
    const FolderRecord again = FolderRecord::Read(dir.path());
    EXPECT_FALSE(again.option(QLatin1String(StripLocationOption)));
    EXPECT_TRUE(ReadBytes(dir.filePath(QLatin1String(FolderRecordName))).endsWith("video clip.mp4 12345\n"));

    // Not ours: another heading, a link to a record, no record at all.
    const QString path = dir.filePath(QLatin1String(FolderRecordName));
    // The page line is well formed and just the heading differs, so the heading alone decides that
    // nothing in the record counts.
    WriteBytes(path, "pictora-folder one\npage index.htm\n");
    EXPECT_FALSE(FolderRecord::Read(dir.path()).holds(QStringLiteral("page"), QStringLiteral("index.htm")));
    QTemporaryDir other;
    ASSERT_EQ(r.write(other.path()), 0);
    // QFile::link does not overwrite an existing file, so the old record has to go first. The
    // link's target is a valid record holding index.htm, which means a false answer shows that the
    // link was not followed.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(other.filePath(QLatin1String(FolderRecordName)), path));
    EXPECT_FALSE(FolderRecord::Read(dir.path()).holds(QStringLiteral("page"), QStringLiteral("index.htm")));
    // A folder that does not exist reads as an empty record with its options off, so callers need
    // no separate check for it.
    EXPECT_FALSE(
        FolderRecord::Read(dir.filePath(QStringLiteral("none"))).option(QLatin1String(StripLocationOption)));
}

// Pages written before the record existed are known by the footer every page writer puts in.
TEST(FolderRecords, OurFooterMarksOurPages) {
    QTemporaryDir dir;
    // The footer must stand on one line: the third row has both halves of the wording, but a line
    // end between them. The site address comes from MakerSiteAddress(), so the expected footer
    // follows any change to it.
    const struct {
        const char* what;
        QByteArray bytes;
        bool ours;
    } cases[] = {
        {"English footer",
         "<HTML>\r\n<center>\r\nPage created by <a href=\"" + MakerSiteAddress().toLatin1() +
             "en/\"><b>Pictora</b></a>\r\n</center>\r\n</HTML>\r\n",
         true},
        {"the user's page", "<html><body>My home page</body></html>\n", false},
        {"the words split over lines", "Page created by <a href=\"x\">\n\"><b>Pictora</b></a>\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("page.htm"));
        WriteBytes(path, c.bytes);
        EXPECT_EQ(CarriesOurFooter(path), c.ours) << c.what;
    }
    // A file that cannot be read counts as not ours, the same answer as for an empty one.
    EXPECT_FALSE(CarriesOurFooter(dir.filePath(QStringLiteral("missing.htm"))));
}
