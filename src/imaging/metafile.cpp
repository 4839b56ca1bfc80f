/*
 * Turns WMF or EMF bytes into an image in two steps. ReadMetafile tries the EMF header, then the
 * WMF one, checks the natural size against the limits and returns a Metafile whose play function
 * draws the records; Draw runs it on a white canvas of the size asked for. The thumbnail path
 * differs from the full one just in that canvas.
 */
#include "imaging/metafile.h"

#include "imaging/metafile/emf_parser.h"
#include "imaging/metafile/limits.h"
#include "imaging/metafile/wmf_parser.h"
#include "imaging/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace pictora {
namespace {

bool WithinLimits(QSizeF size, const MetafileLimits& limits) {
    // NaN would pass both comparisons below, so it is refused first.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) return false;
    if (size.width() > limits.maxSide || size.height() > limits.maxSide) return false;
    return size.width() * size.height() <= static_cast<double>(limits.maxPixels);
}

QImage WhiteCanvas(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    if (!img.isNull()) img.fill(Qt::white);
    return img;
}

// A metafile's natural size and how to play it onto a canvas of any size (the players map the whole
// drawing onto the whole canvas).
struct Metafile {
    QSize natural;
    std::function<void(QImage&)> play;
};

std::optional<Metafile> ReadMetafile(const QByteArray& data, const MetafileLimits& limits) {
    const metafile::Bytes bytes(reinterpret_cast<const unsigned char*>(data.constData()),
                                static_cast<std::size_t>(data.size()));
    if (const auto emf = metafile::ReadEmfHeader(bytes)) {
        const QSize size = metafile::EmfNaturalSize(*emf);
        if (size.isEmpty() || !WithinLimits(size, limits)) return std::nullopt;
        // The closure copies the header but holds just a view of the bytes, so data must outlive
        // the Metafile.
        return Metafile{size, [bytes, header = *emf](QImage& img) { metafile::PlayEmf(bytes, header, img); }};
    }
    if (const auto wmf = metafile::ReadWmfHeader(bytes)) {
        if (!WithinLimits(wmf->size, limits)) return std::nullopt;
        // Rounding could give 0 for a tiny drawing; a side is at least one pixel.
        const QSize size(std::max(1, static_cast<int>(std::lround(wmf->size.width()))),
                         std::max(1, static_cast<int>(std::lround(wmf->size.height()))));
        return Metafile{size, [bytes, header = *wmf](QImage& img) { metafile::PlayWmf(bytes, header, img); }};
    }
    return std::nullopt;
}

QImage Draw(const Metafile& m, QSize size) {
    QImage img = WhiteCanvas(size);
    if (!img.isNull()) m.play(img);
    return img;
}

} // namespace

QImage RenderMetafileWithin(const QByteArray& data, const MetafileLimits& limits) {
    const std::optional<Metafile> m = ReadMetafile(data, limits);
    return m ? Draw(*m, m->natural) : QImage();
}

QImage RenderMetafile(const QByteArray& data) {
    return RenderMetafileWithin(data, MetafileLimits{});
}

MetafileDrawing RenderMetafileForThumbnail(const QByteArray& data, int box, int scale) {
    const std::optional<Metafile> m = ReadMetafile(data, MetafileLimits{});
    if (!m) return {};
    MetafileDrawing out;
    out.natural = m->natural;
    const ThumbSize t = ThumbnailSize(m->natural.width(), m->natural.height(), box);
    const QSize thumb(t.width, t.height);
    if (thumb.isEmpty()) return out;
    // Each side as many times the thumbnail's as the other, so the drawing keeps its proportions.
    const double factor = std::min(1.0, static_cast<double>(thumb.width()) * std::max(scale, 1) /
                                            std::max(m->natural.width(), 1));
    // A natural size of 1000 x 500 with a thumbnail of 100 x 50 and scale 2 gives factor 0.2 and a
    // canvas of 200 x 100. The lower bound keeps the canvas covering the thumbnail; std::clamp
    // needs that bound to be no larger than the natural side.
    const QSize canvas(std::clamp(static_cast<int>(std::ceil(m->natural.width() * factor)), thumb.width(),
                                  m->natural.width()),
                       std::clamp(static_cast<int>(std::ceil(m->natural.height() * factor)), thumb.height(),
                                  m->natural.height()));
    out.picture = Draw(*m, canvas);
    return out;
}

} // namespace pictora
