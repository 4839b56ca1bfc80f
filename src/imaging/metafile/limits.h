// The size limit of the metafile reader, adjustable for callers that need a tighter bound.
#pragma once

#include <QByteArray>
#include <QImage>

namespace pictora {

struct MetafileLimits {
    int maxSide = 16384;           // pixels on either side
    qint64 maxPixels = 50'000'000; // about 200 MB as 32-bit pixels
};

// RenderMetafile with the given limits instead of the default ones.
QImage RenderMetafileWithin(const QByteArray& data, const MetafileLimits& limits);

} // namespace pictora
