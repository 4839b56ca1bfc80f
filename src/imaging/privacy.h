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

// Whether a file of that name may carry marks: every kind of picture a page links (JPEG, PNG, WebP,
// GIF, BMP, icons, HEIC, HEIF and AVIF).
bool MayCarryPrivacyMarks(const QString& name);

// The marks of a picture of any of those kinds, read from the whole file (a JPEG: or its first bytes):
// EXIF and XMP wherever the container keeps them (PNG and WebP chunks, GIF blocks, icons' PNG images,
// HEIF items, linked or not, JPEG pictures stored after the first), positions and serial numbers under
// any vocabulary's names. Anything else gives no marks; damaged metadata gives what can still be read.
PrivacyMarks PrivacyMarksOf(const QByteArray& file);

// The same for the file at path, told by its content; of a JPEG only its metadata segments are read (at
// most 128 KiB) unless it says that pictures follow its own. A file that cannot be read gives no marks.
PrivacyMarks ReadPrivacyMarks(const QString& path);

// A copy of the picture that keeps of its metadata only what is known to be safe: orientation, colour
// profile, and the descriptive fields (title, description, author, rights, alt text). Everything else
// that could tell a place or a device goes: GPS data in any vocabulary, serial numbers, maker notes,
// thumbnails and pictures stored after the first, comments, unknown EXIF fields and XMP properties,
// EXIF and XMP items no image links to. The picture data stays byte for byte; a HEIF file keeps its
// size (its items are edited where they lie). Nothing when the data is no picture of a known kind or
// cannot be rewritten safely (damaged, or kept where this does not reach): such a picture must not
// be sent as if it had been cleaned.
std::optional<QByteArray> StripPrivacy(const QByteArray& picture);

} // namespace pictora
