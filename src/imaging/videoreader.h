// Video clips through FFmpeg's libraries, shaped like the picture readers: the header first, every size
// bounded before anything is allocated, the file read through our own descriptor (no protocol of
// FFmpeg's is ever opened), a deadline on every read, and errors carrying the library's reason.
#pragma once

#include "imaging/thumbnail.h"
#include "model/clipfacts.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace pictora {

class MemoryBudget;

// No clip we take is wider or taller than this (8K is 7680), nor has more pixels a frame.
inline constexpr int MaxVideoSide = 8192;
inline constexpr std::int64_t MaxVideoPixels = std::int64_t{8192} * 4320;

// What a clip's header (and, once a poster is made, its decoded frame) says of it.
using VideoFacts = ClipFacts;

// A clip's facts, or why it cannot be read.
struct VideoProbe {
    std::optional<VideoFacts> facts;
    DecodeFailure failure;
};

// Reads the clip's header: its streams, size, rotation, length. Decodes nothing.
VideoProbe ProbeVideo(const QString& path);

// The poster of a clip: the keyframe at or after a tenth of its length (the first frame of a clip under
// a second), replaced by the one at a quarter and then at half when it is near black or flat; upright,
// HDR brought to SDR, in sRGB (Format_RGB888). Only those keyframes are decoded. The memory the
// decoding needs is taken from the budget first.
struct VideoPoster {
    QImage image;
    VideoFacts facts;
    DecodeFailure failure; // when image is null
};
VideoPoster ReadVideoPoster(const QString& path, MemoryBudget* budget = nullptr);

// The thumbnail of a clip's poster for box (and its copy for copyLong), as for a picture.
ThumbnailPicture RenderVideoThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong);

// What a page plays of a clip. Browsers everywhere play H.264 (8-bit 4:2:0, SDR, progressive) with AAC
// or no sound in an MP4 file.
enum class ClipPlayback {
    AsIs,    // an MP4 file with those streams: the clip itself
    Remux,   // those streams in another container (MOV, 3GP, MKV): put into an MP4 without re-encoding
    WebCopy, // anything else: encoded again into an MP4 with those streams
};
ClipPlayback PlaybackOf(const QString& fileName, const ClipFacts& facts);

// The type attribute of an MP4 holding the clip's streams as they are (codecs included), e.g.
// 'video/mp4; codecs="avc1.64001F, mp4a.40.2"'.
QString Mp4TypeOf(const ClipFacts& facts);

// The longest side of a clip's copy for browsers when the album sets no web size: a full-HD screen.
inline constexpr int ClipCopyLongSide = 1920;
// The most frames a second a copy keeps; a faster clip is brought down to it.
inline constexpr double ClipCopyMaxFrameRate = 60;

// Writes the MP4 a page plays for a clip whose playback is Remux or WebCopy into target (a new file):
// Remux: its video and first audio stream as they are, the display matrix kept; WebCopy: H.264 High
// 8-bit 4:2:0 at CRF 23 (libx264) no larger than longSide, the clip's frame rate up to
// ClipCopyMaxFrameRate, turned upright in its pixels, HDR brought to SDR, and AAC at 128 kbit/s. Either
// way the index comes first, so playing starts before the file is loaded. The memory it needs is taken
// from the budget first. Error 0 without a detail means success; on failure target may hold a partial
// file.
// known: what the clip's poster frame told of it (its transfer, interlacing), which a header may not say.
DecodeFailure WriteClipCopy(const QString& clip, const QString& target, ClipPlayback playback, int longSide,
                            MemoryBudget* budget = nullptr, const ClipFacts* known = nullptr);

// The size a clip shown at w x h is copied at for longSide: brought down in proportion, sides even.
QSize ClipCopySize(int w, int h, int longSide);

// Whether a picture is too dark or too even to show what a clip holds.
bool IsNearBlackOrFlat(const QImage& image);

} // namespace pictora
