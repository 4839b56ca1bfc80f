// Area-averaging resampler fed one source row at a time, so a large picture never has to be held whole
// before it is scaled.
#pragma once

#include <QImage>

#include <cstdint>
#include <deque>
#include <vector>

namespace pictora {

class AreaScaler {
public:
    // Both sizes at least 1 x 1. Every destination pixel is the exact area-weighted mean of the source
    // pixels it covers.
    AreaScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

    // False when the destination image could not be allocated.
    bool isValid() const { return !result_.isNull(); }

    // The next source row from the top: srcWidth RGB triplets.
    void pushRow(const std::uint8_t* rgb);

    // True once every source row has been pushed.
    bool isComplete() const { return nextSrcRow_ == srcH_; }

    // The destination picture (Format_RGB888); complete once every source row was pushed.
    const QImage& result() const { return result_; }

private:
    struct Tap {
        int src;
        std::uint32_t weight;
    };

    void emitRow(int row, const std::vector<std::uint64_t>& acc);

    int srcW_, srcH_, dstW_, dstH_;
    std::vector<Tap> taps_;     // horizontal taps of all destination columns, in order
    std::vector<int> firstTap_; // dstW_ + 1 offsets into taps_
    std::vector<std::uint64_t> rowSums_;
    std::deque<std::vector<std::uint64_t>> pending_; // destination rows still receiving source rows
    int firstPending_ = 0;
    int nextSrcRow_ = 0;
    QImage result_;
};

// Pushes every row of picture into scaler as 8-bit RGB laid on white (transparent parts become white).
// Converts in strips so a large picture is never copied whole.
void ForEachRowOnWhite(const QImage& picture, AreaScaler& scaler);

} // namespace pictora
