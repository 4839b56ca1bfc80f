// Pictures of every kind carrying metadata where their containers keep it: PNG chunks, WebP chunks,
// GIF extension blocks, JPEG pictures stored after the first, HEIF items no image links to.
#pragma once

#include <QByteArray>
#include <QImage>

#include <utility>
#include <vector>

namespace pictora::test {

// One PNG chunk: its length, type, data and CRC.
QByteArray PngChunk(const QByteArray& type, const QByteArray& data);

// The picture written as a PNG by Qt (with its colour space's profile, if it has one) and the chunks
// (type and data) put before its first IDAT.
QByteArray PngWithChunks(const QImage& picture, const std::vector<std::pair<QByteArray, QByteArray>>& chunks);

// An iTXt chunk's data holding an XMP packet, uncompressed.
QByteArray PngXmpText(const QByteArray& packet);

// The picture as a lossless WebP in the extended form (VP8X), with an EXIF chunk (the TIFF data of
// exifBlock, without its "Exif\0\0") and an XMP chunk when they are given, the flags saying so.
QByteArray WebPWithMetadata(const QImage& picture, const QByteArray& exifBlock, const QByteArray& xmp);

// The GIF with a comment extension and an XMP application extension (the packet raw, followed by the
// 258-byte "magic trailer" that makes sub-block readers skip it) put before its first image.
QByteArray GifWithMetadata(const QByteArray& gif, const QByteArray& comment, const QByteArray& xmp);

// The JPEG with an MPF segment saying that a second picture follows, and that picture after its end.
QByteArray JpegWithSecondPicture(const QByteArray& jpeg, const QByteArray& second);

// The HEIF with its metadata items no longer linked to any image (its "cdsc" references renamed): the
// items stay in the file, listed and located, but belong to nothing.
QByteArray HeifWithOrphanedMetadata(QByteArray heif);

} // namespace pictora::test
