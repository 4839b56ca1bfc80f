// Video clips: one table of clips made here with FFmpeg's command line (tiny, a second or two each),
// each read by the program's own reader and mapped to what a page plays, the poster's orientation and
// colour; then whole albums that take clips, and clips that must be left out.
#include "creation/folderlisting.h"
#include "creation/picturefolder.h"
#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/videoreader.h"
#include "model/safefile.h"
#include "model/texts.h"
#include "support/album_builder.h"
#include "support/cli_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace pictora;
using namespace pictora::test;

namespace {

// Every source is blue with a red block in its top left corner, so where the block lands tells how
// the poster was turned.
constexpr char Source[] = "color=c=blue:s=160x96:r=25:d=2,drawbox=x=0:y=0:w=40:h=24:c=red:t=fill";

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight, NoPoster };

struct ClipCase {
    const char* file;
    QStringList make;   // ffmpeg's arguments between the inputs and the output
    const char* rotate; // the display matrix written by a second, copying step ("90", "180", "-90")
    ClipPlayback playback;
    bool portrait;
    Corner red; // where the red block is on the poster, rotation applied; NoPoster: not readable
    bool hdr = false;
    bool interlaced = false;
    bool audioFirst = false;
};

const QStringList H264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12"};
const QStringList Hevc{"-c:v",   "libx265", "-preset",  "ultrafast", "-x265-params", "log-level=error",
                       "-tag:v", "hvc1",    "-pix_fmt", "yuv420p"};
const QStringList Aac{"-c:a", "aac", "-b:a", "64k"};

const std::vector<ClipCase>& Clips() {
    static const std::vector<ClipCase> clips = {
        {"h264.mp4", H264 + Aac, nullptr, ClipPlayback::AsIs, false, TopLeft},
        // The display matrix as FFmpeg's own player applies it: "90" turns the picture a quarter to the
        // left, "-90" to the right.
        {"hevc_90.mov", Hevc + Aac, "90", ClipPlayback::WebCopy, true, BottomLeft},
        {"hevc_m90.mov", Hevc + Aac, "-90", ClipPlayback::WebCopy, true, TopRight},
        {"hevc_180.mov", Hevc, "180", ClipPlayback::WebCopy, false, BottomRight},
        {"vp9.webm",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"},
         nullptr,
         ClipPlayback::WebCopy,
         false,
         TopLeft},
        {"h264.mov", H264 + Aac, nullptr, ClipPlayback::Remux, false, TopLeft},
        {"h264.mkv", H264 + Aac, nullptr, ClipPlayback::Remux, false, TopLeft},
        {"hlg10.mov",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1",
          "-pix_fmt", "yuv420p10le", "-color_trc", "arib-std-b67", "-color_primaries", "bt2020",
          "-colorspace", "bt2020nc"},
         nullptr,
         ClipPlayback::WebCopy,
         false,
         TopLeft,
         true},
        {"interlaced.mts",
         {"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme", "-x264-params", "tff=1",
          "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts"},
         nullptr,
         ClipPlayback::WebCopy,
         false,
         TopLeft,
         false,
         true},
        {"vfr.mp4", H264 + QStringList{"-vf", "select='not(mod(n,3))+lt(n,10)'", "-vsync", "vfr"}, nullptr,
         ClipPlayback::AsIs, false, TopLeft},
        {"audiofirst.mp4", H264 + Aac + QStringList{"-map", "1:a", "-map", "0:v"}, nullptr,
         ClipPlayback::AsIs, false, TopLeft, false, false, true},
        {"old.avi", {"-c:v", "mpeg4", "-q:v", "3"}, nullptr, ClipPlayback::WebCopy, false, TopLeft},
    };
    return clips;
}

class Video : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return;
        dir_ = new QTemporaryDir;
        for (const ClipCase& c : Clips()) {
            const QString out = Path(c.file);
            const QString first = c.rotate ? out + QStringLiteral(".tmp.") + QFileInfo(out).suffix() : out;
            QStringList args{"-v",   "error", "-y",    "-f", "lavfi",         "-i",
                             Source, "-f",    "lavfi", "-i", "sine=d=2:f=440"};
            args << c.make;
            if (!c.make.contains(QStringLiteral("-map")))
                args << "-map"
                     << "0:v"
                     << "-map"
                     << "1:a";
            if (!c.make.contains(QStringLiteral("-c:a"))) args << "-an";
            args << "-t"
                 << "2" << first;
            RunFfmpeg(args);
            if (c.rotate) {
                RunFfmpeg({"-v", "error", "-y", "-i", first, "-map", "0", "-c", "copy", "-metadata:s:v:0",
                           QStringLiteral("rotate=") + c.rotate, out});
                QFile::remove(first);
            }
        }
        // Black for its first 1.2 seconds of 4: the keyframes at a tenth and a quarter show nothing.
        RunFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=blue:s=160x96:r=25:d=4,drawbox=x=0:y=0:w=40:h=24:c=red:t=fill,"
                   "drawbox=c=black:t=fill:enable='lt(t,1.2)'",
                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12",
                   Path("black.mp4")});
        QFile whole(Path("h264.mp4"));
        whole.open(QIODevice::ReadOnly);
        const QByteArray bytes = whole.readAll();
        QFile cut(Path("truncated.mp4"));
        cut.open(QIODevice::WriteOnly);
        cut.write(bytes.left(bytes.size() / 3));
        QFile(Path("empty.mp4")).open(QIODevice::WriteOnly);
        QFile junk(Path("junk.mkv"));
        junk.open(QIODevice::WriteOnly);
        junk.write(QByteArray(4096, 'x'));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-test-deps.sh)";
    }

    static QString Path(const QString& name) { return dir_->filePath(name); }
    static void RunFfmpeg(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), args);
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }

    static QTemporaryDir* dir_;
};
QTemporaryDir* Video::dir_ = nullptr;

bool IsRed(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 110;
}
bool IsBlue(QRgb c) {
    return qBlue(c) > 130 && qRed(c) < 90 && qGreen(c) < 90;
}

// Where the poster shows its red block: a point well inside each corner.
Corner RedCorner(const QImage& poster) {
    const int x0 = poster.width() / 12, x1 = poster.width() - 1 - x0;
    const int y0 = poster.height() / 12, y1 = poster.height() - 1 - y0;
    const struct {
        Corner corner;
        int x, y;
    } points[] = {{TopLeft, x0, y0}, {TopRight, x1, y0}, {BottomLeft, x0, y1}, {BottomRight, x1, y1}};
    Corner found = NoPoster;
    for (const auto& p : points)
        if (IsRed(poster.pixel(p.x, p.y))) {
            if (found != NoPoster) return NoPoster; // red in two corners: not a turned picture
            found = p.corner;
        }
    return found;
}

TEST_F(Video, EachClipHasItsPlaybackPosterOrientationAndColour) {
    for (const ClipCase& c : Clips()) {
        SCOPED_TRACE(c.file);
        const VideoProbe probe = ProbeVideo(Path(c.file));
        ASSERT_TRUE(probe.facts) << DecodeFailureText(c.file, probe.failure, 1).toStdString();
        EXPECT_NEAR(probe.facts->seconds, 2.0, 0.25);
        EXPECT_EQ(probe.facts->shownWidth() < probe.facts->shownHeight(), c.portrait);

        MemoryBudget budget(PassMemoryBudget);
        const VideoPoster poster = ReadVideoPoster(Path(c.file), &budget);
        ASSERT_FALSE(poster.image.isNull()) << DecodeFailureText(c.file, poster.failure, 1).toStdString();
        EXPECT_EQ(budget.held(), 0u);
        EXPECT_EQ(poster.image.format(), QImage::Format_RGB888);
        EXPECT_EQ(poster.image.size(), c.portrait ? QSize(96, 160) : QSize(160, 96));
        EXPECT_EQ(RedCorner(poster.image), c.red);
        EXPECT_TRUE(IsBlue(poster.image.pixel(poster.image.width() / 2, poster.image.height() / 2)))
            << std::hex << poster.image.pixel(poster.image.width() / 2, poster.image.height() / 2);
        EXPECT_EQ(poster.facts.hdr, c.hdr);
        EXPECT_EQ(poster.facts.interlaced, c.interlaced);
        EXPECT_EQ(PlaybackOf(QString::fromLatin1(c.file), poster.facts), c.playback);
        // What the header alone says leads to the same decision, except where only a frame tells.
        if (!c.interlaced) {
            EXPECT_EQ(PlaybackOf(QString::fromLatin1(c.file), *probe.facts), c.playback);
        }
        if (c.audioFirst) {
            EXPECT_EQ(poster.facts.audioCodec, QStringLiteral("aac"));
        }

        const ThumbnailPicture thumb = RenderThumbnail(Path(c.file), FirstVideoKind, 40, &budget);
        ASSERT_EQ(thumb.status, ThumbnailStatus::Made);
        EXPECT_EQ(thumb.image.size(), c.portrait ? QSize(24, 40) : QSize(40, 24));
    }
}

TEST_F(Video, AHdrClipIsToneMappedNotWashedOut) {
    const VideoPoster sdr = ReadVideoPoster(Path("h264.mp4"));
    const VideoPoster hlg = ReadVideoPoster(Path("hlg10.mov"));
    ASSERT_FALSE(sdr.image.isNull());
    ASSERT_FALSE(hlg.image.isNull());
    // The same blue, read as HLG and brought to SDR, stays a saturated blue: no grey veil.
    const QRgb blue = hlg.image.pixel(80, 60);
    EXPECT_GT(qBlue(blue), 2 * std::max(qRed(blue), qGreen(blue))) << std::hex << blue;
}

TEST_F(Video, APosterSkipsABlackStart) {
    const VideoPoster poster = ReadVideoPoster(Path("black.mp4"));
    ASSERT_FALSE(poster.image.isNull());
    EXPECT_FALSE(IsNearBlackOrFlat(poster.image));
    EXPECT_TRUE(IsBlue(poster.image.pixel(80, 60)));
    EXPECT_EQ(RedCorner(poster.image), TopLeft);
}

TEST_F(Video, BrokenClipsFailNamingWhy) {
    const struct {
        const char* file;
        int error;
    } cases[] = {{"truncated.mp4", FileNotOurs},
                 {"empty.mp4", FileCutShort},
                 {"junk.mkv", FileNotOurs},
                 {"missing.mp4", ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(ProbeVideo(Path(c.file)).facts);
        const VideoPoster poster = ReadVideoPoster(Path(c.file));
        EXPECT_TRUE(poster.image.isNull());
        EXPECT_EQ(poster.failure.error, c.error) << poster.failure.detail.toStdString();
        EXPECT_EQ(RenderThumbnail(Path(c.file), FirstVideoKind, 40).status, ThumbnailStatus::DecodeFailed);
    }
    // A named pipe with a clip's name is refused without waiting for a writer.
    const QByteArray fifo = QFile::encodeName(Path("pipe.mp4"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(ReadVideoPoster(Path("pipe.mp4")).failure.error, FileNotRegular);
}

TEST_F(Video, PlaybackRuleAndTypes) {
    ClipFacts mp4;
    mp4.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    mp4.videoCodec = QStringLiteral("h264");
    mp4.pixelFormat = QStringLiteral("yuv420p");
    mp4.avcConfig = QByteArray("\x01\x64\x00\x1f", 4);
    mp4.audioCodec = QStringLiteral("aac");
    mp4.audioProfile = 1;
    const struct {
        const char* name;
        std::function<void(ClipFacts&)> change;
        ClipPlayback playback;
    } cases[] = {
        {"a.MP4", [](ClipFacts&) {}, ClipPlayback::AsIs},
        {"a.m4v", [](ClipFacts& f) { f.audioCodec.clear(); }, ClipPlayback::AsIs},
        {"a.mov", [](ClipFacts&) {}, ClipPlayback::Remux},
        {"a.3gp", [](ClipFacts&) {}, ClipPlayback::Remux},
        {"a.mkv", [](ClipFacts& f) { f.container = QStringLiteral("matroska,webm"); }, ClipPlayback::Remux},
        {"a.mp4", [](ClipFacts& f) { f.audioCodec = QStringLiteral("mp3"); }, ClipPlayback::WebCopy},
        {"a.mp4", [](ClipFacts& f) { f.pixelFormat = QStringLiteral("yuv422p"); }, ClipPlayback::WebCopy},
        {"a.mp4", [](ClipFacts& f) { f.hdr = true; }, ClipPlayback::WebCopy},
        {"a.mp4", [](ClipFacts& f) { f.interlaced = true; }, ClipPlayback::WebCopy},
        {"a.mp4", [](ClipFacts& f) { f.videoCodec = QStringLiteral("hevc"); }, ClipPlayback::WebCopy},
        {"a.avi", [](ClipFacts& f) { f.container = QStringLiteral("avi"); }, ClipPlayback::WebCopy},
        {"a.mts", [](ClipFacts& f) { f.container = QStringLiteral("mpegts"); }, ClipPlayback::WebCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipFacts f = mp4;
        c.change(f);
        EXPECT_EQ(PlaybackOf(QString::fromLatin1(c.name), f), c.playback);
    }
    EXPECT_EQ(Mp4TypeOf(mp4), QStringLiteral("video/mp4; codecs=\"avc1.64001F, mp4a.40.2\""));
    mp4.audioCodec.clear();
    EXPECT_EQ(Mp4TypeOf(mp4), QStringLiteral("video/mp4; codecs=\"avc1.64001F\""));
}

// A folder of a picture, clips and a broken clip made into an album by the command line.
class VideoAlbum : public Video {
protected:
    void SetUp() override {
        Video::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(album_.isValid());
        SavePicture(album_.filePath("a.jpg"), 64, 48);
        for (const char* clip : {"h264.mp4", "hevc_90.mov", "truncated.mp4", "h264.mov"})
            ASSERT_TRUE(QFile::copy(Path(clip), album_.filePath(QString::fromLatin1(clip).toUpper())));
    }
    QTemporaryDir album_;
};

TEST_F(VideoAlbum, ClipsAreItemsAfterThePicturesAndABrokenOneIsLeftOut) {
    const CliRun run =
        Cli({"new", album_.path(), "--videos", "--lang", "en", "--save", album_.filePath("a.alb")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // The broken clip is named with the reason, and the album is made without it.
    EXPECT_TRUE(run.err.contains("TRUNCATED.MP4: File error!")) << run.err.constData();
    const QStringList lines = ReadPageLines(album_.filePath("index.htm"));
    const QString page = lines.join(QLatin1Char('\n'));
    // Numbered after the picture, MP4 before MOV as the kinds go; the thumbnails carry the kind.
    EXPECT_TRUE(page.contains(QStringLiteral("s_1_1_a.jpg"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("s_1_13_H264.jpg")));
    EXPECT_TRUE(page.contains(QStringLiteral("s_1_15_HEVC_90.jpg")));
    EXPECT_FALSE(page.contains(QStringLiteral("TRUNCATED")));
    // Each clip is marked as one, with its length, also for screen readers. The play sign is outside
    // Windows-1251, so the page holds its reference; the space before the length does not break.
    EXPECT_TRUE(page.contains(QStringLiteral("<br>") + QChar(0x25B6) + QChar(0xA0) + QStringLiteral("0:02")));
    QFile index(album_.filePath("index.htm"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("<br>&#9654;\xA0"
                                         "0:02\r\n"));
    EXPECT_TRUE(page.contains(QStringLiteral("alt=\"H264.MP4 (video, 0:02)\"")));
    // A portrait clip's thumbnail is portrait.
    const QImage thumb(album_.filePath("small/s_1_15_HEVC_90.jpg"));
    EXPECT_LT(thumb.width(), thumb.height());

    // Each clip's page plays what every browser plays: the MP4 itself, the MOV's streams remuxed, the
    // HEVC clip encoded again upright; the poster is the clip's own, the original offered for download.
    const QString mp4 = ReadPageLines(album_.filePath("1_13_H264.htm")).join(QLatin1Char('\n'));
    EXPECT_TRUE(mp4.contains(QStringLiteral("<video controls playsinline preload=\"metadata\" "
                                            "poster=\"pictora-web/H264.MP4.jpg\" width=\"160\" height=\"96\">"
                                            "<source src=\"H264.MP4\" type='video/mp4; codecs=\"avc1.")))
        << mp4.toStdString();
    EXPECT_TRUE(mp4.contains(QStringLiteral(", mp4a.40.2\"'></video>")));
    EXPECT_TRUE(mp4.contains(QStringLiteral("<a href=\"H264.MP4\" download>original (MP4)</a>")));
    EXPECT_FALSE(QFile::exists(album_.filePath("pictora-web/H264.MP4.mp4")));
    const QString mov = ReadPageLines(album_.filePath("1_15_H264.htm")).join(QLatin1Char('\n'));
    EXPECT_TRUE(mov.contains(
        QStringLiteral("<source src=\"pictora-web/H264.MOV.mp4\" type='video/mp4; codecs=\"avc1.")))
        << mov.toStdString();
    const VideoProbe remuxed = ProbeVideo(album_.filePath("pictora-web/H264.MOV.mp4"));
    ASSERT_TRUE(remuxed.facts);
    EXPECT_EQ(PlaybackOf(QStringLiteral("x.mp4"), *remuxed.facts), ClipPlayback::AsIs);
    const QString hevc = ReadPageLines(album_.filePath("1_15_HEVC_90.htm")).join(QLatin1Char('\n'));
    EXPECT_TRUE(hevc.contains(
        QStringLiteral("width=\"96\" height=\"160\"><source src=\"pictora-web/HEVC_90.MOV.mp4\" "
                       "type='video/mp4; codecs=\"avc1.64")))
        << hevc.toStdString();
    const VideoProbe copy = ProbeVideo(album_.filePath("pictora-web/HEVC_90.MOV.mp4"));
    ASSERT_TRUE(copy.facts);
    EXPECT_EQ(copy.facts->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(copy.facts->rotation, 0); // turned in its pixels
    EXPECT_EQ(QSize(copy.facts->width, copy.facts->height), QSize(96, 160));
    EXPECT_EQ(copy.facts->audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(PlaybackOf(QStringLiteral("x.mp4"), *copy.facts), ClipPlayback::AsIs);
    const VideoPoster copyPoster = ReadVideoPoster(album_.filePath("pictora-web/HEVC_90.MOV.mp4"));
    ASSERT_FALSE(copyPoster.image.isNull());
    EXPECT_EQ(RedCorner(copyPoster.image), BottomLeft);
    const QDateTime made = QFileInfo(album_.filePath("pictora-web/HEVC_90.MOV.mp4")).lastModified();

    // A second run opens no clip: their facts and thumbnails are kept.
    ASSERT_TRUE(QFile::exists(album_.filePath("small/.pictora-clips")));
    const CliRun again = Cli({"regen", album_.filePath("a.alb"), "--lang", "en"});
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_EQ(ReadPageLines(album_.filePath("index.htm")), lines);
    EXPECT_EQ(QFileInfo(album_.filePath("pictora-web/HEVC_90.MOV.mp4")).lastModified(), made);

    // A clip gone takes its copies with it; a file of the user's in the folder stays.
    QFile user(album_.filePath("pictora-web/mine.mp4"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.close();
    ASSERT_TRUE(QFile::remove(album_.filePath("HEVC_90.MOV")));
    const CliRun third = Cli({"regen", album_.filePath("a.alb"), "--lang", "en"});
    EXPECT_EQ(third.exitCode, 0) << third.err.constData();
    EXPECT_FALSE(QFile::exists(album_.filePath("pictora-web/HEVC_90.MOV.mp4")));
    EXPECT_FALSE(QFile::exists(album_.filePath("pictora-web/HEVC_90.MOV.jpg")));
    EXPECT_TRUE(QFile::exists(album_.filePath("pictora-web/H264.MOV.mp4")));
    EXPECT_TRUE(QFile::exists(album_.filePath("pictora-web/mine.mp4")));
}

TEST_F(VideoAlbum, WithoutTheOptionClipsAreCountedAndTheAlbumIsAsBefore) {
    EXPECT_EQ(VideoFilesLeftOut(album_.path(), false), 4);
    EXPECT_EQ(VideoFilesLeftOut(album_.path(), true), 0);
    const CliRun run = Cli({"new", album_.path(), "--lang", "en"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Video clips left out of the album: 4.")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("--videos"));
    EXPECT_FALSE(QFile::exists(album_.filePath("small/.pictora-clips")));
    const QString page = ReadPageLines(album_.filePath("index.htm")).join(QLatin1Char('\n'));
    EXPECT_FALSE(page.contains(QStringLiteral("H264")));
    EXPECT_EQ(PictureFileNames(ListFolder(album_.path()), false, true),
              (QStringList{"a.jpg", "H264.MP4", "TRUNCATED.MP4", "H264.MOV", "HEVC_90.MOV"}));
    EXPECT_FALSE(QDir(album_.filePath("pictora-web")).exists());
}

// Every clip of the table in one album, each page's video played by Chromium from the disk and from a
// server. Needs /usr/bin/chromium and tests/browser's node packages; PICTORA_NO_BROWSER=1 skips it.
TEST_F(Video, ChromiumPlaysEveryPagesVideo) {
    if (qEnvironmentVariableIsSet("PICTORA_NO_BROWSER")) GTEST_SKIP() << "PICTORA_NO_BROWSER is set";
    const QString browserDir = QDir::cleanPath(QStringLiteral(PICTORA_TEST_DATA "/../browser"));
    const QString chromium = qEnvironmentVariableIsSet("PICTORA_CHROMIUM")
                                 ? qEnvironmentVariable("PICTORA_CHROMIUM")
                                 : QStringLiteral("/usr/bin/chromium");
    ASSERT_TRUE(QFileInfo::exists(chromium)) << "chromium is missing: run scripts/install-test-deps.sh";
    ASSERT_TRUE(QFileInfo::exists(browserDir + "/node_modules/playwright-core"));
    QTemporaryDir album;
    QJsonArray clips;
    for (const ClipCase& c : Clips()) {
        ASSERT_TRUE(QFile::copy(Path(c.file), album.filePath(c.file)));
    }
    const CliRun run = Cli({"new", album.path(), "--videos", "--lang", "en", "--cols", "4", "--rows", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The pages as the album numbered them: the clips in kind order, by name within a kind.
    QStringList names;
    for (const ClipCase& c : Clips())
        names << QString::fromLatin1(c.file);
    const QStringList ordered = PictureFileNames(ListFolder(album.path()), false, true);
    for (int i = 0; i < ordered.size(); ++i) {
        const ClipCase& c = Clips()[static_cast<std::size_t>(names.indexOf(ordered[i]))];
        int kind = 0;
        for (int k = FirstVideoKind; k <= LastVideoKind && !kind; ++k)
            if (MatchesPattern(ordered[i], KindPattern(k))) kind = k;
        const QString page =
            QStringLiteral("1_%1_%2.htm").arg(kind).arg(QFileInfo(ordered[i]).completeBaseName());
        ASSERT_TRUE(QFile::exists(album.filePath(page))) << page.toStdString();
        clips.append(QJsonObject{{"page", page}, {"seconds", 2.0}, {"portrait", c.portrait}});
    }
    QFile manifest(album.filePath("manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(QJsonDocument(QJsonObject{{"root", album.path()}, {"clips", clips}}).toJson());
    manifest.close();
    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PICTORA_CHROMIUM", chromium);
    node.setProcessEnvironment(env);
    node.start("node", {browserDir + "/check_videos.js", manifest.fileName()});
    ASSERT_TRUE(node.waitForStarted()) << "node is missing";
    const bool finished = node.waitForFinished(300000);
    const QString out = QString::fromUtf8(node.readAll());
    if (!finished) node.kill();
    EXPECT_TRUE(finished) << out.toStdString();
    EXPECT_TRUE(out.contains("all checks passed")) << out.toStdString();
}

} // namespace
