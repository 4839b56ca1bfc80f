// JPEG files carrying EXIF fields of the test's choosing, written with libexif.
#pragma once

#include <QByteArray>
#include <QImage>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <utility>
#include <vector>

namespace pictora::test {

// One EXIF field as it goes into the file.
struct ExifField {
    ExifIfd ifd;
    ExifTag tag;
    ExifFormat format;
    QByteArray value;
};

// An ASCII field's value: the text and its terminating zero.
QByteArray AsciiValue(const char* text);

// SHORT and RATIONAL values in the given byte order.
QByteArray ShortValue(ExifShort value, ExifByteOrder order = EXIF_BYTE_ORDER_INTEL);
QByteArray RationalValue(const std::vector<ExifRational>& values,
                         ExifByteOrder order = EXIF_BYTE_ORDER_INTEL);

// An EXIF block as a JPEG's APP1 segment holds it ("Exif\0\0" and the TIFF data) with the fields in the
// given byte order, and the thumbnail (a JPEG) when one is given.
QByteArray ExifBlock(const std::vector<ExifField>& fields, ExifByteOrder order = EXIF_BYTE_ORDER_INTEL,
                     const QByteArray& thumbnail = {});

// A small JPEG (of picture, or 16 x 12 dark cyan) whose APP1 segment, right after the start of image,
// holds the fields in the given byte order, and the thumbnail (a JPEG) when one is given; no fields, no
// APP1 segment.
QByteArray JpegWithExif(const std::vector<ExifField>& fields, ExifByteOrder order = EXIF_BYTE_ORDER_INTEL,
                        const QByteArray& thumbnail = {}, const QImage& picture = {});
inline QByteArray JpegWithExif(const std::vector<ExifField>& fields, ExifByteOrder order,
                               const QImage& picture) {
    return JpegWithExif(fields, order, QByteArray(), picture);
}

// The JPEG with a segment (marker 0xE1 for APP1) holding body put right after the start of image.
QByteArray WithSegment(const QByteArray& jpeg, unsigned char marker, const QByteArray& body);

// The JPEG with an XMP APP1 segment holding the packet put right after the start of image.
QByteArray WithXmp(const QByteArray& jpeg, const QByteArray& packet);

// An XMP packet of one rdf:Description with the attributes and property elements given, written as
// they are; the dc, exif, aux and exifEX prefixes are declared.
QByteArray XmpPacket(const QByteArray& attributes, const QByteArray& elements);

// An XMP packet whose dc:description holds the entries, each a language and its text.
QByteArray XmpWithDescription(const std::vector<std::pair<const char*, const char*>>& entries);

// An XMP packet with a description ("Harbour") and the IPTC alt text: entries of a language and its
// text, in the namespace ns (the IPTC core's unless another is given).
QByteArray XmpWithAltText(const std::vector<std::pair<const char*, const char*>>& alt,
                          const char* ns = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/");

} // namespace pictora::test
