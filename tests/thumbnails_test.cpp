// The thumbnail pass of one index page: numbering, files, messages, carry-over, the finish, the
// cache, and the parallel pass against the one-thread pass.
#include "creation/orderedworkers.h"
#include "creation/thumbnailpass.h"
#include "creation/webcopies.h"
#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/texts.h"
#include "support/colourfixtures.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <tuple>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <webp/decode.h>

using namespace pictora;
using namespace pictora::test;

namespace {

const QColor Red(255, 0, 0), Green(0, 255, 0), Blue(0, 0, 255), White(255, 255, 255);

class ThumbnailPass : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        album.Lang = 1;
        album.ResizePages(2);
        album.PageCount = 2;
        album.Pages[1].CellWidth = 160;
        album.Pages[2].CellWidth = 160;
        album.CurPage = 1;
        album.ImageDir = dir.path();
        album.ThumbDir = JoinPath(dir.path(), "small");
        album.SmallFolder = true;
        ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
        album.ScanTotal = 100;
    }

    QString path(const QString& name) const { return JoinPath(dir.path(), name); }
    void jpeg(const QString& name, int w, int h, QColor c = Red) {
        WriteBytes(path(name), WriteJpeg(Filled(w, h, c)));
    }
    void image(const QString& name, const QImage& img, const char* format) {
        ASSERT_TRUE(img.save(path(name), format));
    }

    void run(int threads = 0) { MakeThumbnails(album, dialogs, cache, {threads}); }

    QStringList names() const {
        QStringList n;
        for (int i = 0; i < album.ImageCount; ++i)
            n << album.ImageNames[static_cast<std::size_t>(i)];
        return n;
    }
    std::vector<int> kinds() const {
        std::vector<int> k;
        for (int i = 1; i <= album.ImageCount; ++i)
            k.push_back(album.ImageKinds[static_cast<std::size_t>(i)]);
        return k;
    }
    QSize thumbSize(int p, int k) const { return QImageReader(ThumbFileName(album, p, k)).size(); }

    QTemporaryDir dir;
    Album album;
    PassDialogs dialogs;
    ThumbnailCache cache;
};

TEST_F(ThumbnailPass, NumbersByKindThenDirectoryOrder) {
    jpeg("a.jpg", 40, 30);
    WriteBytes(path("b.gif"), WriteGif({Filled(20, 20, Green)}));
    jpeg("c.jpeg", 30, 40);
    run();
    EXPECT_EQ(names(), QStringList({"a.jpg", "c.jpeg", "b.gif"}));
    EXPECT_EQ(kinds(), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(album.ImageCount, 3);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    for (const char* f : {"s_1_1_a.jpg", "s_1_2_c.jpg", "s_1_5_b.jpg"})
        EXPECT_TRUE(QFileInfo::exists(JoinPath(album.ThumbDir, f))) << f;
    EXPECT_FALSE(album.Cancelled);
    EXPECT_FALSE(album.NoImages);
}

TEST_F(ThumbnailPass, WithinAKindPicturesFollowTheirNames) {
    for (const char* n : {"m.jpg", "B.jpg", "z.jpg", "a.jpg", "b.jpg", "k.jpg"})
        jpeg(n, 16, 16);
    run();
    EXPECT_EQ(names(), QStringList({"a.jpg", "B.jpg", "b.jpg", "k.jpg", "m.jpg", "z.jpg"}));
}

TEST_F(ThumbnailPass, EveryKindPatternMatchesCaseInsensitively) {
    jpeg("photo.JPG", 40, 30);
    jpeg("Upper.JPEG", 40, 30);
    image("pic.Bmp", Filled(20, 10, Blue), "BMP");
    WriteBytes(path("icon.ICO"), WriteIco({Filled(16, 16, Red).convertToFormat(QImage::Format_ARGB32)}));
    WriteBytes(path("anim.GiF"), WriteGif({Filled(8, 8, Green)}));
    WriteBytes(path("draw.EMF"), QByteArray("not yet drawable"));
    WriteBytes(path("draw.wmf"), QByteArray("not yet drawable"));
    WriteBytes(path("notes.txt"), QByteArray("text"));
    run();
    EXPECT_EQ(names(), QStringList({"photo.JPG", "Upper.JPEG", "pic.Bmp", "icon.ICO", "anim.GiF", "draw.EMF",
                                    "draw.wmf"}));
    EXPECT_EQ(kinds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(album.ThumbDir, "s_1_1_photo.jpg")));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(album.ThumbDir, "s_1_2_Upper.jpg")));
    // Metafiles are numbered; the ones that cannot be drawn keep their numbers after the message.
    EXPECT_EQ(dialogs.errors,
              QStringList({"draw.EMF: File error! (the file is damaged or of another kind)",
                           "draw.wmf: File error! (the file is damaged or of another kind)"}));
}

// The newer formats come after the seven older kinds, each kind in name order, and only in an album that
// takes them: without the option the same folder numbers exactly what it numbered before.
TEST_F(ThumbnailPass, NewerFormatsAreNumberedAfterTheOtherKindsOnlyWhenTaken) {
    jpeg("b.jpg", 40, 30);
    image("a.png", Filled(20, 10, Blue), "PNG");
    for (const char* name : {"z.WEBP", "x.heic", "w.HEIF", "v.avif", "u.Png"})
        WriteBytes(path(name), QByteArray("not decodable here"));
    run();
    EXPECT_EQ(names(), QStringList({"b.jpg"}));
    EXPECT_EQ(dialogs.errors, QStringList());

    album.Options.NewerFormats = true;
    run();
    EXPECT_EQ(names(), QStringList({"b.jpg", "x.heic", "w.HEIF", "v.avif", "z.WEBP", "a.png", "u.Png"}));
    EXPECT_EQ(kinds(), (std::vector<int>{KindJpg, KindHeic, KindHeif, KindAvif, KindWebp, KindPng, KindPng}));
}

TEST_F(ThumbnailPass, ThumbnailNamesAreSkippedInThePictureFolder) {
    album.ThumbDir = album.ImageDir;
    album.SmallFolder = false;
    jpeg("a.jpg", 40, 30);
    jpeg("s_1_1_a.jpg", 40, 30); // written by an earlier run
    jpeg("s_beach.jpg", 40, 30);
    jpeg("S_beach.jpg", 40, 30);
    run();
    QStringList n = names();
    n.sort();
    EXPECT_EQ(n, QStringList({"S_beach.jpg", "a.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(path("s_1_1_S_beach.jpg")));
}

TEST_F(ThumbnailPass, ScalesByTheCellWidth) {
    jpeg("big.jpg", 3000, 2000);
    jpeg("small.jpg", 50, 40);
    run();
    EXPECT_EQ(names(), QStringList({"big.jpg", "small.jpg"}));
    EXPECT_EQ(thumbSize(1, 1), QSize(150, 100));
    EXPECT_EQ(thumbSize(1, 2), QSize(50, 40));
    EXPECT_EQ(album.ThumbWidth, 50);
    EXPECT_EQ(album.ThumbHeight, 40);
}

TEST_F(ThumbnailPass, TooSmallPictureIsDroppedAndItsNumberReused) {
    album.Pages[1].CellWidth = 100;
    image("a.bmp", Filled(60, 60, Red), "BMP");
    image("b.bmp", Filled(1000, 4, Red), "BMP");
    image("c.bmp", Filled(70, 50, Blue), "BMP");
    run();
    QStringList n = names();
    ASSERT_EQ(n.size(), 2);
    EXPECT_FALSE(n.contains("b.bmp"));
    EXPECT_EQ(dialogs.errors, QStringList({"Too small picture: b.bmp"}));
    EXPECT_FALSE(QFileInfo::exists(JoinPath(album.ThumbDir, "s_1_3_b.jpg")));
    EXPECT_EQ(album.ImageCount, 2);
}

TEST_F(ThumbnailPass, UndecodablePictureKeepsItsNumber) {
    jpeg("a.jpg", 40, 30);
    WriteBytes(path("b.jpeg"), QByteArray("broken"));
    WriteBytes(path("c.gif"), WriteGif({Filled(20, 20, Green)}));
    run();
    EXPECT_EQ(names(), QStringList({"a.jpg", "b.jpeg", "c.gif"}));
    EXPECT_EQ(dialogs.errors, QStringList({"b.jpeg: File error! (the file is damaged or of another kind)"}));
    EXPECT_FALSE(QFileInfo::exists(JoinPath(album.ThumbDir, "s_1_2_b.jpg")));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(album.ThumbDir, "s_1_5_c.jpg")));
}

TEST_F(ThumbnailPass, MessagesComeInPassOrderInTheirLanguage) {
    album.Lang = 0;
    album.Pages[1].CellWidth = 100;
    WriteBytes(path("x.jpg"), QByteArray("broken"));
    image("thin.bmp", Filled(1000, 4, Red), "BMP");
    WriteBytes(path("y.gif"), QByteArray("broken"));
    run();
    const QString damaged = " (" + Msg(ReasonNotOurs, 0) + ")";
    EXPECT_EQ(dialogs.errors, QStringList({"x.jpg: " + Msg(106, 0) + damaged, Msg(57, 0) + "thin.bmp",
                                           "y.gif: " + Msg(106, 0) + damaged}));
}

// Whatever stopped a reader is said after the message everyone knows, in the album's language: the
// reader's reason, with the library's own words where it gave any.
TEST_F(ThumbnailPass, FailureMessagesCarryTheReadersReasonInBothLanguages) {
    album.Options.NewerFormats = true;
    WriteBytes(path("a.png"), QByteArray(200, 'x'));
    WriteBytes(path("b.webp"), QByteArray("RIFF"));
    for (int lang : {0, 1}) {
        SCOPED_TRACE(lang);
        album.Lang = lang;
        dialogs.errors.clear();
        ThumbnailCache fresh;
        MakeThumbnails(album, dialogs, fresh, {});
        EXPECT_EQ(
            dialogs.errors,
            QStringList({"b.webp: " + Msg(106, lang) + " (" + Msg(ReasonCutShort, lang) +
                             ": VP8_STATUS_NOT_ENOUGH_DATA)",
                         "a.png: " + Msg(106, lang) + " (" + Msg(ReasonNotOurs, lang) + ": Not a PNG file)"}))
            << dialogs.errors.join(" | ").toStdString();
    }
}

TEST_F(ThumbnailPass, FolderNamedLikeAPictureIsNotAPicture) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("x.jpg"));
    jpeg("a.jpg", 40, 30);
    run();
    EXPECT_EQ(names(), QStringList({"a.jpg"}));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(ThumbnailPass, OlderThumbnailIsReplaced) {
    jpeg("a.jpg", 40, 30);
    WriteBytes(JoinPath(album.ThumbDir, "s_1_1_a.jpg"), QByteArray("stale"));
    run();
    EXPECT_EQ(thumbSize(1, 1), QSize(40, 30));
}

TEST_F(ThumbnailPass, FailedWriteCancelsAndEndsThePass) {
    jpeg("a.jpg", 40, 30);
    jpeg("b.jpg", 40, 30);
    WriteBytes(path("c.gif"), QByteArray("broken")); // would report an error if the pass went on
    // The thumbnail folder is a file: nothing can be written into it, whoever runs the test.
    WriteBytes(path("blocker"), QByteArray("a file"));
    album.ThumbDir = path("blocker");
    run();
    EXPECT_TRUE(album.Cancelled);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(Msg(106, 1) + " " + path("blocker/s_1_1_")))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(album.ImageCount, 1);
    EXPECT_FALSE(album.NoImages);
}

// A progress report comes as an entry begins; a stop asked for then lets that entry finish.
class StopAtProgress : public PassDialogs {
public:
    StopAtProgress(std::atomic<bool>& stop, int at) : stop_(stop), at_(at) {}
    void progress(int position, int maximum) override {
        PassDialogs::progress(position, maximum);
        if (position == at_) stop_ = true;
    }

private:
    std::atomic<bool>& stop_;
    int at_;
};

TEST_F(ThumbnailPass, StopRequestFinishesThePictureInProgressAndEndsLikeAFailedWrite) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        QDir(album.ThumbDir).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
        album.Cancelled = false;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            jpeg(QString::fromLatin1(name), 40, 30);
        WriteBytes(path("e.gif"), QByteArray("broken")); // would report an error if the pass went on
        std::atomic<bool> stop{false};
        StopAtProgress stopping(stop, 2);
        ThumbnailPassOptions options;
        options.threads = threads;
        options.cancel = &stop;
        MakeThumbnails(album, stopping, cache, options);
        EXPECT_TRUE(album.Cancelled);
        EXPECT_FALSE(album.NoImages);
        EXPECT_EQ(album.ImageCount, 2);
        EXPECT_TRUE(stopping.errors.isEmpty());
        // b.jpg was in progress: its thumbnail is whole; nothing after it was written
        EXPECT_EQ(QDir(album.ThumbDir).entryList(QDir::Files, QDir::Name),
                  (QStringList{"s_1_1_a.jpg", "s_1_1_b.jpg"}));
        EXPECT_EQ(thumbSize(1, 2), QSize(40, 30));
        EXPECT_NE(stopping.positions.back(), 99); // no full bar after a stop
        EXPECT_TRUE(album.PagesScratch.empty());
        cache.clear();
    }
}

TEST_F(ThumbnailPass, StopRequestedBeforeThePassStillNumbersTheFirstPicture) {
    jpeg("a.jpg", 40, 30);
    jpeg("b.jpg", 40, 30);
    std::atomic<bool> stop{true};
    ThumbnailPassOptions options;
    options.cancel = &stop;
    MakeThumbnails(album, dialogs, cache, options);
    // the first entry is handled, so a stop never looks like a folder without pictures
    EXPECT_EQ(album.ImageCount, 1);
    EXPECT_TRUE(album.Cancelled);
    EXPECT_FALSE(album.NoImages);
}

TEST_F(ThumbnailPass, NothingAcceptedCancelsWithNoImages) {
    album.Pages[1].CellWidth = 100;
    image("thin.bmp", Filled(1000, 4, Red), "BMP");
    WriteBytes(path("notes.txt"), QByteArray("text"));
    run();
    EXPECT_EQ(album.ImageCount, 0);
    EXPECT_TRUE(album.Cancelled);
    EXPECT_TRUE(album.NoImages);
    EXPECT_TRUE(album.PagesScratch.empty());
}

TEST_F(ThumbnailPass, ProgressAfterEveryEntryWithinTheBar) {
    album.ThumbDir = album.ImageDir;
    jpeg("a.jpg", 16, 16);
    jpeg("s_old.jpg", 16, 16);
    jpeg("b.jpeg", 16, 16);
    album.ScanTotal = 6; // the scale the folder check left
    WriteBytes(path("x.txt"), "x");
    run();
    ASSERT_FALSE(dialogs.positions.empty());
    for (std::size_t i = 0; i < dialogs.positions.size(); ++i) {
        EXPECT_EQ(dialogs.maxima[i], 5);
        EXPECT_GE(dialogs.positions[i], 0);
        EXPECT_LE(dialogs.positions[i], 5);
    }
    // One report per entry, one after each of the seven kinds, and the full bar at the end.
    EXPECT_EQ(dialogs.positions.size(), 3u + 7u + 1u);
    EXPECT_EQ(dialogs.positions.front(), 1);
    EXPECT_EQ(dialogs.positions.back(), 5);
}

TEST_F(ThumbnailPass, TinyCellsGiveOnePixelBoxes) {
    album.Pages[1].CellWidth = 10; // the box would be 0
    jpeg("square.jpg", 40, 40);
    jpeg("wide.jpg", 40, 20);
    run();
    EXPECT_EQ(names(), QStringList({"square.jpg"}));
    EXPECT_EQ(dialogs.errors, QStringList({"Too small picture: wide.jpg"}));
    EXPECT_EQ(thumbSize(1, 1), QSize(1, 1));
    EXPECT_FALSE(QImage(ThumbFileName(album, 1, 1)).isNull());
}

TEST_F(ThumbnailPass, FolderBeyondTheListsCapacityStopsTakingPictures) {
    const QByteArray tiny = WriteJpeg(Filled(8, 8, Red));
    for (int i = 0; i < MaxImages + 1; ++i)
        WriteBytes(path(QStringLiteral("p%1.jpg").arg(i)), tiny);
    run();
    EXPECT_EQ(album.ImageCount, MaxImages);
    EXPECT_EQ(dialogs.errors, QStringList({Msg(42, 1) + album.ImageDir}));
}

// ---------------------------------------------------------------------------------------------------
// Carry-over of an opened album

class CarryOver : public ThumbnailPass {
protected:
    void SetUp() override {
        ThumbnailPass::SetUp();
        album.HasFileName = true;
        album.Pages[1].Cols = 2;
        album.Pages[1].Rows = 1;
        album.Pages[2].Cols = 1;
        album.Pages[2].Rows = 2;
    }
    void saved(const QStringList& names, const QStringList& comments) {
        for (int i = 0; i < names.size(); ++i) {
            album.SavedImageNames[static_cast<std::size_t>(i)] = names[i];
            album.SavedComments[static_cast<std::size_t>(i)] = comments[i];
        }
        album.SavedImageCount = static_cast<int>(names.size());
    }
};

TEST_F(CarryOver, FollowsPicturesByName) {
    saved({"a.jpg", "b.jpg"}, {"first", "second"});
    album.Pages[1].Cells(1, 1) = 1;
    album.Pages[1].Cells(1, 2) = 2;
    album.Pages[2].Cells(2, 1) = 2;
    album.Pages[2].Cells(50, 50) = 1; // outside the table: not carried
    jpeg("a.jpg", 20, 20);
    jpeg("c.jpg", 20, 20);
    run(1);
    ASSERT_EQ(album.ImageNames[0], "a.jpg");
    EXPECT_EQ(album.Comments[0], "first");
    EXPECT_EQ(album.Comments[1], "");
    EXPECT_EQ(album.Pages[1].Cells(1, 1), 1);
    EXPECT_EQ(album.Pages[1].Cells(1, 2), 0);
    EXPECT_EQ(album.Pages[2].Cells(2, 1), 0);
    EXPECT_EQ(album.Pages[2].Cells(50, 50), 0);
    EXPECT_TRUE(album.PagesScratch.empty());
}

TEST_F(CarryOver, RenumbersAndLaterNamesakesWin) {
    saved({"z.jpg", "a.jpg", "a.jpg"}, {"zed", "old", "new"});
    album.Pages[1].Cells(1, 1) = 2;
    album.Pages[1].Cells(1, 2) = 3;
    album.Pages[2].Cells(1, 1) = 1;
    jpeg("a.jpg", 20, 20);
    WriteBytes(path("z.gif"), WriteGif({Filled(8, 8, Green)})); // a different file than z.jpg
    run(1);
    EXPECT_EQ(album.Comments[0], "new");
    EXPECT_EQ(album.Pages[1].Cells(1, 1), 1);
    EXPECT_EQ(album.Pages[1].Cells(1, 2), 1);
    EXPECT_EQ(album.Pages[2].Cells(1, 1), 0);
}

TEST_F(CarryOver, OnlyOnTheFirstPage) {
    saved({"b.jpg", "a.jpg"}, {"bee", "ay"});
    album.Pages[1].Cells(1, 1) = 2;
    album.CurPage = 2;
    jpeg("a.jpg", 20, 20);
    run(1);
    EXPECT_EQ(album.Pages[1].Cells(1, 1), 2);
    EXPECT_EQ(album.Comments[0], "");
}

TEST_F(CarryOver, DroppedPictureLeavesNothingToItsSuccessor) {
    album.Pages[1].CellWidth = 100;
    saved({"a.bmp", "n.jpg"}, {"thin one", ""});
    album.Pages[1].Cells(1, 1) = 1;
    image("a.bmp", Filled(1000, 4, Red), "BMP"); // dropped: b.bmp takes its number
    image("b.bmp", Filled(40, 40, Blue), "BMP");
    run(1);
    EXPECT_EQ(names(), QStringList({"b.bmp"}));
    EXPECT_EQ(album.Comments[0], "");
    EXPECT_EQ(album.Pages[1].Cells(1, 1), 0);
}

// A thumbnail made for twice the box that would still show as a line of no height is dropped before it
// takes anything over, like one that is too small at once.
TEST_F(CarryOver, PictureTooThinForTheShownSizeLeavesNothingToItsSuccessor) {
    album.Pages[1].CellWidth = 100;
    album.Options.HiDpi = true;
    saved({"a.bmp", "n.jpg"}, {"thin one", ""});
    album.Pages[1].Cells(1, 1) = 1;
    image("a.bmp", Filled(1000, 9, Red), "BMP"); // 180 x 1 in the file, 90 x 0 on the page
    image("b.bmp", Filled(40, 40, Blue), "BMP");
    run(1);
    EXPECT_EQ(names(), QStringList({"b.bmp"}));
    EXPECT_EQ(album.Comments[0], "");
    EXPECT_EQ(album.Pages[1].Cells(1, 1), 0);
}

TEST_F(CarryOver, UndecodablePictureStillCarriesItsPlace) {
    saved({"a.jpg"}, {"kept"});
    album.Pages[1].Cells(1, 2) = 1;
    WriteBytes(path("a.jpg"), QByteArray("broken"));
    run(1);
    EXPECT_EQ(album.Comments[0], "kept");
    EXPECT_EQ(album.Pages[1].Cells(1, 2), 1);
}

// ---------------------------------------------------------------------------------------------------
// Parallel pass and the run's cache

// A folder of every kind and outcome, big enough that the workers run well ahead of the consumer;
// some pictures carry colour profiles of two kinds, so workers switch between conversions.
void FillMixedFolder(const QString& dir) {
    const QByteArray profiles[] = {DisplayP3Profile(), AdobeRgbProfile()};
    for (int i = 0; i < 24; ++i) {
        const QImage img = Quadrants(300 + 37 * i, 200 + 23 * (i % 5), QColor(10 * i, 255 - 10 * i, 128), Red,
                                     Blue, QColor(i * 9, i * 5, 200));
        QByteArray jpeg = WriteJpeg(img, {.progressive = i % 3 == 0, .orientation = i % 9});
        if (i % 2) jpeg = WithIccProfile(jpeg, profiles[(i / 2) % 2]);
        WriteBytes(JoinPath(dir, QStringLiteral("p%1.jpg").arg(i)), jpeg);
        if (i % 8 == 4) {
            BmpV5Colour colour;
            colour.csType = 0x4D424544; // embedded
            colour.profile = profiles[0];
            WriteBytes(JoinPath(dir, QStringLiteral("b%1.bmp").arg(i)), WriteBmpV5(img, colour));
        } else if (i % 4 == 0) {
            ASSERT_TRUE(img.save(JoinPath(dir, QStringLiteral("b%1.bmp").arg(i)), "BMP"));
        }
    }
    WriteBytes(JoinPath(dir, "broken.jpeg"), QByteArray("broken"));
    ASSERT_TRUE(Filled(1000, 4, Red).save(JoinPath(dir, "thin.bmp"), "BMP"));
    WriteBytes(JoinPath(dir, "g.gif"), WriteGif({Filled(30, 20, Green)}));
    WriteBytes(JoinPath(dir, "broken.gif"), QByteArray("GIF89a"));
}

TEST_F(ThumbnailPass, ParallelPassEqualsTheOneThreadPass) {
    FillMixedFolder(dir.path());
    album.ThumbDir = path("one");
    ASSERT_TRUE(QDir(dir.path()).mkdir("one"));
    Album parallel = album;
    parallel.ThumbDir = path("many");
    ASSERT_TRUE(QDir(dir.path()).mkdir("many"));

    run(1);
    PassDialogs parallelDialogs;
    ThumbnailCache parallelCache;
    MakeThumbnails(parallel, parallelDialogs, parallelCache, {4});

    EXPECT_EQ(dialogs.errors, parallelDialogs.errors);
    EXPECT_EQ(dialogs.positions, parallelDialogs.positions);
    parallel.ThumbDir = album.ThumbDir;
    EXPECT_TRUE(parallel == album);
    const QStringList one = QDir(path("one")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(one, QDir(path("many")).entryList(QDir::Files, QDir::Name));
    EXPECT_EQ(one.size(), album.ImageCount - 2); // the two broken pictures have none
    for (const QString& f : one)
        EXPECT_EQ(ReadBytes(JoinPath(path("one"), f)), ReadBytes(JoinPath(path("many"), f)))
            << f.toStdString();
}

// Replaces a file's bytes by as many other bytes and gives it back its modification time: to the
// cache it is the same file.
void SwapContentKeepingState(const QString& file, const QByteArray& bytes) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    ASSERT_EQ(bytes.size(), st.st_size);
    WriteBytes(file, bytes);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

TEST_F(ThumbnailPass, SecondPageWithTheSameBoxReusesTheRunsThumbnails) {
    jpeg("a.jpg", 400, 300);
    run();
    const QByteArray first = ReadBytes(ThumbFileName(album, 1, 1));
    SwapContentKeepingState(path("a.jpg"), QByteArray(QFileInfo(path("a.jpg")).size(), 'x'));

    album.CurPage = 2; // same cell width
    run();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(ReadBytes(ThumbFileName(album, 2, 1)), first);

    album.Pages[2].CellWidth = 120; // another box: decoded again, and the file is now broken
    run();
    EXPECT_EQ(dialogs.errors, QStringList({"a.jpg: File error! (the file is damaged or of another kind)"}));
}

TEST_F(ThumbnailPass, ChangedFileIsDecodedAgain) {
    jpeg("a.jpg", 400, 300, Red);
    run();
    jpeg("a.jpg", 300, 400, Blue); // new size and time
    album.CurPage = 2;
    run();
    EXPECT_EQ(thumbSize(2, 1), QSize(112, 150));
}

// ---- Writing safely

std::int64_t ModifiedNs(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TEST_F(ThumbnailPass, WriteBeyondTheFileSizeLimitKeepsTheOlderThumbnailWhole) {
    jpeg("a.jpg", 400, 300, Red);
    run();
    const QString thumb = ThumbFileName(album, 1, 1);
    const QByteArray before = ReadBytes(thumb);
    jpeg("a.jpg", 400, 300, Blue); // changed, so its thumbnail is written again
    const ChildOutcome child = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of ending the process
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ThumbnailCache fresh;
        PassDialogs d;
        MakeThumbnails(album, d, fresh, {1});
        const bool told = d.errors.size() == 1 && d.errors[0].startsWith(Msg(106, 1) + " " + thumb + ": ");
        return album.Cancelled && told ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadBytes(thumb), before);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(album.ThumbDir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".pictora-thumbnails", "s_1_1_a.jpg"}));
}

// ---- Thumbnails kept from an earlier run

class KeptThumbnails : public ThumbnailPass {
protected:
    void SetUp() override {
        ThumbnailPass::SetUp();
        jpeg("a.jpg", 400, 300, Red);
        jpeg("b.jpg", 300, 400, Blue);
        album.Pages[1].CellWidth = 110;
        image("thin.bmp", Filled(1000, 4, Green), "BMP"); // too small: its message comes every run
        WriteBytes(path("c.gif"), QByteArray("broken"));  // unreadable: so does its message
        run();
        firstErrors = dialogs.errors;
        ASSERT_EQ(firstErrors.size(), 2);
    }
    // A later run of the program: nothing in memory, only what is on disk.
    void nextRun(bool rebuild = false) {
        ThumbnailCache fresh;
        dialogs = PassDialogs();
        ThumbnailPassOptions options;
        options.rebuild = rebuild;
        MakeThumbnails(album, dialogs, fresh, options);
    }
    // a.jpg's bytes replaced by garbage while its size and time stay: decoding it again would fail.
    void spoilA() {
        SwapContentKeepingState(path("a.jpg"), QByteArray(QFileInfo(path("a.jpg")).size(), 'x'));
    }

    QStringList firstErrors;
};

TEST_F(KeptThumbnails, SecondRunDecodesAndRewritesNothingAndTellsTheSame) {
    const QString a = ThumbFileName(album, 1, 1), b = ThumbFileName(album, 1, 2);
    const QByteArray aBytes = ReadBytes(a), bBytes = ReadBytes(b);
    const std::int64_t aTime = ModifiedNs(a), bTime = ModifiedNs(b);
    const QStringList firstNames = names();
    spoilA();
    nextRun();
    EXPECT_EQ(dialogs.errors, firstErrors);
    EXPECT_EQ(names(), firstNames);
    EXPECT_EQ(QSize(album.ThumbWidth, album.ThumbHeight), QSize(75, 100)); // b.jpg's, the last made
    EXPECT_EQ(ReadBytes(a), aBytes);
    EXPECT_EQ(ReadBytes(b), bBytes);
    EXPECT_EQ(ModifiedNs(a), aTime);
    EXPECT_EQ(ModifiedNs(b), bTime);
}

TEST_F(KeptThumbnails, ChangedPictureIsMadeAgainAlone) {
    const QString a = ThumbFileName(album, 1, 1), b = ThumbFileName(album, 1, 2);
    const std::int64_t aTime = ModifiedNs(a);
    const QByteArray bBytes = ReadBytes(b);
    jpeg("b.jpg", 300, 400, Green);
    nextRun();
    EXPECT_EQ(ModifiedNs(a), aTime);
    EXPECT_NE(ReadBytes(b), bBytes);
    EXPECT_TRUE(Near(QImage(b).pixelColor(40, 50), Green, 8));
}

TEST_F(KeptThumbnails, WhatCannotBeTrustedIsMadeAgain) {
    const QString a = ThumbFileName(album, 1, 1);
    const QByteArray aBytes = ReadBytes(a);
    const QString store = JoinPath(album.ThumbDir, ".pictora-thumbnails");
    const QString broken = QStringLiteral("a.jpg: File error! (the file is damaged or of another kind)");
    struct Case {
        const char* what;
        std::function<void()> change;
        bool rebuild;
        bool decoded; // the spoilt a.jpg was read again (and failed)
    } cases[] = {
        {"thumbnail missing", [&] { QFile::remove(a); }, false, false},
        {"thumbnail damaged", [&] { WriteBytes(a, aBytes.left(aBytes.size() / 2)); }, false, false},
        {"box changed", [&] { album.Pages[1].CellWidth = 120; }, false, true},
        {"store damaged",
         [&] {
             QByteArray s = ReadBytes(store);
             s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x55);
             WriteBytes(store, s);
         },
         false, true},
        {"store missing", [&] { QFile::remove(store); }, false, true},
        {"rebuild asked for", [] {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the first run's files.
        album.Pages[1].CellWidth = 110;
        jpeg("a.jpg", 400, 300, Red);
        nextRun(true);
        spoilA();
        c.change();
        nextRun(c.rebuild);
        EXPECT_EQ(dialogs.errors.contains(broken), c.decoded) << dialogs.errors.join(" | ").toStdString();
        if (!c.decoded) {
            EXPECT_EQ(ReadBytes(a), aBytes);
        }
    }
}

// ---- Names that cannot become files

TEST_F(ThumbnailPass, NamesThatCannotBecomeFilesAreSkippedWithAMessage) {
    jpeg("a.jpg", 40, 30);
    // 251 bytes: a legal name, but its thumbnail s_1_1_... would have 257.
    const QString longName = QString(247, QLatin1Char('n')) + ".jpg";
    jpeg(longName, 40, 30);
    // Latin-1 bytes, not UTF-8.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    {
        const QByteArray bytes = WriteJpeg(Filled(40, 30, Blue));
        std::FILE* f = std::fopen(raw.constData(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
        std::fclose(f);
    }
    jpeg("z.jpg", 40, 30);
    run();
    EXPECT_EQ(names(), QStringList({"a.jpg", "z.jpg"}));
    EXPECT_FALSE(album.Cancelled);
    ASSERT_EQ(dialogs.errors.size(), 2) << dialogs.errors.join(" | ").toStdString();
    EXPECT_TRUE(dialogs.errors[0].startsWith(Msg(TextNameNotUtf8, 1) + "caf"))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(dialogs.errors[1], Msg(TextNameTooLong, 1) + longName);
    EXPECT_TRUE(QFileInfo::exists(JoinPath(album.ThumbDir, "s_1_1_z.jpg")));
}

// ---- Memory

// Two GIFs whose logical screen claims 16384 x 16383, a 12000 x 12000 progressive JPEG (whole-image
// coefficient buffers), and a real 100-megapixel panorama, on two threads: the child's peak stays
// under 1 GiB, the claims beyond any real GIF are refused, and the panorama gets its thumbnail.
TEST_F(ThumbnailPass, BombsStayUnderTheMemoryBoundAndAPanoramaIsMade) {
    const QByteArray bomb = WriteGif({Filled(1, 1, Red)}, 16384, 16383);
    ASSERT_LT(bomb.size(), 1024);
    WriteBytes(path("bomb1.gif"), bomb);
    WriteBytes(path("bomb2.gif"), bomb);
    ASSERT_EQ(RunInChild([&] {
                  WriteLargeJpeg(path("deep.jpg"), 12000, 12000, true);
                  WriteLargeJpeg(path("panorama.jpg"), 20000, 5000);
                  return 0;
              }).exitCode,
              0);
    const ChildOutcome child = RunInChild([&] {
        run(2);
        const bool refused =
            dialogs.errors ==
            QStringList({"bomb1.gif: File error! (the picture is larger than the program reads)",
                         "bomb2.gif: File error! (the picture is larger than the program reads)"});
        const bool made = thumbSize(1, 1) == QSize(150, 150) && thumbSize(1, 2) == QSize(150, 37);
        return refused && made ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(child.peakKiB, 1024 * 1024);
    std::printf("peak of the pass over all: %ld MiB\n", child.peakKiB / 1024);

    // Each alone, for the figures.
    ASSERT_TRUE(QDir(dir.path()).mkdir("alone"));
    album.ImageDir = album.ThumbDir = path("alone");
    for (const char* name : {"bomb1.gif", "deep.jpg", "panorama.jpg"}) {
        ASSERT_TRUE(QFile::rename(path(name), path(QStringLiteral("alone/") + name)));
        const long peak = RunInChild([&] {
                              run(2);
                              return 0;
                          }).peakKiB;
        EXPECT_LT(peak, 1024 * 1024) << name;
        std::printf("peak of the pass over %s: %ld MiB\n", name, peak / 1024);
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("alone/") + name)));
    }
}

} // namespace

// ---- Web-sized copies and thumbnails for screens of twice the density

namespace {

class AlbumOptionsPass : public ThumbnailPass {
protected:
    QString copy(const QString& name) const { return WebCopyPath(album, name); }
    QSize copySize(const QString& name) const { return QImageReader(copy(name)).size(); }
};

TEST_F(AlbumOptionsPass, CopiesComeFromTheThumbnailsDecodingAndOnlyOfLargerPictures) {
    album.Options.WebSize = 800;
    WriteBytes(path("big.jpg"), WriteJpeg(Quadrants(2000, 1500, Red, Green, Blue, White)));
    jpeg("small.jpg", 600, 400);
    image("wide.bmp", Filled(1000, 200, Blue), "BMP");
    WriteBytes(path("anim.gif"), WriteGif({Filled(1000, 200, Blue)}));
    run();
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    EXPECT_EQ(copySize("big.jpg"), QSize(800, 600));
    EXPECT_EQ(copySize("wide.bmp"), QSize(800, 160));
    EXPECT_FALSE(QFileInfo::exists(copy("small.jpg"))); // no larger than the copy would be
    EXPECT_FALSE(QFileInfo::exists(copy("anim.gif")));  // animations are shown as they are
    EXPECT_EQ(WebCopyName(album, "wide.bmp"), "wide.bmp.jpg");
    const QImage big(copy("big.jpg"));
    for (const auto& [fx, fy, colour] :
         {std::tuple{0.25, 0.25, Red}, {0.75, 0.25, Green}, {0.25, 0.75, Blue}, {0.75, 0.75, White}})
        EXPECT_PRED3(Near, big.pixelColor(static_cast<int>(fx * 800), static_cast<int>(fy * 600)), colour,
                     24);
    // The thumbnail is the one made without copies.
    EXPECT_EQ(thumbSize(1, 1), QSize(150, 112));
}

// Thumbnails keep colour at full resolution, copies at half; both come out in sRGB when the photo
// is in another colour space.
TEST_F(AlbumOptionsPass, ThumbnailsAndCopiesOfTaggedPhotosAreSrgb) {
    album.Options.WebSize = 400;
    const QByteArray icc = DisplayP3Profile();
    const QByteArray plain = WriteJpeg(Filled(1000, 800, QColor(40, 200, 60)), {.quality = 100});
    WriteBytes(path("a-plain.jpg"), plain);
    WriteBytes(path("b-p3.jpg"), WithIccProfile(plain, icc));
    run();
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    const QString thumbs[] = {ThumbFileName(album, 1, 1), ThumbFileName(album, 1, 2)};
    for (const QString& t : thumbs)
        EXPECT_EQ(ChromaShare(ReadBytes(t)), 1) << t.toStdString();
    for (const char* c : {"a-plain.jpg", "b-p3.jpg"})
        EXPECT_EQ(ChromaShare(ReadBytes(copy(c))), 4) << c;

    const auto centre = [](const QString& file) {
        const QImage image(file);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    for (const auto& [untagged, tagged] :
         {std::pair{thumbs[0], thumbs[1]}, {copy("a-plain.jpg"), copy("b-p3.jpg")}}) {
        const QColor source = centre(untagged);
        // Both went through the encoder: a flat colour comes back within a couple of levels.
        const SrgbExpectation e =
            LcmsSrgb(icc, Samples::Rgb, {source.red(), source.green(), source.blue()}, 2);
        EXPECT_PRED3(Near, centre(tagged), e.colour, e.tolerance) << tagged.toStdString();
        EXPECT_FALSE(Near(centre(tagged), source, 8)) << tagged.toStdString();
    }
}

TEST_F(AlbumOptionsPass, CopyIsUprightLikeTheThumbnail) {
    album.Options.WebSize = 500;
    // Stored 1200 x 800, turned a quarter by its EXIF orientation: upright 800 x 1200.
    WriteBytes(path("turned.jpg"), WriteJpeg(Filled(1200, 800, Red), {.orientation = 6}));
    run();
    EXPECT_EQ(copySize("turned.jpg"), QSize(333, 500));
    EXPECT_EQ(thumbSize(1, 1), QSize(100, 150));
}

TEST_F(AlbumOptionsPass, CopiesAreKeptAcrossRunsAndMadeAgainWhenThePictureChanges) {
    album.Options.WebSize = 400;
    jpeg("a.jpg", 1000, 800, Red);
    jpeg("b.jpg", 1000, 800, Blue);
    run();
    const std::int64_t aMade = ModifiedNs(copy("a.jpg")), bMade = ModifiedNs(copy("b.jpg"));
    ASSERT_GT(aMade, 0);

    jpeg("b.jpg", 800, 1000, Green); // new size and time
    ThumbnailCache fresh;            // a new run
    MakeThumbnails(album, dialogs, fresh, {});
    EXPECT_EQ(ModifiedNs(copy("a.jpg")), aMade);
    EXPECT_NE(ModifiedNs(copy("b.jpg")), bMade);
    EXPECT_EQ(copySize("b.jpg"), QSize(320, 400));

    QFile::remove(copy("a.jpg")); // a copy that went missing is made again
    ThumbnailCache third;
    MakeThumbnails(album, dialogs, third, {});
    EXPECT_EQ(copySize("a.jpg"), QSize(400, 320));

    album.Options.WebSize = 300; // another size: all made again
    ThumbnailCache fourth;
    MakeThumbnails(album, dialogs, fourth, {});
    EXPECT_EQ(copySize("a.jpg"), QSize(300, 240));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(AlbumOptionsPass, ParallelPassWritesTheSameCopies) {
    album.Options.WebSize = 300;
    FillMixedFolder(dir.path());
    for (int i = 0; i < 6; ++i)
        WriteBytes(path(QStringLiteral("p%1.jpg").arg(i)),
                   WriteJpeg(Quadrants(700 + 37 * i, 500, Red, Green, Blue, White)));
    run(1);
    QMap<QString, QByteArray> one;
    for (const QString& f : QDir(WebCopyDir(album)).entryList({"*.jpg"}, QDir::Files))
        one[f] = ReadBytes(JoinPath(WebCopyDir(album), f));
    ASSERT_GE(one.size(), 6);
    ASSERT_TRUE(QDir(WebCopyDir(album)).removeRecursively());
    ThumbnailCache fresh;
    MakeThumbnails(album, dialogs, fresh, {4});
    for (auto it = one.cbegin(); it != one.cend(); ++it)
        EXPECT_EQ(ReadBytes(JoinPath(WebCopyDir(album), it.key())), it.value()) << it.key().toStdString();
}

TEST_F(AlbumOptionsPass, CopiesOfPicturesNoPageShowsAreDeleted) {
    album.Options.WebSize = 300;
    jpeg("a.jpg", 1000, 800);
    jpeg("b.jpg", 1000, 800);
    run();
    WriteBytes(JoinPath(WebCopyDir(album), "notes.txt"), "mine"); // not ours: stays
    album.PageCount = 1;
    album.Pages[1].Rows = 1;
    album.Pages[1].Cols = 1;
    album.Pages[1].Cells(1, 1) = 2; // only b is placed
    PruneWebCopies(album);
    EXPECT_FALSE(QFileInfo::exists(copy("a.jpg")));
    EXPECT_TRUE(QFileInfo::exists(copy("b.jpg")));

    album.Options.WebSize = 0; // the album makes none any more
    PruneWebCopies(album);
    EXPECT_FALSE(QFileInfo::exists(copy("b.jpg")));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(WebCopyDir(album), "notes.txt")));
}

TEST_F(AlbumOptionsPass, HighDensityThumbnailsHoldTwiceThePixels) {
    album.Options.HiDpi = true;
    jpeg("big.jpg", 4000, 3000);
    jpeg("mid.jpg", 200, 100); // between the box and twice it: kept at its size
    jpeg("tiny.jpg", 100, 50); // smaller than the box: as it is
    jpeg("thin.jpg", 1000, 1); // nothing to show at the page's size
    run();
    EXPECT_EQ(names(), QStringList({"big.jpg", "mid.jpg", "tiny.jpg"}));
    EXPECT_EQ(thumbSize(1, 1), QSize(300, 225));
    EXPECT_EQ(thumbSize(1, 2), QSize(200, 100));
    EXPECT_EQ(thumbSize(1, 3), QSize(100, 50));
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(AlbumOptionsPass, CopiesFolderThatIsALinkIsNeitherWrittenNorCleaned) {
    album.Options.WebSize = 300;
    jpeg("a.jpg", 1000, 800);
    QTemporaryDir elsewhere;
    WriteBytes(JoinPath(elsewhere.path(), "holiday.jpg"), "someone's photo");
    ASSERT_TRUE(QFile::link(elsewhere.path(), WebCopyDir(album)));
    run();
    ASSERT_EQ(dialogs.errors.size(), 1); // said once why there are no copies
    EXPECT_TRUE(dialogs.errors[0].contains(WebCopyDir(album))) << dialogs.errors[0].toStdString();
    album.PageCount = 1;
    PruneWebCopies(album);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList({"holiday.jpg"}));
    EXPECT_FALSE(HasWebCopy(album, "a.jpg"));
}

// Pictures whose names differ only by an added ".jpg" get copies of their own.
TEST_F(AlbumOptionsPass, EveryPictureHasItsOwnCopy) {
    album.Options.WebSize = 300;
    image("a.bmp", Filled(1000, 800, Red), "BMP");
    WriteBytes(path("a.bmp.jpg"), WriteJpeg(Filled(1000, 800, Blue)));
    run();
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    ASSERT_NE(copy("a.bmp"), copy("a.bmp.jpg"));
    EXPECT_PRED3(Near, QImage(copy("a.bmp")).pixelColor(150, 120), Red, 24);
    EXPECT_PRED3(Near, QImage(copy("a.bmp.jpg")).pixelColor(150, 120), Blue, 24);
    EXPECT_TRUE(HasWebCopy(album, "a.bmp") && HasWebCopy(album, "a.bmp.jpg"));
}

// Pictures whose names differ only in letter case get copies whose names differ by more, so both
// stay apart on a server that ignores case; a name without such a twin keeps its plain copy name.
TEST_F(AlbumOptionsPass, CaseOnlyTwinsGetCopiesThatStayApartWithoutCase) {
    album.Options.WebSize = 300;
    WriteBytes(path("a.jpg"), WriteJpeg(Filled(1000, 800, Red)));
    WriteBytes(path("a.JPG"), WriteJpeg(Filled(1000, 800, Blue)));
    jpeg("b.jpg", 1000, 800);
    run();
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    EXPECT_NE(WebCopyName(album, "a.jpg").toLower(), WebCopyName(album, "a.JPG").toLower());
    EXPECT_EQ(WebCopyName(album, "b.jpg"), "b.jpg.jpg");
    EXPECT_PRED3(Near, QImage(copy("a.jpg")).pixelColor(150, 120), Red, 24);
    EXPECT_PRED3(Near, QImage(copy("a.JPG")).pixelColor(150, 120), Blue, 24);
    EXPECT_TRUE(HasWebCopy(album, "a.jpg") && HasWebCopy(album, "a.JPG"));
    QSet<QString> folded;
    for (const QString& f : QDir(WebCopyDir(album)).entryList({"*.jpg"}, QDir::Files))
        folded.insert(f.toLower());
    EXPECT_EQ(folded.size(), 3) << QDir(WebCopyDir(album)).entryList(QDir::Files).join(' ').toStdString();
}

// A "pictora-web" folder the user made is theirs: no copy is written into it and nothing of it is
// deleted, with copies on or off; the program says once why pages show the originals.
TEST_F(AlbumOptionsPass, FolderOfTheUsersOwnIsLeftAlone) {
    jpeg("a.jpg", 1000, 800);
    jpeg("b.jpg", 1000, 800);
    ASSERT_TRUE(QDir().mkpath(WebCopyDir(album)));
    const std::map<QString, QByteArray> theirs{{"holiday.jpg", "someone's photo"},
                                               {WebCopyName(album, "a.jpg"), "a file of theirs"}};
    for (const auto& [name, bytes] : theirs)
        WriteBytes(JoinPath(WebCopyDir(album), name), bytes);
    auto unchanged = [&] {
        QStringList files = QDir(WebCopyDir(album)).entryList(QDir::Files | QDir::Hidden);
        if (files.size() != static_cast<int>(theirs.size())) return false;
        for (const auto& [name, bytes] : theirs)
            if (ReadBytes(JoinPath(WebCopyDir(album), name)) != bytes) return false;
        return true;
    };
    run(); // without copies
    album.PageCount = 1;
    PruneWebCopies(album);
    EXPECT_TRUE(unchanged());
    EXPECT_TRUE(dialogs.errors.isEmpty());

    album.Options.WebSize = 300;
    run();
    run(); // a second page's pass: the reason is not given again
    PruneWebCopies(album);
    EXPECT_TRUE(unchanged());
    EXPECT_FALSE(HasWebCopy(album, "a.jpg"));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(WebCopyDir(album)));
}

// A copy that cannot be written is reported once and not recorded: the page shows the original and
// the next run tries again.
TEST_F(AlbumOptionsPass, CopyThatCannotBeWrittenIsReported) {
    album.Options.WebSize = 300;
    jpeg("a.jpg", 1000, 800);
    jpeg("b.jpg", 1000, 800);
    run();
    ASSERT_TRUE(dialogs.errors.isEmpty());
    // The pictures change, and folders stand where their copies belong.
    jpeg("a.jpg", 800, 1000);
    jpeg("b.jpg", 800, 1000);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        ASSERT_TRUE(QFile::remove(copy(name)));
        ASSERT_TRUE(QDir().mkpath(copy(name)));
    }
    ThumbnailCache second;
    MakeThumbnails(album, dialogs, second, {});
    ASSERT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs.errors[0].startsWith(Msg(WebCopyNotWritten, album.Lang)))
        << dialogs.errors[0].toStdString();
    EXPECT_FALSE(HasWebCopy(album, "a.jpg"));
    ASSERT_TRUE(QDir().rmdir(copy("a.jpg")));
    ASSERT_TRUE(QDir().rmdir(copy("b.jpg")));
    ThumbnailCache third;
    MakeThumbnails(album, dialogs, third, {});
    EXPECT_EQ(copySize("a.jpg"), QSize(240, 300));
    EXPECT_EQ(copySize("b.jpg"), QSize(240, 300));
    EXPECT_EQ(dialogs.errors.size(), 1);
}

// ---- Pages for today's browsers: copies for every screen and thumbnails for each density

// The size of a WebP file, as its header says; empty when it is none.
QSize WebpSize(const QString& file) {
    const QByteArray bytes = ReadBytes(file);
    int w = 0, h = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size()), &w, &h))
        return {};
    return {w, h};
}

class SizedCopies : public AlbumOptionsPass {
protected:
    void SetUp() override {
        AlbumOptionsPass::SetUp();
        album.Options.ModernPages = true;
    }
    // Places pictures 1..count on the first page, as the layout editor leaves them, and makes the
    // copies its page asks for.
    bool placeAndMake(int count) {
        album.Pages[1].Rows = 1;
        album.Pages[1].Cols = count;
        album.EditCells = CellMatrix{};
        for (int c = 1; c <= count; ++c)
            album.EditCells(1, c) = album.Pages[1].Cells(1, c) = c;
        return MakeBrowserCopies(album, dialogs);
    }
    QString sized(const QString& name, int side) const {
        return WebCopyFilePath(album, SizedCopyName(album, name, side));
    }
    QSize sizedSize(const QString& name, int side) const { return QImageReader(sized(name, side)).size(); }
};

// A copy for each side the picture is larger than, upright, and none as wide as the picture itself;
// with a web size the copies stay below it and the pass's own copy is kept beside them.
TEST_F(SizedCopies, AreMadeWithThePageForEverySideThePictureExceeds) {
    WriteBytes(path("a-wide.jpg"), WriteJpeg(Quadrants(2400, 1200, Red, Green, Blue, White)));
    WriteBytes(path("b-turned.jpg"), WriteJpeg(Filled(1200, 1000, Red), {.orientation = 6}));
    jpeg("c-small.jpg", 600, 400);
    run();
    EXPECT_TRUE(placeAndMake(3));
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    EXPECT_EQ(sizedSize("a-wide.jpg", 1600), QSize(1600, 800));
    EXPECT_EQ(sizedSize("a-wide.jpg", 800), QSize(800, 400));
    EXPECT_EQ(sizedSize("b-turned.jpg", 800), QSize(666, 800));
    for (const auto& [name, side] :
         {std::pair{"b-turned.jpg", 1600}, {"c-small.jpg", 1600}, {"c-small.jpg", 800}})
        EXPECT_FALSE(QFileInfo::exists(sized(name, side))) << name << side;
    // Each copy has a WebP twin of its size.
    for (const auto& [name, side, size] : {std::tuple{"a-wide.jpg", 1600, QSize(1600, 800)},
                                           {"a-wide.jpg", 800, QSize(800, 400)},
                                           {"b-turned.jpg", 800, QSize(666, 800)}})
        EXPECT_EQ(WebpSize(WebpTwinName(sized(name, side))), size) << name << side;
    EXPECT_FALSE(QFileInfo::exists(WebpTwinName(sized("c-small.jpg", 800))));
    const QImage small(sized("a-wide.jpg", 800));
    EXPECT_PRED3(Near, small.pixelColor(200, 100), Red, 24);
    EXPECT_PRED3(Near, small.pixelColor(600, 300), White, 24);
    EXPECT_FALSE(QFileInfo::exists(copy("a-wide.jpg"))); // without a web size the page shows the picture

    album.Options.WebSize = 1200;
    EXPECT_EQ(SizedCopyLongSides(album), std::vector<int>({800}));
    ThumbnailCache second;
    MakeThumbnails(album, dialogs, second, {});
    placeAndMake(3);
    EXPECT_EQ(copySize("a-wide.jpg"), QSize(1200, 600));
    EXPECT_EQ(WebpSize(WebpTwinName(copy("a-wide.jpg"))), QSize(1200, 600)); // the web copy's twin too
    EXPECT_EQ(sizedSize("a-wide.jpg", 800), QSize(800, 400));
    PruneWebCopies(album); // the 1600 copies are no page's any more
    EXPECT_FALSE(QFileInfo::exists(sized("a-wide.jpg", 1600)));
    EXPECT_FALSE(QFileInfo::exists(WebpTwinName(sized("a-wide.jpg", 1600))));
    EXPECT_TRUE(QFileInfo::exists(WebpTwinName(sized("a-wide.jpg", 800))));
    EXPECT_TRUE(QFileInfo::exists(sized("a-wide.jpg", 800)));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

// The record keeps them: a second run makes none, a changed picture gets new ones, the pass that
// remakes the picture's web copy leaves them on record, and pictures taken off the pages lose theirs
// while a file of the same kind of name that is not ours stays.
TEST_F(SizedCopies, FollowTheRecordOfTheWebCopies) {
    album.Options.WebSize = 2000;
    jpeg("a.jpg", 2400, 1800, Red);
    jpeg("b.jpg", 2400, 1800, Blue);
    run();
    ASSERT_TRUE(placeAndMake(2));
    const std::int64_t aMade = ModifiedNs(sized("a.jpg", 800)), bMade = ModifiedNs(sized("b.jpg", 1600));
    EXPECT_FALSE(placeAndMake(2)); // all up to date

    jpeg("b.jpg", 1800, 2400, Green); // the pass remakes its web copy, the page its smaller ones
    ThumbnailCache second;
    MakeThumbnails(album, dialogs, second, {});
    EXPECT_TRUE(QFileInfo::exists(sized("a.jpg", 800)));
    EXPECT_TRUE(placeAndMake(2));
    EXPECT_EQ(ModifiedNs(sized("a.jpg", 800)), aMade);
    EXPECT_NE(ModifiedNs(sized("b.jpg", 1600)), bMade);
    EXPECT_EQ(sizedSize("b.jpg", 1600), QSize(1200, 1600));

    WriteBytes(WebCopyFilePath(album, "mine.jpg.800.jpg"), "not ours");
    album.Pages[1].Cols = 1; // b is placed no more
    PruneWebCopies(album);
    EXPECT_TRUE(QFileInfo::exists(sized("a.jpg", 800)));
    EXPECT_FALSE(QFileInfo::exists(sized("b.jpg", 800)));
    EXPECT_FALSE(QFileInfo::exists(sized("b.jpg", 1600)));
    EXPECT_FALSE(QFileInfo::exists(WebpTwinName(copy("b.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(WebpTwinName(copy("a.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(WebCopyFilePath(album, "mine.jpg.800.jpg")));

    // A copy that cannot be written (a folder stands in its place) is said once.
    jpeg("a.jpg", 2400, 1700, Red);
    ASSERT_TRUE(QFile::remove(sized("a.jpg", 800)));
    ASSERT_TRUE(QDir().mkpath(sized("a.jpg", 800)));
    placeAndMake(1);
    ASSERT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs.errors[0].startsWith(Msg(WebCopyNotWritten, album.Lang)));
    EXPECT_TRUE(QFileInfo(sized("a.jpg", 800)).isDir());
}

// Without the option nothing of this is made: no smaller copies, no second thumbnail.
TEST_F(SizedCopies, NeedTheOption) {
    album.Options.ModernPages = false;
    album.Options.HiDpi = true;
    jpeg("a.jpg", 2400, 1800);
    run();
    EXPECT_TRUE(SizedCopyLongSides(album).empty());
    EXPECT_FALSE(placeAndMake(1));
    EXPECT_FALSE(QFileInfo::exists(WebCopyDir(album)));
    EXPECT_FALSE(QFileInfo::exists(SingleDensityThumbFileName(album, 1, 1)));
}

// With thumbnails for twice the density a second file at the page's size: the two differ, and each
// is the size its screen shows.
TEST_F(SizedCopies, ThumbnailsForTwiceTheDensityComeWithOneAtThePagesSize) {
    album.Options.HiDpi = true;
    WriteBytes(path("a.jpg"), WriteJpeg(Quadrants(4000, 3000, Red, Green, Blue, White)));
    jpeg("b.jpg", 200, 100); // between the box and twice it
    run();
    EXPECT_EQ(thumbSize(1, 1), QSize(300, 225));
    EXPECT_EQ(QImageReader(SingleDensityThumbFileName(album, 1, 1)).size(), QSize(150, 112));
    EXPECT_EQ(QImageReader(SingleDensityThumbFileName(album, 1, 2)).size(), QSize(150, 75));
    EXPECT_EQ(SingleDensityThumbFileName(album, 1, 1), JoinPath(album.ThumbDir, "s_1x_1_1_a.jpg"));
    const QImage single(SingleDensityThumbFileName(album, 1, 1));
    EXPECT_PRED3(Near, single.pixelColor(110, 84), White, 24);
    // A later pass never takes it for a picture.
    album.ThumbDir = dir.path();
    album.SmallFolder = false;
    ThumbnailCache second;
    MakeThumbnails(album, dialogs, second, {});
    ThumbnailCache third;
    MakeThumbnails(album, dialogs, third, {});
    EXPECT_EQ(names(), QStringList({"a.jpg", "b.jpg"}));
}

// ---------------------------------------------------------------------------------------------------
// The worker pool

// Whatever a job throws becomes its result, in job order, whatever the number of threads: nothing
// escapes a worker thread to end the process.
TEST(OrderedWorkersPool, AnyExceptionBecomesThatJobsFailureInJobOrder) {
    constexpr std::size_t Jobs = 40;
    const auto work = [](std::size_t i) -> QString {
        switch (i % 4) {
        case 1:
            throw std::runtime_error("job " + std::to_string(i));
        case 2:
            throw std::bad_alloc();
        case 3:
            throw 42; // not even an exception class
        default:
            return QStringLiteral("made %1").arg(i);
        }
    };
    const auto failed = [](std::exception_ptr e) {
        const DecodeFailure f = FailureOf(e);
        return QStringLiteral("failed %1 %2").arg(f.error).arg(f.detail);
    };
    QStringList want;
    for (std::size_t i = 0; i < Jobs; ++i) {
        const int kinds[] = {0, UnexpectedFailure, ENOMEM, UnexpectedFailure};
        want << (i % 4 == 0 ? QStringLiteral("made %1").arg(i)
                            : QStringLiteral("failed %1 %2")
                                  .arg(kinds[i % 4])
                                  .arg(i % 4 == 1 ? QStringLiteral("job %1").arg(i) : QString()));
    }
    for (int threads : {1, 2, 4}) {
        OrderedWorkers<QString> pool(work, failed, Jobs, threads);
        QStringList got;
        for (std::size_t i = 0; i < Jobs; ++i)
            got << pool.take(i);
        EXPECT_EQ(got, want) << threads << " threads";
    }
}

} // namespace
