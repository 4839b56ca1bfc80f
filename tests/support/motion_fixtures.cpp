/*
 * Produces the bytes of moving photos by running ffmpeg for the clips and joining them with JPEG
 * stills, XMP and maker notes from the EXIF helpers. The clips are made on the first call of
 * MotionClips::get() and shared from then on, so a test looks at unavailable before it uses them.
 * Uuid ties the parts together: it is written into the MOV clips, and WithIdentifier finds it
 * there to swap in another.
 */
#include "support/motion_fixtures.h"

#include "support/exif_fixtures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace pictora::test {

namespace {

// A clip of 0.3 s, 64 x 48, H.264, with the arguments given before the output file.
QByteArray MakeClip(const QTemporaryDir& dir, const QString& name, const QStringList& extra) {
    const QString out = dir.filePath(name);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                        QStringLiteral("-i"), QStringLiteral("color=c=red:s=64x48:d=0.3"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p")} +
                extra + QStringList{out});
    // False on a failed start as well as after 60 seconds; either way the caller sees an empty
    // clip.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files live in a temporary directory that goes when this returns, so MakeClip hands back
// their bytes, not their paths.
MotionClips Made() {
    MotionClips c;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        c.unavailable = QStringLiteral("ffmpeg is not installed (scripts/install-test-deps.sh)");
        return c;
    }
    QTemporaryDir dir;
    c.mp4 = MakeClip(dir, QStringLiteral("clip.mp4"), {});
    // Without use_metadata_tags the MOV writer drops keys it does not know, this identifier among
    // them.
    const QStringList id{QStringLiteral("-movflags"), QStringLiteral("use_metadata_tags"),
                         QStringLiteral("-metadata"),
                         QStringLiteral("com.apple.quicktime.content.identifier=") + QLatin1String(Uuid)};
    c.mov = MakeClip(dir, QStringLiteral("live.mov"), id);
    // The plus adds faststart to the flags in id; without it the second -movflags would replace
    // the first and the identifier would be lost.
    c.movFastStart = MakeClip(dir, QStringLiteral("fast.mov"),
                              QStringList(id) << QStringLiteral("-movflags") << QStringLiteral("+faststart"));
    c.movWithoutId = MakeClip(dir, QStringLiteral("plain.mov"), {});
    if (c.mp4.isEmpty() || c.mov.isEmpty() || c.movFastStart.isEmpty() || c.movWithoutId.isEmpty())
        c.unavailable = QStringLiteral("ffmpeg could not make the clips");
    return c;
}

} // namespace

// The static is initialised once even when several threads call, and the reference holds until the
// program ends.
const MotionClips& MotionClips::get() {
    static const MotionClips clips = Made();
    return clips;
}

// The lengths must match because a MOV stores the sizes and offsets of its parts, which a longer
// or shorter text would falsify. Every occurrence is replaced; a clip without Uuid comes back
// unchanged.
QByteArray WithIdentifier(const QByteArray& mov, const char* id) {
    Q_ASSERT(qstrlen(id) == qstrlen(Uuid));
    return QByteArray(mov).replace(QByteArray(Uuid), QByteArray(id));
}

QByteArray Still() {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return JpegWithExif({}, EXIF_BYTE_ORDER_MOTOROLA, picture);
}

// The XMP of a Motion Photo as phones write it: the flags on rdf:Description (under the prefix the
// writer chose), the Container directory of the still and the clip.
QByteArray MotionXmp(const QByteArray& flags, qint64 clipLength, const char* prefix,
                     const QByteArray& moreItems) {
    // The prefix is bound to the camera namespace here, so flags must use the same one. Both flags
    // and moreItems go in as they are, unescaped.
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

// The clip must be the very last bytes: a reader finds its start by counting Item:Length back from
// the end. With a clip of 2000 bytes in a file of 5000, it starts at 3000.
QByteArray MotionPhotoJpeg(const QByteArray& clip) {
    return WithXmp(Still(), MotionXmp("GCamera:MotionPhoto=\"1\"", clip.size())) + clip;
}

// The identifier lands at 44 because 14 bytes of header, 2 of entry count, two entries of 12 and 4
// for the next IFD come before it. A shift of 4 writes 48 as the offset while the text stays at
// 44. The offset is a single byte, so 44 + shift must stay within 0 to 255.
QByteArray AppleMakerNote(const char* id, int shift) {
    QByteArray note("Apple iOS\0\0\x01MM", 14);
    note += QByteArray("\x00\x02", 2);                                          // two entries
    note += QByteArray("\x00\x01\x00\x09\x00\x00\x00\x01\x00\x00\x00\x0e", 12); // tag 1, a number
    note += QByteArray("\x00\x11\x00\x02\x00\x00\x00\x25\x00\x00\x00", 11) +    // tag 17, 37 bytes
            static_cast<char>(44 + shift);
    note += QByteArray(4, '\0'); // no next IFD
    return note + id + '\0';
}

// The note's offset counts from its own start, so it holds wherever the note ends up in the EXIF
// block.
QByteArray LiveStillJpeg(const char* id) {
    return JpegWithExif({{EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED, AppleMakerNote(id)},
                         {EXIF_IFD_0, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, AsciiValue("Apple")}},
                        EXIF_BYTE_ORDER_MOTOROLA);
}

} // namespace pictora::test
