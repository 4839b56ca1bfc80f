// Colour profiles made with Little CMS for the tests, pictures that carry them, and Little CMS itself as
// the judge of what their colours are in sRGB.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <vector>

namespace pictora::test {

// ICC profiles as files hold them.
QByteArray DisplayP3Profile();  // D65, the P3 primaries, sRGB's curve: what phones embed
QByteArray AdobeRgbProfile();   // Adobe RGB (1998) from its published primaries and gamma
QByteArray SrgbProfile();       // Little CMS's own sRGB
QByteArray LinearGrayProfile(); // grey with a straight curve: mid grey is far lighter in sRGB
// CMYK whose inks do not give their naive colours: cyan ink takes away blue, magenta red, yellow
// green (so a reader that ignores it is caught).
QByteArray TwistedCmykProfile();

// The JPEG with the profile put right after the start of image in APP2 chunks of at most chunkBytes,
// written in the order given (chunk numbers from 1; empty: in order). count overrides the chunk count
// each chunk claims when above 0.
QByteArray WithIccProfile(const QByteArray& jpeg, const QByteArray& icc, int chunkBytes = 60000,
                          std::vector<int> order = {}, int count = 0);

// A 24-bit BMP with a version 5 header. csType: 0 (calibrated RGB: primaries XYZ and gamma from
// calibration), 'sRGB', or 'MBED' (profile embedded after the pixels).
struct BmpV5Colour {
    quint32 csType = 0x73524742; // 'sRGB'
    QByteArray profile;
    double primaries[3][3] = {};
    double gamma[3] = {};
};
QByteArray WriteBmpV5(const QImage& image, const BmpV5Colour& colour);

// The primaries (as XYZ, adapted to D50 like every ICC profile's) and gamma that Adobe RGB gives as
// calibrated RGB.
BmpV5Colour AdobeRgbCalibration();

// What Little CMS makes of one colour of the profile's space in sRGB (relative colorimetric, black
// point compensated), and how far that may be off for a source known to within sourceError levels:
// the largest change that an error of that size in any one channel brings, plus a level for rounding.
struct SrgbExpectation {
    QColor colour;
    int tolerance = 1;
};
enum class Samples { Rgb, Gray, Cmyk, CmykInverted };
SrgbExpectation LcmsSrgb(const QByteArray& icc, Samples samples, const std::vector<int>& source,
                         int sourceError);

} // namespace pictora::test
