#include "imaging/colourprofile.h"

#include <QIODevice>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace pictora {

struct SrgbConversion::Transform {
    cmsHTRANSFORM handle = nullptr;
    explicit Transform(cmsHTRANSFORM h) : handle(h) {}
    ~Transform() { cmsDeleteTransform(handle); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

namespace {

struct CloseProfile {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
using Profile = std::unique_ptr<void, CloseProfile>;

// A damaged profile is an untagged picture, not a message on the console.
void SilenceLittleCms() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
}

cmsCIExyY Chromaticity(double x, double y) {
    return {x, y, 1.0};
}

struct FreeCurve {
    void operator()(cmsToneCurve* c) const {
        if (c) cmsFreeToneCurve(c);
    }
};
using Curve = std::unique_ptr<cmsToneCurve, FreeCurve>;
using Curves = std::array<Curve, 3>;

Curves Gammas(const std::array<double, 3>& gamma) {
    Curves curves;
    for (std::size_t i = 0; i < 3; ++i)
        curves[i].reset(cmsBuildGamma(nullptr, gamma[i]));
    return curves;
}

// A matrix-and-curves profile of the primaries and white point, with one curve per channel.
Profile RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, const Curves& curves) {
    if (!curves[0] || !curves[1] || !curves[2]) return {};
    cmsToneCurve* c[3] = {curves[0].get(), curves[1].get(), curves[2].get()};
    return Profile(cmsCreateRGBProfile(&white, &primaries, c));
}

// Adobe RGB (1998) as Adobe publishes it: D65, its primaries and a gamma of 2 + 51/256.
Profile AdobeRgbProfile() {
    const cmsCIExyYTRIPLE primaries{Chromaticity(0.64, 0.33), Chromaticity(0.21, 0.71),
                                    Chromaticity(0.15, 0.06)};
    const double g = 563.0 / 256.0;
    return RgbProfile(Chromaticity(0.3127, 0.3290), primaries, Gammas({g, g, g}));
}

// Calibrated RGB gives each primary as XYZ; the white is where all three are full.
Profile CalibratedProfile(const CalibratedRgb& c) {
    cmsCIExyY xyY[3];
    double white[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const auto& p = c.primaries[static_cast<std::size_t>(i)];
        const double sum = p[0] + p[1] + p[2];
        if (!(sum > 0) || !(p[1] > 0)) return {};
        xyY[i] = {p[0] / sum, p[1] / sum, 1.0};
        for (int k = 0; k < 3; ++k)
            white[k] += p[static_cast<std::size_t>(k)];
        const double g = c.gamma[static_cast<std::size_t>(i)];
        if (!(g > 0.1 && g < 10)) return {};
    }
    const double sum = white[0] + white[1] + white[2];
    return RgbProfile({white[0] / sum, white[1] / sum, 1.0}, {xyY[0], xyY[1], xyY[2]}, Gammas(c.gamma));
}

// Primaries of the H.273 table as x, y of red, green, blue and the white point.
struct CodedPrimaries {
    int code;
    std::array<double, 8> xy;
};
constexpr double D65x = 0.3127, D65y = 0.3290;
constexpr CodedPrimaries KnownPrimaries[] = {
    {1, {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, D65x, D65y}},    // BT.709, sRGB
    {4, {0.670, 0.330, 0.210, 0.710, 0.140, 0.080, 0.310, 0.316}},  // BT.470 System M
    {5, {0.640, 0.330, 0.290, 0.600, 0.150, 0.060, D65x, D65y}},    // BT.470 System B, G
    {6, {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, D65x, D65y}},    // BT.601 (SMPTE 170M)
    {7, {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, D65x, D65y}},    // SMPTE 240M
    {8, {0.681, 0.319, 0.243, 0.692, 0.145, 0.049, 0.310, 0.316}},  // generic film
    {9, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, D65x, D65y}},    // BT.2020, BT.2100
    {11, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351}}, // DCI-P3
    {12, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, D65x, D65y}},   // Display P3
    {22, {0.630, 0.340, 0.295, 0.605, 0.155, 0.077, D65x, D65y}},   // EBU Tech 3213
};

const CodedPrimaries* PrimariesOf(int code) {
    for (const CodedPrimaries& p : KnownPrimaries)
        if (p.code == code) return &p;
    return nullptr;
}

// The plain power curves among the transfer characteristics; 0 for the others, which are shown with
// sRGB's curve: the BT.709 family (its camera curve is not what screens show) and unspecified. HDR
// curves (PQ, HLG) are taken the same way, untoned, as their 8-bit reduction is.
double CodedGamma(int transfer) {
    switch (transfer) {
    case 4: // BT.470 System M
        return 2.2;
    case 5: // BT.470 System B, G
        return 2.8;
    case 8: // linear
        return 1.0;
    case 17: // SMPTE ST 428
        return 2.6;
    default:
        return 0;
    }
}

Profile CodedProfile(const CodedRgb& c) {
    const CodedPrimaries* p = PrimariesOf(c.primaries);
    if (!p) return {};
    const auto& xy = p->xy;
    const double gamma = CodedGamma(c.transfer);
    Curves curves;
    for (Curve& curve : curves) {
        if (gamma > 0) {
            curve.reset(cmsBuildGamma(nullptr, gamma));
        } else { // sRGB's curve: a line near black, then a 2.4 power
            const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
            curve.reset(cmsBuildParametricToneCurve(nullptr, 4, srgb));
        }
    }
    return RgbProfile(Chromaticity(xy[6], xy[7]),
                      {Chromaticity(xy[0], xy[1]), Chromaticity(xy[2], xy[3]), Chromaticity(xy[4], xy[5])},
                      curves);
}

const cmsCIEXYZ* Colorant(cmsHPROFILE p, cmsTagSignature tag) {
    return static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tag));
}

// True for a matrix-and-curves RGB profile that converts like sRGB within a level: phones and cameras
// often embed one, and such a picture takes the untagged path.
bool ActsAsSrgb(cmsHPROFILE p) {
    if (cmsGetColorSpace(p) != cmsSigRgbData || !cmsIsMatrixShaper(p)) return false;
    static const Profile srgb(cmsCreate_sRGBProfile());
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const cmsCIEXYZ* a = Colorant(p, colorants[i]);
        const cmsCIEXYZ* b = Colorant(srgb.get(), colorants[i]);
        if (!a || !b || std::abs(a->X - b->X) > 0.003 || std::abs(a->Y - b->Y) > 0.003 ||
            std::abs(a->Z - b->Z) > 0.003)
            return false;
        const auto* ca = static_cast<const cmsToneCurve*>(cmsReadTag(p, curves[i]));
        const auto* cb = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), curves[i]));
        if (!ca || !cb) return false;
        for (int k = 0; k <= 64; ++k) {
            const float v = static_cast<float>(k) / 64;
            if (std::abs(cmsEvalToneCurveFloat(ca, v) - cmsEvalToneCurveFloat(cb, v)) > 0.5f / 255)
                return false;
        }
    }
    return true;
}

cmsColorSpaceSignature SpaceOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Rgb:
        return cmsSigRgbData;
    case PixelLayout::Gray:
        return cmsSigGrayData;
    case PixelLayout::Cmyk:
    case PixelLayout::CmykInverted:
        break;
    }
    return cmsSigCmykData;
}

cmsUInt32Number FormatOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Rgb:
        return TYPE_RGB_8;
    case PixelLayout::Gray: // the first of each triplet, the other two passed over
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);
    case PixelLayout::Cmyk:
        return TYPE_CMYK_8;
    case PixelLayout::CmykInverted:
        break;
    }
    return TYPE_CMYK_8_REV;
}

// The profile a picture's colour stands for; none when it cannot be read or names no colour space
// that pixels can be converted from.
Profile SourceProfile(const PictureColour& c) {
    Profile p;
    if (!c.icc.isEmpty())
        p.reset(cmsOpenProfileFromMem(c.icc.constData(), static_cast<cmsUInt32Number>(c.icc.size())));
    else if (c.adobeRgb)
        p = AdobeRgbProfile();
    else if (c.calibrated)
        p = CalibratedProfile(c.calibration);
    else if (c.coded)
        p = CodedProfile(c.coding);
    if (!p) return p;
    const cmsProfileClassSignature cls = cmsGetDeviceClass(p.get());
    if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass) return {};
    return p;
}

std::shared_ptr<const SrgbConversion::Transform> MakeTransform(const PictureColour& c, PixelLayout layout) {
    SilenceLittleCms();
    const Profile source = SourceProfile(c);
    if (!source || cmsGetColorSpace(source.get()) != SpaceOf(layout)) return nullptr;
    if (layout == PixelLayout::Rgb && ActsAsSrgb(source.get())) return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    // Relative colorimetric keeps every colour sRGB can show where it is and clips the rest; black
    // point compensation keeps the shadows of profiles whose black is not zero from blocking up.
    const cmsHTRANSFORM h = cmsCreateTransform(source.get(), FormatOf(layout), srgb.get(), TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!h) return nullptr;
    return std::make_shared<const SrgbConversion::Transform>(h);
}

// What identifies a conversion: the layout and the colour's definition.
QByteArray CacheKey(const PictureColour& c, PixelLayout layout) {
    QByteArray key(1, static_cast<char>(layout));
    if (!c.icc.isEmpty()) return key + 'P' + c.icc;
    if (c.adobeRgb) return key + 'A';
    if (c.coded) {
        key += 'N';
        key.append(reinterpret_cast<const char*>(&c.coding), sizeof c.coding);
        return key;
    }
    key += 'C';
    key.append(reinterpret_cast<const char*>(&c.calibration), sizeof c.calibration);
    return key;
}

} // namespace

SrgbConversion SrgbConversion::For(const PictureColour& colour, PixelLayout layout) {
    SrgbConversion conversion;
    if (colour.isUntagged()) return conversion;
    // Each thread keeps its own: a transform's one-pixel cache is not to be shared.
    struct Entry {
        QByteArray key;
        std::shared_ptr<const Transform> transform;
    };
    thread_local std::vector<Entry> recent;
    QByteArray key = CacheKey(colour, layout);
    for (const Entry& e : recent)
        if (e.key == key) {
            conversion.transform_ = e.transform;
            return conversion;
        }
    conversion.transform_ = MakeTransform(colour, layout);
    if (recent.size() >= 4) recent.erase(recent.begin());
    recent.push_back({std::move(key), conversion.transform_});
    return conversion;
}

PictureColour CodedColour(int primaries, int transfer) {
    PictureColour c;
    const bool srgbPrimaries = primaries == 1 || !PrimariesOf(primaries);
    if (srgbPrimaries && CodedGamma(transfer) == 0) return c;
    c.coded = true;
    c.coding = {PrimariesOf(primaries) ? primaries : 1, transfer};
    return c;
}

void SrgbConversion::convert(const std::uint8_t* in, std::uint8_t* out, int pixels) const {
    if (transform_ && pixels > 0)
        cmsDoTransform(transform_->handle, in, out, static_cast<cmsUInt32Number>(pixels));
}

void SrgbConversion::convertInPlace(QImage& picture) const {
    if (!transform_ || picture.isNull() || picture.format() != QImage::Format_RGB888) return;
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        convert(row, row, picture.width());
    }
}

namespace {

std::uint32_t U32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// The largest embedded profile we read: far beyond any real one.
constexpr std::uint32_t MaxBmpProfileBytes = 4u << 20;

} // namespace

PictureColour BmpColour(QIODevice& file) {
    PictureColour c;
    constexpr int FileHeader = 14;
    const QByteArray head = file.peek(FileHeader + 124);
    if (head.size() < FileHeader + 108 || !head.startsWith("BM")) return c;
    const std::uint32_t headerSize = U32(head, FileHeader);
    if (headerSize < 108) return c; // before version 4 there is no colour space
    const int info = FileHeader;
    switch (U32(head, info + 56)) {
    case 0: { // calibrated RGB: primaries as 2.30 fixed point, curves as 16.16
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                c.calibration.primaries[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                    static_cast<std::int32_t>(U32(head, info + 60 + 12 * i + 4 * k)) / double(1 << 30);
        for (int i = 0; i < 3; ++i)
            c.calibration.gamma[static_cast<std::size_t>(i)] = U32(head, info + 96 + 4 * i) / 65536.0;
        c.calibrated = true;
        return c;
    }
    case 0x4D424544: { // 'MBED': a profile inside the file, placed from the start of the info header
        if (headerSize < 124 || head.size() < FileHeader + 124) return c;
        const std::uint32_t offset = U32(head, info + 112), size = U32(head, info + 116);
        if (size == 0 || size > MaxBmpProfileBytes || file.isSequential()) return c;
        const qint64 start = file.pos();
        if (file.seek(start + info + static_cast<qint64>(offset))) {
            c.icc = file.read(size);
            if (c.icc.size() != static_cast<qsizetype>(size)) c.icc.clear();
        }
        file.seek(start);
        return c;
    }
    default: // sRGB, the system's colour space, a linked profile we do not follow: untagged
        return c;
    }
}

} // namespace pictora
