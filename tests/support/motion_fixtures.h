// Photos that move, made for the tests: tiny clips from the ffmpeg command line (a test-only tool),
// Motion Photos (a JPEG with the XMP tags and an MP4 appended) and Live Photos (a still and a MOV that
// share Apple's content identifier).
#pragma once

#include <QByteArray>
#include <QString>

namespace pictora::test {

// The content identifier the clips are made with, as written and as compared.
inline constexpr const char* Uuid = "1f2e3d4c-aaaa-bbbb-cccc-0123456789ab";
inline constexpr const char* UuidUpper = "1F2E3D4C-AAAA-BBBB-CCCC-0123456789AB";

// Clips made once for the whole test program: a tiny MP4, and MOVs with Uuid as their content
// identifier (moov after the media, as a camera writes it, and before it) and without one.
struct MotionClips {
    static const MotionClips& get();
    QString unavailable; // why there are no clips (no ffmpeg); empty when there are
    QByteArray mp4, mov, movFastStart, movWithoutId;
};

// The MOV with another identifier of the same length in place of Uuid.
QByteArray WithIdentifier(const QByteArray& mov, const char* id);

// A small JPEG with no metadata.
QByteArray Still();

// The XMP of a Motion Photo as phones write it: the flags on rdf:Description (under the prefix the
// writer chose), the Container directory of the still and a clip of clipLength bytes, then moreItems.
QByteArray MotionXmp(const QByteArray& flags, qint64 clipLength, const char* prefix = "GCamera",
                     const QByteArray& moreItems = {});

// A Motion Photo: Still() with the tags, and the clip appended.
QByteArray MotionPhotoJpeg(const QByteArray& clip);

// Apple's maker note holding the content identifier id (37 bytes with its zero, at 44 from the note's
// start, as the note's offset says; shift moves the offset, not the identifier).
QByteArray AppleMakerNote(const char* id, int shift = 0);

// A Live Photo's still: a small JPEG whose EXIF holds the maker note with id.
QByteArray LiveStillJpeg(const char* id);

} // namespace pictora::test
