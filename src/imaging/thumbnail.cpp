#include "imaging/thumbnail.h"

#include "imaging/areascale.h"
#include "imaging/filebytes.h"
#include "imaging/jpegcodec.h"
#include "imaging/metafile.h"
#include "imaging/picturelimits.h"

#include <QFile>
#include <QImageReader>

#include <new>

#include <unistd.h>

namespace pictora {
namespace {

// The largest JPEG file we read whole: beyond anything a camera or scanner writes.
constexpr std::int64_t MaxJpegFileBytes = std::int64_t{1} << 30;

bool WithinPixelLimit(QSize size) {
    return static_cast<std::int64_t>(size.width()) * size.height() <= MaxDecodedPixels;
}

ThumbnailPicture ScaleOntoWhite(const QImage& picture, int box) {
    ThumbnailPicture out;
    if (picture.isNull() || !WithinPixelLimit(picture.size())) return out;
    const ThumbSize size = ThumbnailSize(picture.width(), picture.height(), box);
    if (size.isEmpty()) {
        out.status = ThumbnailStatus::TooSmall;
        return out;
    }
    AreaScaler scaler(picture.width(), picture.height(), size.width, size.height);
    if (!scaler.isValid()) return out;
    ForEachRowOnWhite(picture, scaler);
    if (!scaler.isComplete()) return out;
    out.status = ThumbnailStatus::Made;
    out.image = scaler.result();
    return out;
}

// Qt's image readers share one allocation limit for the whole process (Qt 6 has no limit per
// reader), so it is set once, as the engine is loaded, and never changed while readers run on the
// pass's workers. Every reader checks the size a file claims against its own bound before this
// backstop is reached.
[[maybe_unused]] const bool readerLimitSet = [] {
    QImageReader::setAllocationLimit(DecoderMemoryLimitMiB);
    return true;
}();

// BMP, ICO and GIF through Qt's reader for the file's kind (never guessed from the content): the size
// the header claims is checked before anything is allocated, and Qt's own allocation limit backs it.
QImage ReadWithQt(const QString& path, const char* format) {
    const int fd = OpenPictureFile(path);
    if (fd < 0) return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImageReader reader(&file, format);
    reader.setDecideFormatFromContent(false);
    const QSize claimed = reader.size();
    if (claimed.isValid() && !WithinPixelLimit(claimed)) return {};
    QImage image = reader.read(); // the first image of an icon, the first frame of a GIF
    if (image.isNull() || !WithinPixelLimit(image.size())) return {};
    return image;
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

ThumbSize ThumbnailSize(int w, int h, int box) {
    if (w <= 0 || h <= 0 || box <= 0) return {};
    double ratio = static_cast<double>(h >= w ? h : w) / box;
    if (ratio < 1.0) ratio = 1.0;
    return {static_cast<int>(w / ratio), static_cast<int>(h / ratio)};
}

ThumbnailPicture RenderThumbnail(const QString& path, int kind, int box) {
    box = std::max(box, 1);
    try {
        if (kind == KindJpg || kind == KindJpeg) {
            const std::optional<QByteArray> data = ReadPictureFile(path, MaxJpegFileBytes);
            return data ? DecodeJpegThumbnail(*data, box) : ThumbnailPicture{};
        }
        if (kind == KindEmf || kind == KindWmf) {
            const std::optional<QByteArray> data = ReadPictureFile(path, MaxMetafileBytes);
            return data ? ScaleOntoWhite(RenderMetafile(*data), box) : ThumbnailPicture{};
        }
        if (const char* format = QtFormat(kind)) {
            return ScaleOntoWhite(ReadWithQt(path, format), box);
        }
    } catch (const std::bad_alloc&) {
    }
    return {};
}

Thumbnail MakeThumbnail(const QString& path, int kind, int box) {
    const ThumbnailPicture picture = RenderThumbnail(path, kind, box);
    Thumbnail t;
    t.status = picture.status;
    if (picture.status != ThumbnailStatus::Made) return t;
    t.jpeg = EncodeJpeg(picture.image);
    if (t.jpeg.isEmpty()) {
        t.status = ThumbnailStatus::DecodeFailed;
        return t;
    }
    t.width = picture.image.width();
    t.height = picture.image.height();
    return t;
}

} // namespace pictora
