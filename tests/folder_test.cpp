// The picture folder dialog's OK and Cancel, and the drive selector's check.
#include "creation/folderlisting.h"
#include "creation/foldermotion.h"
#include "creation/picturefolder.h"
#include "model/names.h"
#include "model/texts.h"
#include "support/exif_fixtures.h"
#include "support/motion_fixtures.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pictora;
using namespace pictora::test;

namespace {

// Every test gets a fresh folder, album and set of dialogs. Tests drive the OK button through
// ok(), then read the outcome from the returned step, the album's fields and the errors collected
// in dialogs.
class PictureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The language must agree with the second argument of Msg() in the expected texts, so each
        // test that replaces the album has to set it again.
        album.Lang = 1;
        // The temporary path may lead through a symbolic link. The tests compare paths as text, so
        // the root is resolved once here.
        root = QFileInfo(dir.path()).canonicalFilePath();
        previous = QDir::currentPath();
    }
    // The current folder belongs to the whole process; putting it back keeps a failure here from
    // upsetting later tests.
    void TearDown() override { QDir::setCurrent(previous); }

    // The default content is a single letter, no real image, so the tests that use it depend on
    // file names and not on what is inside.
    void file(const QString& name, const QByteArray& bytes = "x") { WriteBytes(JoinPath(root, name), bytes); }
    FolderDialogStep ok(const QString& text, bool subFolder) {
        return PictureFolderOK(album, dialogs, text, subFolder);
    }

    QTemporaryDir dir;
    QString root, previous;
    Album album;
    PassDialogs dialogs;
};

// The entry becomes a full path once, as it enters; the process's current folder is never changed.
TEST_F(PictureFolder, EntryBecomesAFullPathWithoutTrailingSeparators) {
    file("a.jpg");
    // This path holds only as long as the current folder stays what SetUp saw, which is checked
    // after each case.
    const QString relative = QDir(previous).relativeFilePath(root);
    ASSERT_TRUE(QDir::isRelativePath(relative));
    const QString cases[] = {root, root + "/", root + "//", root + "/./", relative, relative + "/"};
    for (const QString& text : cases) {
        // A new album for each spelling, so that a path left over from the case before cannot make
        // the next one pass.
        album = Album();
        album.Lang = 1;
        EXPECT_EQ(ok(text, true), FolderDialogStep::Close) << text.toStdString();
        EXPECT_EQ(album.ImageDir, root) << text.toStdString();
        EXPECT_EQ(album.ThumbDir, root + "/small");
        EXPECT_EQ(QDir::currentPath(), previous);
    }
    // The errors are not cleared between the cases, so this one check covers all of them.
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(PictureFolder, FolderThatCannotBeEnteredKeepsTheDialogOpen) {
    file("a.jpg");
    album.ImageDir = "before";
    // A missing folder, an empty entry and a file in place of a folder are treated alike. The
    // message ends with the text as it was typed, the album keeps its earlier folder, and the user
    // can correct the entry, so nothing is cancelled.
    for (const QString& text : {root + "/missing", QString(), JoinPath(root, "a.jpg")}) {
        dialogs.errors.clear();
        EXPECT_EQ(ok(text, true), FolderDialogStep::StayOpen);
        EXPECT_EQ(dialogs.errors, QStringList({Msg(39, 1) + text}));
        EXPECT_EQ(album.ImageDir, "before");
        EXPECT_FALSE(album.Cancelled);
    }
}

TEST_F(PictureFolder, NoPictureCancels) {
    file("notes.txt");
    ASSERT_TRUE(QDir(root).mkdir("x.jpg")); // a folder is no picture
    // Unlike a folder that cannot be entered, a folder without pictures closes the dialog, and it
    // is Cancelled that stops the album.
    EXPECT_EQ(ok(root, true), FolderDialogStep::Close);
    EXPECT_EQ(dialogs.errors, QStringList({Msg(41, 1)}));
    EXPECT_TRUE(album.Cancelled);
    // The subfolder was asked for but must not be there: a folder without pictures is left as it
    // was found.
    EXPECT_FALSE(QFileInfo::exists(JoinPath(root, "small")));
}

TEST_F(PictureFolder, AnyPictureKindPassesCaseInsensitively) {
    for (const char* name : {"only.gif", "PHOTO.JPG", "x.Jpeg", "y.bmp", "z.WMF", "w.emf", "v.ico"}) {
        // A folder of its own for each name, so that no other file can make the check pass.
        QTemporaryDir one;
        WriteBytes(JoinPath(one.path(), name), "x");
        album = Album();
        album.Lang = 1;
        dialogs.errors.clear();
        EXPECT_EQ(ok(one.path(), false), FolderDialogStep::Close) << name;
        EXPECT_TRUE(dialogs.errors.isEmpty()) << name;
        EXPECT_FALSE(album.Cancelled) << name;
    }
}

// Files in the newer formats are pictures only for an album that takes them; one that does not says in
// the no-pictures error how many it left out and how to take them in.
TEST_F(PictureFolder, NewerFormatsArePicturesOnlyWhenTheAlbumTakesThem) {
    for (const char* name : {"IMG_1.HEIC", "b.heif", "c.Avif", "d.webp", "e.PNG"}) {
        QTemporaryDir one;
        WriteBytes(JoinPath(one.path(), name), "x");
        // The same folder is tried with the option off and then on, so only the option can explain
        // the different outcome.
        for (const bool newer : {false, true}) {
            album = Album();
            album.Lang = 1;
            album.Options.NewerFormats = newer;
            dialogs.errors.clear();
            EXPECT_EQ(ok(one.path(), false), FolderDialogStep::Close) << name;
            EXPECT_EQ(album.Cancelled, !newer) << name;
            EXPECT_EQ(dialogs.errors, newer
                                          ? QStringList()
                                          : QStringList({Msg(41, 1) + "\n" + NewerFormatsLeftOutText(1, 1)}))
                << name;
        }
    }
    EXPECT_EQ(
        NewerFormatsLeftOutText(3, 1),
        "Files in newer formats left out of the album: 3. To take them in, tick \u201cPictures in newer "
        "formats (HEIC, HEIF, AVIF, WebP, PNG)\u201d in \u201cAlbum options\u201d (on the command line: "
        "--newer-formats).");
    // Nothing left out gives no text at all, not a sentence with a zero in it.
    EXPECT_TRUE(NewerFormatsLeftOutText(0, 0).isEmpty());
}

// What is counted as left out: files of the five kinds whatever their letter case, not folders with such
// names, not our own thumbnails, nothing once the album takes them.
TEST_F(PictureFolder, LeftOutFilesAreCountedOnce) {
    for (const char* name :
         {"a.heic", "A.HEIC", "b.heif", "c.avif", "d.webp", "e.png", "f.jpg", "g.png.txt", "s_1_12_e.png"})
        file(name);
    ASSERT_TRUE(QDir(root).mkdir("folder.heic"));
    // The six are a.heic, A.HEIC, b.heif, c.avif, d.webp and e.png. f.jpg is of an older kind,
    // g.png.txt ends in another extension, s_1_12_e.png has the form of a thumbnail's name, and
    // folder.heic is a folder.
    EXPECT_EQ(NewerFormatFilesLeftOut(root, false), 6);
    EXPECT_EQ(NewerFormatFilesLeftOut(root, true), 0);
    // An empty path counts as nothing and must not be read as the current folder.
    EXPECT_EQ(NewerFormatFilesLeftOut(QString(), false), 0);
    // With pictures of the other kinds the folder check passes without a word.
    EXPECT_EQ(ok(root, false), FolderDialogStep::Close);
    // Files were left out here too, but f.jpg is enough for an album, so the notice is not shown.
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_FALSE(album.Cancelled);
}

TEST_F(PictureFolder, SubFolderIsCreatedOrKept) {
    file("a.jpg");
    EXPECT_EQ(ok(root, true), FolderDialogStep::Close);
    EXPECT_TRUE(QFileInfo(JoinPath(root, "small")).isDir());
    EXPECT_EQ(album.ThumbDir, JoinPath(root, "small"));
    EXPECT_TRUE(album.SmallFolder);

    // The second OK finds the subfolder already there. That is no error, and what lies in it must
    // survive.
    WriteBytes(JoinPath(root, "small/s_1_1_a.jpg"), "old thumbnail");
    EXPECT_EQ(ok(root, true), FolderDialogStep::Close);
    EXPECT_TRUE(QFileInfo::exists(JoinPath(root, "small/s_1_1_a.jpg")));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(PictureFolder, SubFolderThatCannotBeCreatedKeepsTheDialogOpen) {
    file("a.jpg");
    file("small"); // a file in the way
    EXPECT_EQ(ok(root, true), FolderDialogStep::StayOpen);
    EXPECT_EQ(dialogs.errors, QStringList({Msg(38, 1) + JoinPath(root, "small")}));
    // The album has already taken the new folders when the creation fails, although the dialog
    // stays open. Code that runs after StayOpen cannot count on the old values here, unlike after
    // a folder that could not be entered.
    EXPECT_EQ(album.ImageDir, root);
    EXPECT_EQ(album.ThumbDir, JoinPath(root, "small"));
    EXPECT_TRUE(album.SmallFolder);
    EXPECT_FALSE(album.Cancelled);

    dialogs.errors.clear();
    // The retry works on the same album, so it must overwrite both the thumbnail folder and the
    // SmallFolder flag left by the failed attempt.
    EXPECT_EQ(ok(root, false), FolderDialogStep::Close);
    EXPECT_EQ(album.ThumbDir, root);
    EXPECT_FALSE(album.SmallFolder);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(PictureFolder, EntriesAreCountedAgainstTheLimit) {
    struct Case {
        // The two cases stand on either side of the limit: 1998 files with "." and ".." make 2000
        // and pass, 1999 make 2001 and are refused.
        int files;
        bool refused;
    } cases[] = {{1998, false}, {1999, true}};
    for (const Case& c : cases) {
        QTemporaryDir many;
        for (int i = 0; i < c.files; ++i)
            WriteBytes(JoinPath(many.path(), QStringLiteral("f%1.jpg").arg(i)), "");
        album = Album();
        album.Lang = 1;
        dialogs.errors.clear();
        // No subfolder is asked for, as a new one would add an entry to the count. A refused
        // folder closes the dialog as well, with its count still recorded in the album.
        EXPECT_EQ(ok(many.path(), false), FolderDialogStep::Close);
        EXPECT_EQ(album.ScanTotal, c.files + 2); // "." and ".." count
        EXPECT_EQ(album.SavedImageCount, c.files + 2);
        EXPECT_EQ(album.Cancelled, c.refused);
        EXPECT_EQ(dialogs.errors, c.refused ? QStringList({Msg(42, 1) + many.path()}) : QStringList());
    }
}

TEST_F(PictureFolder, CountIncludesFoldersAndHiddenEntries) {
    file("a.jpg");
    file(".hidden");
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    EXPECT_EQ(ok(root, true), FolderDialogStep::Close); // creates "small"
    // The six are a.jpg, .hidden, sub, the newly made small, "." and "..", so the count is taken
    // after the subfolder is created.
    EXPECT_EQ(album.ScanTotal, 6);
    // A folder that cannot be read counts as 1, not 0, so a zero cannot serve as the sign of a
    // missing folder.
    EXPECT_EQ(CountFolderEntries(JoinPath(root, "missing")), 1);
}

TEST_F(PictureFolder, CancelAlwaysCancels) {
    file("a.jpg");
    // Cancel does not depend on the folder: it is set although a picture is there and no entry was
    // checked.
    PictureFolderCancel(album);
    EXPECT_TRUE(album.Cancelled);
}

// The star may stand for nothing, so ".jpg" matches "*.jpg", but the dot must be there, so "ajpg"
// does not. The pattern has to reach the end of the name, which rules out "a.jpg.txt".
TEST(FolderListing, PatternsMatchTheWholeExtensionIgnoringCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {{"a.jpg", "*.jpg", true},      {"a.JPG", "*.jpg", true}, {"a.jpeg", "*.jpg", false},
                 {"a.jpg.txt", "*.jpg", false}, {".jpg", "*.jpg", true},  {"ajpg", "*.jpg", false},
                 {"b.GIF", "*.gif", true},      {"c.Ico", "*.ico", true}};
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(DriveCheck, MountedRootsPassAndMissingOnesAreReported) {
    EXPECT_EQ(DriveList().value(0), DefaultDrive());
    // An empty optional means the drive is ready; otherwise the optional holds the message to
    // show.
    for (const QString& root : DriveList())
        EXPECT_FALSE(CheckDrive(root, 1)) << root.toStdString();
    // The message is spelled out for language 1 and built from Msg(40, 0) for language 0; in both,
    // the root is put in just as it was passed.
    EXPECT_EQ(CheckDrive("/no-such-volume", 1),
              std::optional<QString>("Insert disk into /no-such-volume!!!"));
    EXPECT_EQ(CheckDrive("/no-such-volume", 0), std::optional<QString>(Msg(40, 0) + "/no-such-volume!!!"));
}

} // namespace

// Live Photos pair a still and a clip by the identifier they share, whatever their names, one to one;
// Motion Photos carry their clip; everything else stands alone.
TEST(FolderMotion, LivePairsAndMotionPhotosWhateverTheNames) {
    const MotionClips& clips = MotionClips::get();
    // Without the sample clips there is nothing to pair, so the test is skipped with the reason
    // instead of failing.
    if (!clips.unavailable.isEmpty()) GTEST_SKIP() << clips.unavailable.toStdString();
    QTemporaryDir dir;
    // Each identifier sets up one conflict or gap apart from the others; beach.jpg and walk.MOV
    // share Uuid, the one clips.mov carries.
    const char* const second = "22222222-aaaa-bbbb-cccc-0123456789ab";
    const char* const shared = "33333333-aaaa-bbbb-cccc-0123456789ab";
    const char* const lonely = "44444444-aaaa-bbbb-cccc-0123456789ab";
    const std::pair<const char*, QByteArray> files[] = {
        {"beach.jpg", LiveStillJpeg(Uuid)},      // its clip under another name
        {"walk.MOV", clips.mov},                 //
        {"IMG_0002.JPG", LiveStillJpeg(second)}, // two clips share its identifier
        {"IMG_0002.MOV", WithIdentifier(clips.mov, second)},
        {"IMG_0002 copy.mov", WithIdentifier(clips.mov, second)},
        {"a.jpeg", LiveStillJpeg(shared)}, // two stills share one clip's identifier
        {"b.jpeg", LiveStillJpeg(shared)},
        {"c.mov", WithIdentifier(clips.movFastStart, shared)},
        {"lonely.jpg", LiveStillJpeg(lonely)},      // no clip has its identifier
        {"alone.mov", clips.movWithoutId},          // a clip with no identifier
        {"motion.jpg", MotionPhotoJpeg(clips.mp4)}, //
        {"tags only.jpg", WithXmp(Still(), MotionXmp("GCamera:MotionPhoto=\"1\"", 4000))},
        {"plain.jpg", Still()},
        {"s_beach.jpg", LiveStillJpeg(Uuid)}, // our thumbnail: no picture
    };
    for (const auto& [name, bytes] : files)
        WriteBytes(dir.filePath(QLatin1String(name)), bytes);
    // The steps build on each other: the listing gives the picture names, and the search needs
    // both. Its order of names also decides who wins when several files share an identifier.
    const std::vector<FolderEntry> entries = ListFolder(dir.path());
    const QStringList pictures = PictureFileNames(entries, true);
    const FolderMotion m = FindFolderMotion(dir.path(), entries, pictures);

    // Turns each picture's result into a line of text, so one comparison covers the partner, the
    // order and the absence of all others. find() gives null for a picture that stands alone.
    QStringList moving;
    for (const QString& p : pictures)
        if (const PictureMotion* pm = m.find(p))
            moving << p + QStringLiteral(" -> ") +
                          (pm->embedded ? QStringLiteral("embedded %1+%2")
                                              .arg(pm->embedded->offset)
                                              .arg(pm->embedded->length)
                                        : pm->liveClip);
    // The same photo is built again to learn its length. The clip is its last part, so it starts
    // at the total less the clip: 4,000 bytes at the end of 10,000 would start at 6,000.
    const QByteArray motion = MotionPhotoJpeg(clips.mp4);
    // With two claimants the first in the listing wins: "IMG_0002 copy.mov" comes before
    // "IMG_0002.MOV", and a.jpeg before b.jpeg. "tags only.jpg" is missing because its tags
    // announce a clip that the file does not contain.
    EXPECT_EQ(moving, (QStringList{QStringLiteral("beach.jpg -> walk.MOV"),
                                   QStringLiteral("IMG_0002.JPG -> IMG_0002 copy.mov"),
                                   QStringLiteral("motion.jpg -> embedded %1+%2")
                                       .arg(motion.size() - clips.mp4.size())
                                       .arg(clips.mp4.size()),
                                   QStringLiteral("a.jpeg -> c.mov")}));
    // These follow the order of the clips' names, not that of the pictures above, and a clip
    // embedded in a photo is not among them.
    EXPECT_EQ(m.liveClips, (QStringList{QStringLiteral("c.mov"), QStringLiteral("IMG_0002 copy.mov"),
                                        QStringLiteral("walk.MOV")}));
    const QStringList allClips{QStringLiteral("alone.mov"), QStringLiteral("c.mov"),
                               QStringLiteral("IMG_0002 copy.mov"), QStringLiteral("IMG_0002.MOV"),
                               QStringLiteral("walk.MOV")};
    // Of the five clips the three paired ones drop out. IMG_0002.MOV remains even though a still
    // has its identifier, because that still already took the other clip.
    EXPECT_EQ(ClipsOfTheirOwn(allClips, m),
              (QStringList{QStringLiteral("alone.mov"), QStringLiteral("IMG_0002.MOV")}));
}
