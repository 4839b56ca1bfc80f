// Photos that move. A Motion Photo is a JPEG or HEIF file with a short MP4 clip appended, as its XMP
// says; a Live Photo is a still (HEIF or JPEG) and a QuickTime clip that share Apple's content
// identifier, whatever their names. Reading only: where a clip lies, which identifier a file carries.
// Every length is checked against the data it claims to lie in: a file that lies is a plain photo.
#pragma once

#include "imaging/photometadata.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace pictora {

// Bytes of a file: where they start and how many.
struct ByteRange {
    qint64 offset = 0;
    qint64 length = 0;
    qint64 end() const { return offset + length; }
    bool operator==(const ByteRange&) const = default;
};

// Where the XMP of a Motion Photo says its clip lies in a file of fileSize bytes: the video item of
// the Container directory (the clip and the items after it fill the file's end), else the older
// GCamera:MicroVideoOffset (the clip's distance from the end). Nothing for XMP without the
// MotionPhoto or MicroVideo flag, or whose lengths do not fit the file.
std::optional<ByteRange> ClaimedMotionClip(QByteArrayView xmp, qint64 fileSize);

// Whether data opens with the ftyp box of an ISO media file (MP4, MOV, HEIF) that fits within
// length bytes: of a sane size, whole brands, a printable major brand.
bool OpensWithFtyp(QByteArrayView data, qint64 length);

// The clip of a Motion Photo, given the whole file; nothing for a plain photo, also one whose tags
// claim a clip that is not there.
std::optional<ByteRange> MotionPhotoClip(const QByteArray& file);
// The same for the file at path, reading only its metadata and the first bytes of the claimed clip.
std::optional<ByteRange> ReadMotionPhotoClip(const QString& path);

// Apple's content identifier of a Live Photo's still: the Apple maker note's content identifier
// (tag 17), else an XMP ContentIdentifier property of Apple's; empty when there is none. Returned in
// capitals, as the clip's is compared with it.
QString StillContentIdentifier(const PhotoMetadata& metadata);
QString ReadStillContentIdentifier(const QString& path);

// Apple's content identifier of a QuickTime clip: the moov box's metadata item
// com.apple.quicktime.content.identifier (keys and ilst); empty when there is none. The first gets the
// whole file; the second reads only the top-level box headers and the moov box (at most MaxMoovBytes).
QString MovieContentIdentifier(QByteArrayView file);
QString ReadMovieContentIdentifier(const QString& path);

// A moov larger than this is not read for its identifier (a phone's clip of a few seconds has one of
// a few kilobytes; an hour of video has a few megabytes).
inline constexpr qint64 MaxMoovBytes = qint64{16} << 20;

} // namespace pictora
