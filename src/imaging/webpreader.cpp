#include "imaging/webpreader.h"

#include "imaging/colourprofile.h"
#include "imaging/filebytes.h"
#include "imaging/rendering.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <variant>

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

// libwebp's name for a status, as its headers spell it.
QString StatusName(VP8StatusCode status) {
    static const char* const names[] = {
        "VP8_STATUS_OK",
        "VP8_STATUS_OUT_OF_MEMORY",
        "VP8_STATUS_INVALID_PARAM",
        "VP8_STATUS_BITSTREAM_ERROR",
        "VP8_STATUS_UNSUPPORTED_FEATURE",
        "VP8_STATUS_SUSPENDED",
        "VP8_STATUS_USER_ABORT",
        "VP8_STATUS_NOT_ENOUGH_DATA",
    };
    const auto i = static_cast<std::size_t>(status);
    return i < std::size(names) ? QString::fromLatin1(names[i]) : QString::number(static_cast<int>(status));
}

// A failure libwebp gave, with its reason.
ThumbnailPicture Failed(VP8StatusCode status) {
    int error = FileNotOurs;
    if (status == VP8_STATUS_OUT_OF_MEMORY) error = ENOMEM;
    if (status == VP8_STATUS_UNSUPPORTED_FEATURE) error = FormatUnsupported;
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) error = FileCutShort;
    return DecodeFailed(error, StatusName(status));
}

// The first frame, or why there is none.
std::variant<FirstFrame, ThumbnailPicture> ReadFirstFrame(WebPDemuxer* demux) {
    FirstFrame f;
    f.canvas = QSize(static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                     static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)));
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux, 1, &frame)) return DecodeFailed(FileNotOurs);
    f.payload = frame.fragment;
    f.place = QRect(frame.x_offset, frame.y_offset, frame.width, frame.height);
    WebPDemuxReleaseIterator(&frame);
    if (f.canvas.isEmpty() || f.place.isEmpty() || !QRect(QPoint(0, 0), f.canvas).contains(f.place))
        return DecodeFailed(FileNotOurs);
    if (const VP8StatusCode status = WebPGetFeatures(f.payload.bytes, f.payload.size, &f.features);
        status != VP8_STATUS_OK)
        return Failed(status);
    if (f.features.width != f.place.width() || f.features.height != f.place.height())
        return DecodeFailed(FileNotOurs);
    if (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
            f.icc = QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes),
                               static_cast<qsizetype>(chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return f;
}

// Where a frame placed at place on a canvas of that size lands on the canvas brought to reduced: at
// least a pixel, its edges rounded outwards.
QRect ReducedPlace(QRect place, QSize canvas, QSize reduced) {
    const auto edge = [](int at, int from, int to, bool up) {
        const std::int64_t scaled = std::int64_t{at} * to;
        return static_cast<int>(up ? (scaled + from - 1) / from : scaled / from);
    };
    const int left = edge(place.x(), canvas.width(), reduced.width(), false);
    const int top = edge(place.y(), canvas.height(), reduced.height(), false);
    const int right = std::clamp(edge(place.x() + place.width(), canvas.width(), reduced.width(), true),
                                 left + 1, reduced.width());
    const int bottom = std::clamp(edge(place.y() + place.height(), canvas.height(), reduced.height(), true),
                                  top + 1, reduced.height());
    return {std::min(left, reduced.width() - 1), std::min(top, reduced.height() - 1),
            right - std::min(left, reduced.width() - 1), bottom - std::min(top, reduced.height() - 1)};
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
// scaled by libwebp only when the picture is smaller than the frame: unscaled, libwebp keeps its finer
// ("fancy") upsampling of the colour planes.
VP8StatusCode DecodeInto(const FirstFrame& frame, QImage& picture) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return VP8_STATUS_INVALID_PARAM;
    config.options.use_threads = 0; // the pass already decodes a picture on each core
    if (picture.size() != frame.place.size()) {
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
    const VP8StatusCode status = WebPDecode(frame.payload.bytes, frame.payload.size, &config);
    WebPFreeDecBuffer(&config.output);
    return status;
}

} // namespace

ThumbnailPicture DecodeWebpThumbnail(const QByteArray& data, int box, MemoryBudget* budget, int copyLong) {
    box = std::max(box, 1);
    const WebPData whole{reinterpret_cast<const std::uint8_t*>(data.constData()),
                         static_cast<std::size_t>(data.size())};
    // The demuxer only indexes the chunks; a file it cannot take whole fails here.
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    const std::unique_ptr<WebPDemuxer, DeleteDemux> demux(WebPDemuxPartial(&whole, &state));
    if (!demux || state != WEBP_DEMUX_DONE) {
        // libwebp's own reading of the file's start says why, where it sees anything wrong.
        WebPBitstreamFeatures features;
        if (const VP8StatusCode status = WebPGetFeatures(whole.bytes, whole.size, &features);
            status != VP8_STATUS_OK)
            return Failed(status);
        return DecodeFailed(state == WEBP_DEMUX_PARSE_ERROR ? FileNotOurs : FileCutShort);
    }
    std::variant<FirstFrame, ThumbnailPicture> read = ReadFirstFrame(demux.get());
    if (auto* failed = std::get_if<ThumbnailPicture>(&read)) return std::move(*failed);
    const FirstFrame& frame = std::get<FirstFrame>(read);
    if (!WithinPixelLimit(frame.canvas)) return DecodeFailed(PictureTooLarge);

    const QSize canvas = frame.canvas;
    const ThumbSize thumb = ThumbnailSize(canvas.width(), canvas.height(), box);
    const ThumbSize copy =
        thumb.isEmpty() ? ThumbSize{} : CopySize(canvas.width(), canvas.height(), copyLong);
    // The canvas is made at the reduced size only: a first frame that leaves part of it empty is
    // decoded straight into its place there, so what a file costs follows its frame, never a canvas
    // it merely declares.
    const QSize decoded = ReducedSize(canvas, thumb.isEmpty() ? ThumbSize{1, 1} : thumb, copy);
    const bool placed = frame.place.size() != canvas;
    const QRect place = placed ? ReducedPlace(frame.place, canvas, decoded) : QRect(QPoint(0, 0), decoded);
    const bool alpha = frame.features.has_alpha || placed;
    const auto lease = Reserve(budget, static_cast<std::size_t>(data.size()) + DecoderBytes(frame.features) +
                                           PixelBytes(decoded, alpha ? 4 : 3) +
                                           OnWhiteScaling::WorkingBytes(decoded, thumb, copy) +
                                           static_cast<std::size_t>(frame.icc.size()));
    if (!lease) return DecodeFailed(PictureTooLarge);

    QImage picture(decoded, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (picture.isNull()) return DecodeFailed(ENOMEM);
    if (placed) {
        picture.fill(Qt::transparent); // the canvas an animation starts from
        QImage area(picture.scanLine(place.y()) + std::size_t{4} * static_cast<std::size_t>(place.x()),
                    place.width(), place.height(), picture.bytesPerLine(), QImage::Format_RGBA8888);
        if (const VP8StatusCode status = DecodeInto(frame, area); status != VP8_STATUS_OK)
            return Failed(status);
    } else if (const VP8StatusCode status = DecodeInto(frame, picture); status != VP8_STATUS_OK) {
        return Failed(status);
    }
    ThumbnailPicture t = ScaleOntoWhiteTo(picture, thumb, copy);
    // Converted once resampled, like a JPEG: white (where transparent) stays white.
    PictureColour colour;
    colour.icc = frame.icc;
    if (const SrgbConversion toSrgb = SrgbConversion::For(colour, PixelLayout::Rgb)) {
        toSrgb.convertInPlace(t.image);
        toSrgb.convertInPlace(t.copy);
    }
    return t;
}

ThumbnailPicture DecodeWebpThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong) {
    try {
        int error = 0;
        const std::optional<QByteArray> data = ReadPictureFile(path, MaxWebpFileBytes, &error);
        if (!data) return DecodeFailed(error);
        return DecodeWebpThumbnail(*data, box, budget, copyLong);
    } catch (const std::bad_alloc&) {
        return DecodeFailed(ENOMEM);
    }
}

QByteArray EncodeWebp(const QImage& image, int quality) {
    if (image.isNull()) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()),
                      static_cast<float>(quality), &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    WebPFree(out);
    return bytes;
}

} // namespace pictora
