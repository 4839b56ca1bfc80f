// What a photo gives away about where it was taken and with which camera, and a copy of it that keeps
// that to itself: for publishing pictures without their GPS position and camera serial numbers.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pictora {

struct PrivacyMarks {
    bool location = false; // a GPS latitude or longitude (EXIF or XMP)
    bool serial = false;   // a camera body or lens serial number (EXIF, XMP or a maker note libexif reads)
    bool any() const { return location || serial; }
};

// Whether a file of that name may carry marks: JPEG photos, and HEIC, HEIF and AVIF ones.
bool MayCarryPrivacyMarks(const QString& name);

// The marks of a JPEG's EXIF and XMP segments, read from the whole file or only its first bytes, or of
// the EXIF and XMP items of a whole HEIF file (every image's and thumbnail's). Anything else gives no
// marks; damaged metadata gives what can still be read of it.
PrivacyMarks PrivacyMarksOf(const QByteArray& file);

// The same for the file at path, told by its content; of a JPEG only its metadata segments are read (at
// most 128 KiB). A file that is neither or cannot be read gives no marks.
PrivacyMarks ReadPrivacyMarks(const QString& path);

// The JPEG with its GPS data, its serial numbers and its camera maker's own notes removed from EXIF
// (in place: every other field and the thumbnail keep their bytes and offsets) and the GPS and serial
// number properties removed from XMP; every other segment and the picture data byte for byte as they
// were. A HEIF file likewise, edited where its EXIF and XMP items lie: each keeps its size (an XMP
// packet is padded with white space), every other byte of the file stays. Nothing when the data is
// neither or its metadata cannot be rewritten safely (damaged, or kept where this does not reach): such
// a picture must not be sent as if it had been cleaned.
std::optional<QByteArray> StripPrivacy(const QByteArray& picture);

} // namespace pictora
