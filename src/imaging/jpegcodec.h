// JPEG through libjpeg: the scaled thumbnail decoder and the encoder. libjpeg's errors come back as
// failures, never as the end of the process.
#pragma once

#include "imaging/filebytes.h"
#include "imaging/thumbnail.h"

#include <QByteArray>

namespace pictora {

class MemoryBudget;

// Decodes the JPEG data straight into its upright thumbnail for box (at least 1): DCT scaling to the
// smallest size that still covers the thumbnail, then the resampler. Baseline, progressive and
// arithmetic-coded data, grayscale, RGB, YCbCr, CMYK and YCCK. Truncated or damaged data fails.
// A picture that would need more memory than PictureMemoryCap is refused.
ThumbnailPicture DecodeJpegThumbnail(const QByteArray& data, int box);

// The same from an open JPEG file, read as decoding goes (the file is never held whole). With a
// budget, the memory the picture needs (known from its header) is taken from it before decoding.
// With copyLong above 0 and a picture larger than that, the copy (upright too) comes from the same
// decoding, which is then scaled to cover it.
ThumbnailPicture DecodeJpegThumbnail(UniqueFd file, int box, MemoryBudget* budget, int copyLong = 0);

} // namespace pictora
