// Motion Photos and Live Photos: which clip a photo carries, which identifier a still and a clip share.
// The clips are made by the ffmpeg command line (a test-only tool).
#include "imaging/motionphoto.h"
#include "support/exif_fixtures.h"
#include "support/heic_metadata_fixtures.h"
#include "support/motion_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace pictora;
using namespace pictora::test;

namespace {

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class MotionPhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MotionClips::get().unavailable.isEmpty())
            GTEST_SKIP() << MotionClips::get().unavailable.toStdString();
    }
    const MotionClips& clips = MotionClips::get();
};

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
    // Read from a file, the same; one without the mpvd box is not read whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PXL_1.MP.heic"));
    WriteAll(path, file);
    EXPECT_EQ(ReadMotionPhotoClip(path), clip);
    WriteAll(path, heif);
    EXPECT_FALSE(ReadMotionPhotoClip(path));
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

    const QByteArray note = AppleMakerNote(Uuid);
    const QByteArray notePastItsEnd = AppleMakerNote(Uuid, 1);
    const QByteArray withNote = LiveStillJpeg(Uuid);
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
