/*
 * Makes ICC profiles with Little CMS, wraps them in JPEG and BMP bytes, and works out the sRGB
 * colours they should lead to. The profile makers pass their handle to Saved, which returns plain
 * bytes that WithIccProfile or WriteBmpV5 can put into a picture. LcmsSrgb takes the same kind of
 * bytes and gives the expected colour with a tolerance, so a test can compare a decoded picture
 * with an independent result.
 */
#include "support/colourfixtures.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace pictora::test {
namespace {

// Lowest byte first, as BMP wants: 300 becomes 2C 01 00 00.
void Append32LE(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Append16LE(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

// Takes over the handle and closes it, so callers must not use p afterwards. The first save,
// without a buffer, only asks for the size; the second fills the bytes.
QByteArray Saved(cmsHPROFILE p) {
    if (!p) throw std::runtime_error("no profile");
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// Frees curve too, which callers build in the argument list and keep no pointer to. The profile
// holds its own copy by then.
cmsHPROFILE RgbProfile(cmsCIExyYTRIPLE primaries, cmsToneCurve* curve) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return p;
}

// The gamma 563 / 256 is 2.19921875. AdobeRgbCalibration repeats it, so both must change together.
cmsHPROFILE OpenAdobeRgb() {
    return RgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                      cmsBuildGamma(nullptr, 563.0 / 256));
}

// The twisted inks, through sRGB into Lab.
cmsInt32Number SampleTwistedInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    // Magenta drives red, yellow green and cyan blue. Full cyan alone gives (1, 1, 0), yellow,
    // where a plain conversion would show cyan, so a reader that ignores the profile is noticed.
    const double rgb[3] = {(1 - m) * (1 - k), (1 - y) * (1 - k), (1 - c) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

} // namespace

QByteArray DisplayP3Profile() {
    // sRGB's curve: 2.4 with a straight part near black.
    const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // The two parts of the curve meet at 0.04045, where both give about 0.0031.
    return Saved(RgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                            cmsBuildParametricToneCurve(nullptr, 4, params)));
}

QByteArray AdobeRgbProfile() {
    return Saved(OpenAdobeRgb());
}

QByteArray SrgbProfile() {
    return Saved(cmsCreate_sRGBProfile());
}

// With no gamma the samples are proportional to light, so a grey of 128 comes out near 188 in
// sRGB.
QByteArray LinearGrayProfile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return Saved(p);
}

QByteArray TwistedCmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The sampler below receives this transform as its last argument, so it must stay open until
    // the grid is filled.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine points for each of four inks make 9 x 9 x 9 x 9 = 6561 grid nodes with three Lab values
    // each. The sampler fills them one by one.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, SampleTwistedInks, toLab, 0);
    // A-curves, grid, B-curves: the shape a version 4 profile's table takes.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // The pipeline owns its stages once they are inserted, so clut is not freed by itself. Writing
    // the tag stores a copy, which lets the pipeline go before the profile is saved.
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return Saved(p);
}

// order lists 1-based chunk numbers, so a test can shuffle, repeat or omit chunks. A positive
// count replaces the true total written in each segment. chunkBytes must be above 0.
QByteArray WithIccProfile(const QByteArray& jpeg, const QByteArray& icc, int chunkBytes,
                          std::vector<int> order, int count) {
    // Rounds up: 1000 bytes in chunks of 400 make 3, the last with 200.
    const int chunks = static_cast<int>((icc.size() + chunkBytes - 1) / chunkBytes);
    if (order.empty()) {
        order.resize(static_cast<std::size_t>(chunks));
        std::iota(order.begin(), order.end(), 1);
    }
    QByteArray segments;
    for (const int n : order) {
        const QByteArray data = icc.mid(static_cast<qsizetype>(n - 1) * chunkBytes, chunkBytes);
        // The length counts its own 2 bytes and the 14 of signature, number and total, but not the
        // marker. 200 bytes of data give 216. It is stored in 16 bits, high byte first, so
        // chunkBytes may be at most 65519.
        const int length = 2 + 14 + static_cast<int>(data.size());
        segments += QByteArray("\xFF\xE2", 2);
        segments += static_cast<char>(length >> 8);
        segments += static_cast<char>(length & 0xFF);
        // The explicit 12 keeps the closing zero byte, which is part of the signature.
        segments += QByteArray("ICC_PROFILE\0", 12);
        segments += static_cast<char>(n);
        segments += static_cast<char>(count > 0 ? count : chunks);
        segments += data;
    }
    // The first two bytes are the JPEG start marker; the segments go straight after it.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray WriteBmpV5(const QImage& picture, const BmpV5Colour& colour) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const int stride = (w * 3 + 3) / 4 * 4;
    const quint32 pixels = static_cast<quint32>(stride * h);
    // The pixels follow the 14-byte file header and the 124-byte V5 header directly.
    const quint32 offset = 14 + 124;
    const bool embedded = colour.csType == 0x4D424544;
    QByteArray b("BM");
    Append32LE(b, offset + pixels + (embedded ? static_cast<quint32>(colour.profile.size()) : 0));
    Append32LE(b, 0);
    Append32LE(b, offset);
    Append32LE(b, 124);
    Append32LE(b, static_cast<quint32>(w));
    Append32LE(b, static_cast<quint32>(h)); // rows from the bottom up
    Append16LE(b, 1);
    Append16LE(b, 24);
    Append32LE(b, 0); // no compression
    Append32LE(b, pixels);
    Append32LE(b, 2835);
    Append32LE(b, 2835);
    Append32LE(b, 0);
    Append32LE(b, 0);
    for (int i = 0; i < 4; ++i)
        Append32LE(b, 0); // masks: none with no compression
    Append32LE(b, colour.csType);
    // Fixed point with 30 fraction bits, so 0.5 is stored as 536870912. The step through qint32
    // keeps the bit pattern of a negative value.
    for (const auto& primary : colour.primaries)
        for (double v : primary)
            Append32LE(b, static_cast<quint32>(static_cast<qint32>(std::lround(v * (1 << 30)))));
    // Fixed point with 16 fraction bits: 563 / 256 is stored as 144128.
    for (double g : colour.gamma)
        Append32LE(b, static_cast<quint32>(std::lround(g * 65536)));
    Append32LE(b, 4);                           // LCS_GM_IMAGES: perceptual
    // Counted from the V5 header, so it is 14 less than the profile's position in the file.
    Append32LE(b, embedded ? 124 + pixels : 0); // the profile, from the start of this header
    Append32LE(b, embedded ? static_cast<quint32>(colour.profile.size()) : 0);
    Append32LE(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        const uchar* row = image.constScanLine(y);
        QByteArray line;
        for (int x = 0; x < w; ++x)
            for (int c : {2, 1, 0}) // blue, green, red
                line += static_cast<char>(row[x * 3 + c]);
        line.resize(stride, '\0');
        b += line;
    }
    if (embedded) b += colour.profile;
    return b;
}

// Describes the colour space by numbers in the header instead of an embedded profile. The
// colorants are read from the finished profile because Little CMS has adapted them to D50 there.
BmpV5Colour AdobeRgbCalibration() {
    BmpV5Colour c;
    c.csType = 0;
    cmsHPROFILE p = OpenAdobeRgb();
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int i = 0; i < 3; ++i) {
        // xyz points into the profile's own data, so the values are copied out before the profile
        // is closed.
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[i]));
        c.primaries[i][0] = xyz->X;
        c.primaries[i][1] = xyz->Y;
        c.primaries[i][2] = xyz->Z;
        c.gamma[i] = 563.0 / 256;
    }
    cmsCloseProfile(p);
    return c;
}

SrgbExpectation LcmsSrgb(const QByteArray& icc, Samples samples, const std::vector<int>& source,
                         int sourceError) {
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const cmsUInt32Number format = samples == Samples::Rgb    ? TYPE_RGB_16
                                   : samples == Samples::Gray ? TYPE_GRAY_16
                                   : samples == Samples::Cmyk ? TYPE_CMYK_16
                                                              : TYPE_CMYK_16_REV;
    // The full pipeline, unoptimised: the judge, not the fast path.
    cmsHTRANSFORM t =
        cmsCreateTransform(in, format, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!t) throw std::runtime_error("no transform");
    const auto run = [&](std::vector<int> v) {
        cmsUInt16Number px[4] = {}, out[3] = {};
        // Multiplying by 257 maps 0..255 exactly onto 0..65535. The clamp keeps a shifted sample
        // in range: 255 + 2 stays 255. source may hold at most four values, the size of px.
        for (std::size_t i = 0; i < v.size(); ++i)
            px[i] = static_cast<cmsUInt16Number>(std::clamp(v[i], 0, 255) * 257);
        cmsDoTransform(t, px, out, 1);
        return std::vector<double>{out[0] / 257.0, out[1] / 257.0, out[2] / 257.0};
    };
    const std::vector<double> centre = run(source);
    // Finds how far the result moves when one source channel at a time is off by sourceError
    // either way, as lossy compression may cause. The largest change in red, green or blue counts.
    double spread = 0;
    for (std::size_t i = 0; i < source.size(); ++i)
        for (int d : {-sourceError, sourceError}) {
            std::vector<int> moved = source;
            moved[i] += d;
            const std::vector<double> v = run(moved);
            for (int c = 0; c < 3; ++c)
                spread = std::max(
                    spread, std::abs(v[static_cast<std::size_t>(c)] - centre[static_cast<std::size_t>(c)]));
        }
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(in);
    SrgbExpectation e;
    e.colour = QColor(static_cast<int>(std::lround(centre[0])), static_cast<int>(std::lround(centre[1])),
                      static_cast<int>(std::lround(centre[2])));
    // The extra 1 leaves room for rounding: a spread of 2.3 gives 4, and a spread of 0 still
    // allows 1.
    e.tolerance = static_cast<int>(std::ceil(spread)) + 1;
    return e;
}

} // namespace pictora::test
