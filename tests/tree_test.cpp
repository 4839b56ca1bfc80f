// Folder trees as albums of albums, through pictora-cli tree: what each change of a tree makes a run
// write, and that every local link of the tree resolves afterwards. The desktop program's tree (its
// plan, its run and Cancel) follows the same recipe.
#include "albumfiles/commands.h"
#include "albumfiles/configfile.h"
#include "creation/answered_dialogs.h"
#include "creation/folderlisting.h"
#include "creation/tree.h"
#include "model/error.h"
#include "model/safefile.h"
#include "model/textcodec.h"
#include "model/texts.h"
#include "shell/tree_dialog.h"
#include "shell/tree_job.h"
#include "support/cli_run.h"
#include "support/picturefixtures.h"
#include "support/tree_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace pictora;
using pictora::test::BrokenLinks;
using pictora::test::CliText;
using pictora::test::CliTextRun;
using pictora::test::Crawl;
using pictora::test::CrawlFrom;
using pictora::test::Page;
using pictora::test::Picture;
using pictora::test::Removed;
using pictora::test::Snapshot;
using pictora::test::Take;
using pictora::test::WriteBytes;
using pictora::test::Written;

namespace {

// The tree every case starts from:
//   Photos/                 a.jpg b.jpg, notes.htm (the user's)
//   Photos/2, 10            one picture each (natural order: 2 before 10)
//   Photos/2023/            no pictures: a page of covers
//   Photos/2023/Italy       three pictures;   Photos/2023/Spain   one
//   Photos/.hidden          a picture, never an album
//   Photos/Skip             a picture and .pictora-skip
struct TreeFixture {
    // Declared before root because members are built in this order and root is made from
    // dir.path(). The directory goes with the fixture, so nothing may read the tree after that.
    QTemporaryDir dir;
    QString root;

    // No folder is created here first: Picture and WriteBytes are handed paths in folders that do
    // not exist yet. Each picture has its own colour, so a later repaint in another colour really
    // changes the file.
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
    // Takes a path relative to the root without a leading slash, since the slash is added here:
    // "2/g.jpg" becomes root/2/g.jpg.
    QString at(const QString& rel) const { return root + QLatin1Char('/') + rel; }
    // The language is fixed to English because the tests compare printed words and page texts such
    // as "pictures: 4". Arguments in more go last. The exit code is not checked here, so callers
    // have to do it.
    CliTextRun run(const QStringList& more = {}) const {
        return CliText(
            QStringList{QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en")} + more);
    }
};

TEST(TreeRun, FirstRunMakesAnAlbumPerFolderWithPicturesAndLinksThem) {
    TreeFixture t;
    const CliTextRun r = t.run();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The empty name stands for the root itself. The others end in a slash so that a file name can
    // be appended directly. 2023 is absent because it gets a page but no album.alb.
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
    // One test for >= 0 is enough. A missing link gives -1, and if ten or year were -1 the chain
    // two < ten < year could not hold either. Sorting as plain text would put 10 before 2.
    EXPECT_TRUE(two >= 0 && two < ten && ten < year) << root.toStdString();
    // 2023 has no picture of its own, so its cover is borrowed from below: the first picture of
    // Italy, its first sub-folder.
    EXPECT_TRUE(root.contains(QLatin1String("<img src = \"2023/Italy/small/s_1_1_c.jpg\" border=0>")));
    // The count takes in the sub-folders: three pictures in Italy and one in Spain make 4.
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
    // The index page and the picture page lie in the same folder, so the same relative crumb
    // serves both. The last step, the folder itself, is plain text and not a link.
    EXPECT_TRUE(Page(t.at("2023/Italy/index.htm")).contains(crumb));
    EXPECT_TRUE(Page(t.at("2023/Italy/1_1_d.htm")).contains(crumb));
    // The root has no ancestor, so not even a separator may appear on its page.
    EXPECT_FALSE(root.contains(QLatin1String("&rsaquo;")));

    // From the root page every album, every picture page and every thumbnail is reached.
    const Crawl c = CrawlFrom(t.at("index.htm"));
    EXPECT_EQ(c.broken, QStringList());
    // The filter picks only pages and thumbnails. Source pictures such as a.jpg do not match
    // s_*.jpg and are not asked for here.
    QDirIterator it(t.root, {QStringLiteral("*.htm"), QStringLiteral("s_*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int reached = 0;
    while (it.hasNext()) {
        // Paths are compared as whole strings, so symbolic links, for instance in the temporary
        // directory's own path, are resolved first.
        const QString f = QFileInfo(it.next()).canonicalFilePath();
        // The user's page is no part of the albums and nothing links to it, so it would count as
        // unreached.
        if (f.endsWith(QLatin1String("notes.htm"))) continue;
        EXPECT_TRUE(c.files.contains(f) || c.pages.contains(f)) << f.toStdString();
        ++reached;
    }
    // Keeps the loop from passing because it found nothing. Eight pictures with a thumbnail and a
    // page each, plus six index pages, make 22 files.
    EXPECT_GE(reached, 20);
    EXPECT_EQ(pictora::test::ReadBytes(t.at("notes.htm")), QByteArray("<p>mine</p>"));
}

// One change of the tree between two runs, and what the second run may write.
struct TreeChange {
    // Shown in failure messages and turned into the test's name, where characters other than
    // letters and digits become '_'. Two names must still differ after that.
    const char* name;
    // Runs after the first run and before the first snapshot, so its own writes and deletions are
    // not taken for the run's.
    std::function<void(TreeFixture&)> change;
    // Given to the second run only; the first is always a plain one.
    QStringList extraArgs;
    // Every written file must start with one of these (none: nothing may be written).
    QStringList writtenOnlyUnder;
    // Each of these must be among the written files.
    QStringList mustWrite;
    // May be left out: an empty function is skipped. It runs last, after the general checks, and
    // gets the second run's result for its output.
    std::function<void(const TreeFixture&, const CliTextRun&)> check = {};
    bool updates = true; // false for a dry run, which leaves the pages (and their links) as they were
};

class TreeChanges : public testing::TestWithParam<TreeChange> {};

// Each case makes a tree of its own, runs once to build the albums, applies the change and runs
// again. The files that differ between the snapshots around the second run are then held against
// the two lists from both sides: nothing outside writtenOnlyUnder, and nothing in mustWrite left
// out.
TEST_P(TreeChanges, WriteOnlyWhatTheChangeNeedsAndKeepEveryLink) {
    const TreeChange& c = GetParam();
    TreeFixture t;
    ASSERT_EQ(t.run().exitCode, 0);
    c.change(t);
    // Taken after the change. Otherwise a repainted d.jpg would count as written by the run, and a
    // deleted folder as removed by it.
    const Snapshot before = Take(t.root);
    const CliTextRun r = t.run(c.extraArgs);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Snapshot after = Take(t.root);
    const QStringList written = Written(before, after);
    // Paths are relative to the root and matched by their beginning: "2023/Italy/" allows whatever
    // lies below that folder, while "index.htm" allows the root's page but not 2023/index.htm.
    // With an empty list no prefix can match, so a single written file fails the case.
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
    // Asked separately because a file lost in the first run would be missing from both snapshots
    // and so would not show up as removed.
    EXPECT_TRUE(QFileInfo::exists(t.at("notes.htm")));
    // In the dry-run case e.jpg is deleted while the pages made for it stay, so their links cannot
    // be expected to resolve.
    if (c.updates) {
        EXPECT_EQ(BrokenLinks(t.root), QStringList()) << c.name;
    }
    if (c.check) c.check(t, r);
}

// Stands in for a user's edit: the album file is read into an Album, changed by edit and written
// back in the program's own format, so the next run still takes it for its own file.
void Rewrite(const QString& albumFile, const std::function<void(Album&)>& edit) {
    Album a;
    ApplyConfiguration(a, LoadConfigurationFile(albumFile, 1), QFileInfo(albumFile).absolutePath());
    edit(a);
    // WriteFileReplacing gives 0 on success. A failing ASSERT leaves only this function, not the
    // test that called it; the failure is recorded and the test goes on.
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
                   [](const TreeFixture& t, const CliTextRun&) {
                       // The new name has a letter outside ASCII, so this also checks that the
                       // link's text survives being written to the page and read back.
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
                   [](const TreeFixture& t, const CliTextRun&) {
                       EXPECT_FALSE(Page(t.at("index.htm")).contains(QLatin1String("href=\"2/")));
                   }},
        TreeChange{"folder added",
                   [](TreeFixture& t) { Picture(t.at("2023/Rome/r.jpg"), Qt::darkCyan); },
                   {},
                   {QStringLiteral("2023/Rome/"), QStringLiteral("2023/index.htm"),
                    QStringLiteral("index.htm"), QStringLiteral(".pictora-folder")},
                   {QStringLiteral("2023/Rome/index.htm"), QStringLiteral("2023/Rome/album.alb"),
                    QStringLiteral("2023/index.htm")},
                   [](const TreeFixture& t, const CliTextRun&) {
                       // Rome has to be sorted in after Italy, not just added. The root's page may
                       // be written too, since the count it shows for 2023 goes from 4 to 5.
                       const QString covers = Page(t.at("2023/index.htm"));
                       EXPECT_LT(covers.indexOf(QLatin1String("Italy/index.htm")),
                                 covers.indexOf(QLatin1String("Rome/index.htm")));
                   }},
        TreeChange{"hand-edited album",
                   [](TreeFixture& t) {
                       // Pages is counted from 1 and Comments from 0: Pages[1] is the first page,
                       // Comments[0] belongs to the first picture, the one read back below as
                       // pictures.front().
                       Rewrite(t.at("2023/Italy/album.alb"), [](Album& a) {
                           a.Pages[1].HeadText = QStringLiteral("Roma");
                           a.Comments[0] = QStringLiteral("Colosseum");
                       });
                   },
                   {},
                   {QStringLiteral("2023/Italy/"), QStringLiteral("2023/index.htm")},
                   {QStringLiteral("2023/Italy/index.htm"), QStringLiteral("2023/index.htm")},
                   [](const TreeFixture& t, const CliTextRun&) {
                       // The title set in Italy's album replaces the folder's name under its
                       // cover, which is why the parent's page has to be written. The root's page
                       // shows neither that title nor the comment and is not in the allowed list.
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
            [](const TreeFixture& t, const CliTextRun&) {
                // The cover changes from c.jpg to e.jpg. Its thumbnail exists since the first run,
                // so in Italy itself only .pictora-folder may be written.
                EXPECT_TRUE(Page(t.at("2023/index.htm")).contains(QLatin1String("Italy/small/s_1_1_e.jpg")));
                // 2023 borrows its cover from Italy, so the choice made there travels up two
                // levels to the root's page.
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
                   [](const TreeFixture& t, const CliTextRun&) {
                       // 2023 now has both parts on one page, the covers and a table of its own
                       // pictures. With a picture of its own it also becomes an album, so an
                       // album.alb is expected where the first run made none.
                       const QString page = Page(t.at("2023/index.htm"));
                       EXPECT_TRUE(page.contains(QLatin1String("href=\"Italy/index.htm\"")));
                       EXPECT_TRUE(page.contains(QLatin1String("small/s_1_1_y.jpg")));
                   }},
        TreeChange{"dry run after a change",
                   [](TreeFixture& t) {
                       // Four changes for the counts below: d.jpg is repainted (changed), e.jpg
                       // removed (gone), n.jpg added (new), and New is a folder the first run
                       // never saw. Italy then holds c, d and n, hence 3 pictures.
                       Picture(t.at("2023/Italy/d.jpg"), Qt::white);
                       QFile::remove(t.at("2023/Italy/e.jpg"));
                       Picture(t.at("2023/Italy/n.jpg"), Qt::white);
                       Picture(t.at("New/x.jpg"), Qt::white);
                   },
                   {QStringLiteral("--dry-run")},
                   {},
                   {},
                   [](const TreeFixture& t, const CliTextRun& r) {
                       // The program prints paths with the platform's separators, so the expected
                       // ones are converted too; on Windows they would otherwise not match.
                       const QString italy = QDir::toNativeSeparators(t.at("2023/Italy"));
                       EXPECT_TRUE(r.out.contains(
                           italy + QStringLiteral(": album, 3 pictures: 1 new, 1 changed, 1 gone")))
                           << r.out.toStdString();
                       // The wording is the same for one picture as for several, so "1 pictures"
                       // is the text to expect.
                       EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(t.at("New")) +
                                                  QStringLiteral(": new album, 1 pictures")));
                       // A folder the change did not touch is still listed, as up to date.
                       EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(t.at("2")) +
                                                  QStringLiteral(": album, up to date")));
                   },
                   false}),
    [](const testing::TestParamInfo<TreeChange>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names: "hand-edited
        // album" becomes hand_edited_album. The cast to unsigned char is needed because isalnum is
        // undefined for negative values, which a plain char can have.
        std::string n = info.param.name;
        std::replace_if(
            n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(TreeRun, RootNamedWithATrailingSlashIsTitledByItsName) {
    TreeFixture t;
    // Called directly because TreeFixture::run passes the root without the slash. Taking whatever
    // follows the last slash as the title would give an empty name here.
    ASSERT_EQ(CliText({QStringLiteral("tree"), t.root + QLatin1Char('/'), QStringLiteral("--lang"),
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
    // Two levels, so that one name is shown in both roles: the inner folder as a cover's title on
    // its parent's page, the outer one as a linked step in the inner page's breadcrumb.
    Picture(root + QStringLiteral("/<i>none/<u>deep/b.jpg"), Qt::blue);
    ASSERT_EQ(
        CliText({QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en")}).exitCode, 0);
    // rootPage holds the page of the outer folder of the nested pair, one level below the tree's
    // root.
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
    // Escaping must not spoil the links either: read back from the page, they still have to lead
    // to folders with these characters in their names.
    EXPECT_EQ(BrokenLinks(root), QStringList());
}

TEST(TreeRun, AlbumFileTheProgramDidNotWriteIsLeftAloneAndNamed) {
    TreeFixture t;
    // Put there before the first run, so the run meets an album.alb in a folder for which it has
    // made nothing yet.
    WriteBytes(t.at("2/album.alb"), "not ours");
    const CliTextRun r = t.run();
    // One refused folder is enough to make the whole run's exit code 1, even though the rest of
    // the tree is finished.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(t.at("2/album.alb")))) << r.err.toStdString();
    EXPECT_EQ(pictora::test::ReadBytes(t.at("2/album.alb")), QByteArray("not ours"));
    // The other folders were made all the same, and the root does not link the one that was not.
    EXPECT_TRUE(QFileInfo::exists(t.at("10/index.htm")));
    // A link to the refused folder would lead nowhere, as no page was made there.
    EXPECT_FALSE(Page(t.at("index.htm")).contains(QLatin1String("href=\"2/")));
    EXPECT_EQ(BrokenLinks(t.root), QStringList());
}

TEST(TreeOrder, NaturalOrder) {
    // Runs of digits compare by value, so 007 counts as 7 and falls between 2 and 10, and img2
    // comes before img12. Letters compare without regard to case: A stands before b, and "trip
    // 2023" before "Trip 2024", which a comparison by character codes would turn round.
    QStringList names{QStringLiteral("10"),  QStringLiteral("2"),         QStringLiteral("b"),
                      QStringLiteral("A"),   QStringLiteral("img12"),     QStringLiteral("img2"),
                      QStringLiteral("007"), QStringLiteral("Trip 2024"), QStringLiteral("trip 2023")};
    SortNaturally(names);
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(names, (QStringList{QStringLiteral("2"), QStringLiteral("007"), QStringLiteral("10"),
                                  QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("img2"),
                                  QStringLiteral("img12"), QStringLiteral("trip 2023"),
                                  QStringLiteral("Trip 2024")}));
}

TEST(TreeRun, RootWithoutPicturesAnywhereMakesNothing) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("empty/sub")));
    const CliTextRun r = CliText({QStringLiteral("tree"), dir.filePath(QStringLiteral("empty"))});
    // A tree without pictures is no failure on the command line. The dialog, by contrast, refuses
    // to run for such a folder; see the "no picture anywhere" case.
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
    // Large pictures keep the pass busy long enough for the interruption to arrive while it is
    // still running.
    pictora::test::WriteLargeJpeg(root + QStringLiteral("/1/c0000.jpg"), 1600, 1200);
    // Copies of one file, which is far quicker than encoding 300. The number is padded to four
    // digits, giving c0001.jpg to c0299.jpg, so they follow a.jpg and b.jpg.
    for (int i = 1; i < 300; ++i)
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/1/c0000.jpg"),
                                root + QStringLiteral("/1/c%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
    Picture(root + QStringLiteral("/2/z.jpg"), Qt::blue);

    // The interruption is tied to the message about b.jpg and not to a delay: at that point a.jpg
    // has been handled and the 300 large pictures are still ahead. A grid of 100 by 100 has room
    // for them on a single page.
    const test::CliRun r =
        test::CliInterruptedAt({QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en"),
                                QStringLiteral("--cols"), QStringLiteral("100"), QStringLiteral("--rows"),
                                QStringLiteral("100"), QStringLiteral("--width"), QStringLiteral("10000")},
                               "b.jpg: ");
    const QByteArray& err = r.err;
    // 130 is the shell's convention for a program ended by Ctrl+C: 128 plus the signal's number,
    // 2.
    EXPECT_EQ(r.exitCode, 130) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted"));
    // Folder 1 was cut short, so it must not look like a finished album. Folder 2 was never begun,
    // and the root's page would have needed the covers of both.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/1/album.alb")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/2/index.htm")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/index.htm")));
    // A complete pass would leave 301 thumbnails: a.jpg and the 300 copies, b.jpg being
    // unreadable. Fewer than that shows the pass was really cut short.
    EXPECT_LT(QDir(root + QStringLiteral("/1/small")).entryList({QStringLiteral("s_*")}, QDir::Files).size(),
              301);
}

} // namespace

// --- The desktop program's tree: one recipe with the command line's -----------------------------

namespace {

// The lines pictora-cli prints for the plan (stdout), without the first page's line.
QStringList CliPlan(const TreeFixture& t, const QStringList& more = {}) {
    // The output ends in a line break, so splitting it leaves an empty string at the end;
    // removeAll drops that and other blank lines. What remains can be compared with
    // TreeDialog::plan() line by line.
    QStringList lines = t.run(QStringList{QStringLiteral("--dry-run")} + more).out.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// A job whose Cancel comes as the given folder's album is readied: its thumbnail pass then stops
// after its first picture, as the wait window's Cancel stops it.
class CancelledAt : public TreeJob {
public:
    CancelledAt(const QString& folder, AlbumRecipe recipe) : TreeJob(std::move(recipe), 1), folder_(folder) {}
    AlbumDialogs& ready(Album& album, const QString& folder, const QString& albumFile) override {
        // The base class prepares the dialogs first and its result is passed on unchanged; the
        // cancel only adds to the normal course. It is set before the album's pictures are worked
        // on.
        AlbumDialogs& d = TreeJob::ready(album, folder, albumFile);
        // Only the last part of the path is compared, so the name given should occur once in the
        // tree, as Italy does in the fixture.
        if (QFileInfo(folder).fileName() == folder_) cancel();
        return d;
    }

private:
    QString folder_;
};

TEST(DesktopTree, PlanIsTheCommandLinesDryRunAndWritesNothing) {
    TreeFixture t;
    Picture(t.at("2023/Italy/n.jpg"), Qt::white);
    // The order matters, as both rounds share one tree: first with nothing made, where the plan
    // consists of new albums, then after a run, with one picture changed and one gone.
    for (bool made : {false, true}) {
        if (made) {
            ASSERT_EQ(t.run().exitCode, 0);
            Picture(t.at("2023/Italy/d.jpg"), Qt::white);
            QFile::remove(t.at("2023/Italy/e.jpg"));
        }
        const Snapshot before = Take(t.root);
        // A new dialog for each round, so the plan of the first cannot stand in for that of the
        // second.
        TreeDialog logic(1);
        logic.edit1 = t.root;
        logic.ShowPlan();
        EXPECT_TRUE(logic.problem().isEmpty()) << logic.problem().toStdString();
        // CliPlan runs between the two snapshots as well, so the check for written files covers
        // both programs' plans.
        EXPECT_EQ(logic.plan(), CliPlan(t)) << "made before: " << made;
        EXPECT_TRUE(logic.mayRun());
        EXPECT_EQ(Written(before, Take(t.root)), QStringList());
    }
}

TEST(DesktopTree, PlanWithATemplateMatchesTheCommandLinesWithThatTemplate) {
    TreeFixture t;
    QTemporaryDir other;
    // Kept in a directory of its own, so that the template is not a file of the tree being
    // planned.
    const QString templ = other.filePath(QStringLiteral("wide.ptm"));
    Album a;
    a.PageCount = 1;
    // Makes room for page 1 before its fields are set; pages are counted from 1.
    a.ResizePages(1);
    a.Pages[1].TableWidth = 900;
    a.Pages[1].Cols = 2;
    a.Pages[1].Rows = 1;
    a.PageFiles[1] = QStringLiteral("index.htm");
    a.AutoFill = true;
    ASSERT_EQ(WriteFileReplacing(templ, WriteTemplate(a)), 0);
    // The command line builds the albums with the template first. The desktop's plan can then
    // report them as up to date only if it reads the same template into the same recipe.
    ASSERT_EQ(t.run({QStringLiteral("--template"), templ}).exitCode, 0);
    TreeDialog logic(1);
    logic.edit1 = t.root;
    logic.edit2 = templ;
    logic.ShowPlan();
    EXPECT_EQ(logic.plan(), CliPlan(t, {QStringLiteral("--template"), templ}));
    // Made by the same recipe: every album is up to date for the desktop's run.
    for (const QString& line : logic.plan())
        EXPECT_FALSE(line.contains(QLatin1String("new album")) || line.contains(QLatin1String("changed")))
            << line.toStdString();
}

TEST(DesktopTree, WhatOneMadeIsUpToDateForTheOther) {
    TreeFixture t;
    // The desktop's run first: the command line then writes nothing, and the other way round.
    TreeJob job(DesktopTreeRecipe({}, 1), 1);
    const TreeOutcome first = job.run(t.root, false);
    EXPECT_EQ(job.problems(), QStringList());
    // The root, 2, 10, Italy and Spain. 2023 has only sub-folders and is not counted, though it
    // gets a page.
    EXPECT_EQ(first.done.folders, 5);
    EXPECT_EQ(first.rootPage, QDir::cleanPath(t.at("index.htm")));
    EXPECT_EQ(BrokenLinks(t.root), QStringList());
    Snapshot before = Take(t.root);
    ASSERT_EQ(t.run().exitCode, 0);
    EXPECT_EQ(Written(before, Take(t.root)), QStringList());

    // Gives the command line something to write, so that the other direction is tested on files it
    // really made. The snapshot is taken anew after that run, so only the desktop's writes would
    // show.
    Picture(t.at("10/f.jpg"), Qt::white);
    ASSERT_EQ(t.run().exitCode, 0);
    before = Take(t.root);
    TreeJob again(DesktopTreeRecipe({}, 1), 1);
    again.run(t.root, false);
    EXPECT_EQ(Written(before, Take(t.root)), QStringList());
    // A run in the other language is another recipe: its pages say other words.
    TreeJob russian(DesktopTreeRecipe({}, 0), 0);
    russian.run(t.root, false);
    EXPECT_TRUE(Written(before, Take(t.root)).contains(QStringLiteral("index.htm")));
}

TEST(DesktopTree, CancelStopsBetweenPicturesAndTheNextRunCompletesTheTree) {
    TreeFixture t;
    // Brings Italy from three pictures to seven, so that plenty of work is left when the pass is
    // stopped.
    for (const char* name : {"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg"})
        Picture(t.at(QStringLiteral("2023/Italy/") + QLatin1String(name)), Qt::darkYellow);
    CancelledAt job(QStringLiteral("Italy"), DesktopTreeRecipe({}, 1));
    const TreeOutcome stopped = job.run(t.root, false);
    EXPECT_TRUE(stopped.stopped);
    // The root's page is written after the folders below it, so a stopped run has none to hand
    // back for opening.
    EXPECT_TRUE(stopped.rootPage.isEmpty());
    // Italy's pass ended after its first picture: no album file, no page above it.
    EXPECT_FALSE(QFileInfo::exists(t.at("2023/Italy/album.alb")));
    // The cancel is already set when the pass begins, so one thumbnail is the most it can leave.
    EXPECT_LE(QDir(t.at("2023/Italy/small")).entryList({QStringLiteral("s_*")}, QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(t.at("2023/index.htm")));
    EXPECT_FALSE(QFileInfo::exists(t.at("index.htm")));
    // The folders before it were made whole; only their way up leads to the root's page, not yet made.
    EXPECT_TRUE(QFileInfo::exists(t.at("2/album.alb")));
    const QStringList broken = BrokenLinks(t.at("2"));
    // Without this the loop below would pass on an empty list. It also shows that the link upwards
    // is written before the page it leads to exists.
    EXPECT_FALSE(broken.isEmpty());
    for (const QString& link : broken)
        EXPECT_TRUE(link.endsWith(QLatin1String(" -> ../index.htm"))) << link.toStdString();

    // A plain TreeJob, without the override that cancels at Italy, on the half-made tree as the
    // stopped run left it.
    TreeJob rerun(DesktopTreeRecipe({}, 1), 1);
    const TreeOutcome done = rerun.run(t.root, false);
    EXPECT_FALSE(done.stopped);
    // The fixture's eight pictures and the four added here; seven of them are in Italy, as the
    // count of thumbnails confirms.
    EXPECT_EQ(done.done.pictures, 12);
    EXPECT_EQ(BrokenLinks(t.root), QStringList());
    EXPECT_EQ(QDir(t.at("2023/Italy/small")).entryList({QStringLiteral("s_*")}, QDir::Files).size(), 7);
    // And the tree is now up to date for the command line.
    const Snapshot before = Take(t.root);
    ASSERT_EQ(t.run().exitCode, 0);
    EXPECT_EQ(Written(before, Take(t.root)), QStringList());
}

TEST(DesktopTree, ProgressCoversTheWholeTree) {
    TreeFixture t;
    TreeJob job(DesktopTreeRecipe({}, 1), 1);
    job.run(t.root, false);
    // Read once the run is over, so each count must have reached its total. The five folders are
    // those with pictures of their own, and the pictures are 2 in the root, 1 in 2, 1 in 10, 3 in
    // Italy and 1 in Spain.
    const TreeJob::Progress p = job.progress();
    EXPECT_EQ(p.folders, 5);
    EXPECT_EQ(p.foldersTotal, 5);
    EXPECT_EQ(p.pictures, 8);
    EXPECT_EQ(p.picturesTotal, 8);
}

struct PlanRefusal {
    // Becomes the test's name with only spaces replaced, so it may hold nothing but letters,
    // digits, underscores and spaces.
    const char* name;
    // Fills in the dialog's fields. Like problem, it is a function because the temporary
    // directory's path is known only once the test runs.
    std::function<void(TreeDialog&, const QString& dir)> enter;
    std::function<QString(const QString& dir)> problem;
};

class DesktopTreePlanRefused : public testing::TestWithParam<PlanRefusal> {};

TEST_P(DesktopTreePlanRefused, SaysWhyAndOffersNoRun) {
    QTemporaryDir dir;
    // Both trees are made for each case, one without pictures and one that could be run, and the
    // case chooses which to enter.
    QDir().mkpath(dir.filePath(QStringLiteral("empty/sub")));
    Picture(dir.filePath(QStringLiteral("tree/a.jpg")), Qt::red);
    const Snapshot before = Take(dir.path());
    TreeDialog logic(1);
    GetParam().enter(logic, dir.path());
    logic.ShowPlan();
    EXPECT_EQ(logic.problem(), GetParam().problem(dir.path()));
    EXPECT_FALSE(logic.mayRun());
    // Ok is tried even though mayRun has said no: it must refuse and leave the dialog open, which
    // the next line checks, so the entry can be corrected.
    EXPECT_FALSE(logic.Ok());
    EXPECT_FALSE(logic.closed());
    EXPECT_EQ(Written(before, Take(dir.path())), QStringList());
}

// Gives the text of the Error that f throws, or an empty string if it throws none, so a caller
// that expects an error has to check for emptiness. Exceptions of other types pass through and
// fail the test.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Tree, DesktopTreePlanRefused,
    testing::Values(
        PlanRefusal{"nothing entered", [](TreeDialog&, const QString&) {},
                    [](const QString&) { return Msg(Message::FolderNotFound, 1); }},
        PlanRefusal{"no such folder",
                    [](TreeDialog& l, const QString& d) { l.edit1 = d + QStringLiteral("/none"); },
                    [](const QString& d) {
                        // The message is followed by the path as entered, in the platform's
                        // separators. With nothing entered there is no path to add, so the case
                        // above expects the message alone.
                        return Msg(Message::FolderNotFound, 1) +
                               QDir::toNativeSeparators(d + QStringLiteral("/none"));
                    }},
        PlanRefusal{"no picture anywhere",
                    [](TreeDialog& l, const QString& d) { l.edit1 = d + QStringLiteral("/empty"); },
                    [](const QString&) { return Msg(TreeNoPictures, 1); }},
        PlanRefusal{"template missing",
                    [](TreeDialog& l, const QString& d) {
                        // This folder has a picture, so the missing template is the only reason
                        // left to refuse.
                        l.edit1 = d + QStringLiteral("/tree");
                        l.edit2 = d + QStringLiteral("/none.ptm");
                    },
                    [](const QString& d) {
                        // The expected text comes from the loader itself, so the dialog must pass
                        // its message on word for word.
                        const QString text =
                            ErrorOf([&] { LoadTemplateFile(d + QStringLiteral("/none.ptm"), 1); });
                        // An empty text would also match a dialog that reports no problem. EXPECT
                        // is needed here, since ASSERT cannot be used in a function that returns a
                        // value.
                        EXPECT_FALSE(text.isEmpty());
                        return text;
                    }}),
    [](const testing::TestParamInfo<PlanRefusal>& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(DesktopTree, OkOnlyForThePlanOfWhatIsEntered) {
    TreeFixture t;
    TreeDialog logic(1);
    logic.edit1 = t.root;
    EXPECT_FALSE(logic.Ok()) << "no plan shown yet";
    logic.ShowPlan();
    // Changed without calling ShowPlan again, so the plan on show no longer belongs to the folder
    // entered.
    logic.edit1 = t.at("2023");
    EXPECT_FALSE(logic.mayRun()) << "the plan shown is another folder's";
    // Paths are compared in their cleaned form, so the plan shown first is valid again without
    // another ShowPlan.
    logic.edit1 = t.root + QLatin1Char('/');
    EXPECT_TRUE(logic.mayRun()) << "the same folder, spelt with a slash";
    EXPECT_TRUE(logic.Ok());
    EXPECT_TRUE(logic.accepted());
    EXPECT_EQ(logic.root(), QDir::cleanPath(t.root));
}

// Questions the album flows ask without anyone to answer them: the same answers for every program.
class RecordedAnswers : public AnsweredDialogs {
public:
    using AnsweredDialogs::AnsweredDialogs;
    // Errors and answered questions go into one list in the order they came, so a test can check
    // the whole course at once.
    QStringList said;
    void showError(const QString& text) override { said << text; }
    void progress(int, int) override {}

protected:
    // Called by the base class with the answer it has settled on. It only records, as the question
    // followed by " yes" or " no", and cannot change the outcome.
    void answered(const QString& question, bool yes) override {
        said << question + (yes ? QStringLiteral(" yes") : QStringLiteral(" no"));
    }
};

TEST(AnsweredDialogs, OnlyAWrongNumberQuitsAndAForeignPageIsReplacedOnlyWhenAllowed) {
    const Album album;
    for (bool overwrite : {false, true}) {
        AlbumAnswers answers;
        // The only setting that differs between the rounds, so only the answer about the foreign
        // page may change with it.
        answers.overwriteForeignPages = overwrite;
        RecordedAnswers d(album, answers);
        EXPECT_TRUE(d.askYesNo(Message::WrongNumberQuit, QStringLiteral("q")));
        EXPECT_EQ(d.askYesNo(ForeignPage, QStringLiteral("f")), overwrite);
        EXPECT_FALSE(d.askYesNo(Message::SaveQuestion, QStringLiteral("s")));
        // With three choices the answer is No rather than Cancel: the flow goes on without saving
        // instead of being broken off.
        EXPECT_EQ(d.askYesNoCancel(Message::SaveQuestion, QStringLiteral("c")), Answer::No);
        EXPECT_EQ(d.said, (QStringList{QStringLiteral("q yes"),
                                       overwrite ? QStringLiteral("f yes") : QStringLiteral("f no"),
                                       QStringLiteral("s no"), QStringLiteral("c no")}));
        // With no file prepared the result is empty, as if the user had closed the file dialog
        // without choosing.
        EXPECT_FALSE(d.chooseOpenFile(FileKind::Template));
        // Files to hand out are used up as they are asked for: the first request gets a.ptm, the
        // second finds the list empty.
        d.openFiles = {QStringLiteral("a.ptm")};
        EXPECT_EQ(d.chooseOpenFile(FileKind::Template), QStringLiteral("a.ptm"));
        EXPECT_FALSE(d.chooseOpenFile(FileKind::Template)) << "each answer is given once";
    }
}

} // namespace
