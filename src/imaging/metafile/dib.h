// Device-independent bitmaps as metafiles carry them: a header with its colour table, then the bits.
#pragma once

#include "imaging/metafile/bytes.h"

#include <QImage>

namespace pictora::metafile {

// Decodes a bitmap given as its info block (header and colour table) and its bits. Returns a null
// image for a malformed or oversized bitmap. With keepAlpha, 32-bit pixels keep their alpha byte
// (as premultiplied ARGB); otherwise the bitmap is opaque.
QImage DecodeDib(Bytes info, Bytes bits, bool keepAlpha = false);

// The same for a packed bitmap: header, colour table and bits in one block.
QImage DecodePackedDib(Bytes packed);

} // namespace pictora::metafile
