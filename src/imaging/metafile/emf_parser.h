// Enhanced metafiles (EMF): header, natural size and record playback.
#pragma once

#include "imaging/metafile/bytes.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>

namespace pictora::metafile {

struct EmfHeader {
    QRectF bounds;      // device units, inclusive
    QRectF frame;       // 0.01 mm, inclusive
    QSizeF pixelsPerMm; // of the reference device
    int handles = 0;    // object table size, slot 0 reserved
};

// The header of data when it is an EMF file.
std::optional<EmfHeader> ReadEmfHeader(Bytes data);

// Size at 96 dpi from the frame (or from the bounds when the frame is empty); empty when neither fits.
QSize EmfNaturalSize(const EmfHeader& header);

// Plays every record on target, which already has the natural size and is filled white.
void PlayEmf(Bytes data, const EmfHeader& header, QImage& target);

} // namespace pictora::metafile
