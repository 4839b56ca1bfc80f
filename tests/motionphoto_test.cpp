// Motion Photos and Live Photos: which clip a photo carries, which identifier a still and a clip share.
// The clips are made by the ffmpeg command line (a test-only tool).
#include "imaging/motionphoto.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace pictora;
using namespace pictora::test;

namespace {

const char* const Uuid = "1f2e3d4c-aaaa-bbbb-cccc-0123456789ab";
const char* const UuidUpper = "1F2E3D4C-AAAA-BBBB-CCCC-0123456789AB";

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Clips made once for the whole program: a tiny MP4, and MOVs with and without the content identifier
// (moov after the media, as a camera writes it, and before it).
class Clips {
public:
    static const Clips& get() {
        static const Clips clips;
        return clips;
    }
    QString unavailable;
    QByteArray mp4, mov, movFastStart, movWithoutId;

private:
    Clips() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
            unavailable = QStringLiteral("ffmpeg is not installed (scripts/install-test-deps.sh)");
            return;
        }
        mp4 = make(QStringLiteral("clip.mp4"), {});
        const QStringList id{QStringLiteral("-movflags"), QStringLiteral("use_metadata_tags"),
                             QStringLiteral("-metadata"),
                             QStringLiteral("com.apple.quicktime.content.identifier=") + QLatin1String(Uuid)};
        mov = make(QStringLiteral("live.mov"), id);
        movFastStart = make(QStringLiteral("fast.mov"),
                            QStringList(id) << QStringLiteral("-movflags") << QStringLiteral("+faststart"));
        movWithoutId = make(QStringLiteral("plain.mov"), {});
        if (mp4.isEmpty() || mov.isEmpty() || movFastStart.isEmpty() || movWithoutId.isEmpty())
            unavailable = QStringLiteral("ffmpeg could not make the clips");
    }
    QByteArray make(const QString& name, const QStringList& extra) {
        const QString out = dir_.filePath(name);
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                QStringList{
                    QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=red:s=64x48:d=0.3"), QStringLiteral("-c:v"),
                    QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")} +
                    extra + QStringList{out});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
        return ReadAll(out);
    }
    QTemporaryDir dir_;
};

class MotionPhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Clips::get().unavailable.isEmpty()) GTEST_SKIP() << Clips::get().unavailable.toStdString();
    }
    const Clips& clips = Clips::get();
};

QByteArray Still() {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return JpegWithExif({}, EXIF_BYTE_ORDER_MOTOROLA, picture);
}

// The XMP of a Motion Photo as phones write it: the flags on rdf:Description (under the prefix the
// writer chose), the Container directory of the still and the clip.
QByteArray MotionXmp(const QByteArray& flags, qint64 clipLength, const char* prefix = "GCamera",
                     const QByteArray& moreItems = {}) {
    const QByteArray p(prefix);
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
           "xmlns:" +
           p +
           "=\"http://ns.google.com/photos/1.0/camera/\" "
           "xmlns:Container=\"http://ns.google.com/photos/1.0/container/\" "
           "xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\" " +
           flags +
           "><Container:Directory><rdf:Seq>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Mime=\"image/jpeg\" "
           "Item:Semantic=\"Primary\" Item:Length=\"0\" Item:Padding=\"0\"/></rdf:li>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Mime=\"video/mp4\" "
           "Item:Semantic=\"MotionPhoto\" Item:Length=\"" +
           QByteArray::number(clipLength) + "\" Item:Padding=\"0\"/></rdf:li>" + moreItems +
           "</rdf:Seq></Container:Directory></rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace

// A photo whose tags are right and whose clip is where they say is a Motion Photo, whichever form its
// tags take; the range found is exactly the clip. Tags that lie, or a clip that is not there, make a
// plain photo.
TEST_F(MotionPhotoTest, ClipFoundWhereTheTagsSayOrPlainPhoto) {
    const QByteArray& mp4 = clips.mp4;
    const qint64 n = mp4.size();
    const QByteArray depthItem =
        "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Mime=\"image/jpeg\" "
        "Item:Semantic=\"Depth\" Item:Length=\"100\"/></rdf:li>";
    struct Case {
        const char* name;
        QByteArray xmp;
        QByteArray appended;
        bool motion;
    };
    const Case cases[] = {
        {"directory", MotionXmp("GCamera:MotionPhoto=\"1\" GCamera:MotionPhotoVersion=\"1\"", n), mp4, true},
        {"Samsung's prefix", MotionXmp("Camera:MotionPhoto=\"1\"", n, "Camera"), mp4, true},
        {"flag as an element",
         MotionXmp("", n).replace("<Container:Directory>", "<GCamera:MotionPhoto>1</GCamera:MotionPhoto>"
                                                           "<Container:Directory>"),
         mp4, true},
        {"an item after the clip", MotionXmp("GCamera:MotionPhoto=\"1\"", n, "GCamera", depthItem),
         mp4 + QByteArray(100, 'd'), true},
        {"MicroVideo",
         XmpPacket(" xmlns:GCamera=\"http://ns.google.com/photos/1.0/camera/\" "
                   "GCamera:MicroVideo=\"1\" GCamera:MicroVideoOffset=\"" +
                       QByteArray::number(n) + "\"",
                   ""),
         mp4, true},
        {"no flag", MotionXmp("", n), mp4, false},
        {"flag 0", MotionXmp("GCamera:MotionPhoto=\"0\"", n), mp4, false},
        {"tags but no clip", MotionXmp("GCamera:MotionPhoto=\"1\"", n), {}, false},
        {"length one short", MotionXmp("GCamera:MotionPhoto=\"1\"", n - 1), mp4, false},
        {"length one long", MotionXmp("GCamera:MotionPhoto=\"1\"", n + 1), mp4, false},
        {"no ftyp there", MotionXmp("GCamera:MotionPhoto=\"1\"", n), QByteArray(n, '\0'), false},
        {"length past the start", MotionXmp("GCamera:MotionPhoto=\"1\"", qint64{1} << 40), mp4, false},
        {"negative length", MotionXmp("GCamera:MotionPhoto=\"1\"", -n), mp4, false},
        {"length not a number",
         MotionXmp("GCamera:MotionPhoto=\"1\"", n)
             .replace("Item:Length=\"" + QByteArray::number(n) + "\"", "Item:Length=\"lots\""),
         mp4, false},
        {"MicroVideo offset past the start",
         XmpPacket(" xmlns:GCamera=\"http://ns.google.com/photos/1.0/camera/\" "
                   "GCamera:MicroVideo=\"1\" GCamera:MicroVideoOffset=\"99999999\"",
                   ""),
         mp4, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = WithXmp(Still(), c.xmp) + c.appended;
        const std::optional<ByteRange> clip = MotionPhotoClip(file);
        ASSERT_EQ(clip.has_value(), c.motion);
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        WriteAll(path, file);
        EXPECT_EQ(ReadMotionPhotoClip(path), clip);
        if (!clip) continue;
        EXPECT_TRUE(file.mid(clip->offset, clip->length) == mp4);
    }
}

// A HEIF Motion Photo: the clip in an mpvd box after the HEIF boxes (so that the file stays one a
// HEIF reader takes), its tags in the XMP item.
TEST_F(MotionPhotoTest, HeifMotionPhoto) {
    const QByteArray& mp4 = clips.mp4;
    const QByteArray xmp = MotionXmp("GCamera:MotionPhoto=\"1\"", mp4.size());
    const QByteArray heif = HeifWithMetadata({{}, xmp});
    ASSERT_FALSE(heif.isEmpty());
    QByteArray mpvd(4, '\0');
    qToBigEndian(static_cast<quint32>(8 + mp4.size()), mpvd.data());
    const QByteArray file = heif + mpvd + "mpvd" + mp4;
    const std::optional<ByteRange> clip = MotionPhotoClip(file);
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, (ByteRange{heif.size() + 8, mp4.size()}));
    EXPECT_FALSE(MotionPhotoClip(heif)); // the tags, but the clip is gone
}

// A still and a clip of one Live Photo carry the same identifier, however each keeps it; files without
// one carry none, and the identifier is compared in one letter case.
TEST_F(MotionPhotoTest, LivePhotoIdentifiers) {
    QTemporaryDir dir;
    const QString mov = dir.filePath(QStringLiteral("IMG_0001.MOV"));
    for (const QByteArray* clip : {&clips.mov, &clips.movFastStart}) {
        EXPECT_EQ(MovieContentIdentifier(*clip), QLatin1String(UuidUpper));
        WriteAll(mov, *clip);
        EXPECT_EQ(ReadMovieContentIdentifier(mov), QLatin1String(UuidUpper));
    }
    EXPECT_EQ(MovieContentIdentifier(clips.movWithoutId), QString());
    EXPECT_EQ(MovieContentIdentifier(clips.mp4), QString());

    // Apple's maker note: its name, version, byte order, one IFD whose offsets count from its start.
    const auto appleNote = [](const QByteArray& offset) {
        QByteArray note("Apple iOS\0\0\x01MM", 14);
        note += QByteArray("\x00\x02", 2);                                          // two entries
        note += QByteArray("\x00\x01\x00\x09\x00\x00\x00\x01\x00\x00\x00\x0e", 12); // tag 1, a number
        note += QByteArray("\x00\x11\x00\x02\x00\x00\x00\x25", 8) + offset;         // tag 17, 37 bytes
        note += QByteArray(4, '\0');                                                // no next IFD
        return note + Uuid + '\0';                                                  // at 44
    };
    const QByteArray note = appleNote(QByteArray("\x00\x00\x00\x2c", 4));
    const QByteArray notePastItsEnd = appleNote(QByteArray("\x00\x00\x00\x2d", 4));
    const QByteArray withNote =
        JpegWithExif({{EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED, note},
                      {EXIF_IFD_0, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, AsciiValue("Apple")}},
                     EXIF_BYTE_ORDER_MOTOROLA);
    const QByteArray withXmp = WithXmp(
        Still(), XmpPacket(" xmlns:apple=\"http://ns.apple.com/photos/1.0/\" apple:ContentIdentifier=\"" +
                               QByteArray(Uuid) + "\"",
                           ""));
    struct Case {
        const char* name;
        QByteArray file;
        const char* id;
    };
    const Case cases[] = {
        {"maker note", withNote, UuidUpper},
        {"XMP", withXmp, UuidUpper},
        {"HEIF maker note",
         HeifWithMetadata(
             {HeifExifItem(ExifBlock({{EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED, note}},
                                     EXIF_BYTE_ORDER_MOTOROLA)),
              {}}),
         UuidUpper},
        {"no identifier", Still(), ""},
        {"another maker's note",
         JpegWithExif({{EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED, "Nikon\0\x02\x10\0\0MM"}}),
         ""},
        {"identifier past the note",
         JpegWithExif({{EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED, notePastItsEnd}},
                      EXIF_BYTE_ORDER_MOTOROLA),
         ""},
        {"identifier of spaces", QByteArray(withNote).replace(QByteArray(Uuid), QByteArray(36, ' ')), ""},
        {"XMP of another namespace",
         QByteArray(withXmp).replace("http://ns.apple.com/", "http://example.org/"), ""},
    };
    const QString still = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StillContentIdentifier(PhotoMetadataOf(c.file)), QLatin1String(c.id));
        WriteAll(still, c.file);
        EXPECT_EQ(ReadStillContentIdentifier(still), QLatin1String(c.id));
    }
}

// Clips cut short, boxes whose sizes lie, and a moov beyond the bound: no identifier, no crash.
TEST_F(MotionPhotoTest, DamagedClipsCarryNoIdentifier) {
    const QByteArray& mov = clips.mov;
    const qsizetype moov = mov.indexOf("moov") - 4;
    ASSERT_GT(moov, 0);
    QByteArray huge = mov;
    huge.replace(moov, 4, QByteArray("\x7f\xff\xff\xff", 4));
    QByteArray zeroSized = mov;
    zeroSized.replace(0, 4, QByteArray(4, '\0')); // the first box "to the end" hides the moov
    QByteArray largeSize = mov;
    largeSize.replace(moov, 4, QByteArray("\x00\x00\x00\x01", 4)); // a 64-bit size that is no size
    const QByteArray cases[] = {
        mov.left(mov.size() - 1),       mov.left(moov + 100), huge, zeroSized, largeSize, QByteArray(),
        QByteArray("\0\0\0\x08moov", 8)};
    for (const QByteArray& c : cases)
        EXPECT_EQ(MovieContentIdentifier(c), QString()) << c.size();
    // The identifier's own item cut: a key count past the box, an item number past the keys.
    QByteArray manyKeys = mov;
    const qsizetype keys = mov.indexOf("keys");
    manyKeys.replace(keys + 8, 4, QByteArray("\xff\xff\xff\xff", 4));
    EXPECT_EQ(MovieContentIdentifier(manyKeys), QLatin1String(UuidUpper)); // the keys there still count
    QByteArray wrongItem = mov;
    const qsizetype ilst = mov.indexOf("ilst");
    wrongItem.replace(ilst + 8, 4, QByteArray("\x00\x00\x00\x09", 4));
    EXPECT_EQ(MovieContentIdentifier(wrongItem), QString());
}
