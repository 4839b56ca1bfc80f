// The segments at the start of a JPEG file, before its picture data: where EXIF, XMP and the other
// metadata live. One walker for every reader and writer of them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace pictora {

// One segment: its marker (0xE1 for APP1), where it starts (its 0xFF byte) and its body (after the
// two length bytes).
struct JpegSegment {
    unsigned char marker = 0;
    qsizetype at = 0;
    QByteArrayView body;

    qsizetype end() const { return at + 4 + body.size(); }
};

// The names that open the APP1 bodies of EXIF and XMP, terminating zeros included.
inline const QByteArray ExifSegmentName("Exif\0\0", 6);
inline const QByteArray XmpSegmentName("http://ns.adobe.com/xap/1.0/", 29);
inline const QByteArray XmpExtensionSegmentName("http://ns.adobe.com/xmp/extension/", 35);

// Walks the segments of a JPEG that come before its picture data, calling visit(segment) for each one
// that lies whole within the data until visit returns false. Returns where the walk stopped: the start
// of the picture data (its 0xFFDA marker), the end of the picture, a byte that is no marker or the
// segment visit refused; for a segment cut by the end of the data, the end it would need (-1 when not
// even its length is there); 0 for data that is no JPEG.
template <class Visit> qsizetype WalkJpegSegments(QByteArrayView jpeg, Visit visit) {
    if (!jpeg.startsWith("\xFF\xD8")) return 0;
    qsizetype at = 2;
    for (;;) {
        if (at + 4 > jpeg.size()) return -1;
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return at;
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return at; // the picture data, or the end of the picture
        const qsizetype length =
            (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2) return at;
        if (at + 2 + length > jpeg.size()) return at + 2 + length;
        if (!visit(JpegSegment{marker, at, jpeg.sliced(at + 4, length - 2)})) return at;
        at += 2 + length;
    }
}

// How many bytes from the start of a JPEG hold its metadata: the APPn and comment segments that follow
// the start of image. Beyond head's size when they reach past it (-1: not known yet).
qsizetype JpegMetadataEnd(QByteArrayView head);

// The body of the first whole APP1 segment of a JPEG whose body starts with name, name included;
// nothing when there is none.
QByteArray JpegApp1Segment(QByteArrayView jpeg, const QByteArray& name);

// The first bytes of the file at path that hold its metadata segments: 16 KiB, more only while the
// metadata goes on, never more than 128 KiB (EXIF and XMP segments hold at most 64 KiB each and come
// before the picture data, so a picture's first bytes hold them however large it is). Nothing when the
// file is not a regular file or cannot be read.
std::optional<QByteArray> ReadJpegMetadataStart(const QString& path);

} // namespace pictora
