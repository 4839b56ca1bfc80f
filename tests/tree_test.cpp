// Folder trees as albums of albums, through pictora-cli tree: what each change of a tree makes a run
// write, and that every local link of the tree resolves afterwards.
#include "albumfiles/commands.h"
#include "albumfiles/configfile.h"
#include "creation/folderlisting.h"
#include "creation/tree.h"
#include "model/safefile.h"
#include "model/textcodec.h"
#include "support/cli_run.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>

#include <sys/stat.h>

using namespace pictora;
using pictora::test::Filled;
using pictora::test::WriteBytes;
using pictora::test::WriteJpeg;

namespace {

// A run of pictora-cli with its output as text.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun Cli(const QStringList& args) {
    const test::CliRun r = test::Cli(args);
    return {r.exitCode, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

void Picture(const QString& path, QColor colour) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteBytes(path, WriteJpeg(Filled(64, 48, colour)));
}

// What identifies one written version of a file: a file written again (even with the same bytes) gets
// a new inode through its temporary file, or at least a new time.
struct Stamp {
    ino_t inode = 0;
    std::int64_t modified = 0;
    bool operator==(const Stamp&) const = default;
};
using Snapshot = std::map<QString, Stamp>;

Snapshot Take(const QString& root) {
    Snapshot s;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        s[QDir(root).relativeFilePath(path)] = {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 +
                                                               st.st_mtim.tv_nsec};
    }
    return s;
}

// The files that are new or were written again since before.
QStringList Written(const Snapshot& before, const Snapshot& after) {
    QStringList w;
    for (const auto& [path, stamp] : after)
        if (auto b = before.find(path); b == before.end() || !(b->second == stamp)) w << path;
    return w;
}

QStringList Removed(const Snapshot& before, const Snapshot& after) {
    QStringList r;
    for (const auto& [path, stamp] : before)
        if (!after.count(path)) r << path;
    return r;
}

QString Page(const QString& path) {
    return DecodeText(pictora::test::ReadBytes(path));
}

// What a visitor reaches from a first page by following its local links (href and src) page by page:
// the pages and pictures reached, and every address that leads nowhere ("page -> address").
struct Crawl {
    QSet<QString> pages;
    QSet<QString> files;
    QStringList broken;
};

Crawl CrawlFrom(const QString& firstPage) {
    static const QRegularExpression address(QStringLiteral("(?:href|src) ?= ?\"([^\"]*)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    Crawl c;
    QStringList queue{QFileInfo(firstPage).canonicalFilePath()};
    c.pages.insert(queue.front());
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        for (auto m = address.globalMatch(Page(page)); m.hasNext();) {
            QString a = m.next().captured(1);
            if (a.isEmpty() || a.startsWith(QLatin1Char('#')) || a.contains(QLatin1Char(':'))) continue;
            // Characters Windows-1251 lacks stand as references, escapes as %HH.
            for (auto r = reference.globalMatch(a); r.hasNext();) {
                const auto ref = r.next();
                a.replace(ref.captured(0), QString(QChar(ref.captured(1).toInt())));
            }
            const QString target = QFileInfo(QFileInfo(page).absoluteDir().filePath(QUrl::fromPercentEncoding(
                                                 a.section(QLatin1Char('#'), 0, 0).toUtf8())))
                                       .canonicalFilePath();
            if (target.isEmpty() || !QFileInfo(target).isFile()) {
                c.broken << QFileInfo(page).fileName() + QStringLiteral(" -> ") + a;
                continue;
            }
            c.files.insert(target);
            if (target.endsWith(QLatin1String(".htm")) && !c.pages.contains(target)) {
                c.pages.insert(target);
                queue << target;
            }
        }
    }
    return c;
}

QStringList BrokenLinks(const QString& root) {
    return CrawlFrom(root + QStringLiteral("/index.htm")).broken;
}

// The tree every case starts from:
//   Photos/                 a.jpg b.jpg, notes.htm (the user's)
//   Photos/2, 10            one picture each (natural order: 2 before 10)
//   Photos/2023/            no pictures: a page of covers
//   Photos/2023/Italy       three pictures;   Photos/2023/Spain   one
//   Photos/.hidden          a picture, never an album
//   Photos/Skip             a picture and .pictora-skip
struct TreeFixture {
    QTemporaryDir dir;
    QString root;

    TreeFixture() : root(dir.path() + QStringLiteral("/Photos")) {
        Picture(at("a.jpg"), Qt::red);
        Picture(at("b.jpg"), Qt::green);
        WriteBytes(at("notes.htm"), "<p>mine</p>");
        Picture(at("2/g.jpg"), Qt::blue);
        Picture(at("10/f.jpg"), Qt::cyan);
        Picture(at("2023/Italy/c.jpg"), Qt::magenta);
        Picture(at("2023/Italy/d.jpg"), Qt::yellow);
        Picture(at("2023/Italy/e.jpg"), Qt::gray);
        Picture(at("2023/Spain/s.jpg"), Qt::darkRed);
        Picture(at(".hidden/h.jpg"), Qt::darkGreen);
        Picture(at("Skip/i.jpg"), Qt::darkBlue);
        WriteBytes(at("Skip/.pictora-skip"), {});
    }
    QString at(const QString& rel) const { return root + QLatin1Char('/') + rel; }
    CliRun run(const QStringList& more = {}) const {
        return Cli(QStringList{QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en")} +
                   more);
    }
};

TEST(TreeRun, FirstRunMakesAnAlbumPerFolderWithPicturesAndLinksThem) {
    TreeFixture t;
    const CliRun r = t.run();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* album : {"", "2/", "10/", "2023/Italy/", "2023/Spain/"}) {
        EXPECT_TRUE(QFileInfo::exists(t.at(QString::fromLatin1(album) + QStringLiteral("index.htm"))))
            << album;
        EXPECT_TRUE(QFileInfo::exists(t.at(QString::fromLatin1(album) + QStringLiteral("album.alb"))))
            << album;
    }
    // Never albums: hidden, left out, and the program's own folders.
    for (const char* none : {".hidden/index.htm", "Skip/index.htm", "small/index.htm", "2023/album.alb"})
        EXPECT_FALSE(QFileInfo::exists(t.at(QString::fromLatin1(none)))) << none;

    // The root shows its sub-albums in natural order, with covers, titles and counts.
    const QString root = Page(t.at("index.htm"));
    const qsizetype two = root.indexOf(QLatin1String("href=\"2/index.htm\""));
    const qsizetype ten = root.indexOf(QLatin1String("href=\"10/index.htm\""));
    const qsizetype year = root.indexOf(QLatin1String("href=\"2023/index.htm\""));
    EXPECT_TRUE(two >= 0 && two < ten && ten < year) << root.toStdString();
    EXPECT_TRUE(root.contains(QLatin1String("<img src = \"2023/Italy/small/s_1_1_c.jpg\" border=0>")));
    EXPECT_TRUE(root.contains(QLatin1String("<b>2023</b></a><br>pictures: 4")));
    // Its own pictures as any album's.
    EXPECT_TRUE(root.contains(QLatin1String("<img src = \"small/s_1_1_a.jpg\" border=0>")));

    // A folder with only sub-folders: the covers alone, and no table of pictures.
    const QString covers = Page(t.at("2023/index.htm"));
    EXPECT_TRUE(covers.contains(QLatin1String("href=\"Italy/index.htm\"")));
    EXPECT_TRUE(covers.contains(QLatin1String("href=\"Spain/index.htm\"")));
    EXPECT_EQ(covers.count(QLatin1String("<Table")), 1);

    // Breadcrumbs on index and picture pages, back to every ancestor.
    const QString crumb = QStringLiteral("<P Align=\"center\"><a href=\"../../index.htm\">Photos</a> "
                                         "&rsaquo; <a href=\"../index.htm\">2023</a> "
                                         "&rsaquo; Italy</P>");
    EXPECT_TRUE(Page(t.at("2023/Italy/index.htm")).contains(crumb));
    EXPECT_TRUE(Page(t.at("2023/Italy/1_1_d.htm")).contains(crumb));
    EXPECT_FALSE(root.contains(QLatin1String("&rsaquo;")));

    // From the root page every album, every picture page and every thumbnail is reached.
    const Crawl c = CrawlFrom(t.at("index.htm"));
    EXPECT_EQ(c.broken, QStringList());
    QDirIterator it(t.root, {QStringLiteral("*.htm"), QStringLiteral("s_*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int reached = 0;
    while (it.hasNext()) {
        const QString f = QFileInfo(it.next()).canonicalFilePath();
        if (f.endsWith(QLatin1String("notes.htm"))) continue;
        EXPECT_TRUE(c.files.contains(f) || c.pages.contains(f)) << f.toStdString();
        ++reached;
    }
    EXPECT_GE(reached, 20);
    EXPECT_EQ(pictora::test::ReadBytes(t.at("notes.htm")), QByteArray("<p>mine</p>"));
}

// One change of the tree between two runs, and what the second run may write.
struct TreeChange {
    const char* name;
    std::function<void(TreeFixture&)> change;
    QStringList extraArgs;
    // Every written file must start with one of these (none: nothing may be written).
    QStringList writtenOnlyUnder;
    // Each of these must be among the written files.
    QStringList mustWrite;
    std::function<void(const TreeFixture&, const CliRun&)> check = {};
    bool updates = true; // false for a dry run, which leaves the pages (and their links) as they were
};

class TreeChanges : public testing::TestWithParam<TreeChange> {};

TEST_P(TreeChanges, WriteOnlyWhatTheChangeNeedsAndKeepEveryLink) {
    const TreeChange& c = GetParam();
    TreeFixture t;
    ASSERT_EQ(t.run().exitCode, 0);
    c.change(t);
    const Snapshot before = Take(t.root);
    const CliRun r = t.run(c.extraArgs);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Snapshot after = Take(t.root);
    const QStringList written = Written(before, after);
    for (const QString& w : written)
        EXPECT_TRUE(std::any_of(c.writtenOnlyUnder.begin(), c.writtenOnlyUnder.end(),
                                [&](const QString& under) { return w.startsWith(under); }))
            << c.name << ": wrote " << w.toStdString();
    for (const QString& m : c.mustWrite)
        EXPECT_TRUE(written.contains(m)) << c.name << ": did not write " << m.toStdString();
    // Nothing of the user's goes, whatever changed.
    for (const QString& gone : Removed(before, after))
        EXPECT_TRUE(gone.contains(QLatin1String("/small/s_")) || gone.startsWith(QLatin1String("small/s_")))
            << c.name << ": removed " << gone.toStdString();
    EXPECT_TRUE(QFileInfo::exists(t.at("notes.htm")));
    if (c.updates) {
        EXPECT_EQ(BrokenLinks(t.root), QStringList()) << c.name;
    }
    if (c.check) c.check(t, r);
}

void Rewrite(const QString& albumFile, const std::function<void(Album&)>& edit) {
    Album a;
    ApplyConfiguration(a, LoadConfigurationFile(albumFile, 1), QFileInfo(albumFile).absolutePath());
    edit(a);
    ASSERT_EQ(WriteFileReplacing(albumFile, WriteConfiguration(a)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, TreeChanges,
    testing::Values(
        TreeChange{"nothing", [](TreeFixture&) {}, {}, {}, {}},
        TreeChange{"picture changed",
                   [](TreeFixture& t) { Picture(t.at("2023/Italy/d.jpg"), Qt::white); },
                   {},
                   {QStringLiteral("2023/Italy/")},
                   {QStringLiteral("2023/Italy/small/s_1_1_d.jpg")}},
        TreeChange{"cover picture changed",
                   [](TreeFixture& t) { Picture(t.at("2023/Italy/c.jpg"), Qt::black); },
                   {},
                   {QStringLiteral("2023/Italy/")},
                   {QStringLiteral("2023/Italy/small/s_1_1_c.jpg")}},
        TreeChange{"folder renamed",
                   [](TreeFixture& t) { QDir().rename(t.at("2023/Spain"), t.at("2023/Sóller")); },
                   {},
                   // Pages and album file only: its thumbnails are kept, nothing decoded again.
                   {QStringLiteral("2023/index.htm"), QStringLiteral("2023/Sóller/album.alb"),
                    QStringLiteral("2023/Sóller/.pictora-folder")},
                   {QStringLiteral("2023/index.htm")},
                   [](const TreeFixture& t, const CliRun&) {
                       const QString covers = Page(t.at("2023/index.htm"));
                       EXPECT_TRUE(covers.contains(QStringLiteral("href=\"Sóller/index.htm\"")))
                           << covers.toStdString();
                       EXPECT_FALSE(covers.contains(QLatin1String("href=\"Spain/")));
                   }},
        TreeChange{"folder deleted",
                   [](TreeFixture& t) { QDir(t.at("2")).removeRecursively(); },
                   {},
                   {QStringLiteral("index.htm"), QStringLiteral(".pictora-folder")},
                   {QStringLiteral("index.htm")},
                   [](const TreeFixture& t, const CliRun&) {
                       EXPECT_FALSE(Page(t.at("index.htm")).contains(QLatin1String("href=\"2/")));
                   }},
        TreeChange{"folder added",
                   [](TreeFixture& t) { Picture(t.at("2023/Rome/r.jpg"), Qt::darkCyan); },
                   {},
                   {QStringLiteral("2023/Rome/"), QStringLiteral("2023/index.htm"),
                    QStringLiteral("index.htm"), QStringLiteral(".pictora-folder")},
                   {QStringLiteral("2023/Rome/index.htm"), QStringLiteral("2023/Rome/album.alb"),
                    QStringLiteral("2023/index.htm")},
                   [](const TreeFixture& t, const CliRun&) {
                       const QString covers = Page(t.at("2023/index.htm"));
                       EXPECT_LT(covers.indexOf(QLatin1String("Italy/index.htm")),
                                 covers.indexOf(QLatin1String("Rome/index.htm")));
                   }},
        TreeChange{"hand-edited album",
                   [](TreeFixture& t) {
                       Rewrite(t.at("2023/Italy/album.alb"), [](Album& a) {
                           a.Pages[1].HeadText = QStringLiteral("Roma");
                           a.Comments[0] = QStringLiteral("Colosseum");
                       });
                   },
                   {},
                   {QStringLiteral("2023/Italy/"), QStringLiteral("2023/index.htm")},
                   {QStringLiteral("2023/Italy/index.htm"), QStringLiteral("2023/index.htm")},
                   [](const TreeFixture& t, const CliRun&) {
                       EXPECT_TRUE(Page(t.at("2023/index.htm")).contains(QLatin1String("<b>Roma</b>")));
                       EXPECT_TRUE(Page(t.at("2023/Italy/index.htm")).contains(QLatin1String("Colosseum")));
                       // The hand work stays in the album file.
                       const ConfigFile f = LoadConfigurationFile(t.at("2023/Italy/album.alb"), 1);
                       EXPECT_EQ(f.pictures.front().comment, QStringLiteral("Colosseum"));
                   }},
        TreeChange{
            "cover named",
            [](TreeFixture& t) { WriteBytes(t.at("2023/Italy/.pictora-cover"), "e.jpg\n"); },
            {},
            {QStringLiteral("2023/Italy/.pictora-folder"), QStringLiteral("2023/index.htm"),
             QStringLiteral("index.htm"), QStringLiteral(".pictora-folder")},
            {QStringLiteral("2023/index.htm"), QStringLiteral("index.htm")},
            [](const TreeFixture& t, const CliRun&) {
                EXPECT_TRUE(Page(t.at("2023/index.htm")).contains(QLatin1String("Italy/small/s_1_1_e.jpg")));
                EXPECT_TRUE(Page(t.at("index.htm")).contains(QLatin1String("2023/Italy/small/s_1_1_e.jpg")));
            }},
        TreeChange{"picture in a hidden folder",
                   [](TreeFixture& t) { Picture(t.at(".hidden/new.jpg"), Qt::red); },
                   {},
                   {},
                   {}},
        TreeChange{"picture added to a folder of sub-folders",
                   [](TreeFixture& t) { Picture(t.at("2023/y.jpg"), Qt::red); },
                   {},
                   {QStringLiteral("2023/"), QStringLiteral("index.htm"), QStringLiteral(".pictora-folder")},
                   {QStringLiteral("2023/index.htm"), QStringLiteral("2023/album.alb")},
                   [](const TreeFixture& t, const CliRun&) {
                       const QString page = Page(t.at("2023/index.htm"));
                       EXPECT_TRUE(page.contains(QLatin1String("href=\"Italy/index.htm\"")));
                       EXPECT_TRUE(page.contains(QLatin1String("small/s_1_1_y.jpg")));
                   }},
        TreeChange{"dry run after a change",
                   [](TreeFixture& t) {
                       Picture(t.at("2023/Italy/d.jpg"), Qt::white);
                       QFile::remove(t.at("2023/Italy/e.jpg"));
                       Picture(t.at("2023/Italy/n.jpg"), Qt::white);
                       Picture(t.at("New/x.jpg"), Qt::white);
                   },
                   {QStringLiteral("--dry-run")},
                   {},
                   {},
                   [](const TreeFixture& t, const CliRun& r) {
                       const QString italy = QDir::toNativeSeparators(t.at("2023/Italy"));
                       EXPECT_TRUE(r.out.contains(
                           italy + QStringLiteral(": album, 3 pictures: 1 new, 1 changed, 1 gone")))
                           << r.out.toStdString();
                       EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(t.at("New")) +
                                                  QStringLiteral(": new album, 1 pictures")));
                       EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(t.at("2")) +
                                                  QStringLiteral(": album, up to date")));
                   },
                   false}),
    [](const testing::TestParamInfo<TreeChange>& info) {
        std::string n = info.param.name;
        std::replace_if(
            n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(TreeRun, RootNamedWithATrailingSlashIsTitledByItsName) {
    TreeFixture t;
    ASSERT_EQ(Cli({QStringLiteral("tree"), t.root + QLatin1Char('/'), QStringLiteral("--lang"),
                   QStringLiteral("en")})
                  .exitCode,
              0);
    EXPECT_TRUE(
        Page(t.at("2/index.htm")).contains(QLatin1String("<a href=\"../index.htm\">Photos</a> &rsaquo; 2")));
}

// A folder's name is text in every page that shows it, never markup.
TEST(TreeRun, FolderNamesAreShownAsText) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Photos"));
    Picture(root + QStringLiteral("/<b>bold/a.jpg"), Qt::red);
    Picture(root + QStringLiteral("/<i>none/<u>deep/b.jpg"), Qt::blue);
    ASSERT_EQ(Cli({QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en")}).exitCode,
              0);
    const QString rootPage = Page(root + QStringLiteral("/<i>none/index.htm"));
    EXPECT_TRUE(rootPage.contains(QLatin1String("&lt;u&gt;deep"))) << rootPage.toStdString();
    const QString album = Page(root + QStringLiteral("/<b>bold/index.htm"));
    EXPECT_TRUE(album.contains(QLatin1String("&lt;b&gt;bold"))) << album.toStdString();
    const QString deep = Page(root + QStringLiteral("/<i>none/<u>deep/index.htm"));
    EXPECT_TRUE(deep.contains(QLatin1String("&lt;i&gt;none</a> &rsaquo; &lt;u&gt;deep")))
        << deep.toStdString();
    for (const QString& page : {rootPage, album, deep})
        for (const char* tag : {"<b>bold", "<i>none", "<u>deep"})
            EXPECT_FALSE(page.contains(QLatin1String(tag))) << tag;
    EXPECT_EQ(BrokenLinks(root), QStringList());
}

TEST(TreeRun, AlbumFileTheProgramDidNotWriteIsLeftAloneAndNamed) {
    TreeFixture t;
    WriteBytes(t.at("2/album.alb"), "not ours");
    const CliRun r = t.run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(t.at("2/album.alb")))) << r.err.toStdString();
    EXPECT_EQ(pictora::test::ReadBytes(t.at("2/album.alb")), QByteArray("not ours"));
    // The other folders were made all the same, and the root does not link the one that was not.
    EXPECT_TRUE(QFileInfo::exists(t.at("10/index.htm")));
    EXPECT_FALSE(Page(t.at("index.htm")).contains(QLatin1String("href=\"2/")));
    EXPECT_EQ(BrokenLinks(t.root), QStringList());
}

TEST(TreeOrder, NaturalOrder) {
    QStringList names{QStringLiteral("10"),  QStringLiteral("2"),         QStringLiteral("b"),
                      QStringLiteral("A"),   QStringLiteral("img12"),     QStringLiteral("img2"),
                      QStringLiteral("007"), QStringLiteral("Trip 2024"), QStringLiteral("trip 2023")};
    SortNaturally(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("2"), QStringLiteral("007"), QStringLiteral("10"),
                                  QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("img2"),
                                  QStringLiteral("img12"), QStringLiteral("trip 2023"),
                                  QStringLiteral("Trip 2024")}));
}

TEST(TreeRun, RootWithoutPicturesAnywhereMakesNothing) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("empty/sub")));
    const CliRun r = Cli({QStringLiteral("tree"), dir.filePath(QStringLiteral("empty"))});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QLatin1String("Albums: 0, pictures: 0")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("empty/index.htm"))));
}

} // namespace

namespace {

// Ctrl+C ends the tree as it ends new: after the picture in progress, no later folder begun, no parent
// page written with a part of its covers, status 130.
TEST(TreeRun, CtrlCStopsBetweenPicturesAndLeavesTheRestAsItWas) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Photos"));
    Picture(root + QStringLiteral("/1/a.jpg"), Qt::red);
    WriteBytes(root + QStringLiteral("/1/b.jpg"), "not a picture"); // its message says where the pass is
    pictora::test::WriteLargeJpeg(root + QStringLiteral("/1/c0000.jpg"), 1600, 1200);
    for (int i = 1; i < 300; ++i)
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/1/c0000.jpg"),
                                root + QStringLiteral("/1/c%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
    Picture(root + QStringLiteral("/2/z.jpg"), Qt::blue);

    const test::CliRun r =
        test::CliInterruptedAt({QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en"),
                                QStringLiteral("--cols"), QStringLiteral("100"), QStringLiteral("--rows"),
                                QStringLiteral("100"), QStringLiteral("--width"), QStringLiteral("10000")},
                               "b.jpg: ");
    const QByteArray& err = r.err;
    EXPECT_EQ(r.exitCode, 130) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/1/album.alb")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/2/index.htm")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/index.htm")));
    EXPECT_LT(QDir(root + QStringLiteral("/1/small")).entryList({QStringLiteral("s_*")}, QDir::Files).size(),
              301);
}

} // namespace
