// Bounds every picture reader keeps to, so a file that merely claims a huge size is refused instead of
// being allocated.
#pragma once

#include <cstdint>

namespace pictora {

// The largest picture a reader produces (after DCT scaling for JPEG): 256 Mi pixels, 1 GiB as 32-bit
// pixels.
inline constexpr std::int64_t MaxDecodedPixels = std::int64_t{1} << 28;

// The most memory one decoder may ask for (libjpeg's coefficient buffers, Qt's image allocation).
inline constexpr int DecoderMemoryLimitMiB = 1024;

// Metafiles are read whole; a file beyond this size is not a picture we draw.
inline constexpr std::int64_t MaxMetafileBytes = std::int64_t{256} << 20;

} // namespace pictora
