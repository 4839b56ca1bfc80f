#include "imaging/thumbnail.h"

#include "imaging/colourprofile.h"
#include "imaging/filebytes.h"
#include "imaging/heifreader.h"
#include "imaging/jpegcodec.h"
#include "imaging/memorybudget.h"
#include "imaging/metafile.h"
#include "imaging/metafile/limits.h"
#include "imaging/picturelimits.h"
#include "imaging/pngreader.h"
#include "imaging/rendering.h"
#include "imaging/resampler.h"
#include "imaging/videoreader.h"
#include "imaging/webpreader.h"
#include "model/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>

#include <unistd.h>

namespace pictora {
namespace {

// Metafiles are drawn at this many times their thumbnail's size and then resampled down: their
// thumbnails then match those drawn at natural size (4 leaves hinted text visibly apart), at a
// fraction of the memory and time for large drawings.
constexpr int MetafileOversampling = 8;

// BMP, ICO and GIF through Qt's reader for the file's kind (never guessed from the content): the size
// the header claims is checked before anything is allocated, and Qt's own allocation limit backs it.
// The logical screen a GIF claims: Qt's reader allocates all of it for the first frame, however
// small the frame, while the size it reports is the frame's.
QSize GifScreen(QFile& file) {
    const QByteArray head = file.peek(10);
    if (head.size() < 10 || !head.startsWith("GIF")) return {};
    const auto u16 = [&](int i) {
        return static_cast<uchar>(head[i]) | (static_cast<uchar>(head[i + 1]) << 8);
    };
    return {u16(6), u16(8)};
}

// No real picture of these formats is larger than MaxRasterPixels, so a larger claim is refused. The
// memory is taken from the budget before the reader allocates: the picture as 32-bit pixels (for a
// GIF, its logical screen and the frame), and the resampler's rows (a few source-wide rows of floats).
// A bitmap's colour space (colour, when given) comes from its header.
// A null picture sets failure to why.
QImage ReadWithQt(const QString& path, const char* format, int box, MemoryBudget* budget,
                  std::optional<MemoryBudget::Lease>& lease, int copyLong, PictureColour* colour,
                  DecodeFailure& failure) {
    // Qt's allocation limit is process-wide only (no per-reader limit): set once, at the largest
    // picture these readers may make, it backs up the checks below for what a header does not tell
    // (a PNG inside an icon).
    static std::once_flag limitSet;
    std::call_once(limitSet,
                   [] { QImageReader::setAllocationLimit(static_cast<int>(MaxRasterPixels * 4 >> 20) + 1); });
    UniqueFd fd = OpenPictureFile(path, &failure.error);
    if (!fd.valid()) return {};
    failure.error = FileNotOurs;
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    fd.release(); // the QFile closes it now
    const bool gif = qstrcmp(format, "gif") == 0;
    const QSize screen = gif ? GifScreen(file) : QSize(0, 0);
    if (colour) *colour = BmpColour(file);
    QImageReader reader(&file, format);
    reader.setDecideFormatFromContent(false);
    const QSize claimed = reader.size();
    if (!claimed.isValid()) return {};
    if (!WithinPixelLimit(claimed, MaxRasterPixels) || !WithinPixelLimit(screen, MaxRasterPixels)) {
        failure.error = PictureTooLarge;
        return {};
    }
    const QSize widest(std::max(claimed.width(), screen.width()), 1);
    lease = Reserve(
        budget, PixelBytes(claimed, 4) + PixelBytes(screen, 4) +
                    Resampler::WorkingBytes(widest.width(), claimed.height(),
                                            ThumbnailSize(claimed.width(), claimed.height(), box).height) +
                    (std::size_t{4} << 20) + CopyBytes(claimed, copyLong));
    if (!lease) {
        failure.error = PictureTooLarge;
        return {};
    }
    QImage image = reader.read(); // the first image of an icon, the first frame of a GIF
    if (!image.isNull() && !WithinPixelLimit(image.size(), MaxRasterPixels)) {
        failure.error = PictureTooLarge;
        return {};
    }
    return image;
}

// A metafile is drawn at a few times its thumbnail's size; what it needs is its file, what its
// embedded bitmaps may unpack to, and the canvas.
ThumbnailPicture RenderMetafileThumbnail(const QString& path, int box, MemoryBudget* budget) {
    const std::int64_t fileBytes = QFileInfo(path).size();
    if (fileBytes > MaxMetafileBytes) return {};
    const std::size_t side = static_cast<std::size_t>(box) * MetafileOversampling;
    const std::size_t canvas = std::min(side * side, static_cast<std::size_t>(MetafileLimits{}.maxPixels));
    const auto lease = Reserve(budget, static_cast<std::size_t>(std::max<std::int64_t>(fileBytes, 0)) * 9 +
                                           canvas * 4 * 2 + (std::size_t{8} << 20));
    if (!lease) return {};
    const std::optional<QByteArray> data = ReadPictureFile(path, MaxMetafileBytes);
    if (!data) return {};
    const MetafileDrawing drawing = RenderMetafileForThumbnail(*data, box, MetafileOversampling);
    if (drawing.natural.isEmpty()) return {};
    const ThumbSize size = ThumbnailSize(drawing.natural.width(), drawing.natural.height(), box);
    if (size.isEmpty()) return {ThumbnailStatus::TooSmall, {}, {}, {}};
    return ScaleOntoWhiteTo(drawing.picture, size);
}

const char* QtFormat(int kind) {
    switch (kind) {
    case KindBmp:
        return "bmp";
    case KindIco:
        return "ico";
    case KindGif:
        return "gif";
    default:
        return nullptr;
    }
}

} // namespace

int ThumbnailBox(const TPg& page) {
    return std::max(page.CellWidth - 10, 1);
}

int ThumbnailFileBox(const Album& a, int box) {
    return a.Options.HiDpi ? 2 * box : box;
}

ThumbSize ThumbnailSize(int w, int h, int box) {
    if (w <= 0 || h <= 0 || box <= 0) return {};
    double ratio = static_cast<double>(h >= w ? h : w) / box;
    if (ratio < 1.0) ratio = 1.0;
    return {static_cast<int>(w / ratio), static_cast<int>(h / ratio)};
}

bool KindHasWebCopies(int kind) {
    switch (kind) {
    case KindJpg:
    case KindJpeg:
    case KindBmp:
    case KindHeic:
    case KindHeif:
    case KindAvif:
    case KindWebp:
    case KindPng:
        return true;
    default:
        return false;
    }
}

ThumbnailPicture RenderThumbnail(const QString& path, int kind, int box, MemoryBudget* budget, int copyLong) {
    box = std::max(box, 1);
    if (!KindHasWebCopies(kind)) copyLong = 0;
    try {
        if (kind == KindJpg || kind == KindJpeg)
            return DecodeJpegThumbnail(OpenPictureFile(path), box, budget, copyLong);
        if (kind == KindEmf || kind == KindWmf) return RenderMetafileThumbnail(path, box, budget);
        if (kind == KindHeic || kind == KindHeif || kind == KindAvif)
            return DecodeHeifThumbnail(path, box, budget, copyLong);
        if (kind == KindWebp) return DecodeWebpThumbnail(path, box, budget, copyLong);
        if (kind == KindPng) return DecodePngThumbnail(path, box, budget, copyLong);
        if (IsVideoKind(kind)) return RenderVideoThumbnail(path, box, budget, copyLong);
        if (const char* format = QtFormat(kind)) {
            std::optional<MemoryBudget::Lease> lease;
            PictureColour colour;
            DecodeFailure failure;
            const QImage image = ReadWithQt(path, format, box, budget, lease, copyLong,
                                            kind == KindBmp ? &colour : nullptr, failure);
            if (image.isNull()) return DecodeFailed(failure.error, failure.detail);
            ThumbnailPicture t = ScaleOntoWhite(image, box, copyLong);
            // Converted once resampled, like a JPEG: white (where transparent) stays white.
            if (const SrgbConversion toSrgb = SrgbConversion::For(colour, PixelLayout::Rgb)) {
                toSrgb.convertInPlace(t.image);
                toSrgb.convertInPlace(t.copy);
            }
            return t;
        }
    } catch (const std::bad_alloc&) {
        return DecodeFailed(ENOMEM);
    }
    return {};
}

ThumbnailPicture DecodeFailed(int error, const QString& detail) {
    ThumbnailPicture t;
    t.failure = {error, detail};
    return t;
}

DecodeFailure FailureOf(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        return {ENOMEM, {}};
    } catch (const std::exception& e) {
        return {UnexpectedFailure, QString::fromUtf8(e.what())};
    } catch (...) {
        return {UnexpectedFailure, {}};
    }
}

QString DecodeFailureText(const QString& name, const DecodeFailure& failure, int lang) {
    QString reason = FileErrorReason(failure.error, lang);
    if (!failure.detail.isEmpty()) reason += QStringLiteral(": ") + failure.detail;
    return name + QStringLiteral(": ") + Msg(Message::FileError, lang) + QStringLiteral(" (") + reason +
           QLatin1Char(')');
}

Thumbnail MakeThumbnail(const QString& path, int kind, int box, MemoryBudget* budget) {
    return EncodeThumbnail(RenderThumbnail(path, kind, box, budget));
}

Thumbnail EncodeThumbnail(const ThumbnailPicture& picture) {
    Thumbnail t;
    t.status = picture.status;
    t.failure = picture.failure;
    if (picture.status != ThumbnailStatus::Made) return t;
    t.jpeg = EncodeJpeg(picture.image);
    if (t.jpeg.isEmpty()) {
        t.status = ThumbnailStatus::DecodeFailed;
        t.failure = {UnexpectedFailure, QStringLiteral("libjpeg")};
        return t;
    }
    t.width = picture.image.width();
    t.height = picture.image.height();
    return t;
}

} // namespace pictora
