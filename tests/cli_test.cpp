#include "albumfiles/configfile.h"
#include "creation/folderlock.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/cli_run.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"
#include "support/picturefixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

using namespace pictora;
using pictora::test::Cli;
using pictora::test::CliRun;
using pictora::test::FolderTree;
using pictora::test::ReadBytes;
using pictora::test::WriteBytes;

namespace {

QString Example(const char* name) {
    return QStringLiteral(PICTORA_EXAMPLES "/") + QString::fromUtf8(name);
}

} // namespace

TEST(CliShow, AlbumAsJsonInModelOrder) {
    const CliRun r = Cli({QStringLiteral("show"), Example("sample.alb")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("FileVersion").toInt(), 4);
    EXPECT_EQ(o.value("ImageDir").toString(), QString::fromUtf8("examples/Отпуск"));
    EXPECT_EQ(o.value("PageCount").toInt(), 2);
    const QJsonArray images = o.value("Images").toArray();
    ASSERT_EQ(images.size(), 4);
    EXPECT_EQ(images[1].toObject().value("name").toString(), QString::fromUtf8("море.jpg"));
    EXPECT_EQ(images[2].toObject().value("comment").toString(), QString::fromUtf8("Sunset, café terrace"));
    const QJsonObject page1 = o.value("Pages").toArray()[0].toObject();
    EXPECT_EQ(page1.value("HeadText").toString(), QString::fromUtf8("Отпуск 2026"));
    EXPECT_EQ(page1.value("HeadFontColor").toInt(), 0x800000);
    EXPECT_EQ(page1.value("PageFile").toString(), QStringLiteral("index.htm"));
    const QJsonArray cells = page1.value("Cells").toArray();
    ASSERT_EQ(cells.size(), 2);              // Rows lists
    EXPECT_EQ(cells[0].toArray().size(), 3); // of Cols numbers
    EXPECT_EQ(cells[0].toArray()[1].toInt(), 2);
    EXPECT_TRUE(o.value("PageSelectForm").toBool());
    EXPECT_EQ(o.value("BottomInsertText").toArray().size(), 1);
    // Keys follow the file's order, not the alphabet.
    const QByteArray text = r.out;
    EXPECT_LT(text.indexOf("\"FileVersion\""), text.indexOf("\"ImageDir\""));
    EXPECT_LT(text.indexOf("\"TableWidth\""), text.indexOf("\"Cols\""));
    EXPECT_LT(text.indexOf("\"PageFile\""), text.indexOf("\"Cells\""));
    EXPECT_LT(text.indexOf("\"BorderColor\""), text.indexOf("\"BorderSize\""));
}

TEST(CliShow, Template) {
    const CliRun r = Cli({QStringLiteral("show"), Example("sample.ptm")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("FileVersion").toInt(), 1);
    EXPECT_EQ(o.value("Page").toObject().value("TableWidth").toInt(), 600);
    EXPECT_FALSE(o.value("Page").toObject().contains("HeadText"));
    EXPECT_TRUE(o.value("AutoFill").toBool());
    EXPECT_TRUE(o.value("NamesAsComments").toBool());
}

TEST(CliShow, RefusedFilePrintsTheMessageAndExitsOne) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.alb"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x09\x00\x00\x00", 4));
    f.close();
    const struct {
        QString file;
        int message;
    } cases[] = {{bad, 105}, {dir.filePath(QStringLiteral("missing.alb")), 106}};
    for (const auto& c : cases) {
        const CliRun r = Cli({QStringLiteral("show"), c.file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        const QString err = QString::fromUtf8(r.err).trimmed();
        // The message, then the file's path (and, for a file that cannot be read, the reason).
        EXPECT_TRUE(err.startsWith(Msg(c.message, 0) + " " + c.file) ||
                    err.startsWith(Msg(c.message, 1) + " " + c.file))
            << err.toStdString();
    }
}

TEST(CliShow, HelpAndVersion) {
    const CliRun help = Cli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("show"));
    const CliRun showHelp = Cli({QStringLiteral("show"), QStringLiteral("--help")});
    EXPECT_EQ(showHelp.exitCode, 0);
    EXPECT_TRUE(showHelp.out.contains("FILE"));
    const CliRun version = Cli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("pictora-cli 3.2"));
    EXPECT_NE(Cli({QStringLiteral("frobnicate")}).exitCode, 0);
    EXPECT_NE(Cli({QStringLiteral("show")}).exitCode, 0);
}

namespace {

void SaveJpeg(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 140, 90));
    ASSERT_TRUE(img.save(path, "JPG"));
}

} // namespace

TEST(CliNew, BuildsAnAlbumAndRegeneratesIt) {
    QTemporaryDir dir;
    for (int i = 1; i <= 7; ++i)
        SaveJpeg(dir.filePath(QStringLiteral("img%1.jpg").arg(i)), 120, 90);
    const QString alb = dir.filePath(QStringLiteral("album.alb"));
    const CliRun made = Cli({QStringLiteral("new"), dir.path(), QStringLiteral("--cols"), QStringLiteral("3"),
                             QStringLiteral("--rows"), QStringLiteral("2"), QStringLiteral("--lang"),
                             QStringLiteral("ru"), QStringLiteral("--header"), QStringLiteral("Trip"),
                             QStringLiteral("--first-page"), QStringLiteral("photo.htm"),
                             QStringLiteral("--names-as-comments"), QStringLiteral("--save"), alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains("photo.htm"));
    // Seven pictures in tables of six: two pages.
    for (const char* f : {"photo.htm", "photo2.htm", "1_1_img1.htm", "2_1_img7.htm", "small/s_2_1_img7.jpg"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8(f)))) << f;
    QFile first(dir.filePath(QStringLiteral("photo.htm")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray page = first.readAll();
    EXPECT_TRUE(page.contains("\r\nTrip\r\n"));
    EXPECT_TRUE(page.contains("\r\nimg1.jpg\r\n"));                     // file name as comment
    EXPECT_TRUE(page.contains("\xD1\xEB\xE5\xE4\xF3\xFE\xF9\xE0\xFF")); // "Следующая" in Windows-1251

    const CliRun shown = Cli({QStringLiteral("show"), alb});
    ASSERT_EQ(shown.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(shown.out).object();
    EXPECT_EQ(o.value("PageCount").toInt(), 2);
    EXPECT_EQ(o.value("Images").toArray().size(), 7);
    EXPECT_EQ(o.value("Pages").toArray()[1].toObject().value("HeadText").toString(), QStringLiteral("Trip"));

    QFile::remove(dir.filePath(QStringLiteral("photo2.htm")));
    const CliRun again = Cli({QStringLiteral("regen"), alb, QStringLiteral("--save")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("photo2.htm"))));
}

// Modification times, in nanoseconds, of every thumbnail in folder.
QMap<QString, qint64> ThumbnailTimes(const QString& folder) {
    QMap<QString, qint64> times;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("s_*.jpg")}, QDir::Files)) {
        struct stat st {};
        if (::stat(QFile::encodeName(f.filePath()).constData(), &st) == 0)
            times[f.fileName()] = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return times;
}

// Every page file's bytes, to compare one run's album with another's.
QMap<QString, QByteArray> Pages(const QString& folder) {
    QMap<QString, QByteArray> pages;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.htm")}, QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) pages[f.fileName()] = file.readAll();
    }
    return pages;
}

TEST(CliNew, LaterRunsRewriteOnlyTheThumbnailsOfChangedPictures) {
    QTemporaryDir dir;
    for (int i = 1; i <= 7; ++i)
        SaveJpeg(dir.filePath(QStringLiteral("img%1.jpg").arg(i)), 120 + i, 90);
    const QStringList args{
        QStringLiteral("new"),    dir.path(),          QStringLiteral("--cols"), QStringLiteral("2"),
        QStringLiteral("--rows"), QStringLiteral("2"), QStringLiteral("--lang"), QStringLiteral("en")};
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_EQ(Cli(args).exitCode, 0);
    const auto first = ThumbnailTimes(small);
    const auto firstPages = Pages(dir.path());
    ASSERT_EQ(first.size(), 7);

    const CliRun same = Cli(args);
    ASSERT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_EQ(ThumbnailTimes(small), first);
    EXPECT_EQ(Pages(dir.path()), firstPages);

    SaveJpeg(dir.filePath(QStringLiteral("img3.jpg")), 90, 120); // now upright
    ASSERT_EQ(Cli(args).exitCode, 0);
    const auto changed = ThumbnailTimes(small);
    ASSERT_EQ(changed.keys(), first.keys());
    for (const QString& name : first.keys())
        EXPECT_EQ(changed[name] != first[name], name.endsWith(QLatin1String("_img3.jpg")))
            << name.toStdString();
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("small/s_1_1_img3.jpg"))).size(), QSize(90, 120));

    const CliRun rebuilt = Cli(args + QStringList{QStringLiteral("--rebuild")});
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err.toStdString();
    EXPECT_EQ(Pages(dir.path()).size(), firstPages.size());
}

TEST(CliNew, FailuresExitNonZeroWithTheMessage) {
    QTemporaryDir empty;
    const CliRun none =
        Cli({QStringLiteral("new"), empty.path(), QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(none.err).contains(Msg(41, 1))) << none.err.toStdString();

    const CliRun missing = Cli({QStringLiteral("new"), empty.filePath(QStringLiteral("nowhere")),
                                QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(missing.err).contains(Msg(39, 1)));

    SaveJpeg(empty.filePath(QStringLiteral("a.jpg")), 40, 40);
    const CliRun tall =
        Cli({QStringLiteral("new"), empty.path(), QStringLiteral("--width"), QStringLiteral("10000"),
             QStringLiteral("--cols"), QStringLiteral("1"), QStringLiteral("--rows"), QStringLiteral("3"),
             QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(tall.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(tall.err).contains(Msg(52, 1)));

    EXPECT_EQ(
        Cli({QStringLiteral("new"), empty.path(), QStringLiteral("--cols"), QStringLiteral("101")}).exitCode,
        2);
    EXPECT_EQ(Cli({QStringLiteral("regen"), empty.filePath(QStringLiteral("none.alb"))}).exitCode, 1);
}

TEST(CliNew, HelpDocumentsEveryOption) {
    const CliRun help = Cli({QStringLiteral("new"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* o : {"--pages", "--width", "--cols", "--rows", "--thumbs-in-folder", "--no-auto-fill",
                          "--names-as-comments", "--header", "--first-page", "--script-pages",
                          "--same-window", "--no-page-selector", "--template", "--lang", "--save",
                          "--web-size", "--hidpi", "--fit-phones", "--captions"})
        EXPECT_TRUE(help.out.contains(o)) << o;
    EXPECT_TRUE(help.out.contains("--overwrite-foreign-pages"));
    const CliRun regenHelp = Cli({QStringLiteral("regen"), QStringLiteral("--help")});
    EXPECT_TRUE(regenHelp.out.contains("--save"));
    EXPECT_TRUE(regenHelp.out.contains("--overwrite-foreign-pages"));
    EXPECT_TRUE(help.out.contains("--modern-pages"));
    EXPECT_TRUE(regenHelp.out.contains("--modern-pages"));
}

TEST(CliNew, TemplateGivesTableAndOptions) {
    QTemporaryDir dir;
    for (int i = 1; i <= 7; ++i)
        SaveJpeg(dir.filePath(QStringLiteral("t%1.jpg").arg(i)), 80, 60);
    const QString alb = dir.filePath(QStringLiteral("t.alb"));
    // The sample template: 600 x 3 x 2, auto-fill and file names as comments on, the selector on.
    const CliRun made = Cli({QStringLiteral("new"), dir.path(), QStringLiteral("--template"),
                             Example("sample.ptm"), QStringLiteral("--save"), alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out).object();
    EXPECT_EQ(o.value("PageCount").toInt(), 2); // seven pictures in tables of six
    const QJsonObject page1 = o.value("Pages").toArray()[0].toObject();
    EXPECT_EQ(page1.value("Cols").toInt(), 3);
    EXPECT_EQ(page1.value("Rows").toInt(), 2);
    EXPECT_EQ(o.value("Images").toArray()[0].toObject().value("comment").toString(),
              QStringLiteral("t1.jpg"));
    EXPECT_TRUE(o.value("PageSelectForm").toBool());
}

TEST(CliNew, CtrlCStopsAfterThePictureInProgressWithStatus130) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // a.jpg, then b.jpg which cannot be decoded (its message tells the test where the pass is), then
    // enough pictures that the pass is still running when Ctrl+C arrives.
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 120, 90);
    {
        QFile broken(dir.filePath(QStringLiteral("b.jpg")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    const QString big = dir.filePath(QStringLiteral("c0000.jpg"));
    SaveJpeg(big, 1600, 1200);
    constexpr int More = 400;
    for (int i = 1; i < More; ++i)
        ASSERT_TRUE(
            QFile::copy(big, dir.filePath(QStringLiteral("c%1.jpg").arg(i, 4, 10, QLatin1Char('0')))));

    const CliRun r = pictora::test::CliInterruptedAt(
        {QStringLiteral("new"), dir.path(), QStringLiteral("--lang"), QStringLiteral("en"),
         QStringLiteral("--pages"), QStringLiteral("2"),
         // tables that hold every picture, so that each thumbnail made is kept
         QStringLiteral("--width"), QStringLiteral("10000"), QStringLiteral("--cols"), QStringLiteral("100"),
         QStringLiteral("--rows"), QStringLiteral("100")},
        "b.jpg: ");
    const QByteArray& err = r.err;
    ASSERT_TRUE(err.contains("b.jpg: " + Msg(106, 1).toUtf8())) << err.toStdString();
    EXPECT_EQ(r.exitCode, 130) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted"));

    // Every thumbnail that was written is whole, the pass stopped before the end of the folder, and
    // the second page was not made.
    const QStringList thumbs = QDir(dir.filePath(QStringLiteral("small"))).entryList(QDir::Files);
    EXPECT_GE(thumbs.size(), 1);        // a.jpg, and those made before the stop
    EXPECT_LT(thumbs.size(), More + 1); // not all of the folder's pictures
    for (const QString& t : thumbs) {
        EXPECT_TRUE(t.startsWith("s_1_1_") && t.endsWith(".jpg")) << t.toStdString();
        EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("small/") + t)).isNull()) << t.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("photo2.htm"))));
    // Nothing else but pictures and whole pages in the folder (no temporary file left behind).
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_TRUE(f.endsWith(".jpg") || f.endsWith(".htm")) << f.toStdString();
}

// --- What a moved, hostile or shared folder, album file or template can do ---

namespace {

QStringList Args(std::initializer_list<const char*> args) {
    QStringList l;
    for (const char* a : args)
        l << QString::fromUtf8(a);
    return l;
}

// A folder "pics" of n pictures inside root, with an album file "pics.alb" beside it.
void MakeAlbum(const QTemporaryDir& root, int n, const QStringList& extra = {}) {
    QDir(root.path()).mkdir(QStringLiteral("pics"));
    for (int i = 1; i <= n; ++i)
        SaveJpeg(root.filePath(QStringLiteral("pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), 90, 60);
    const CliRun r =
        Cli(QStringList{QStringLiteral("new"), root.filePath(QStringLiteral("pics")),
                        QStringLiteral("--names-as-comments"), QStringLiteral("--lang"), QStringLiteral("en"),
                        QStringLiteral("--save"), root.filePath(QStringLiteral("pics.alb"))} +
            extra);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// The album file as pictora's writer makes it, with fields changed as a hand (or an attacker) would.
void EditAlbumFile(const QString& path, const std::function<void(Album&)>& edit) {
    Album a;
    ApplyConfiguration(a, ReadConfiguration(ReadBytes(path)), QFileInfo(path).absolutePath());
    edit(a);
    WriteBytes(path, WriteConfiguration(a));
}

} // namespace

// An album file whose folders are relative (hand-edited, or moved with its pictures) regenerates the
// album beside itself, whatever folder the program starts in.
TEST(CliSafety, RelativeAlbumFileRegeneratesInPlace) {
    QTemporaryDir root, elsewhere;
    MakeAlbum(root, 3);
    const QString alb = root.filePath(QStringLiteral("pics.alb"));
    EditAlbumFile(alb, [](Album& a) {
        a.ImageDir = QStringLiteral("pics");
        a.ThumbDir = QStringLiteral("pics/small");
    });
    QFile::remove(root.filePath(QStringLiteral("pics/index.htm")));
    const CliRun r = Cli(Args({"regen", "pics.alb", "--lang", "en"}), root.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("pics/index.htm"))));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("pics/small/s_1_1_p01.jpg"))));
    // From another folder, with the album file named by its full path.
    const CliRun again = Cli({QStringLiteral("regen"), alb}, elsewhere.path());
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(FolderTree(elsewhere.path()).isEmpty());
}

// regen --save on an album whose folder was moved away: message 39 with the folder, exit 1, no folder
// made again, the album file byte for byte what it was.
TEST(CliSafety, MovedFolderLosesNothing) {
    QTemporaryDir root;
    MakeAlbum(root, 3);
    const QString alb = root.filePath(QStringLiteral("pics.alb"));
    const QByteArray saved = ReadBytes(alb);
    ASSERT_TRUE(QDir(root.path()).rename(QStringLiteral("pics"), QStringLiteral("moved")));
    const QStringList before = FolderTree(root.path());
    const CliRun r = Cli({QStringLiteral("regen"), alb, QStringLiteral("--save"), QStringLiteral("--lang"),
                          QStringLiteral("ru")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(Msg(39, 0) + root.filePath(QStringLiteral("pics"))))
        << r.err.toStdString();
    EXPECT_EQ(FolderTree(root.path()), before);
    EXPECT_EQ(ReadBytes(alb), saved);
}

// --save to a pipe, a folder or a device is refused with message 106, the path and the reason.
TEST(CliSafety, SaveTargetThatIsNoFileIsRefused) {
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("pics"));
    SaveJpeg(root.filePath(QStringLiteral("pics/a.jpg")), 90, 60);
    const QString fifo = root.filePath(QStringLiteral("pipe.alb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(root.path()).mkdir(QStringLiteral("folder.alb"));
    const struct {
        QString target;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"},
                 {root.filePath(QStringLiteral("folder.alb")), "it is a directory"},
                 {QStringLiteral("/dev/null"), "not a regular file"}};
    for (const auto& c : cases) {
        const CliRun r =
            Cli({QStringLiteral("new"), root.filePath(QStringLiteral("pics")), QStringLiteral("--lang"),
                 QStringLiteral("en"), QStringLiteral("--save"), c.target});
        EXPECT_EQ(r.exitCode, 1) << c.target.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(Msg(106, 1) + " " + c.target + ": " + c.reason))
            << r.err.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("folder.alb"))).isEmpty());
}

// An index page name that is a symbolic link to a file outside the album: the link is replaced by the
// page, the file outside stays as it was.
TEST(CliSafety, SymlinkedPageIsReplacedNotFollowed) {
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("pics"));
    QDir(root.path()).mkdir(QStringLiteral("outside"));
    SaveJpeg(root.filePath(QStringLiteral("pics/a.jpg")), 90, 60);
    WriteBytes(root.filePath(QStringLiteral("outside/v1.txt")), "precious");
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../outside/v1.txt"), root.filePath(QStringLiteral("pics/index.htm"))));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../../outside/v1.txt"), root.filePath(QStringLiteral("pics/1_1_a.htm"))));
    const QStringList outside = FolderTree(root.filePath(QStringLiteral("outside")));
    const CliRun r = Cli({QStringLiteral("new"), root.filePath(QStringLiteral("pics"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(root.filePath(QStringLiteral("outside/v1.txt"))), QByteArray("precious"));
    EXPECT_EQ(FolderTree(root.filePath(QStringLiteral("outside"))), outside);
    for (const char* page : {"pics/index.htm", "pics/1_1_a.htm"}) {
        const QFileInfo f(root.filePath(QString::fromUtf8(page)));
        EXPECT_FALSE(f.isSymLink()) << page;
        EXPECT_TRUE(ReadBytes(f.filePath()).startsWith("<HTML>")) << page;
    }
}

// An album file made by the writer and then edited to name pages and thumbnails outside the album:
// regen writes only inside the album folder.
TEST(CliSafety, CraftedAlbumFileWritesNothingOutside) {
    QTemporaryDir root;
    MakeAlbum(root, 2);
    QDir(root.path()).mkdir(QStringLiteral("outside"));
    WriteBytes(root.filePath(QStringLiteral("outside/s_1_1_p01.jpg")), "not a thumbnail");
    const QString alb = root.filePath(QStringLiteral("pics.alb"));
    EditAlbumFile(alb, [&](Album& a) {
        a.PageFiles[1] = QStringLiteral("../outside/alb.htm");
        a.ThumbDir = root.filePath(QStringLiteral("outside"));
    });
    const QByteArray crafted = ReadBytes(alb);
    const QStringList outside = FolderTree(root.filePath(QStringLiteral("outside")));
    QFile::remove(root.filePath(QStringLiteral("pics/index.htm")));
    const CliRun r = Cli({QStringLiteral("regen"), alb});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(FolderTree(root.filePath(QStringLiteral("outside"))), outside);
    EXPECT_EQ(ReadBytes(root.filePath(QStringLiteral("outside/s_1_1_p01.jpg"))),
              QByteArray("not a thumbnail"));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("pics/index.htm"))));
    EXPECT_EQ(ReadBytes(alb), crafted);
}

// A received album file whose picture folder is ".." and whose first page is index.html: the user's own
// index.html beside the album's folder stays as it is, the run stops naming it with status 1, and
// nothing of the album is written there. Only --overwrite-foreign-pages lets it be replaced.
TEST(CliSafety, ReceivedAlbumCannotReplaceTheUsersOwnIndexPage) {
    QTemporaryDir root;
    MakeAlbum(root, 2);
    const QByteArray own("<html><body>My home page</body></html>\n");
    WriteBytes(root.filePath(QStringLiteral("index.html")), own);
    SaveJpeg(root.filePath(QStringLiteral("holiday.jpg")), 90, 60);
    QDir(root.path()).mkdir(QStringLiteral("received"));
    const QString alb = root.filePath(QStringLiteral("received/gift.alb"));
    ASSERT_TRUE(QFile::copy(root.filePath(QStringLiteral("pics.alb")), alb));
    EditAlbumFile(alb, [](Album& a) {
        a.ImageDir = QStringLiteral("..");
        a.ThumbDir = QStringLiteral("../small");
        a.PageFiles[1] = QStringLiteral("index.html");
    });
    const QStringList before = FolderTree(root.path());

    const CliRun refused = Cli(Args({"regen", "--lang", "en"}) << alb);
    EXPECT_EQ(refused.exitCode, 1);
    const QString named = QDir::toNativeSeparators(root.filePath(QStringLiteral("index.html")));
    EXPECT_TRUE(refused.err.contains(Msg(ForeignPageKept, 1).arg(named).toUtf8()))
        << refused.err.toStdString();
    EXPECT_EQ(ReadBytes(root.filePath(QStringLiteral("index.html"))), own);
    for (const QString& f : FolderTree(root.path()))
        EXPECT_TRUE(before.contains(f) || !f.endsWith(QLatin1String(".htm"))) << f.toStdString();

    const CliRun allowed = Cli(Args({"regen", "--lang", "en", "--overwrite-foreign-pages"}) << alb);
    ASSERT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(ReadBytes(root.filePath(QStringLiteral("index.html"))).startsWith("<HTML>"));
    // From now on the page is the album's: no option needed.
    const CliRun again = Cli(Args({"regen", "--lang", "en"}) << alb);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
}

// The same for a new album in a folder that already holds the user's own index.htm; an album made by
// an earlier version (pages without a record) regenerates without a question.
TEST(CliSafety, NewAlbumStopsAtTheUsersOwnPageAndKnowsItsOwnOldPages) {
    QTemporaryDir root;
    MakeAlbum(root, 2);
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("pics/.pictora-folder"))));
    const CliRun regen = Cli(Args({"regen", "--lang", "en"}) << root.filePath(QStringLiteral("pics.alb")));
    EXPECT_EQ(regen.exitCode, 0) << regen.err.toStdString();
    EXPECT_FALSE(
        regen.err.contains(Msg(ForeignPage, 1)
                               .arg(QDir::toNativeSeparators(root.filePath(QStringLiteral("pics/index.htm"))))
                               .toUtf8()))
        << regen.err.toStdString();

    QDir(root.path()).mkdir(QStringLiteral("site"));
    SaveJpeg(root.filePath(QStringLiteral("site/a.jpg")), 90, 60);
    const QByteArray own("my page");
    WriteBytes(root.filePath(QStringLiteral("site/index.htm")), own);
    const CliRun refused = Cli(Args({"new", "--lang", "en"}) << root.filePath(QStringLiteral("site")));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(
        Msg(ForeignPageKept, 1)
            .arg(QDir::toNativeSeparators(root.filePath(QStringLiteral("site/index.htm"))))
            .toUtf8()))
        << refused.err.toStdString();
    EXPECT_EQ(ReadBytes(root.filePath(QStringLiteral("site/index.htm"))), own);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("site/1_1_a.htm"))));
    const CliRun allowed = Cli(Args({"new", "--lang", "en", "--overwrite-foreign-pages"})
                               << root.filePath(QStringLiteral("site")));
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("site/1_1_a.htm"))));
}

// A template made by the writer and edited to carry script in its font names, and a picture whose
// name is markup: the pages hold no script their author did not write.
TEST(CliSafety, HostileTemplateAndFileNamesPutNoScriptInPages) {
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("pics"));
    SaveJpeg(root.filePath(QStringLiteral("pics/<svg onload=alert(2)>.jpg")), 90, 60);
    Album t;
    t.ResizePages(1);
    t.PageCount = 1;
    t.Pages[1].TableWidth = 600;
    t.Pages[1].Cols = 3;
    t.Pages[1].Rows = 2;
    t.Pages[1].CellWidth = 200;
    t.Pages[1].CellHeight = 200;
    t.Pages[1].HeadFontName = QStringLiteral("Arial\"}</style><script>alert(1)</script><style>{\"");
    t.Pages[1].IndexFontName = QStringLiteral("Arial");
    t.Pages[1].ImageFontName = QStringLiteral("X\");alert(5);//");
    t.Pages[1].ScriptPages = true;
    t.PageFiles[1] = QStringLiteral("../outside.htm");
    t.AutoFill = t.NamesAsComments = true;
    WriteBytes(root.filePath(QStringLiteral("hostile.ptm")), WriteTemplate(t));
    const CliRun r =
        Cli({QStringLiteral("new"), root.filePath(QStringLiteral("pics")), QStringLiteral("--template"),
             root.filePath(QStringLiteral("hostile.ptm")), QStringLiteral("--script-pages")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("outside.htm"))));
    const QByteArray page = ReadBytes(root.filePath(QStringLiteral("pics/index.htm")));
    EXPECT_EQ(page.count("<script"), 1) << page.toStdString(); // docopen's own
    EXPECT_FALSE(page.contains("alert(1)</script>"));
    EXPECT_FALSE(page.contains("alert(5);"));
    EXPECT_FALSE(page.contains("<svg"));
    EXPECT_TRUE(page.contains("&lt;svg onload=alert(2)&gt;.jpg"));
}

// Two runs on one folder: while one holds it, a second stops at once with a message naming the folder
// and changes nothing; two started together leave a whole album either way.
TEST(CliSafety, TwoRunsOnOneFolder) {
    QTemporaryDir root;
    MakeAlbum(root, 30);
    const QString pics = root.filePath(QStringLiteral("pics"));
    const QString alb = root.filePath(QStringLiteral("pics.alb"));
    const QByteArray saved = ReadBytes(alb);
    const QStringList before = FolderTree(pics);
    {
        FolderLock held(pics, 1);
        const CliRun r = Cli({QStringLiteral("regen"), alb, QStringLiteral("--save"),
                              QStringLiteral("--lang"), QStringLiteral("en")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(Msg(FolderInUse, 1) + pics)) << r.err.toStdString();
    }
    EXPECT_EQ(FolderTree(pics), before);
    EXPECT_EQ(ReadBytes(alb), saved);

    QProcess first, second;
    for (QProcess* p : {&first, &second})
        p->start(QStringLiteral(PICTORA_CLI),
                 {QStringLiteral("new"), pics, QStringLiteral("--cols"), QStringLiteral("5"),
                  QStringLiteral("--lang"), QStringLiteral("en")});
    for (QProcess* p : {&first, &second})
        ASSERT_TRUE(p->waitForFinished(60000));
    const int failed = (first.exitCode() != 0) + (second.exitCode() != 0);
    EXPECT_LE(failed, 1);
    for (QProcess* p : {&first, &second}) {
        if (p->exitCode() != 0) {
            EXPECT_TRUE(QString::fromUtf8(p->readAllStandardError()).contains(Msg(FolderInUse, 1) + pics));
        }
    }
    // Every thumbnail the index pages show is there.
    for (const QString& page :
         QDir(pics).entryList({QStringLiteral("index.htm"), QStringLiteral("photo*.htm")})) {
        const QString html = QString::fromLatin1(ReadBytes(QDir(pics).filePath(page)));
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("<img src = \"(small/[^\"]+)\"")).globalMatch(html);
        int thumbs = 0;
        while (it.hasNext()) {
            ++thumbs;
            const QString thumb = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(QDir(pics).filePath(thumb)))
                << page.toStdString() << ": " << thumb.toStdString();
        }
        EXPECT_GT(thumbs, 0) << page.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(pics).filePath(QString::fromLatin1(FolderLockName))));
}

// The album options given on the command line reach the pages, the album file and show, and stay
// through regen.
TEST(CliNew, AlbumOptionsReachPagesAlbumFileAndShow) {
    QTemporaryDir dir;
    using pictora::test::AsciiValue;
    WriteBytes(dir.filePath(QStringLiteral("a.jpg")),
               pictora::test::JpegWithExif({{EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_FORMAT_ASCII,
                                             AsciiValue("Harbour at dawn")}}));
    WriteBytes(dir.filePath(QStringLiteral("b.jpg")),
               pictora::test::JpegWithExif({{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII,
                                             AsciiValue("2003:07:14 09:30:00")}}));
    const QString alb = dir.filePath(QStringLiteral("o.alb"));
    const CliRun made = Cli(QStringList{QStringLiteral("new"), dir.path()} +
                            Args({"--lang", "en", "--web-size", "1600", "--hidpi", "--fit-phones",
                                  "--captions", "camera", "--save"}) +
                            QStringList{alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QByteArray index = ReadBytes(dir.filePath(QStringLiteral("index.htm")));
    EXPECT_TRUE(index.contains("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
    EXPECT_TRUE(index.contains("\r\nHarbour at dawn\r\n"));
    EXPECT_TRUE(index.contains("\r\n14 July 2003\r\n"));

    const auto options = [&] {
        return QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out)
            .object()
            .value("Options")
            .toObject();
    };
    const QJsonObject shown = options();
    EXPECT_EQ(shown.value("WebSize").toInt(), 1600);
    EXPECT_TRUE(shown.value("HiDpi").toBool());
    EXPECT_TRUE(shown.value("FitPhones").toBool());
    EXPECT_TRUE(shown.value("CameraCaptions").toBool());

    const CliRun again = Cli({QStringLiteral("regen"), alb, QStringLiteral("--save")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(options(), shown);
}

// --viewer writes the viewer's two files and links them from the pages; --site-url gives the first page
// the absolute address of its picture. Both are kept in the album file and by regen.
TEST(CliNew, ViewerAndSiteAddressGoIntoThePagesAndTheAlbumFile) {
    QTemporaryDir dir;
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 60, 40);
    SaveJpeg(dir.filePath(QStringLiteral("b.jpg")), 60, 40);
    const QString alb = dir.filePath(QStringLiteral("v.alb"));
    const CliRun made = Cli(QStringList{QStringLiteral("new"), dir.path()} +
                            Args({"--lang", "en", "--same-window", "--viewer", "--site-url",
                                  "https://example.org/trip/", "--header", "Summer", "--save"}) +
                            QStringList{alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pictora-viewer.js"))));
    EXPECT_TRUE(ReadBytes(dir.filePath(QStringLiteral("pictora-album.js"))).contains("\"1_1_b.htm\""));
    const QByteArray index = ReadBytes(dir.filePath(QStringLiteral("index.htm")));
    EXPECT_TRUE(index.contains("<meta property=\"og:title\" content=\"Summer\">"));
    EXPECT_TRUE(index.contains(
        "<meta property=\"og:image\" content=\"https://example.org/trip/small/s_1_1_a.jpg\">"));
    EXPECT_TRUE(ReadBytes(dir.filePath(QStringLiteral("1_1_a.htm")))
                    .contains("<script src=\"pictora-viewer.js\" data-at=\"1 1\"></script>"));

    const auto options = [&] {
        return QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out)
            .object()
            .value("Options")
            .toObject();
    };
    EXPECT_TRUE(options().value("Viewer").toBool());
    EXPECT_EQ(options().value("SiteUrl").toString(), QStringLiteral("https://example.org/trip"));
    ASSERT_EQ(Cli({QStringLiteral("regen"), alb}).exitCode, 0);
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("index.htm"))), index);
}

TEST(CliNew, WithoutAlbumOptionsTheFileHasNoBlockAndShowSaysAllOff) {
    QTemporaryDir dir;
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 60, 40);
    const QString alb = dir.filePath(QStringLiteral("plain.alb"));
    ASSERT_EQ(Cli({QStringLiteral("new"), dir.path(), QStringLiteral("--save"), alb}).exitCode, 0);
    EXPECT_FALSE(ReadBytes(alb).contains("PXOP"));
    const QJsonObject o =
        QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out).object().value("Options").toObject();
    EXPECT_EQ(o.value("WebSize").toInt(-1), 0);
    EXPECT_EQ(o.value("SiteUrl").toString(QStringLiteral("missing")), QString());
    for (const char* flag :
         {"HiDpi", "FitPhones", "CameraCaptions", "Viewer", "NewerFormats", "ModernPages", "NoOriginals",
          "Videos"}) {
        ASSERT_TRUE(o.value(QLatin1String(flag)).isBool()) << flag;
        EXPECT_FALSE(o.value(QLatin1String(flag)).toBool()) << flag;
    }
    const QJsonObject t = QJsonDocument::fromJson(Cli({QStringLiteral("show"), Example("sample.ptm")}).out)
                              .object()
                              .value("Options")
                              .toObject();
    EXPECT_EQ(t.value("WebSize").toInt(-1), 0);
}

// --modern-pages turns an album's pages into pages for today's browsers, on new as on regen; the album
// file keeps it, so a later regen without it writes them the same way.
TEST(CliNew, ModernPagesAreTakenUpByRegenAndKeptInTheAlbumFile) {
    QTemporaryDir dir;
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 60, 40);
    const QString alb = dir.filePath(QStringLiteral("m.alb"));
    const QString index = dir.filePath(QStringLiteral("index.htm"));
    ASSERT_EQ(Cli(QStringList{QStringLiteral("new"), dir.path()} +
                  Args({"--lang", "ru", "--header", "Лето", "--save"}) + QStringList{alb})
                  .exitCode,
              0);
    EXPECT_TRUE(ReadBytes(index).startsWith("<HTML>"));
    const QByteArray modernStart = "<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n";
    for (const bool option : {true, false}) {
        QStringList args{QStringLiteral("regen"), alb, QStringLiteral("--save"), QStringLiteral("--lang"),
                         QStringLiteral("ru")};
        if (option) args << QStringLiteral("--modern-pages");
        const CliRun run = Cli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QByteArray page = ReadBytes(index);
        EXPECT_TRUE(page.startsWith(modernStart)) << option;
        EXPECT_TRUE(page.contains(QStringLiteral("<title>Лето</title>").toUtf8())) << option;
        EXPECT_TRUE(QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out)
                        .object()
                        .value("Options")
                        .toObject()
                        .value("ModernPages")
                        .toBool())
            << option;
    }
}

// --no-originals on regen: the picture page shows a copy of the usual web size and names the original
// nowhere, and the album file keeps the option, so a later regen without it does the same.
TEST(CliNew, NoOriginalsAreTakenUpByRegenAndKeptInTheAlbumFile) {
    QTemporaryDir dir;
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 2000, 1000);
    const QString alb = dir.filePath(QStringLiteral("o.alb"));
    ASSERT_EQ(Cli(QStringList{QStringLiteral("new"), dir.path()} + Args({"--lang", "en", "--save"}) +
                  QStringList{alb})
                  .exitCode,
              0);
    const QString page = dir.filePath(QStringLiteral("1_1_a.htm"));
    EXPECT_TRUE(ReadBytes(page).contains("\"a.jpg\""));
    for (const bool option : {true, false}) {
        QStringList args{QStringLiteral("regen"), alb, QStringLiteral("--save")};
        if (option) args << QStringLiteral("--no-originals");
        const CliRun run = Cli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QByteArray html = ReadBytes(page);
        EXPECT_TRUE(html.contains("<img src=\"pictora-web/a.jpg.jpg\">")) << html.toStdString();
        EXPECT_FALSE(html.contains("\"a.jpg\"")) << html.toStdString();
        EXPECT_EQ(QImage(dir.filePath(QStringLiteral("pictora-web/a.jpg.jpg"))).size(), QSize(1600, 800));
        const QJsonObject o = QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out)
                                  .object()
                                  .value("Options")
                                  .toObject();
        EXPECT_TRUE(o.value("NoOriginals").toBool()) << option;
        EXPECT_EQ(o.value("WebSize").toInt(-1), 0) << option; // the album's own web size is left as it was
    }
}

// Without --newer-formats the files in those formats are left out, and the error stream says how many
// once; with it (on new, or on regen with --save) they are pictures, kept as an option of the album file.
TEST(CliNew, NewerFormatsLeftOutAreCountedOnceAndTakenInOnRequest) {
    QTemporaryDir dir;
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 60, 40);
    ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("b.png")), "PNG"));
    WriteBytes(dir.filePath(QStringLiteral("c.HEIC")), "not a picture here");
    const QString alb = dir.filePath(QStringLiteral("n.alb"));
    const QString leftOut = QStringLiteral("Files in newer formats left out of the album: 2.");
    const CliRun plain = Cli({QStringLiteral("new"), dir.path(), QStringLiteral("--lang"),
                              QStringLiteral("en"), QStringLiteral("--save"), alb});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(plain.err).count(leftOut), 1) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.contains("--newer-formats"));
    EXPECT_FALSE(ReadBytes(alb).contains("PXOP"));

    const auto show = [&] {
        return QJsonDocument::fromJson(Cli({QStringLiteral("show"), alb}).out).object();
    };
    const auto pictures = [&] {
        QStringList names;
        for (const QJsonValue& p : show().value("Images").toArray())
            names << p.toObject().value("name").toString();
        return names;
    };
    EXPECT_EQ(pictures(), QStringList({"a.jpg"}));

    const CliRun taken = Cli({QStringLiteral("regen"), alb, QStringLiteral("--newer-formats"),
                              QStringLiteral("--save"), QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_FALSE(taken.err.contains("left out")) << taken.err.toStdString();
    EXPECT_EQ(pictures(), QStringList({"a.jpg", "c.HEIC", "b.png"}));
    EXPECT_TRUE(show().value("Options").toObject().value("NewerFormats").toBool());
    // Kept in the album file: a plain regen takes them too, without a word about them.
    const CliRun again = Cli({QStringLiteral("regen"), alb, QStringLiteral("--save")});
    EXPECT_FALSE(again.err.contains("--newer-formats")) << again.err.toStdString();
    EXPECT_EQ(pictures(), QStringList({"a.jpg", "c.HEIC", "b.png"}));
}

// A HEIC picture placed on a page is shown through a JPEG copy: at its own size without web-sized
// copies, at the web size with them; made once and kept while the picture stays as it is, and going
// when no page shows the picture. The copy carries none of the photo's metadata (its date is the
// caption here, but a position would not go out with the page).
TEST(CliNew, HeicPicturesGetTheirCopyWhenTheirPageIsWritten) {
    QTemporaryDir dir;
    using namespace pictora::test;
    const QImage picture = Quadrants(320, 240, Qt::red, Qt::green, Qt::blue, Qt::white);
    const QByteArray exif = ExifBlock(
        {{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII, AsciiValue("2024:05:01 10:00:00")}});
    WriteBytes(dir.filePath(QStringLiteral("IMG_1.HEIC")),
               HeifWithMetadata({HeifExifItem(exif), {}}, heif_compression_HEVC, picture));
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 60, 40);
    const QString alb = dir.filePath(QStringLiteral("h.alb"));
    const QString copy = dir.filePath(QStringLiteral("pictora-web/IMG_1.HEIC.jpg"));
    const CliRun made =
        Cli(QStringList{QStringLiteral("new"), dir.path()} +
            Args({"--lang", "en", "--newer-formats", "--captions", "camera", "--save"}) + QStringList{alb});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.err.isEmpty()) << made.err.toStdString();
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(QImage(copy).size(), QSize(320, 240));
    EXPECT_FALSE(ReadBytes(copy).contains("Exif"));
    const QByteArray page = ReadBytes(dir.filePath(QStringLiteral("1_8_IMG_1.htm")));
    EXPECT_TRUE(page.contains("<img src=\"pictora-web/IMG_1.HEIC.jpg\">")) << page.toStdString();
    EXPECT_TRUE(page.contains("<br><a href=\"IMG_1.HEIC\" download>original (HEIC)</a>"));
    EXPECT_TRUE(page.contains("1 May 2024")); // the caption read from the HEIC's EXIF
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("small/s_1_8_IMG_1.jpg"))));

    // Kept while the picture is unchanged: a second run writes no copy.
    const QDateTime written = QFileInfo(copy).lastModified();
    QThread::msleep(20);
    ASSERT_EQ(Cli({QStringLiteral("regen"), alb}).exitCode, 0);
    EXPECT_EQ(QFileInfo(copy).lastModified(), written);
    // With web-sized copies the copy is brought to that size.
    const CliRun smaller = Cli(QStringList{QStringLiteral("new"), dir.path()} +
                               Args({"--lang", "en", "--newer-formats", "--web-size", "200"}));
    ASSERT_EQ(smaller.exitCode, 0) << smaller.err.toStdString();
    EXPECT_EQ(QImage(copy).size(), QSize(200, 150));
    // No page shows it once the HEIC pictures are left out: its copy goes.
    ASSERT_EQ(Cli({QStringLiteral("new"), dir.path()}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(copy));
}

TEST(CliNew, BadAlbumOptionsAreUsageErrors) {
    QTemporaryDir dir;
    SaveJpeg(dir.filePath(QStringLiteral("a.jpg")), 60, 40);
    const struct {
        QStringList args;
        const char* says;
        int exitCode = 2;
    } cases[] = {
        {Args({"--web-size", "150"}), "--web-size takes a whole number from 200 to 10000"},
        {Args({"--web-size", "10001"}), "--web-size"},
        {Args({"--web-size", "big"}), "--web-size"},
        {Args({"--captions", "exif"}), "--captions takes camera"},
        {Args({"--captions"}), "--captions", 1}, // the parser's own word: a value is missing
        {Args({"--viewer", "--site-url", "example.org"}), "--site-url takes an address"},
        {Args({"--viewer", "--site-url", "https://a.org/x\"y"}), "--site-url takes an address"},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli(QStringList{QStringLiteral("new"), dir.path()} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("index.htm"))));
}
