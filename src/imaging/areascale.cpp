#include "imaging/areascale.h"

#include <algorithm>

namespace pictora {

// Source pixel i covers [i * dst, (i + 1) * dst) and destination pixel x covers [x * src, (x + 1) * src)
// on a common integer axis, so all weights are exact integers and a destination pixel's weights add up
// to src.
AreaScaler::AreaScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
    : srcW_(srcWidth), srcH_(srcHeight), dstW_(dstWidth), dstH_(dstHeight),
      result_(dstWidth, dstHeight, QImage::Format_RGB888) {
    if (result_.isNull()) return;
    firstTap_.reserve(static_cast<std::size_t>(dstW_) + 1);
    const std::int64_t sw = srcW_, dw = dstW_;
    for (std::int64_t x = 0; x < dw; ++x) {
        firstTap_.push_back(static_cast<int>(taps_.size()));
        const std::int64_t lo = x * sw, hi = (x + 1) * sw;
        for (std::int64_t i = lo / dw; i * dw < hi; ++i) {
            const std::int64_t w = std::min(hi, (i + 1) * dw) - std::max(lo, i * dw);
            if (w > 0) taps_.push_back({static_cast<int>(i), static_cast<std::uint32_t>(w)});
        }
    }
    firstTap_.push_back(static_cast<int>(taps_.size()));
    rowSums_.assign(static_cast<std::size_t>(dstW_) * 3, 0);
}

void AreaScaler::pushRow(const std::uint8_t* rgb) {
    if (!isValid() || nextSrcRow_ >= srcH_) return;
    for (int x = 0; x < dstW_; ++x) {
        std::uint64_t r = 0, g = 0, b = 0;
        for (int t = firstTap_[static_cast<std::size_t>(x)]; t < firstTap_[static_cast<std::size_t>(x) + 1];
             ++t) {
            const Tap& tap = taps_[static_cast<std::size_t>(t)];
            const std::uint8_t* px = rgb + static_cast<std::size_t>(tap.src) * 3;
            r += std::uint64_t{px[0]} * tap.weight;
            g += std::uint64_t{px[1]} * tap.weight;
            b += std::uint64_t{px[2]} * tap.weight;
        }
        std::uint64_t* out = &rowSums_[static_cast<std::size_t>(x) * 3];
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }

    const std::int64_t sh = srcH_, dh = dstH_, y = nextSrcRow_++;
    const std::int64_t lo = y * dh, hi = (y + 1) * dh;
    for (std::int64_t j = lo / sh; j * sh < hi; ++j) {
        const std::int64_t w = std::min(hi, (j + 1) * sh) - std::max(lo, j * sh);
        if (w <= 0) continue;
        while (firstPending_ + static_cast<std::int64_t>(pending_.size()) <= j)
            pending_.emplace_back(rowSums_.size(), 0);
        std::vector<std::uint64_t>& acc = pending_[static_cast<std::size_t>(j - firstPending_)];
        for (std::size_t i = 0; i < acc.size(); ++i)
            acc[i] += rowSums_[i] * static_cast<std::uint64_t>(w);
    }
    // Destination rows whose whole span has now been covered are final.
    while (!pending_.empty() && (firstPending_ + std::int64_t{1}) * sh <= hi) {
        emitRow(firstPending_++, pending_.front());
        pending_.pop_front();
    }
}

void AreaScaler::emitRow(int row, const std::vector<std::uint64_t>& acc) {
    const std::uint64_t total = static_cast<std::uint64_t>(srcW_) * static_cast<std::uint64_t>(srcH_);
    std::uint8_t* out = result_.scanLine(row);
    for (std::size_t i = 0; i < acc.size(); ++i)
        out[i] = static_cast<std::uint8_t>((acc[i] + total / 2) / total);
}

void ForEachRowOnWhite(const QImage& picture, AreaScaler& scaler) {
    constexpr int Strip = 64;
    const int w = picture.width();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int top = 0; top < picture.height(); top += Strip) {
        const int rows = std::min(Strip, picture.height() - top);
        const QImage strip = picture.copy(0, top, w, rows).convertToFormat(QImage::Format_ARGB32);
        if (strip.isNull()) return;
        for (int y = 0; y < rows; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = qAlpha(px[x]);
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
