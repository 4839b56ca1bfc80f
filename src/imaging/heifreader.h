// HEIF (HEIC) and AVIF pictures through libheif.
#pragma once

#include "imaging/thumbnail.h"

#include <QByteArray>
#include <QString>

namespace pictora {

class MemoryBudget;

// The upright thumbnail of the file's primary image for box, its rotation and mirroring applied, its
// colours brought to sRGB, transparent parts on white. Without a copy asked for, an embedded thumbnail
// image that covers the box is decoded instead of the primary image; the thumbnail's size follows the
// primary image either way. With copyLong above 0 the copy comes from the primary image (FullSizeCopy:
// at its own size). The size the file declares is checked before anything is decoded, and the memory
// decoding needs is taken from the budget first. The file is read as libheif asks for its parts, never
// opened by libheif itself.
ThumbnailPicture DecodeHeifThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong = 0);

// The same from a whole file held in memory.
ThumbnailPicture DecodeHeifThumbnail(const QByteArray& data, int box, MemoryBudget* budget = nullptr,
                                     int copyLong = 0);

} // namespace pictora
