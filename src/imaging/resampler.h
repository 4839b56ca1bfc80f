// The resampler every thumbnail goes through: a separable windowed-sinc reduction fed one source row at
// a time, so a large picture never has to be held whole before it is scaled.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace pictora {

class Resampler {
public:
    // Both sizes at least 1 x 1. The destination covers the same picture as the source; a side that
    // keeps its length is copied as it is.
    Resampler(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

    // False when the destination image could not be allocated.
    bool isValid() const { return !result_.isNull(); }

    // The next source row from the top: srcWidth RGB triplets.
    void pushRow(const std::uint8_t* rgb);

    // True once every source row has been pushed.
    bool isComplete() const { return nextSrcRow_ == srcH_; }

    // The destination picture (Format_RGB888); complete once every source row was pushed.
    const QImage& result() const { return result_; }
    // The same, handed over without a copy; the resampler is done with then.
    QImage takeResult() { return std::move(result_); }

    // What the resampler holds beyond its result for a source this wide, at most: the source rows that
    // one destination row reads (never more than 2 x 3 + 2 to a destination row's spacing, so at most
    // about as many as the reduction's ratio times 8), as floats.
    static std::size_t WorkingBytes(int srcWidth, int srcHeight, int dstHeight);

    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    // The taps of one axis: for every destination pixel, the first source pixel it reads and the
    // weights of the source pixels from there on, adding up to 1.
    struct Taps {
        std::vector<int> first;  // per destination pixel
        std::vector<int> offset; // per destination pixel + 1, into weights
        std::vector<float> weights;
        std::vector<int> lobeFirst, lobeLast; // per destination pixel: the source pixels under the main lobe
    };
    // extent: how many source pixels the source's length stands for (the last may cover only part of
    // one); 0 for src.
    static Taps AxisTaps(int src, int dst, double extent = 0);

private:
    int taps(const Taps& t, int i) const {
        return t.offset[static_cast<std::size_t>(i) + 1] - t.offset[static_cast<std::size_t>(i)];
    }
    float* ringRow(int srcRow) {
        return ring_.data() + static_cast<std::size_t>(srcRow % ringRows_) * rowFloats_;
    }
    void emitRow(int dstRow);

    int srcW_, srcH_, dstW_, dstH_;
    int boxW_ = 1, boxH_ = 1;            // the whole factors a large reduction is first box-averaged by
    int rowsW_ = 0, rowsH_ = 0;          // the source's size after that: what the filter reads
    std::vector<std::uint32_t> boxSums_; // the box row being summed, when there are boxes
    int rowsInBox_ = 0;
    int nextRow_ = 0; // the next row the filter reads
    Taps across_, down_;
    std::size_t rowFloats_ = 0;       // floats in one working row: the source's, padded
    int ringRows_ = 1;                // the source rows kept: as many as one destination row reads
    std::vector<float> ring_;         // the last ringRows_ source rows, as floats
    std::vector<float> column_;       // one destination row summed down, source-wide
    std::vector<const float*> rowAt_; // the rows of one destination row's taps
    int nextSrcRow_ = 0;
    int nextDstRow_ = 0;
    QImage result_;
};

// Pushes every row of picture into the resampler (and into also, when given) as 8-bit RGB laid on white
// (transparent parts become white). Converts in strips so a large picture is never copied whole; RGB888
// rows go in as they are.
void ForEachRowOnWhite(const QImage& picture, Resampler& resampler, Resampler* also = nullptr);

} // namespace pictora
