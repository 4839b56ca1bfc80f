#include "imaging/webpreader.h"

#include "imaging/colourprofile.h"
#include "imaging/filebytes.h"
#include "imaging/rendering.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace pictora {
namespace {

// A WebP of the largest size the format allows (16383 x 16383) compresses to far less than this.
constexpr std::int64_t MaxWebpFileBytes = std::int64_t{128} << 20;

// The reduced decode keeps at least this many times the sides of what is made of it: libwebp's own
// scaler is a plain area average, softer than the resampler, which does the rest properly.
constexpr int ScalingMargin = 2;

struct DeleteDemux {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The first frame of the file as libwebp sees it: for a still picture the picture itself, for an
// animation its first frame with where it stands on the canvas.
struct FirstFrame {
    QSize canvas;
    WebPData payload{};
    QRect place;
    WebPBitstreamFeatures features{};
    QByteArray icc;
};

std::optional<FirstFrame> ReadFirstFrame(WebPDemuxer* demux) {
    FirstFrame f;
    f.canvas = QSize(static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                     static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)));
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux, 1, &frame)) return std::nullopt;
    f.payload = frame.fragment;
    f.place = QRect(frame.x_offset, frame.y_offset, frame.width, frame.height);
    WebPDemuxReleaseIterator(&frame);
    if (f.canvas.isEmpty() || f.place.isEmpty() || !QRect(QPoint(0, 0), f.canvas).contains(f.place))
        return std::nullopt;
    if (WebPGetFeatures(f.payload.bytes, f.payload.size, &f.features) != VP8_STATUS_OK ||
        f.features.width != f.place.width() || f.features.height != f.place.height())
        return std::nullopt;
    if (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
            f.icc = QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes),
                               static_cast<qsizetype>(chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return f;
}

// The smallest size libwebp's scaler may bring a w x h picture to that still covers what is made of
// it, the thumbnail and the copy, with room for the resampler.
QSize ReducedSize(QSize full, ThumbSize thumb, ThumbSize copy) {
    const double w = full.width(), h = full.height();
    const double f =
        ScalingMargin * std::max({thumb.width / w, thumb.height / h, copy.width / w, copy.height / h});
    if (f >= 1) return full;
    return {std::clamp(static_cast<int>(std::ceil(w * f)), 1, full.width()),
            std::clamp(static_cast<int>(std::ceil(h * f)), 1, full.height())};
}

// What libwebp allocates itself decoding a frame of that size: a lossless one is decoded whole as
// 32-bit pixels before any scaling, an alpha plane is held whole, lossy decoding keeps a few
// macroblock rows.
std::size_t DecoderBytes(const WebPBitstreamFeatures& f) {
    const QSize size(f.width, f.height);
    std::size_t bytes = (std::size_t{2} << 20) + PixelBytes(QSize(f.width, 1), 4) * 64;
    if (f.format != 1) bytes += PixelBytes(size, 4); // lossless, or mixed
    if (f.has_alpha) bytes += PixelBytes(size, 1);
    return bytes;
}

// Decodes the frame's payload into picture (its size, RGB or RGBA as the picture's format says),
// scaled by libwebp when the picture is smaller than the frame.
bool DecodeInto(const WebPData& payload, QImage& picture) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    config.options.use_threads = 0; // the pass already decodes a picture on each core
    if (picture.size() != QSize(config.input.width, config.input.height)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = picture.width();
        config.options.scaled_height = picture.height();
    }
    const bool alpha = picture.format() == QImage::Format_RGBA8888;
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.bits();
    config.output.u.RGBA.stride = static_cast<int>(picture.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(picture.sizeInBytes());
    const bool ok = WebPDecode(payload.bytes, payload.size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok;
}

} // namespace

ThumbnailPicture DecodeWebpThumbnail(const QByteArray& data, int box, MemoryBudget* budget, int copyLong) {
    box = std::max(box, 1);
    const WebPData whole{reinterpret_cast<const std::uint8_t*>(data.constData()),
                         static_cast<std::size_t>(data.size())};
    // The demuxer only indexes the chunks; it needs the file complete, so a cut-off one fails here.
    const std::unique_ptr<WebPDemuxer, DeleteDemux> demux(WebPDemux(&whole));
    if (!demux) return {};
    const std::optional<FirstFrame> frame = ReadFirstFrame(demux.get());
    if (!frame || !WithinPixelLimit(frame->canvas)) return {};

    const QSize canvas = frame->canvas;
    const ThumbSize thumb = ThumbnailSize(canvas.width(), canvas.height(), box);
    const ThumbSize copy =
        thumb.isEmpty() ? ThumbSize{} : CopySize(canvas.width(), canvas.height(), copyLong);
    // A first frame that leaves part of the canvas empty is placed on it at full size; anything else is
    // decoded straight at the reduced size.
    const bool placed = frame->place.size() != canvas;
    const QSize decoded =
        placed ? canvas : ReducedSize(canvas, thumb.isEmpty() ? ThumbSize{1, 1} : thumb, copy);
    const bool alpha = frame->features.has_alpha || placed;
    const auto lease = Reserve(budget, static_cast<std::size_t>(data.size()) + DecoderBytes(frame->features) +
                                           PixelBytes(decoded, alpha ? 4 : 3) +
                                           OnWhiteScaling::WorkingBytes(decoded, thumb, copy) +
                                           static_cast<std::size_t>(frame->icc.size()));
    if (!lease) return {};

    QImage picture(decoded, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (picture.isNull()) return {};
    if (placed) {
        picture.fill(Qt::transparent); // the canvas an animation starts from
        QImage area(picture.scanLine(frame->place.y()) + std::size_t{4} * frame->place.x(),
                    frame->place.width(), frame->place.height(), picture.bytesPerLine(),
                    QImage::Format_RGBA8888);
        if (!DecodeInto(frame->payload, area)) return {};
    } else if (!DecodeInto(frame->payload, picture)) {
        return {};
    }
    ThumbnailPicture t = ScaleOntoWhiteTo(picture, thumb, copy);
    // Converted once resampled, like a JPEG: white (where transparent) stays white.
    PictureColour colour;
    colour.icc = frame->icc;
    if (const SrgbConversion toSrgb = SrgbConversion::For(colour, PixelLayout::Rgb)) {
        toSrgb.convertInPlace(t.image);
        toSrgb.convertInPlace(t.copy);
    }
    return t;
}

ThumbnailPicture DecodeWebpThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong) {
    try {
        const std::optional<QByteArray> data = ReadPictureFile(path, MaxWebpFileBytes);
        if (!data) return {};
        return DecodeWebpThumbnail(*data, box, budget, copyLong);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace pictora
