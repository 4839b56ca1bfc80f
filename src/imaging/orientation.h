// The EXIF orientation tag: cameras store pictures as the sensor saw them and record how to turn them
// upright; browsers honour the tag, so thumbnails must too.
#pragma once

#include <QImage>

#include <cstddef>

namespace pictora {

// What the pass needs from an APP1 segment ("Exif\0\0" followed by the TIFF data), read in one go.
struct ExifFacts {
    int orientation = 1; // 1..8; 1 when the segment holds none or cannot be read
    // ColorSpace "uncalibrated" with the interoperability index "R03": the picture is Adobe RGB, as
    // cameras set to it say when they embed no profile.
    bool adobeRgb = false;
};
ExifFacts ReadExifFacts(const unsigned char* app1, std::size_t size);

// True for the orientations that turn the picture a quarter, so its width and height swap.
inline bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The picture as it is meant to be seen (any orientation outside 2..8 leaves it as it is).
QImage ApplyOrientation(const QImage& stored, int orientation);

} // namespace pictora
