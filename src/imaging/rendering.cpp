/*
 * Turns a decoded picture into a thumbnail on white, with an optional larger copy, and works out
 * the memory this takes. The whole-picture functions settle both sizes and end in OnWhiteScaling,
 * which readers can also feed strip by strip. Its order is construct, push rows from the top, then
 * finish. The byte counts are estimates to reserve before allocating.
 */
#include "imaging/rendering.h"

#include "imaging/resampler.h"

#include <algorithm>

namespace pictora {

// The cast comes before the multiplication, so large sides cannot overflow int.
bool WithinPixelLimit(QSize size, std::int64_t limit) {
    return static_cast<std::int64_t>(size.width()) * size.height() <= limit;
}

// Negative sides count as 0; converted unclamped to size_t they would become enormous.
std::size_t PixelBytes(QSize size, int bytesPerPixel) {
    return static_cast<std::size_t>(std::max(size.width(), 0)) *
           static_cast<std::size_t>(std::max(size.height(), 0)) * static_cast<std::size_t>(bytesPerPixel);
}

// The cap is checked first, so it holds even without a budget.
std::optional<MemoryBudget::Lease> Reserve(MemoryBudget* budget, std::size_t bytes) {
    if (bytes > PictureMemoryCap) return std::nullopt;
    return budget ? budget->acquire(bytes) : MemoryBudget::Lease();
}

// Copies never enlarge: with copyLong 2000, 4000 x 3000 gives 2000 x 1500, while a long side of
// exactly 2000 gives none.
ThumbSize CopySize(int w, int h, int copyLong) {
    if (copyLong == FullSizeCopy) return {w, h};
    if (copyLong <= 0 || std::max(w, h) <= copyLong) return {};
    return ThumbnailSize(w, h, copyLong);
}

ThumbnailPicture ScaleOntoWhiteTo(const QImage& picture, ThumbSize size, int copyLong) {
    return ScaleOntoWhiteTo(picture, size, CopySize(picture.width(), picture.height(), copyLong));
}

ThumbnailPicture ScaleOntoWhiteTo(const QImage& picture, ThumbSize size, ThumbSize copy) {
    if (picture.isNull() || !WithinPixelLimit(picture.size())) return {};
    if (size.isEmpty()) return {ThumbnailStatus::TooSmall, {}, {}, {}};
    OnWhiteScaling scaling(picture.size(), size, copy);
    if (!scaling.isValid()) return {};
    scaling.push(picture);
    return scaling.finish();
}

ThumbnailPicture ScaleOntoWhite(const QImage& picture, int box, int copyLong) {
    return ScaleOntoWhiteTo(picture, ThumbnailSize(picture.width(), picture.height(), box), copyLong);
}

namespace {

// Rows are laid on white in strips of this many (see ForEachRowOnWhite).
constexpr std::size_t StripRows = 64;

// What making a copy of that size from the picture needs: the resampler's rows and the copy, with room
// for the copies of it made on its way out.
std::size_t CopyScalingBytes(QSize picture, ThumbSize copy) {
    if (copy.isEmpty()) return 0;
    // A 2000 x 1500 copy counts 9,000,000 bytes three times, besides the resampler's rows.
    return Resampler::WorkingBytes(picture.width(), picture.height(), copy.height) +
           PixelBytes(QSize(copy.width, copy.height), 3) * 3;
}

} // namespace

OnWhiteScaling::OnWhiteScaling(QSize picture, ThumbSize thumb, ThumbSize copy)
    : tooSmall_(thumb.isEmpty()),
      scaler_(picture.width(), picture.height(), tooSmall_ ? 1 : thumb.width, tooSmall_ ? 1 : thumb.height) {
    if (!copy.isEmpty() && !tooSmall_) {
        copier_.emplace(picture.width(), picture.height(), copy.width, copy.height);
        // Failing to allocate the copy costs only the copy; the thumbnail is still made.
        if (!copier_->isValid()) copier_.reset();
    }
}

void OnWhiteScaling::push(const QImage& rows) {
    if (isValid()) ForEachRowOnWhite(rows, scaler_, copier_ ? &*copier_ : nullptr);
}

ThumbnailPicture OnWhiteScaling::finish() {
    // Checked before tooSmall_, so a truncated picture counts as failed, not small. Taking the
    // result empties scaler_, so a second call after a made thumbnail fails here.
    if (!isValid() || !scaler_.isComplete()) return {};
    if (tooSmall_) return {ThumbnailStatus::TooSmall, {}, {}, {}};
    ThumbnailPicture out{ThumbnailStatus::Made, scaler_.takeResult(), {}, {}};
    if (copier_ && copier_->isComplete()) out.copy = copier_->takeResult();
    return out;
}

std::size_t OnWhiteScaling::WorkingBytes(QSize picture, ThumbSize thumb, ThumbSize copy) {
    const std::size_t strips = StripRows * PixelBytes(QSize(picture.width(), 1), 4) * 3;
    return strips + Resampler::WorkingBytes(picture.width(), picture.height(), thumb.height) +
           PixelBytes(QSize(thumb.width, thumb.height), 3) + CopyScalingBytes(picture, copy);
}

std::size_t CopyBytes(QSize picture, int copyLong) {
    return CopyScalingBytes(picture, CopySize(picture.width(), picture.height(), copyLong));
}

} // namespace pictora
