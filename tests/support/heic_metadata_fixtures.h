// HEIF files (HEVC or AV1 coded, through libheif's own encoders) carrying EXIF and XMP items of the
// test's choosing.
#pragma once

#include <QByteArray>
#include <QImage>

#include <libheif/heif.h>

namespace pictora::test {

// An EXIF item's bytes as phones store them: the 4-byte offset of the TIFF header (6), then the block
// ("Exif\0\0" and the TIFF data, as ExifBlock gives it).
QByteArray HeifExifItem(const QByteArray& exifBlock);

// What goes into the file beside the picture; empty parts are left out.
struct HeifMetadata {
    QByteArray exifItem; // stored as it is, under the item type "Exif"
    QByteArray xmp;      // stored as an "application/rdf+xml" item
};

// A small HEIF file (of picture, or 64 x 48 with a gradient) coded as asked, its metadata items linked
// to the primary image; with thumbnailMetadata, a thumbnail that carries the same items of its own.
QByteArray HeifWithMetadata(const HeifMetadata& metadata,
                            heif_compression_format format = heif_compression_HEVC,
                            const QImage& picture = {}, bool thumbnailMetadata = false);

// The primary image of a HEIF file decoded to interleaved RGB; null when libheif cannot decode it.
QImage DecodeHeifPrimary(const QByteArray& file);

} // namespace pictora::test
