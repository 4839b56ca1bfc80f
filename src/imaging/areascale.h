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
    // Sums of one width: 32 bits whenever no sum can outgrow them (all DCT-scaled JPEGs), else 64.
    template <typename T> struct Sums {
        std::deque<std::vector<T>> pending; // destination rows still receiving source rows, source-wide
    };
    template <typename T> void push(const std::uint8_t* rgb, Sums<T>& sums);
    template <typename T> void emitRow(int row, const std::vector<T>& acc);

    int srcW_, srcH_, dstW_, dstH_;
    std::vector<Tap> taps_;     // horizontal taps of all destination columns, in order
    std::vector<int> firstTap_; // dstW_ + 1 offsets into taps_
    bool narrow_ = true;
    double scale_ = 1.0; // 1 / the weight of one destination pixel
    Sums<std::uint32_t> narrowSums_;
    Sums<std::uint64_t> wideSums_;
    int firstPending_ = 0;
    int nextSrcRow_ = 0;
    QImage result_;
};

// Pushes every row of picture into scaler as 8-bit RGB laid on white (transparent parts become white).
// Converts in strips so a large picture is never copied whole.
void ForEachRowOnWhite(const QImage& picture, AreaScaler& scaler);

} // namespace pictora
