#include "imaging/rendering.h"

#include "imaging/resampler.h"

#include <algorithm>

namespace pictora {

bool WithinPixelLimit(QSize size, std::int64_t limit) {
    return static_cast<std::int64_t>(size.width()) * size.height() <= limit;
}

std::size_t PixelBytes(QSize size, int bytesPerPixel) {
    return static_cast<std::size_t>(std::max(size.width(), 0)) *
           static_cast<std::size_t>(std::max(size.height(), 0)) * static_cast<std::size_t>(bytesPerPixel);
}

std::optional<MemoryBudget::Lease> Reserve(MemoryBudget* budget, std::size_t bytes) {
    if (bytes > PictureMemoryCap) return std::nullopt;
    return budget ? budget->acquire(bytes) : MemoryBudget::Lease();
}

ThumbSize CopySize(int w, int h, int copyLong) {
    if (copyLong == FullSizeCopy) return {w, h};
    if (copyLong <= 0 || std::max(w, h) <= copyLong) return {};
    return ThumbnailSize(w, h, copyLong);
}

ThumbnailPicture ScaleOntoWhiteTo(const QImage& picture, ThumbSize size, int copyLong) {
    ThumbnailPicture out;
    if (picture.isNull() || !WithinPixelLimit(picture.size())) return out;
    if (size.isEmpty()) {
        out.status = ThumbnailStatus::TooSmall;
        return out;
    }
    Resampler scaler(picture.width(), picture.height(), size.width, size.height);
    if (!scaler.isValid()) return out;
    std::optional<Resampler> copier;
    if (const ThumbSize copy = CopySize(picture.width(), picture.height(), copyLong); !copy.isEmpty())
        copier.emplace(picture.width(), picture.height(), copy.width, copy.height);
    ForEachRowOnWhite(picture, scaler, copier && copier->isValid() ? &*copier : nullptr);
    if (!scaler.isComplete()) return out;
    out.status = ThumbnailStatus::Made;
    out.image = scaler.result();
    if (copier && copier->isComplete()) out.copy = copier->takeResult();
    return out;
}

ThumbnailPicture ScaleOntoWhite(const QImage& picture, int box, int copyLong) {
    return ScaleOntoWhiteTo(picture, ThumbnailSize(picture.width(), picture.height(), box), copyLong);
}

std::size_t CopyBytes(QSize picture, int copyLong) {
    const ThumbSize copy = CopySize(picture.width(), picture.height(), copyLong);
    if (copy.isEmpty()) return 0;
    return Resampler::WorkingBytes(picture.width(), picture.height(), copy.height) +
           PixelBytes(QSize(copy.width, copy.height), 3) * 3;
}

} // namespace pictora
