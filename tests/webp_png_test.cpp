// The WebP and PNG readers: the colours of every variant, transparency on white, colour spaces, WebP's
// reduced-scale decoding and animations, copies, and files that are broken or claim too much.
#include "imaging/memorybudget.h"
#include "imaging/pngreader.h"
#include "imaging/rendering.h"
#include "imaging/thumbnail.h"
#include "imaging/webpreader.h"
#include "support/colourfixtures.h"
#include "support/picturefixtures.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <tuple>

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

using namespace pictora;
using namespace pictora::test;

namespace {

const QColor Red(255, 0, 0), Green(0, 255, 0), Blue(0, 0, 255), Yellow(255, 255, 0), White(255, 255, 255);
const QColor HalfBlack(0, 0, 0, 128); // on white: 127
const QColor OnWhiteHalfBlack(127, 127, 127);

// A picture of four quadrants that may be transparent.
QImage Quarters(int w, int h, QColor tl, QColor tr, QColor bl, QColor br) {
    return Quadrants(w, h, tl, tr, bl, br, QImage::Format_RGBA8888);
}

QColor Grey(int v, int alpha = 255) {
    return QColor(v, v, v, alpha);
}

QColor At(const QImage& image, double fx, double fy) {
    return image.pixelColor(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
}

const double Centres[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

void ExpectQuadrants(const QImage& image, const QColor (&expected)[4], int tolerance) {
    ASSERT_FALSE(image.isNull());
    for (int i = 0; i < 4; ++i)
        EXPECT_PRED3(Near, At(image, Centres[i][0], Centres[i][1]), expected[i], tolerance)
            << "quadrant " << i;
}

// Peak signal to noise ratio of b against a, same size, in dB.
double Psnr(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = x.constScanLine(row)[i] - y.constScanLine(row)[i];
            sum += d * d;
        }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A picture with detail at every scale: smooth ramps, a fine grating and sharp-edged discs.
QImage Detailed(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const double fine = std::sin(x * 0.9) * std::sin(y * 0.7);
            const bool disc = std::hypot((x % 200) - 100, (y % 160) - 80) < 50;
            p[0] = static_cast<std::uint8_t>(std::clamp(255.0 * x / w + 30 * fine, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(255.0 * y / h - 30 * fine, 0.0, 255.0));
            p[2] = disc ? 230 : 40;
        }
    }
    return image;
}

// ---- PNG files written by libpng ----

enum class Alpha { None, Channel, Key }; // no transparency, an alpha channel (or palette tRNS), a tRNS key

// How a test PNG is written: its colour type, depth, interlacing, transparency and colour chunks.
struct PngForm {
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    Alpha alpha = Alpha::None;
    QColor key{};                      // the colour tRNS makes transparent, with Alpha::Key
    QByteArray icc{};                  // iCCP
    int gamma = 0;                     // gAMA times 100000; 0: none
    bool srgb = false;                 // an sRGB chunk
    const double* primaries = nullptr; // cHRM: white, red, green, blue as x, y
    QByteArray textChunk{};            // a tEXt chunk written before the picture data
};

struct PngWriteState {
    QByteArray out;
};

void AppendTo(png_structp png, png_bytep data, png_size_t size) {
    static_cast<PngWriteState*>(png_get_io_ptr(png))
        ->out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void NoFlush(png_structp) {}

// One sample of a pixel at the file's depth.
unsigned Sample(int v8, int depth) {
    return depth == 16 ? static_cast<unsigned>(v8) * 257 : static_cast<unsigned>(v8) >> (8 - depth);
}

// The rows of image in the colour type and depth the form names, packed as the file holds them.
std::vector<std::vector<png_byte>> PackRows(const QImage& image, const PngForm& s,
                                            std::vector<png_color>& palette,
                                            std::vector<png_byte>& paletteAlpha) {
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<unsigned> samples;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            switch (s.colourType) {
            case PNG_COLOR_TYPE_PALETTE: {
                std::size_t i = 0;
                while (i < palette.size() && !(palette[i].red == c.red() && palette[i].green == c.green() &&
                                               palette[i].blue == c.blue() && paletteAlpha[i] == c.alpha()))
                    ++i;
                if (i == palette.size()) {
                    palette.push_back({static_cast<png_byte>(c.red()), static_cast<png_byte>(c.green()),
                                       static_cast<png_byte>(c.blue())});
                    paletteAlpha.push_back(static_cast<png_byte>(c.alpha()));
                }
                samples.push_back(static_cast<unsigned>(i));
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                samples.push_back(Sample(c.red(), s.depth));
                if (s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) samples.push_back(Sample(c.alpha(), s.depth));
                break;
            default:
                for (int v : {c.red(), c.green(), c.blue()})
                    samples.push_back(Sample(v, s.depth));
                if (s.colourType == PNG_COLOR_TYPE_RGB_ALPHA) samples.push_back(Sample(c.alpha(), s.depth));
            }
        }
        std::vector<png_byte> row;
        if (s.depth == 16) {
            for (unsigned v : samples) {
                row.push_back(static_cast<png_byte>(v >> 8));
                row.push_back(static_cast<png_byte>(v & 0xff));
            }
        } else if (s.depth == 8) {
            for (unsigned v : samples)
                row.push_back(static_cast<png_byte>(v));
        } else {
            const int perByte = 8 / s.depth;
            row.assign((samples.size() + static_cast<std::size_t>(perByte) - 1) /
                           static_cast<std::size_t>(perByte),
                       0);
            for (std::size_t i = 0; i < samples.size(); ++i)
                row[i / static_cast<std::size_t>(perByte)] |= static_cast<png_byte>(
                    samples[i] << (8 -
                                   s.depth * static_cast<int>(i % static_cast<std::size_t>(perByte) + 1)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool RunPngWriter(png_structp png, png_infop info, const QImage* image, const PngForm* s, PngWriteState* st,
                  std::vector<png_color>* palette, std::vector<png_byte>* paletteAlpha,
                  std::vector<png_bytep>* pointers) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, st, AppendTo, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width()),
                 static_cast<png_uint_32>(image->height()), s->depth, s->colourType,
                 s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s->colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
        png_set_tRNS(png, info, paletteAlpha->data(), static_cast<int>(paletteAlpha->size()), nullptr);
    }
    if (s->alpha == Alpha::Key) {
        png_color_16 key{};
        key.red = static_cast<png_uint_16>(Sample(s->key.red(), s->depth));
        key.green = static_cast<png_uint_16>(Sample(s->key.green(), s->depth));
        key.blue = static_cast<png_uint_16>(Sample(s->key.blue(), s->depth));
        key.gray = key.red;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (!s->icc.isEmpty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(s->icc.constData()),
                     static_cast<png_uint_32>(s->icc.size()));
    if (s->srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (s->gamma) png_set_gAMA_fixed(png, info, s->gamma);
    if (s->primaries) {
        const double* c = s->primaries;
        png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    png_text text{};
    if (!s->textChunk.isEmpty()) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>("Comment");
        text.text = const_cast<png_charp>(s->textChunk.constData());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    png_write_image(png, pointers->data());
    png_write_end(png, info);
    return true;
}

QByteArray WritePng(const QImage& image, const PngForm& form) {
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::vector<std::vector<png_byte>> rows = PackRows(image, form, palette, paletteAlpha);
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    PngWriteState st;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = RunPngWriter(png, info, &image, &form, &st, &palette, &paletteAlpha, &pointers);
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok) << "libpng could not write the fixture";
    return st.out;
}

quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (char ch : bytes) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

QByteArray BigEndian(quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
    return BigEndian(static_cast<quint32>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A PNG whose header claims w x h 8-bit RGB, with a few bytes of picture data.
QByteArray PngClaiming(quint32 w, quint32 h) {
    QByteArray ihdr = BigEndian(w) + BigEndian(h);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    // zlib: an empty stored block, then nothing: far too little for the rows.
    const QByteArray idat("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", idat) + Chunk("IEND", {});
}

// The byte offset of a chunk's type in a PNG, or -1.
qsizetype ChunkAt(const QByteArray& png, const char* type) {
    return png.indexOf(type);
}

// ---- WebP files written by libwebp ----

enum class WebpCoding { Lossy, Lossless };

QByteArray WriteWebp(const QImage& picture, WebpCoding coding, int quality = 95) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const int w = rgba.width(), h = rgba.height(), stride = static_cast<int>(rgba.bytesPerLine());
    const std::size_t size =
        coding == WebpCoding::Lossless
            ? WebPEncodeLosslessRGBA(rgba.constBits(), w, h, stride, &out)
            : WebPEncodeRGBA(rgba.constBits(), w, h, stride, static_cast<float>(quality), &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    WebPFree(out);
    EXPECT_GT(size, 0u) << "libwebp could not write the fixture";
    return bytes;
}

struct DeleteMux {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};
using Mux = std::unique_ptr<WebPMux, DeleteMux>;

QByteArray Assemble(WebPMux* mux) {
    WebPData out{};
    EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
    QByteArray bytes(reinterpret_cast<const char*>(out.bytes), static_cast<qsizetype>(out.size));
    WebPDataClear(&out);
    return bytes;
}

QByteArray WithIccp(const QByteArray& webp, const QByteArray& icc) {
    const WebPData image{reinterpret_cast<const std::uint8_t*>(webp.constData()),
                         static_cast<std::size_t>(webp.size())};
    const Mux mux(WebPMuxCreate(&image, 1));
    const WebPData profile{reinterpret_cast<const std::uint8_t*>(icc.constData()),
                           static_cast<std::size_t>(icc.size())};
    EXPECT_EQ(WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1), WEBP_MUX_OK);
    return Assemble(mux.get());
}

struct AnimationFrame {
    QByteArray webp; // a still WebP, its bitstream taken
    int x = 0, y = 0;
};

QByteArray Animation(int w, int h, const std::vector<AnimationFrame>& frames) {
    const Mux mux(WebPMuxNew());
    EXPECT_EQ(WebPMuxSetCanvasSize(mux.get(), w, h), WEBP_MUX_OK);
    for (const AnimationFrame& f : frames) {
        WebPMuxFrameInfo info{};
        info.bitstream = {reinterpret_cast<const std::uint8_t*>(f.webp.constData()),
                          static_cast<std::size_t>(f.webp.size())};
        info.x_offset = f.x;
        info.y_offset = f.y;
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        EXPECT_EQ(WebPMuxPushFrame(mux.get(), &info, 1), WEBP_MUX_OK);
    }
    WebPMuxAnimParams params{0xffffffffu, 0};
    EXPECT_EQ(WebPMuxSetAnimationParams(mux.get(), &params), WEBP_MUX_OK);
    return Assemble(mux.get());
}

// The picture libwebp decodes at full size, made into a thumbnail the plain way.
ThumbnailPicture FullDecodeThumbnail(const QByteArray& webp, int box, int copyLong = 0) {
    int w = 0, h = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(webp.constData()),
                                        static_cast<std::size_t>(webp.size()), &w, &h);
    if (!rgba) return {};
    const QImage full = QImage(rgba, w, h, w * 4, QImage::Format_RGBA8888).copy();
    WebPFree(rgba);
    return ScaleOntoWhite(full, box, copyLong);
}

// A broken file, and why the reader says it failed: the reason, and the library's own words.
struct ReasonCase {
    const char* name;
    QByteArray bytes;
    int error;
    const char* librarySays;
};

void ExpectReasons(ThumbnailPicture (*decode)(const QByteArray&, int, MemoryBudget*, int),
                   std::initializer_list<ReasonCase> cases) {
    for (const ReasonCase& c : cases) {
        const ThumbnailPicture t = decode(c.bytes, 50, nullptr, 0);
        EXPECT_EQ(t.status, ThumbnailStatus::DecodeFailed) << c.name;
        EXPECT_EQ(t.failure.error, c.error) << c.name;
        EXPECT_EQ(t.failure.detail, QString::fromLatin1(c.librarySays)) << c.name;
    }
}

// ---- PNG variants ----

struct PngCase {
    const char* name;
    int colourType;
    int depth;
    bool interlaced;
    Alpha alpha;
};

class PngVariants : public ::testing::TestWithParam<PngCase> {};

// Colour pictures are red, green, blue and a fourth quadrant; grey ones four greys that every depth
// holds exactly (multiples of 85 for 2 bits, of 17 for 4). The fourth is opaque, half transparent black,
// or the colour a tRNS key makes transparent.
TEST_P(PngVariants, DecodeWithTheirColoursOnWhite) {
    const PngCase& c = GetParam();
    const bool grey = !(c.colourType & PNG_COLOR_MASK_COLOR);
    const int depth = c.depth;
    const QColor a = grey ? Grey(0) : Red, b = grey ? Grey(depth == 1 ? 255 : 85) : Green,
                 d = grey ? Grey(depth == 1 ? 0 : 170) : Blue;
    QColor fourth = grey ? Grey(255) : Yellow, expected = fourth;
    PngForm form{.colourType = c.colourType, .depth = depth, .interlaced = c.interlaced, .alpha = c.alpha};
    if (c.alpha == Alpha::Channel) {
        fourth = HalfBlack;
        expected = OnWhiteHalfBlack;
    } else if (c.alpha == Alpha::Key) {
        fourth = grey ? Grey(238) : QColor(20, 40, 60); // 238: 14 in 4 bits
        form.key = fourth;
        expected = White;
    }
    const QColor quadrants[4] = {a, b, d, expected};
    const QByteArray png = WritePng(Quarters(64, 48, a, b, d, fourth), form);
    const ThumbnailPicture t = DecodePngThumbnail(png, 32);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(32, 24));
    EXPECT_EQ(t.image.format(), QImage::Format_RGB888);
    ExpectQuadrants(t.image, quadrants, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngVariants,
    ::testing::Values(PngCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, false, Alpha::None},
                      PngCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, false, Alpha::None},
                      PngCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, Alpha::Channel},
                      PngCase{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, Alpha::Channel},
                      PngCase{"RgbKey", PNG_COLOR_TYPE_RGB, 8, false, Alpha::Key},
                      PngCase{"Rgb16Key", PNG_COLOR_TYPE_RGB, 16, false, Alpha::Key},
                      PngCase{"Palette", PNG_COLOR_TYPE_PALETTE, 8, false, Alpha::None},
                      PngCase{"PaletteWithTrns", PNG_COLOR_TYPE_PALETTE, 8, false, Alpha::Channel},
                      PngCase{"Palette2Bit", PNG_COLOR_TYPE_PALETTE, 2, false, Alpha::Channel},
                      PngCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8, false, Alpha::None},
                      PngCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16, false, Alpha::None},
                      PngCase{"Grey4Key", PNG_COLOR_TYPE_GRAY, 4, false, Alpha::Key},
                      PngCase{"Grey2", PNG_COLOR_TYPE_GRAY, 2, false, Alpha::None},
                      PngCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1, false, Alpha::None},
                      PngCase{"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, Alpha::Channel},
                      PngCase{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, Alpha::Channel},
                      PngCase{"InterlacedRgb", PNG_COLOR_TYPE_RGB, 8, true, Alpha::None},
                      PngCase{"InterlacedRgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, Alpha::Channel},
                      PngCase{"InterlacedPalette", PNG_COLOR_TYPE_PALETTE, 8, true, Alpha::Channel},
                      PngCase{"InterlacedGrey4", PNG_COLOR_TYPE_GRAY, 4, true, Alpha::None}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// An interlaced picture gives exactly the picture its plain twin gives, at every size, with its copy.
TEST(PngReader, InterlacedAndPlainGiveTheSameThumbnail) {
    const QImage picture = Detailed(333, 250);
    const QByteArray plain = WritePng(picture, {}), interlaced = WritePng(picture, {.interlaced = true});
    for (int box : {40, 150, 400}) {
        const ThumbnailPicture a = DecodePngThumbnail(plain, box, nullptr, 200);
        const ThumbnailPicture b = DecodePngThumbnail(interlaced, box, nullptr, 200);
        ASSERT_EQ(a.status, ThumbnailStatus::Made) << box;
        EXPECT_EQ(a.image, b.image) << box;
        EXPECT_EQ(a.copy, b.copy) << box;
        EXPECT_EQ(a.image, ScaleOntoWhite(picture, box).image)
            << "read in strips, scaled as a whole: " << box;
    }
}

// A plain picture is scaled as its rows come: what it asks of the budget is a fraction of the picture.
// An interlaced one has to be held whole, and asks for that.
TEST(PngReader, PlainPictureIsNeverHeldWhole) {
    const QImage picture = Detailed(3200, 2400);
    const std::size_t whole = PixelBytes(picture.size(), 3);
    for (bool interlaced : {false, true}) {
        MemoryBudget budget(std::size_t{1} << 30);
        const ThumbnailPicture t =
            DecodePngThumbnail(WritePng(picture, {.interlaced = interlaced}), 150, &budget);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        EXPECT_EQ(budget.held(), 0u);
        if (interlaced) {
            EXPECT_GE(budget.peakHeld(), whole);
        } else {
            EXPECT_LT(budget.peakHeld(), whole / 2);
        }
    }
}

// What a tiny file claims is checked before anything is allocated for it: a decompression bomb is
// refused without asking the budget for anything, and without the memory it claims.
TEST(PngReader, DecompressionBombIsRefusedBeforeAllocation) {
    for (const auto& [w, h] : {std::pair<quint32, quint32>{100000, 100000},
                               {20000, 20000},
                               {0x7fffffff, 1},
                               {1, 0x7fffffff},
                               {1u << 21, 2}}) {
        const QByteArray bomb = PngClaiming(w, h);
        ASSERT_LT(bomb.size(), 100);
        MemoryBudget budget(std::size_t{1} << 30);
        EXPECT_EQ(DecodePngThumbnail(bomb, 150, &budget).status, ThumbnailStatus::DecodeFailed)
            << w << "x" << h;
        EXPECT_EQ(budget.peakHeld(), 0u) << w << "x" << h;
    }
    const ChildOutcome child = RunInChild([] {
        return DecodePngThumbnail(PngClaiming(100000, 100000), 150).status == ThumbnailStatus::DecodeFailed
                   ? 0
                   : 1;
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(child.peakKiB, 200 * 1024);
    // The same header with a size that is allowed is read, and fails only for its missing rows.
    MemoryBudget budget(std::size_t{1} << 30);
    EXPECT_EQ(DecodePngThumbnail(PngClaiming(300, 200), 150, &budget).status, ThumbnailStatus::DecodeFailed);
    EXPECT_GT(budget.peakHeld(), 0u);
}

// Whatever is wrong with a file, it is a decode failure and nothing else: never an abort, never grey
// rows in place of missing ones.
TEST(PngReader, BrokenFilesAreDecodeFailures) {
    const QByteArray good = WritePng(Detailed(120, 90), {});
    ASSERT_EQ(DecodePngThumbnail(good, 50).status, ThumbnailStatus::Made);
    const auto corrupt = [&](const char* chunk, int delta) {
        QByteArray b = good;
        const qsizetype at = ChunkAt(b, chunk) + delta;
        b[at] = static_cast<char>(b[at] ^ 0x55);
        return b;
    };
    const qsizetype idat = ChunkAt(good, "IDAT");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", good.left(8)},
        {"header only", good.left(8 + 25)},
        {"cut in the picture data", good.left(idat + 100)},
        {"cut before the last bytes of the data", good.left(good.size() - 20)},
        {"bad header CRC", corrupt("IHDR", 17)},
        {"bad data CRC", corrupt("IDAT", 30)},
        {"no picture data", good.left(8 + 25) + Chunk("IEND", {})},
        {"not a PNG", QByteArray("GIF89a") + good.mid(6)},
        {"garbage", QByteArray(5000, '\x89')},
        {"a JPEG", WriteJpeg(Filled(20, 20, Red))},
    };
    for (const auto& c : cases) {
        const ThumbnailPicture t = DecodePngThumbnail(c.bytes, 50);
        EXPECT_EQ(t.status, ThumbnailStatus::DecodeFailed) << c.name;
        EXPECT_TRUE(t.image.isNull()) << c.name;
    }
    // Why, in libpng's words.
    ExpectReasons(DecodePngThumbnail,
                  {
                      {"bad header CRC", corrupt("IHDR", 17), FileNotOurs, "IHDR: CRC error"},
                      {"not a PNG", QByteArray("GIF89a") + good.mid(6), FileNotOurs, "Not a PNG file"},
                      {"cut in the picture data", good.left(idat + 100), FileNotOurs, "Read Error"},
                      {"beyond the pixel limit", PngClaiming(20000, 20000), PictureTooLarge, ""},
                  });
    // A damaged text chunk is only text lost: the picture is shown, as browsers show it.
    QByteArray text = WritePng(Detailed(120, 90), {.textChunk = "taken on a sunny day"});
    const qsizetype at = ChunkAt(text, "tEXt") + 8;
    text[at] = 'X';
    EXPECT_EQ(DecodePngThumbnail(text, 50).status, ThumbnailStatus::Made);
}

// Colour spaces: a profile, the sRGB chunk, and gAMA with or without cHRM. The untagged picture is the
// judge's input; Little CMS is the judge.
const double SrgbPrimaries[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
const double AdobePrimaries[8] = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
const double P3Primaries[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

QImage ColourPatches() {
    return Quarters(64, 48, QColor(200, 60, 40), QColor(40, 180, 90), QColor(60, 80, 200),
                    QColor(128, 128, 128));
}

void ExpectConverted(const QImage& tagged, const QImage& untagged, const QByteArray& judge,
                     Samples samples = Samples::Rgb, int slack = 0) {
    ASSERT_EQ(tagged.size(), untagged.size());
    int moved = 0;
    for (const auto& c : Centres) {
        const QColor source = At(untagged, c[0], c[1]);
        const std::vector<int> channels = samples == Samples::Gray
                                              ? std::vector<int>{source.red()}
                                              : std::vector<int>{source.red(), source.green(), source.blue()};
        const SrgbExpectation e = LcmsSrgb(judge, samples, channels, 1);
        EXPECT_PRED3(Near, At(tagged, c[0], c[1]), e.colour, e.tolerance + slack);
        moved = std::max({moved, std::abs(source.red() - e.colour.red()),
                          std::abs(source.green() - e.colour.green()),
                          std::abs(source.blue() - e.colour.blue())});
    }
    EXPECT_GT(moved, 8) << "the colour space changes nothing: the test proves nothing";
}

TEST(PngColour, ProfilesAndChunksBringColoursToSrgb) {
    const QImage picture = ColourPatches();
    const QImage plain = DecodePngThumbnail(WritePng(picture, {}), 32).image;
    const auto thumb = [&](PngForm form) {
        const ThumbnailPicture t = DecodePngThumbnail(WritePng(picture, form), 32);
        EXPECT_EQ(t.status, ThumbnailStatus::Made);
        return t.image;
    };
    ExpectConverted(thumb({.icc = DisplayP3Profile()}), plain, DisplayP3Profile());
    ExpectConverted(thumb({.icc = AdobeRgbProfile()}), plain, AdobeRgbProfile());
    // Adobe RGB said by its primaries and curve instead of a profile (gAMA 1/2.19921875).
    ExpectConverted(thumb({.gamma = 45470, .primaries = AdobePrimaries}), plain, AdobeRgbProfile(),
                    Samples::Rgb, 1);
    // What most writers put in for sRGB: nothing to do.
    EXPECT_EQ(thumb({.gamma = 45455}), plain);
    EXPECT_EQ(thumb({.gamma = 45000}), plain);
    EXPECT_EQ(thumb({.gamma = 45455, .primaries = SrgbPrimaries}), plain);
    EXPECT_EQ(thumb({.srgb = true}), plain);
    // The sRGB chunk overrides a gAMA that says otherwise (libpng writes no such file: put in by hand).
    const QByteArray tagged = WritePng(picture, {.srgb = true});
    const QByteArray linearGamma = Chunk("gAMA", BigEndian(100000));
    for (const QByteArray& file :
         {tagged.left(33) + linearGamma + tagged.mid(33),
          tagged.left(ChunkAt(tagged, "IDAT") - 4) + linearGamma + tagged.mid(ChunkAt(tagged, "IDAT") - 4)})
        EXPECT_EQ(DecodePngThumbnail(file, 32).image, plain);
    // sRGB's curve with wider primaries, and a linear curve: both move colours.
    EXPECT_FALSE(
        Near(At(thumb({.gamma = 45455, .primaries = P3Primaries}), 0.25, 0.25), At(plain, 0.25, 0.25), 8));
}

// gAMA 1.0 is linear light: mid grey shows far lighter in sRGB. A grey picture with a grey profile
// goes through it.
TEST(PngColour, LinearGammaAndGreyProfilesLightenGrey) {
    const QImage greys = Quarters(64, 48, Grey(30), Grey(90), Grey(128), Grey(200));
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB}) {
        const QImage plain = DecodePngThumbnail(WritePng(greys, {.colourType = type}), 32).image;
        const QImage linear =
            DecodePngThumbnail(WritePng(greys, {.colourType = type, .gamma = 100000}), 32).image;
        ExpectConverted(linear, plain, LinearGrayProfile(), Samples::Gray, 1);
    }
    const QImage plain = DecodePngThumbnail(WritePng(greys, {.colourType = PNG_COLOR_TYPE_GRAY}), 32).image;
    const QImage profiled =
        DecodePngThumbnail(WritePng(greys, {.colourType = PNG_COLOR_TYPE_GRAY, .icc = LinearGrayProfile()}),
                           32)
            .image;
    ExpectConverted(profiled, plain, LinearGrayProfile(), Samples::Gray);
}

// ---- WebP variants ----

struct WebpCase {
    const char* name;
    WebpCoding coding;
    bool alpha;
    int tolerance;
};

class WebpVariants : public ::testing::TestWithParam<WebpCase> {};

TEST_P(WebpVariants, DecodeWithTheirColoursOnWhite) {
    const WebpCase& c = GetParam();
    const QColor fourth = c.alpha ? HalfBlack : Yellow;
    const QColor expected[4] = {Red, Green, Blue, c.alpha ? OnWhiteHalfBlack : Yellow};
    const ThumbnailPicture t =
        DecodeWebpThumbnail(WriteWebp(Quarters(64, 48, Red, Green, Blue, fourth), c.coding), 32);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(32, 24));
    EXPECT_EQ(t.image.format(), QImage::Format_RGB888);
    ExpectQuadrants(t.image, expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Codings, WebpVariants,
                         ::testing::Values(WebpCase{"Lossy", WebpCoding::Lossy, false, 12},
                                           WebpCase{"LossyWithAlpha", WebpCoding::Lossy, true, 12},
                                           WebpCase{"Lossless", WebpCoding::Lossless, false, 1},
                                           WebpCase{"LosslessWithAlpha", WebpCoding::Lossless, true, 1}),
                         [](const ::testing::TestParamInfo<WebpCase>& info) {
                             return std::string(info.param.name);
                         });

// libwebp scales while it decodes, to no less than twice the thumbnail: the thumbnail has the size the
// picture's own size gives it, looks like the one made from the full picture, and the decoding asks
// the budget for a fraction of the full picture.
TEST(WebpReader, ReducedDecodeMatchesTheFullOne) {
    for (const auto& [coding, w, h] :
         {std::tuple{WebpCoding::Lossy, 3201, 2403}, {WebpCoding::Lossless, 1601, 1203}}) {
        const QByteArray webp = WriteWebp(Detailed(w, h), coding, 90);
        for (int box : {100, 150, 333}) {
            MemoryBudget budget(std::size_t{1} << 30);
            const ThumbnailPicture reduced = DecodeWebpThumbnail(webp, box, &budget);
            const ThumbnailPicture full = FullDecodeThumbnail(webp, box);
            ASSERT_EQ(reduced.status, ThumbnailStatus::Made);
            const ThumbSize size = ThumbnailSize(w, h, box);
            EXPECT_EQ(reduced.image.size(), QSize(size.width, size.height)) << box;
            EXPECT_GT(Psnr(full.image, reduced.image), 34) << box;
            // Lossless pictures are decoded whole inside libwebp whatever the scale.
            if (coding == WebpCoding::Lossy) {
                EXPECT_LT(budget.peakHeld(), PixelBytes(QSize(w, h), 3) / 3) << box;
            }
        }
    }
}

struct SizeCase {
    int w, h, box, copyLong;
    ThumbSize thumb, copy;
};

// Sizes follow the picture's own size whatever the reduced decode: odd sides, pictures smaller than
// their box, copies larger than the thumbnail's margin and at full size.
TEST(WebpReader, ThumbnailAndCopySizesFollowThePicture) {
    const SizeCase cases[] = {
        {1001, 333, 150, 0, {150, 49}, {}},
        {333, 1001, 150, 500, {49, 150}, {166, 500}},
        {1001, 333, 150, 1000, {150, 49}, {1000, 332}},
        {1001, 333, 150, 1001, {150, 49}, {}},
        {1001, 333, 150, FullSizeCopy, {150, 49}, {1001, 333}},
        {17, 2000, 100, 0, {0, 100}, {}},
        {40, 30, 150, 0, {40, 30}, {}},
        {4000, 3, 150, 600, {150, 0}, {}},
    };
    for (const SizeCase& c : cases) {
        const QByteArray webp = WriteWebp(Filled(c.w, c.h, Green), WebpCoding::Lossy, 50);
        const ThumbnailPicture t = DecodeWebpThumbnail(webp, c.box, nullptr, c.copyLong);
        const std::string what =
            std::to_string(c.w) + "x" + std::to_string(c.h) + " box " + std::to_string(c.box);
        if (c.thumb.isEmpty()) {
            EXPECT_EQ(t.status, ThumbnailStatus::TooSmall) << what;
            continue;
        }
        ASSERT_EQ(t.status, ThumbnailStatus::Made) << what;
        EXPECT_EQ(t.image.size(), QSize(c.thumb.width, c.thumb.height)) << what;
        EXPECT_EQ((t.copy.isNull() ? ThumbSize{} : ThumbSize{t.copy.width(), t.copy.height()}), c.copy)
            << what;
        EXPECT_PRED3(Near, At(t.image, 0.5, 0.5), Green, 8) << what;
        if (!t.copy.isNull()) {
            EXPECT_PRED3(Near, At(t.copy, 0.5, 0.5), Green, 8) << what;
        }
    }
}

// A copy from the reduced decode is as sharp as one from the full picture.
TEST(WebpReader, CopyFromTheReducedDecodeMatchesTheFullOne) {
    const QByteArray webp = WriteWebp(Detailed(1601, 1203), WebpCoding::Lossless);
    const ThumbnailPicture reduced = DecodeWebpThumbnail(webp, 150, nullptr, 700);
    const ThumbnailPicture full = FullDecodeThumbnail(webp, 150, 700);
    ASSERT_FALSE(reduced.copy.isNull());
    EXPECT_EQ(reduced.copy.size(), full.copy.size());
    EXPECT_GT(Psnr(full.copy, reduced.copy), 40);
}

// An animation shows its first frame as it stands on the canvas: where it leaves the canvas empty, the
// thumbnail is white; what later frames draw never shows.
TEST(WebpReader, AnimationShowsItsFirstFrame) {
    const QByteArray red = WriteWebp(Filled(32, 16, Red), WebpCoding::Lossless);
    const QByteArray green = WriteWebp(Filled(64, 48, Green), WebpCoding::Lossless);
    const QByteArray wholeRed = WriteWebp(Filled(64, 48, Red), WebpCoding::Lossless);

    const ThumbnailPicture full = DecodeWebpThumbnail(Animation(64, 48, {{wholeRed}, {green}}), 32);
    ASSERT_EQ(full.status, ThumbnailStatus::Made);
    const QColor allRed[4] = {Red, Red, Red, Red};
    ExpectQuadrants(full.image, allRed, 1);

    // The first frame covers the right half of the top, 32 x 16 at (32, 0) on 64 x 48.
    const ThumbnailPicture placed = DecodeWebpThumbnail(Animation(64, 48, {{red, 32, 0}, {green}}), 32);
    ASSERT_EQ(placed.status, ThumbnailStatus::Made);
    EXPECT_EQ(placed.image.size(), QSize(32, 24));
    EXPECT_PRED3(Near, placed.image.pixelColor(24, 4), Red, 1);
    EXPECT_PRED3(Near, placed.image.pixelColor(8, 4), White, 1);
    EXPECT_PRED3(Near, placed.image.pixelColor(24, 18), White, 1);
}

// What an animation costs follows its frame, not the canvas it declares: a file of a few hundred bytes
// claiming 12000 x 12000 has its canvas made only at the size the thumbnail (and the copy) need.
TEST(WebpReader, HugeCanvasCostsWhatItsFrameCosts) {
    const QByteArray patch = WriteWebp(Filled(1200, 1200, Red), WebpCoding::Lossless);
    const QByteArray file = Animation(12000, 12000, {{patch, 6000, 0}});
    ASSERT_LT(file.size(), 300);
    const ChildOutcome child = RunInChild([&] {
        MemoryBudget budget(PassMemoryBudget);
        for (int copyLong : {0, 1600}) {
            const ThumbnailPicture t = DecodeWebpThumbnail(file, 150, &budget, copyLong);
            if (t.status != ThumbnailStatus::Made || t.image.size() != QSize(150, 150)) return 1;
            // The patch covers x 75..90, y 0..15 of the thumbnail; the rest of the canvas is empty.
            if (!Near(t.image.pixelColor(82, 7), Red, 8) || !Near(t.image.pixelColor(20, 7), White, 1) ||
                !Near(t.image.pixelColor(82, 100), White, 1))
                return 2;
            if (copyLong > 0 &&
                (t.copy.size() != QSize(1600, 1600) || !Near(t.copy.pixelColor(880, 80), Red, 8)))
                return 3;
        }
        return budget.peakHeld() < (std::size_t{128} << 20) ? 0 : 4;
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(child.peakKiB, 256 * 1024);
}

// Decoded at its own size, a picture keeps libwebp's finer colour upsampling: the thumbnail of a
// picture smaller than its box is exactly what libwebp decodes.
TEST(WebpReader, UnscaledDecodeIsLibwebpsOwn) {
    const QByteArray webp = WriteWebp(Detailed(120, 90), WebpCoding::Lossy, 80);
    const ThumbnailPicture t = DecodeWebpThumbnail(webp, 200);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image, FullDecodeThumbnail(webp, 200).image);
}

TEST(WebpReader, IccpProfileBringsColoursToSrgb) {
    const QImage picture = ColourPatches();
    const QByteArray webp = WriteWebp(picture, WebpCoding::Lossless);
    const QImage plain = DecodeWebpThumbnail(webp, 32).image;
    for (const QByteArray& icc : {DisplayP3Profile(), AdobeRgbProfile()}) {
        const ThumbnailPicture t = DecodeWebpThumbnail(WithIccp(webp, icc), 32, nullptr, 40);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        ExpectConverted(t.image, plain, icc);
        ExpectConverted(t.copy, DecodeWebpThumbnail(webp, 40).image, icc);
    }
    EXPECT_EQ(DecodeWebpThumbnail(WithIccp(webp, QByteArray(600, 'x')), 32).image, plain);
}

TEST(WebpReader, BrokenFilesAreDecodeFailures) {
    const QByteArray good = WriteWebp(Detailed(120, 90), WebpCoding::Lossy, 80);
    const QByteArray lossless = WriteWebp(Detailed(120, 90), WebpCoding::Lossless);
    ASSERT_EQ(DecodeWebpThumbnail(good, 50).status, ThumbnailStatus::Made);
    QByteArray badData = good;
    for (qsizetype i = 40; i < badData.size(); i += 7)
        badData[i] = static_cast<char>(~badData[i]);
    QByteArray claimsMore = good;
    claimsMore[4] = static_cast<char>(claimsMore[4] + 16); // the RIFF size
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"RIFF header only", good.left(12)},
        {"cut in the picture data", good.left(good.size() / 2)},
        {"lossless cut short", lossless.left(lossless.size() - 10)},
        {"RIFF size beyond the file", claimsMore},
        {"not a WebP", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16)},
        {"garbage", QByteArray(5000, 'R')},
        {"a PNG", WritePng(Filled(20, 20, Red), {})},
    };
    for (const auto& c : cases) {
        const ThumbnailPicture t = DecodeWebpThumbnail(c.bytes, 50);
        EXPECT_EQ(t.status, ThumbnailStatus::DecodeFailed) << c.name;
        EXPECT_TRUE(t.image.isNull()) << c.name;
    }
    // Why, in libwebp's words where it has any.
    // The picture data cut short in a file whose chunk sizes still add up.
    const qsizetype vp8 = good.indexOf("VP8 ");
    QByteArray shortData = good.left(vp8 + 8 + 40);
    qToLittleEndian<quint32>(40, shortData.data() + vp8 + 4);
    qToLittleEndian<quint32>(static_cast<quint32>(shortData.size() - 8), shortData.data() + 4);
    ExpectReasons(DecodeWebpThumbnail,
                  {
                      {"cut in the picture data", good.left(good.size() / 2), FileCutShort, ""},
                      {"garbage", QByteArray(5000, 'R'), FileNotOurs, "VP8_STATUS_BITSTREAM_ERROR"},
                      {"picture data cut short", shortData, FileNotOurs, "VP8_STATUS_BITSTREAM_ERROR"},
                  });
    // Damaged picture data either fails or still gives a thumbnail of the right size, never a crash.
    const ThumbnailPicture damaged = DecodeWebpThumbnail(badData, 50);
    if (damaged.status == ThumbnailStatus::Made) {
        EXPECT_EQ(damaged.image.size(), QSize(50, 37));
    }
}

// A picture whose thumbnail would lose a side is read through all the same: too small when whole, a
// decode failure when cut short.
TEST(NewerRasterFiles, TooSmallIsToldApartFromBroken) {
    const QImage strip = Detailed(1000, 4);
    const QByteArray png = WritePng(strip, {}), interlaced = WritePng(strip, {.interlaced = true});
    const QByteArray webp = WriteWebp(strip, WebpCoding::Lossy, 80);
    EXPECT_EQ(DecodePngThumbnail(png, 100).status, ThumbnailStatus::TooSmall);
    EXPECT_EQ(DecodePngThumbnail(interlaced, 100).status, ThumbnailStatus::TooSmall);
    EXPECT_EQ(DecodeWebpThumbnail(webp, 100).status, ThumbnailStatus::TooSmall);
    EXPECT_EQ(DecodePngThumbnail(png.left(png.size() - 30), 100).status, ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(DecodePngThumbnail(interlaced.left(interlaced.size() - 30), 100).status,
              ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(DecodeWebpThumbnail(webp.left(webp.size() - 30), 100).status, ThumbnailStatus::DecodeFailed);
    // With room for a side, the same files are thumbnails.
    EXPECT_EQ(DecodePngThumbnail(png, 400).status, ThumbnailStatus::Made);
    EXPECT_EQ(DecodeWebpThumbnail(webp, 400).status, ThumbnailStatus::Made);
}

// Through the files: the kind picks the reader, the copy comes with the thumbnail, and what the
// readers ask of the budget is given back.
TEST(NewerRasterFiles, RenderThumbnailReadsThemByKind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = Quarters(640, 480, Red, Green, Blue, HalfBlack);
    const QString webp = dir.filePath("a.webp"), png = dir.filePath("b.png");
    WriteBytes(webp, WriteWebp(picture, WebpCoding::Lossless));
    WriteBytes(png, WritePng(picture, {.colourType = PNG_COLOR_TYPE_RGB_ALPHA}));
    const QColor expected[4] = {Red, Green, Blue, OnWhiteHalfBlack};
    for (const auto& [path, kind] : {std::pair{webp, int(KindWebp)}, {png, int(KindPng)}}) {
        MemoryBudget budget(std::size_t{64} << 20);
        const ThumbnailPicture t = RenderThumbnail(path, kind, 100, &budget, 320);
        ASSERT_EQ(t.status, ThumbnailStatus::Made) << path.toStdString();
        EXPECT_EQ(t.image.size(), QSize(100, 75));
        EXPECT_EQ(t.copy.size(), QSize(320, 240));
        ExpectQuadrants(t.image, expected, 1);
        ExpectQuadrants(t.copy, expected, 1);
        EXPECT_GT(budget.peakHeld(), 0u);
        EXPECT_EQ(budget.held(), 0u);
        // The other reader refuses it: the kind decides, not the content.
        EXPECT_EQ(RenderThumbnail(path, kind == KindPng ? KindWebp : KindPng, 100).status,
                  ThumbnailStatus::DecodeFailed);
    }
    EXPECT_EQ(RenderThumbnail(dir.filePath("missing.png"), KindPng, 100).status,
              ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(RenderThumbnail(dir.filePath("missing.webp"), KindWebp, 100).status,
              ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(RenderThumbnail(dir.path(), KindPng, 100).status, ThumbnailStatus::DecodeFailed);
}

} // namespace
