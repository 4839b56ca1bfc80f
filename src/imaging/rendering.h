// What every picture reader shares on its way to a thumbnail: the memory it asks of the budget before
// it allocates, and the scaling onto white that makes the thumbnail (and the web-sized copy) from the
// decoded picture.
#pragma once

#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/resampler.h"
#include "imaging/thumbnail.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pictora {

// Whether a picture of that size stays within the pixel limit.
bool WithinPixelLimit(QSize size, std::int64_t limit = MaxDecodedPixels);

// The bytes of a picture of that size at bytesPerPixel; 0 for an empty size.
std::size_t PixelBytes(QSize size, int bytesPerPixel);

// The share of the budget a picture needs; a lease on nothing without a budget. Nothing when the
// picture needs more than one picture may (PictureMemoryCap).
std::optional<MemoryBudget::Lease> Reserve(MemoryBudget* budget, std::size_t bytes);

// The thumbnail of size of the picture, laid on white. With copyLong above 0 and a picture larger than
// that, its copy (brought to copyLong on its long side) comes from the same pass over it; with
// FullSizeCopy the copy keeps the picture's size.
ThumbnailPicture ScaleOntoWhiteTo(const QImage& picture, ThumbSize size, int copyLong = 0);

// The same with the copy's size given (empty: no copy), for readers that decode at a reduced scale: the
// copy's size follows the picture's own size, not the decoded one.
ThumbnailPicture ScaleOntoWhiteTo(const QImage& picture, ThumbSize size, ThumbSize copy);

// The same for the thumbnail size of the picture in box.
ThumbnailPicture ScaleOntoWhite(const QImage& picture, int box, int copyLong = 0);

// The thumbnail (and the copy, when its size is not empty) of a picture fed from the top a few rows at
// a time, laid on white: a reader that decodes row by row never holds the picture whole. An empty
// thumbnail size still takes every row, so a picture too small to show is told from a broken one.
class OnWhiteScaling {
public:
    OnWhiteScaling(QSize picture, ThumbSize thumb, ThumbSize copy = {});

    // False when the thumbnail could not be allocated.
    bool isValid() const { return scaler_.isValid(); }
    // The next rows of the picture, as wide as it; any format Qt converts.
    void push(const QImage& rows);
    // Made (or TooSmall) once every row has been pushed; DecodeFailed before.
    ThumbnailPicture finish();

    // What scaling a picture of that size needs beyond the picture itself: the strips converted on
    // their way, the resamplers' rows, the thumbnail and the copy.
    static std::size_t WorkingBytes(QSize picture, ThumbSize thumb, ThumbSize copy);

private:
    bool tooSmall_;
    Resampler scaler_;
    std::optional<Resampler> copier_;
};

// What making the copy of a picture of that size needs beyond its thumbnail.
std::size_t CopyBytes(QSize picture, int copyLong);

// The size the copy of a w x h picture has for copyLong, or an empty size when it gets none.
ThumbSize CopySize(int w, int h, int copyLong);

} // namespace pictora
