// Windows metafiles (WMF), with or without the placeable header: size and record playback.
#pragma once

#include "imaging/metafile/bytes.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>

namespace pictora::metafile {

struct WmfHeader {
    std::size_t recordsAt = 0; // offset of the first record
    int objects = 0;           // object table size
    QRectF window;             // logical rectangle that fills the picture
    QSizeF size;               // natural size at 96 dpi
};

// The header of data when it is a WMF file; the window and size come from the placeable header,
// or else from the first window extent and origin the records set.
std::optional<WmfHeader> ReadWmfHeader(Bytes data);

// Plays every record on target, which already has the natural size and is filled white.
void PlayWmf(Bytes data, const WmfHeader& header, QImage& target);

} // namespace pictora::metafile
