#include "imaging/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pictora {
namespace {

// Lanczos with three lobes: as sharp as a reduction gets without visible ringing. Next to a bright edge
// its undershoot stays within a few levels, and on flat areas the weights, adding up to 1, change
// nothing.
constexpr double Lobes = 3;

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double Lanczos(double x) {
    return std::abs(x) < Lobes ? Sinc(x) * Sinc(x / Lobes) : 0.0;
}

} // namespace

Resampler::Taps Resampler::AxisTaps(int src, int dst, double extent) {
    Taps t;
    t.first.reserve(static_cast<std::size_t>(dst));
    t.offset.reserve(static_cast<std::size_t>(dst) + 1);
    t.offset.push_back(0);
    if (extent <= 0) extent = src;
    if (src == dst && extent == src) {
        for (int i = 0; i < dst; ++i) {
            t.first.push_back(i);
            t.lobeFirst.push_back(i);
            t.lobeLast.push_back(i);
            t.weights.push_back(1.0f);
            t.offset.push_back(static_cast<int>(t.weights.size()));
        }
        return t;
    }
    const double scale = extent / dst;
    const double stretch = std::max(scale, 1.0); // the kernel widens with the reduction
    const double reach = Lobes * stretch;
    std::vector<double> w;
    for (int i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - reach)));
        const int hi = std::min(src - 1, static_cast<int>(std::ceil(centre + reach)));
        w.clear();
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double v = Lanczos((j + 0.5 - centre) / stretch);
            w.push_back(v);
            sum += v;
        }
        // Trim taps of no weight at both ends.
        int a = 0, b = static_cast<int>(w.size());
        while (a < b && w[static_cast<std::size_t>(a)] == 0.0)
            ++a;
        while (b > a && w[static_cast<std::size_t>(b) - 1] == 0.0)
            --b;
        t.first.push_back(lo + a);
        // The main lobe: the source pixels within one kernel unit of the centre, at least the nearest.
        const int nearest = std::clamp(static_cast<int>(std::floor(centre)), 0, src - 1);
        t.lobeFirst.push_back(
            std::min(nearest, std::max(0, static_cast<int>(std::ceil(centre - stretch - 0.5)))));
        t.lobeLast.push_back(
            std::max(nearest, std::min(src - 1, static_cast<int>(std::floor(centre + stretch - 0.5)))));
        for (int k = a; k < b; ++k)
            t.weights.push_back(static_cast<float>(w[static_cast<std::size_t>(k)] / sum));
        t.offset.push_back(static_cast<int>(t.weights.size()));
    }
    return t;
}

namespace {

// Four floats summed together: three colours of a pixel and whatever follows them, or four floats of a
// row. Loads and stores go through memcpy: they need no alignment, and say so to every compiler.
using Quad = float __attribute__((vector_size(16)));

Quad Load(const float* p) {
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Quad Clamp(Quad v, Quad lo, Quad hi) {
    v = v < lo ? lo : v;
    return v > hi ? hi : v;
}

// Eight floats, for processors with AVX2.
using Oct = float __attribute__((vector_size(32)));

// One destination row summed down from the source rows under its taps, n floats (a multiple of 4
// vectors), each held within the least and greatest values under the kernel's main lobe. Four
// independent sums, so the additions do not wait on each other. Every lane does the same operations
// in the same order whatever the vector's width, so both widths give the same bits.
template <typename V>
[[gnu::always_inline]] inline void SumDown(const float* const* rows, const float* w, int count, int lobeFrom,
                                           int lobeTo, float* column, std::size_t n) {
    constexpr std::size_t L = sizeof(V) / sizeof(float);
    // Loads into variables, no helper returning V: a wide vector must never cross a call of the
    // narrow code.
    for (std::size_t i = 0; i < n; i += 4 * L) {
        V sum[4], lo[4], hi[4], v;
        for (std::size_t q = 0; q < 4; ++q) {
            std::memcpy(&v, rows[0] + i + L * q, sizeof v);
            sum[q] = w[0] * v;
        }
        for (int t = 1; t < count; ++t)
            for (std::size_t q = 0; q < 4; ++q) {
                std::memcpy(&v, rows[t] + i + L * q, sizeof v);
                sum[q] += w[t] * v;
            }
        for (std::size_t q = 0; q < 4; ++q)
            std::memcpy(&lo[q], rows[lobeFrom] + i + L * q, sizeof v);
        for (std::size_t q = 0; q < 4; ++q)
            hi[q] = lo[q];
        for (int t = lobeFrom + 1; t <= lobeTo; ++t)
            for (std::size_t q = 0; q < 4; ++q) {
                std::memcpy(&v, rows[t] + i + L * q, sizeof v);
                lo[q] = v < lo[q] ? v : lo[q];
                hi[q] = v > hi[q] ? v : hi[q];
            }
        for (std::size_t q = 0; q < 4; ++q) {
            v = sum[q] < lo[q] ? lo[q] : sum[q];
            v = v > hi[q] ? hi[q] : v;
            std::memcpy(column + i + L * q, &v, sizeof v);
        }
    }
}

void SumDownSse(const float* const* rows, const float* w, int count, int lobeFrom, int lobeTo, float* column,
                std::size_t n) {
    SumDown<Quad>(rows, w, count, lobeFrom, lobeTo, column, n);
}

// Without FMA: a fused multiply-add would round differently from the narrow path.
[[gnu::target("avx2")]] void SumDownAvx2(const float* const* rows, const float* w, int count, int lobeFrom,
                                         int lobeTo, float* column, std::size_t n) {
    SumDown<Oct>(rows, w, count, lobeFrom, lobeTo, column, n);
}

// The summing down is most of the filter's work: twice as wide where the processor allows.
const auto SumDownHere = [] {
    __builtin_cpu_init(); // this may run before the processor model is read otherwise
    return __builtin_cpu_supports("avx2") ? SumDownAvx2 : SumDownSse;
}();

// Working rows are taken from and given back to a small stock kept by each thread, so a pass of many
// pictures does not ask the system for fresh pages for every one.
struct RowStock {
    std::vector<std::vector<float>> spare;
    std::vector<float> take(std::size_t size) {
        for (auto it = spare.begin(); it != spare.end(); ++it)
            if (it->capacity() >= size) {
                std::vector<float> v = std::move(*it);
                spare.erase(it);
                v.assign(size, 0.0f);
                return v;
            }
        return std::vector<float>(size, 0.0f);
    }
    void give(std::vector<float>&& v) {
        if (spare.size() < 4 && v.capacity() <= (std::size_t{4} << 20)) spare.push_back(std::move(v));
    }
};
thread_local RowStock Stock;

// Floats per source row: three per pixel, then room for whole blocks of thirty-two (four vectors of
// eight) and one more pixel.
std::size_t RowFloats(int srcWidth) {
    return (static_cast<std::size_t>(srcWidth) * 3 + 4 + 31) / 32 * 32;
}

// The taps of the last few reductions each thread made: the pictures of one folder mostly share their
// size, and the kernel's sines cost more than a small picture's resampling.
Resampler::Taps CachedTaps(int src, int dst, double extent) {
    struct Entry {
        int src, dst;
        double extent;
        Resampler::Taps taps;
    };
    thread_local std::vector<Entry> recent;
    for (const Entry& e : recent)
        if (e.src == src && e.dst == dst && e.extent == extent) return e.taps;
    Resampler::Taps taps = Resampler::AxisTaps(src, dst, extent);
    if (recent.size() >= 4) recent.erase(recent.begin());
    recent.push_back({src, dst, extent, taps});
    return taps;
}

// Reductions by more than twice this are first box-averaged by a whole factor down to at most this
// ratio: what is lost is far finer than the thumbnail shows, and the filter's cost stays bounded
// whatever the picture's size (a JPEG decoded with DCT scaling arrives already reduced like this).
constexpr int BoxRatio = 3;

int BoxFactor(int src, int dst) {
    return dst > 0 ? std::max(1, src / dst / BoxRatio) : 1;
}

} // namespace

std::size_t Resampler::WorkingBytes(int srcWidth, int srcHeight, int dstHeight) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstHeight <= 0) return 0;
    const int f = BoxFactor(srcHeight, dstHeight);
    const double ratio = std::max(1.0, static_cast<double>(srcHeight) / f / dstHeight);
    const auto rows = static_cast<std::size_t>(std::ceil(2 * Lobes * ratio)) + 3;
    // the ring, the destination row summed down, and the box sums (as wide as the source)
    return (rows + 1) * RowFloats(srcWidth) * sizeof(float) +
           static_cast<std::size_t>(srcWidth) * 3 * sizeof(std::uint32_t);
}

Resampler::Resampler(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
    : srcW_(srcWidth), srcH_(srcHeight), dstW_(dstWidth), dstH_(dstHeight),
      result_(dstWidth, dstHeight, QImage::Format_RGB888) {
    if (result_.isNull()) return;
    boxW_ = BoxFactor(srcW_, dstW_);
    boxH_ = BoxFactor(srcH_, dstH_);
    rowsW_ = (srcW_ + boxW_ - 1) / boxW_;
    rowsH_ = (srcH_ + boxH_ - 1) / boxH_;
    // A last box that is cut short covers less of the picture: the filter places pixels by what they cover.
    across_ = CachedTaps(rowsW_, dstW_, static_cast<double>(srcW_) / boxW_);
    down_ = CachedTaps(rowsH_, dstH_, static_cast<double>(srcH_) / boxH_);
    rowFloats_ = RowFloats(rowsW_);
    for (int j = 0; j < dstH_; ++j)
        ringRows_ = std::max(ringRows_, taps(down_, j));
    ring_ = Stock.take(static_cast<std::size_t>(ringRows_) * rowFloats_);
    column_ = Stock.take(rowFloats_);
    rowAt_.resize(static_cast<std::size_t>(ringRows_));
    if (boxW_ > 1 || boxH_ > 1) boxSums_.assign(static_cast<std::size_t>(rowsW_) * 3, 0);
}

Resampler::~Resampler() {
    Stock.give(std::move(ring_));
    Stock.give(std::move(column_));
}

void Resampler::pushRow(const std::uint8_t* rgb) {
    if (!isValid() || nextSrcRow_ >= srcH_) return;
    ++nextSrcRow_;
    if (boxSums_.empty()) {
        float* __restrict row = ringRow(nextRow_);
        const std::size_t n = static_cast<std::size_t>(srcW_) * 3;
        for (std::size_t i = 0; i < n; ++i)
            row[i] = rgb[i];
    } else {
        std::uint32_t* sums = boxSums_.data();
        for (int x = 0; x < srcW_; x += boxW_, sums += 3) {
            std::uint32_t r = 0, g = 0, b = 0;
            for (const std::uint8_t* end = rgb + 3 * std::min(boxW_, srcW_ - x); rgb < end; rgb += 3) {
                r += rgb[0];
                g += rgb[1];
                b += rgb[2];
            }
            sums[0] += r;
            sums[1] += g;
            sums[2] += b;
        }
        sums = boxSums_.data();
        ++rowsInBox_;
        if (rowsInBox_ < boxH_ && nextSrcRow_ < srcH_) return;
        // The box row is complete: its means, each over the pixels its box really covers.
        float* row = ringRow(nextRow_);
        for (int x = 0; x < rowsW_; ++x) {
            const int wide = std::min(boxW_, srcW_ - x * boxW_);
            const float scale = 1.0f / static_cast<float>(wide * rowsInBox_);
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c);
                row[i] = static_cast<float>(sums[i]) * scale;
                sums[i] = 0;
            }
        }
        rowsInBox_ = 0;
    }
    const int y = nextRow_++;
    // Destination rows whose last tap was this row are final.
    while (nextDstRow_ < dstH_ &&
           (down_.first[static_cast<std::size_t>(nextDstRow_)] + taps(down_, nextDstRow_) - 1 <= y ||
            nextSrcRow_ == srcH_))
        emitRow(nextDstRow_++);
}

// Each destination row is summed down from the source rows under its taps and held within the least
// and greatest values under the kernel's main lobe, then summed across and held the same way:
// Lanczos's side lobes sharpen, but never ring past an edge into a halo.
void Resampler::emitRow(int dstRow) {
    const std::size_t j = static_cast<std::size_t>(dstRow);
    const int count = taps(down_, dstRow);
    const float* w = &down_.weights[static_cast<std::size_t>(down_.offset[j])];
    for (int t = 0; t < count; ++t)
        rowAt_[static_cast<std::size_t>(t)] = ringRow(down_.first[j] + t);
    const int lobeFrom = down_.lobeFirst[j] - down_.first[j], lobeTo = down_.lobeLast[j] - down_.first[j];
    float* column = column_.data();
    SumDownHere(rowAt_.data(), w, count, lobeFrom, lobeTo, column, rowFloats_);
    std::uint8_t* out = result_.scanLine(dstRow);
    for (int x = 0; x < dstW_; ++x, out += 3) {
        const std::size_t xs = static_cast<std::size_t>(x);
        const float* wx = &across_.weights[static_cast<std::size_t>(across_.offset[xs])];
        const int n = taps(across_, x);
        const float* px = column + static_cast<std::size_t>(across_.first[xs]) * 3;
        Quad a = wx[0] * Load(px), b = {0, 0, 0, 0};
        int t = 1;
        for (; t + 1 < n; t += 2) {
            a += wx[t] * Load(px + 3 * t);
            b += wx[t + 1] * Load(px + 3 * t + 3);
        }
        if (t < n) a += wx[t] * Load(px + 3 * t);
        const float* lobe = column + static_cast<std::size_t>(across_.lobeFirst[xs]) * 3;
        Quad lo = Load(lobe), hi = lo;
        for (int k = 1, end = across_.lobeLast[xs] - across_.lobeFirst[xs]; k <= end; ++k) {
            const Quad v = Load(lobe + 3 * k);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        const Quad v = Clamp(a + b, lo, hi);
        out[0] = static_cast<std::uint8_t>(v[0] + 0.5f);
        out[1] = static_cast<std::uint8_t>(v[1] + 0.5f);
        out[2] = static_cast<std::uint8_t>(v[2] + 0.5f);
    }
}

void ForEachRowOnWhite(const QImage& picture, Resampler& resampler, Resampler* also) {
    if (picture.format() == QImage::Format_RGB888) { // already what the resampler takes
        for (int y = 0; y < picture.height(); ++y) {
            resampler.pushRow(picture.constScanLine(y));
            if (also) also->pushRow(picture.constScanLine(y));
        }
        return;
    }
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
            resampler.pushRow(row.data());
            if (also) also->pushRow(row.data());
        }
    }
}

} // namespace pictora
