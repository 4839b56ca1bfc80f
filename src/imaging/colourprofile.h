// Colours as the picture's file defines them, and their conversion to sRGB through Little CMS. What the
// pass writes is sRGB without a profile, which is what browsers show untagged pictures as; a picture
// in another colour space would otherwise look washed out (Adobe RGB, Display P3) or worse.
#pragma once

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>

class QIODevice;

namespace pictora {

// A colour space given by its primaries and tone curves instead of a profile (a BMP's calibrated RGB).
struct CalibratedRgb {
    std::array<std::array<double, 3>, 3> primaries{}; // red, green and blue as CIE XYZ
    std::array<double, 3> gamma{};                    // the exponent of each channel's curve
    bool operator==(const CalibratedRgb&) const = default;
};

// A colour space named by code points (ITU-T H.273), as HEIF and AVIF files give it in place of a
// profile: the primaries and the transfer curve.
struct CodedRgb {
    int primaries = 1; // BT.709, sRGB's
    int transfer = 13; // sRGB's curve
    bool operator==(const CodedRgb&) const = default;
};

// Where a picture's colours are defined, as its file says. Nothing set: sRGB, as every untagged
// picture is taken to be.
struct PictureColour {
    QByteArray icc;        // an embedded ICC profile, as stored
    bool adobeRgb = false; // EXIF's "uncalibrated" colour space with the interoperability index R03
    bool calibrated = false;
    CalibratedRgb calibration; // when calibrated
    bool coded = false;
    CodedRgb coding; // when coded
    bool isUntagged() const { return icc.isEmpty() && !adobeRgb && !calibrated && !coded; }
};

// How the pixels handed to a conversion are laid out, 8 bits a sample.
enum class PixelLayout {
    Rgb,
    Gray,         // grey held as RGB triplets of equal values (what the readers hand on)
    Cmyk,         // 0 means no ink
    CmykInverted, // 255 means no ink, as Adobe's files store it
};

// One picture's conversion into sRGB (relative colorimetric, black point compensated). Empty when
// there is nothing to convert: untagged or sRGB pictures, a profile that cannot be read or that does
// not fit the pixels (the picture is then shown as untagged, as browsers do). Conversions are kept
// per thread for the last few profiles seen, so a folder of one camera's photos builds one.
class SrgbConversion {
public:
    SrgbConversion() = default;
    static SrgbConversion For(const PictureColour& colour, PixelLayout layout);

    explicit operator bool() const { return transform_ != nullptr; }

    // pixels samples of the layout in, as many RGB triplets out (out may be in, for three-sample
    // layouts).
    void convert(const std::uint8_t* in, std::uint8_t* out, int pixels) const;
    // Every row of a Format_RGB888 picture in place.
    void convertInPlace(QImage& picture) const;

    struct Transform;

private:
    std::shared_ptr<const Transform> transform_;
};

// The colour that H.273 code points name: untagged where that is sRGB (BT.709 or unspecified
// primaries with sRGB's curve or one of the BT.709 family, which viewers show as sRGB) or where the
// primaries are not RGB ones we know.
PictureColour CodedColour(int primaries, int transfer);

// The colour a BMP's header declares: an embedded profile or calibrated RGB of a version 4 or 5
// header; untagged for older headers and for sRGB. The device is read from its start and left there.
PictureColour BmpColour(QIODevice& file);

} // namespace pictora
