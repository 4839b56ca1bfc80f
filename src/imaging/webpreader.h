// WebP pictures through libwebp: read for thumbnails and copies, written for the copies pages offer.
#pragma once

#include "imaging/thumbnail.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace pictora {

class MemoryBudget;

// The thumbnail of a lossy or lossless WebP (the first frame of an animated one) for box, transparent
// parts on white, decoded at a reduced scale where that still covers the thumbnail (and the copy, with
// copyLong above 0). The size the file declares is checked before anything is decoded, and the memory
// decoding needs is taken from the budget first.
ThumbnailPicture DecodeWebpThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong = 0);

// The same for the bytes of a file.
ThumbnailPicture DecodeWebpThumbnail(const QByteArray& data, int box, MemoryBudget* budget = nullptr,
                                     int copyLong = 0);

// The lossy WebP encoding of a picture (any format Qt converts to RGB) at quality (0 to 100); empty when
// encoding failed.
QByteArray EncodeWebp(const QImage& image, int quality);

} // namespace pictora
