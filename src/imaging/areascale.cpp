/*
 * Scales in two passes that meet in the pending sums. The constructor works out which source
 * columns each destination column takes and with what weight; each pushed row is then added,
 * weighted by its vertical overlap, to source-wide sums, and a destination row is reduced across
 * and written once its last source row is in. Rows carry no index, so they must arrive from the
 * top, one call each.
 */
#include "imaging/areascale.h"

#include <algorithm>

namespace pictora {

// Source pixel i covers [i * dst, (i + 1) * dst) and destination pixel x covers [x * src, (x + 1) * src)
// on a common integer axis, so all weights are exact integers and a destination pixel's weights add up
// to src.
AreaScaler::AreaScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
    : srcW_(srcWidth), srcH_(srcHeight), dstW_(dstWidth), dstH_(dstHeight),
      result_(dstWidth, dstHeight, QImage::Format_RGB888) {
    // The offsets stay empty here, which is harmless because pushRow does nothing without a result
    // image.
    if (result_.isNull()) return;
    firstTap_.reserve(static_cast<std::size_t>(dstW_) + 1);
    const std::int64_t sw = srcW_, dw = dstW_;
    for (std::int64_t x = 0; x < dw; ++x) {
        firstTap_.push_back(static_cast<int>(taps_.size()));
        const std::int64_t lo = x * sw, hi = (x + 1) * sw;
        // For 5 source columns to 2, column 0 spans [0, 5) and takes sources 0, 1, 2 with weights
        // 2, 2, 1; column 1 spans [5, 10) and takes sources 2, 3, 4 with 1, 2, 2. The shared
        // source 2 is split between them.
        for (std::int64_t i = lo / dw; i * dw < hi; ++i) {
            const std::int64_t w = std::min(hi, (i + 1) * dw) - std::max(lo, i * dw);
            if (w > 0) taps_.push_back({static_cast<int>(i), static_cast<std::uint32_t>(w)});
        }
    }
    // A closing offset, so that the last column's taps also end where the next entry begins.
    firstTap_.push_back(static_cast<int>(taps_.size()));
    const std::uint64_t total = static_cast<std::uint64_t>(srcW_) * static_cast<std::uint64_t>(srcH_);
    // The largest sum is 255 times the total weight, which must fit 32 bits: 4000 x 3000 (12
    // million) does, 6000 x 4000 (24 million) needs the wide sums.
    narrow_ = total <= 0xFFFFFFFFull / 255;
    scale_ = 1.0 / static_cast<double>(total);
}

void AreaScaler::pushRow(const std::uint8_t* rgb) {
    if (!isValid() || nextSrcRow_ >= srcH_) return;
    if (narrow_)
        push(rgb, narrowSums_);
    else
        push(rgb, wideSums_);
}

// Source rows are summed down into the destination rows they overlap (a plain loop over the row that the
// compiler vectorises); each destination row is summed across once, when it is complete.
template <typename T> void AreaScaler::push(const std::uint8_t* rgb, Sums<T>& sums) {
    const std::int64_t sh = srcH_, dh = dstH_, y = nextSrcRow_++;
    const std::int64_t lo = y * dh, hi = (y + 1) * dh;
    const std::size_t n = static_cast<std::size_t>(srcW_) * 3;
    for (std::int64_t j = lo / sh; j * sh < hi; ++j) {
        const T w = static_cast<T>(std::min(hi, (j + 1) * sh) - std::max(lo, j * sh));
        if (w == 0) continue;
        // The front of pending is destination row firstPending_. When enlarging, one source row
        // can reach several destination rows, so more than one may be added here.
        while (firstPending_ + static_cast<std::int64_t>(sums.pending.size()) <= j)
            sums.pending.emplace_back(n, 0);
        T* acc = sums.pending[static_cast<std::size_t>(j - firstPending_)].data();
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += static_cast<T>(rgb[i]) * w;
    }
    // Destination rows whose whole span has now been covered are final.
    while (!sums.pending.empty() && (firstPending_ + std::int64_t{1}) * sh <= hi) {
        emitRow(firstPending_++, sums.pending.front());
        sums.pending.pop_front();
    }
}

template <typename T> void AreaScaler::emitRow(int row, const std::vector<T>& acc) {
    std::uint8_t* out = result_.scanLine(row);
    for (int x = 0; x < dstW_; ++x, out += 3) {
        T r = 0, g = 0, b = 0;
        const int first = firstTap_[static_cast<std::size_t>(x)],
                  last = firstTap_[static_cast<std::size_t>(x) + 1];
        for (int t = first; t < last; ++t) {
            const Tap& tap = taps_[static_cast<std::size_t>(t)];
            const T* px = &acc[static_cast<std::size_t>(tap.src) * 3];
            r += px[0] * tap.weight;
            g += px[1] * tap.weight;
            b += px[2] * tap.weight;
        }
        // Adding 0.5 makes the truncating cast round to nearest, and the limit holds full white at
        // 255.
        out[0] = static_cast<std::uint8_t>(std::min(255.0, static_cast<double>(r) * scale_ + 0.5));
        out[1] = static_cast<std::uint8_t>(std::min(255.0, static_cast<double>(g) * scale_ + 0.5));
        out[2] = static_cast<std::uint8_t>(std::min(255.0, static_cast<double>(b) * scale_ + 0.5));
    }
}

// The scaler must have been made for this picture's width and height, since pushRow reads a full
// source row from the buffer. If a strip cannot be allocated the loop stops early and the scaler's
// isComplete stays false.
void ForEachRowOnWhite(const QImage& picture, AreaScaler& scaler) {
    constexpr int Strip = 64;
    const int w = picture.width();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int top = 0; top < picture.height(); top += Strip) {
        const int rows = std::min(Strip, picture.height() - top);
        // ARGB32 holds colours not yet multiplied by alpha, as the blend below expects.
        const QImage strip = picture.copy(0, top, w, rows).convertToFormat(QImage::Format_ARGB32);
        if (strip.isNull()) return;
        for (int y = 0; y < rows; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = qAlpha(px[x]);
                // White's share of the blend; 127 then rounds the division. Red 200 at alpha 128
                // gives (25600 + 32385 + 127) / 255 = 227, and alpha 0 gives 255.
                const int white = 255 * (255 - a);
                std::uint8_t* o = &row[static_cast<std::size_t>(x) * 3];
                o[0] = static_cast<std::uint8_t>((qRed(px[x]) * a + white + 127) / 255);
                o[1] = static_cast<std::uint8_t>((qGreen(px[x]) * a + white + 127) / 255);
                o[2] = static_cast<std::uint8_t>((qBlue(px[x]) * a + white + 127) / 255);
            }
            scaler.pushRow(row.data());
        }
    }
}

} // namespace pictora
