// PNG pictures through libpng.
#pragma once

#include "imaging/thumbnail.h"

#include <QByteArray>
#include <QString>

namespace pictora {

class MemoryBudget;

// The thumbnail of a PNG (8 or 16 bits, palette, grey, alpha, interlaced) for box, transparent parts on
// white, its colours (iCCP, sRGB, gAMA and cHRM) brought to sRGB. The size the header declares is
// checked before anything is allocated, and the memory decoding needs is taken from the budget first.
ThumbnailPicture DecodePngThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong = 0);

// The same for the bytes of a file.
ThumbnailPicture DecodePngThumbnail(const QByteArray& data, int box, MemoryBudget* budget = nullptr,
                                    int copyLong = 0);

} // namespace pictora
