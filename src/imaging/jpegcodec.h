// JPEG through libjpeg: the scaled thumbnail decoder and the encoder. libjpeg's errors come back as
// failures, never as the end of the process.
#pragma once

#include "imaging/thumbnail.h"

#include <QByteArray>

namespace pictora {

// Decodes the JPEG data straight into its upright thumbnail for box (at least 1): DCT scaling to the
// smallest size that still covers the thumbnail, then area averaging. Baseline, progressive and
// arithmetic-coded data, grayscale, RGB, YCbCr, CMYK and YCCK. Truncated or damaged data fails.
ThumbnailPicture DecodeJpegThumbnail(const QByteArray& data, int box);

} // namespace pictora
