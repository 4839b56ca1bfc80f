// What a photo says about itself in its EXIF and XMP data, wherever the file keeps them: a JPEG in its
// APP1 segments, a HEIF or AVIF file in metadata items that may lie anywhere in it. One reader of each
// container, one loading of EXIF through libexif, one reading of the caption fields.
#pragma once

#include "imaging/picturelimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <libexif/exif-data.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pictora {

struct ExifDataUnref {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataUnref>;

// Which fields libexif keeps: those it knows, or every one (the older serial number field among them).
enum class ExifFields { Known, All };

// libexif's reading of an EXIF block ("Exif\0\0" and the TIFF data, as in a JPEG's APP1 segment), as the
// block is: no mandatory fields made up (a date of today among them). Damaged blocks give what libexif
// could read; null only when libexif cannot allocate.
ExifDataPtr LoadExif(QByteArrayView block, ExifFields fields = ExifFields::Known);

// Whether the data starts as a HEIF file (HEIC, AVIF...) does: with an ftyp box.
bool IsHeifData(QByteArrayView start);

// One EXIF or XMP item of a HEIF file.
struct HeifMetadataItem {
    enum Type { Exif, Xmp };
    Type type = Exif;
    std::uint32_t id = 0;
    QByteArray bytes; // as stored: for EXIF, 4 bytes giving the offset of the TIFF header, then the rest
};

// The EXIF and XMP items of a HEIF file: the primary image's first, in the file's order, then (with
// everyImage) those of its other images and thumbnails, each item once. Nothing when the data is no HEIF
// file libheif reads; items larger than a sane metadata block are left out.
std::optional<std::vector<HeifMetadataItem>> HeifMetadataItems(QByteArrayView file, bool everyImage);

// Where the TIFF data of a HEIF EXIF item starts: after its 4-byte offset field and the offset it
// gives; -1 when the field is missing or points past the item's end.
qsizetype HeifExifTiffStart(QByteArrayView item);

// A photo's EXIF block ("Exif\0\0" and the TIFF data, whichever container it came from) and XMP packet;
// either may be empty.
struct PhotoMetadata {
    QByteArray exif;
    QByteArray xmp;
};

// The metadata of a JPEG (the whole file or its first bytes), or of a whole HEIF file; none for
// anything else.
PhotoMetadata PhotoMetadataOf(const QByteArray& file);

// The bytes of the file at path that hold its metadata: a JPEG's metadata segments (ReadJpegMetadataStart),
// a HEIF file whole (up to MaxHeifFileBytes), the first bytes of anything else. Nothing when the file is
// not a regular file or cannot be read.
std::optional<QByteArray> ReadMetadataBytes(const QString& path);

// What a photo says about itself.
struct PhotoCaption {
    QString description; // XMP dc:description, else ImageDescription, else UserComment; may be empty
    QDate taken;         // DateTimeOriginal, else DateTime; invalid when neither holds a date
    QString altText;     // the IPTC "Alt Text (Accessibility)" (XMP Iptc4xmpCore:AltTextAccessibility)
};

// The caption fields of the metadata. Damaged data gives what can still be read of it.
PhotoCaption CaptionOf(const PhotoMetadata& metadata);

// The caption of a JPEG (the whole file or only its first bytes) or of a whole HEIF file. Data without
// metadata, or damaged data, gives an empty caption.
PhotoCaption ReadPhotoCaption(const QByteArray& file);

} // namespace pictora
