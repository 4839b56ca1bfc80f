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

// The marks of a JPEG's EXIF and XMP segments, read from the whole file or only its first bytes.
// Anything that is no JPEG gives no marks; damaged metadata gives what can still be read of it.
PrivacyMarks PrivacyMarksOf(const QByteArray& jpegStart);

// The same for the file at path; only its metadata segments are read (at most 128 KiB). A file that is
// no JPEG or cannot be read gives no marks.
PrivacyMarks ReadPrivacyMarks(const QString& path);

// The JPEG with its GPS data, its serial numbers and its camera maker's own notes removed from EXIF
// (in place: every other field and the thumbnail keep their bytes and offsets) and the GPS and serial
// number properties removed from XMP; every other segment and the picture data byte for byte as they
// were. Nothing when the data is no JPEG or its metadata cannot be rewritten safely (damaged, or kept
// where this does not reach): such a picture must not be sent as if it had been cleaned.
std::optional<QByteArray> StripPrivacy(const QByteArray& jpeg);

} // namespace pictora
