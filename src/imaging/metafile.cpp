#include "imaging/metafile.h"

#include "imaging/metafile/emf_parser.h"
#include "imaging/metafile/limits.h"
#include "imaging/metafile/wmf_parser.h"

#include <cmath>

namespace pictora {
namespace {

bool WithinLimits(QSizeF size, const MetafileLimits& limits) {
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) return false;
    if (size.width() > limits.maxSide || size.height() > limits.maxSide) return false;
    return size.width() * size.height() <= static_cast<double>(limits.maxPixels);
}

QImage WhiteCanvas(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    if (!img.isNull()) img.fill(Qt::white);
    return img;
}

} // namespace

QImage RenderMetafileWithin(const QByteArray& data, const MetafileLimits& limits) {
    const metafile::Bytes bytes(reinterpret_cast<const unsigned char*>(data.constData()),
                                static_cast<std::size_t>(data.size()));
    if (const auto emf = metafile::ReadEmfHeader(bytes)) {
        const QSize size = metafile::EmfNaturalSize(*emf);
        if (size.isEmpty() || !WithinLimits(size, limits)) return {};
        QImage img = WhiteCanvas(size);
        if (!img.isNull()) metafile::PlayEmf(bytes, *emf, img);
        return img;
    }
    if (const auto wmf = metafile::ReadWmfHeader(bytes)) {
        if (!WithinLimits(wmf->size, limits)) return {};
        const QSize size(std::max(1, static_cast<int>(std::lround(wmf->size.width()))),
                         std::max(1, static_cast<int>(std::lround(wmf->size.height()))));
        QImage img = WhiteCanvas(size);
        if (!img.isNull()) metafile::PlayWmf(bytes, *wmf, img);
        return img;
    }
    return {};
}

QImage RenderMetafile(const QByteArray& data) {
    return RenderMetafileWithin(data, MetafileLimits{});
}

} // namespace pictora
