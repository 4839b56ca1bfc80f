// Bounds every picture reader keeps to, so a file that merely claims a huge size is refused instead of
// being allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictora {

// The largest picture a reader produces (after DCT scaling for JPEG): 256 Mi pixels, 1 GiB as 32-bit
// pixels.
inline constexpr std::int64_t MaxDecodedPixels = std::int64_t{1} << 28;

// The most memory one decoder may ask for (libjpeg's coefficient buffers, Qt's image allocation).
inline constexpr int DecoderMemoryLimitMiB = 1024;

// What the pictures being decoded at once may use together (file data, decoder buffers, decoded
// pixels); a picture that needs more than is free waits for the others.
// Two phone photos decoded whole (a 12-megapixel HEIC needs about 103 MiB: libheif's planes beside
// its RGB result) fit in it side by side, so both cores decode.
inline constexpr std::size_t PassMemoryBudget = std::size_t{256} << 20;

// The most one picture may need, decoded alone (a picture needing more than the pass's budget waits
// until nothing else is decoded): with the program's own share this keeps a whole run under 1 GiB. It
// takes today's largest camera pictures: a 60-megapixel 10-bit HEIC needs about 710 MiB decoded by
// libheif (its codec's picture, its own copy of the planes, its 16-bit RGB step and the result). A
// picture beyond it is refused like a broken file.
inline constexpr std::size_t PictureMemoryCap = std::size_t{768} << 20;

// No real GIF, BMP or icon is larger than this; a header that claims more is refused before anything
// is allocated.
inline constexpr std::int64_t MaxRasterPixels = std::int64_t{64} << 20;

// Metafiles are read whole; a file beyond this size is not a picture we draw.
inline constexpr std::int64_t MaxMetafileBytes = std::int64_t{256} << 20;

// HEIF files (HEIC, AVIF) are read whole: their metadata items may lie anywhere in the file, and libheif
// holds an image's coded data whole while it decodes. No photograph's file comes near this.
inline constexpr std::int64_t MaxHeifFileBytes = std::int64_t{256} << 20;

} // namespace pictora
