// JPEG files carrying EXIF fields of the test's choosing, written with libexif.
#pragma once

#include <QByteArray>

#include <libexif/exif-data.h>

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

// A small JPEG whose APP1 segment, right after the start of image, holds the fields in the given byte
// order; no fields, no APP1 segment.
QByteArray JpegWithExif(const std::vector<ExifField>& fields, ExifByteOrder order = EXIF_BYTE_ORDER_INTEL);

// The JPEG with an XMP APP1 segment holding the packet put right after the start of image.
QByteArray WithXmp(const QByteArray& jpeg, const QByteArray& packet);

// An XMP packet whose dc:description holds the entries, each a language and its text.
QByteArray XmpWithDescription(const std::vector<std::pair<const char*, const char*>>& entries);

// An XMP packet with a description ("Harbour") and the IPTC alt text: entries of a language and its
// text, in the namespace ns (the IPTC core's unless another is given).
QByteArray XmpWithAltText(const std::vector<std::pair<const char*, const char*>>& alt,
                          const char* ns = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/");

} // namespace pictora::test
