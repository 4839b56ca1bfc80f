// The HEIF and AVIF reader: pictures the tests encode through libheif itself (HEVC through x265, AV1
// through aom), decoded to thumbnails: colours, rotation and mirroring, transparency, embedded
// thumbnails, colour spaces, copies, and files that are broken or claim more than the readers allow.
#include "imaging/colourprofile.h"
#include "imaging/heifreader.h"
#include "imaging/memorybudget.h"
#include "imaging/orientation.h"
#include "imaging/picturelimits.h"
#include "support/colourfixtures.h"
#include "support/picturefixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace pictora;
using namespace pictora::test;

namespace {

const QColor Red(220, 30, 30), Green(30, 200, 40), Blue(30, 40, 220), Yellow(230, 220, 30);

struct HeifFixture {
    heif_compression_format format = heif_compression_HEVC;
    heif_orientation orientation = heif_orientation_normal;
    QImage thumbnail{}; // encoded as the primary's thumbnail when not null, brought into thumbnailBox
    int thumbnailBox = 32;
    QByteArray icc{};  // an ICC profile ("prof")
    int primaries = 1; // nclx code points, written when no ICC is given
    int transfer = 13;
    int quality = 90;
    int bitDepth = 8;           // 10: the pixels given at 10 bits a sample, coded so
    bool premultiplied = false; // the colours given are already multiplied by their alpha
};

heif_error WriteToBytes(heif_context*, const void* data, size_t size, void* out) {
    static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// An interleaved RGB(A) heif_image of the picture (RGBA when it has an alpha channel), at 8 or at 10
// bits a sample.
heif_image* HeifImageOf(const QImage& picture, int bitDepth = 8) {
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const heif_chroma chroma =
        bitDepth > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                     : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* image = nullptr;
    heif_image_create(rows.width(), rows.height(), heif_colorspace_RGB, chroma, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rows.width(), rows.height(), bitDepth);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int samples = rows.width() * (alpha ? 4 : 3);
    for (int y = 0; y < rows.height(); ++y) {
        const std::uint8_t* in = rows.constScanLine(y);
        std::uint8_t* out = plane + y * stride;
        if (bitDepth == 8) {
            std::memcpy(out, in, static_cast<std::size_t>(samples));
            continue;
        }
        for (int i = 0; i < samples; ++i) {
            const int v = (in[i] * 1023 + 127) / 255;
            out[2 * i] = static_cast<std::uint8_t>(v & 0xff);
            out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return image;
}

// The picture encoded as the primary image of a HEIF (HEVC) or AVIF (AV1) file.
QByteArray WriteHeif(const QImage& picture, const HeifFixture& f = {}) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(context, f.format, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, f.quality);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = f.orientation;
    // libheif leaves the nclx box out by default, for an old macOS viewer.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = static_cast<heif_color_primaries>(f.primaries);
    nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(f.transfer);
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;

    heif_image* image = HeifImageOf(picture, f.bitDepth);
    heif_image_set_premultiplied_alpha(image, f.premultiplied);
    if (!f.icc.isEmpty())
        heif_image_set_raw_color_profile(image, "prof", f.icc.constData(), static_cast<size_t>(f.icc.size()));
    else { // what libheif writes in the colr box is the image's own; the option only steers the coding
        heif_image_set_nclx_color_profile(image, nclx);
        options->output_nclx_profile = nclx;
    }
    heif_image_handle* handle = nullptr;
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code, heif_error_Ok);
    if (!f.thumbnail.isNull()) {
        heif_image* thumb = HeifImageOf(f.thumbnail);
        heif_image_handle* thumbHandle = nullptr;
        EXPECT_EQ(heif_context_encode_thumbnail(context, thumb, handle, encoder, options, f.thumbnailBox,
                                                &thumbHandle)
                      .code,
                  heif_error_Ok);
        heif_image_handle_release(thumbHandle);
        heif_image_release(thumb);
    }
    QByteArray bytes;
    heif_writer writer{1, WriteToBytes};
    EXPECT_EQ(heif_context_write(context, &writer, &bytes).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_nclx_color_profile_free(nclx);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// The colour at the centre of each quadrant: top left, top right, bottom left, bottom right.
std::vector<QColor> QuadrantColours(const QImage& image) {
    const int w = image.width(), h = image.height();
    return {At(image, w / 4, h / 4), At(image, 3 * w / 4, h / 4), At(image, w / 4, 3 * h / 4),
            At(image, 3 * w / 4, 3 * h / 4)};
}

// HEVC and AV1 both blur flat colours by a few levels at quality 90.
constexpr int CodecTolerance = 8;

const char* FormatName(heif_compression_format f) {
    return f == heif_compression_AV1 ? "Avif" : "Heic";
}

class HeifFormats : public ::testing::TestWithParam<heif_compression_format> {};

TEST_P(HeifFormats, QuadrantsKeepTheirColoursAndTheThumbnailItsProportions) {
    const QByteArray file = WriteHeif(Quadrants(64, 48, Red, Green, Blue, Yellow), {.format = GetParam()});
    ASSERT_FALSE(file.isEmpty());
    const ThumbnailPicture t = DecodeHeifThumbnail(file, 32);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(32, 24));
    EXPECT_EQ(t.image.format(), QImage::Format_RGB888);
    EXPECT_TRUE(t.copy.isNull());
    const std::vector<QColor> want{Red, Green, Blue, Yellow};
    const std::vector<QColor> got = QuadrantColours(t.image);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_PRED3(Near, got[i], want[i], CodecTolerance) << "quadrant " << i;
}

TEST_P(HeifFormats, EveryOrientationComesOutAsExifWouldTurnIt) {
    const QImage stored = Quadrants(64, 48, Red, Green, Blue, Yellow);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QByteArray file =
            WriteHeif(stored, {.format = GetParam(), .orientation = static_cast<heif_orientation>(o)});
        const ThumbnailPicture t = DecodeHeifThumbnail(file, 64);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        const QImage upright = ApplyOrientation(stored, o);
        ASSERT_EQ(t.image.size(), upright.size());
        const std::vector<QColor> want = QuadrantColours(upright), got = QuadrantColours(t.image);
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_PRED3(Near, got[i], want[i], CodecTolerance) << "quadrant " << i;
    }
}

TEST_P(HeifFormats, TransparentPartsComeOutWhite) {
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            picture.setPixelColor(x, y, Blue);
    // The thumbnail and the full-size copy, which is the decoded picture itself.
    const ThumbnailPicture t =
        DecodeHeifThumbnail(WriteHeif(picture, {.format = GetParam()}), 32, nullptr, FullSizeCopy);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_PRED3(Near, At(t.image, 4, 12), QColor(255, 255, 255), CodecTolerance);
    EXPECT_PRED3(Near, At(t.image, 28, 12), Blue, CodecTolerance);
    ASSERT_EQ(t.copy.size(), QSize(64, 48));
    EXPECT_EQ(t.copy.format(), QImage::Format_RGB888);
    EXPECT_PRED3(Near, At(t.copy, 8, 24), QColor(255, 255, 255), CodecTolerance);
    EXPECT_PRED3(Near, At(t.copy, 56, 24), Blue, CodecTolerance);
}

TEST_P(HeifFormats, HalfTransparentColourIsLaidOnWhiteWhetherStoredPremultipliedOrNot) {
    const QColor colour(200, 100, 50);
    const int a = 128;
    QImage straight(32, 32, QImage::Format_RGBA8888), premultiplied(32, 32, QImage::Format_RGBA8888);
    straight.fill(QColor(colour.red(), colour.green(), colour.blue(), a));
    // Written as the bytes they are: Qt's own colour handling would un-multiply them.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* px = premultiplied.scanLine(y) + 4 * x;
            px[0] = static_cast<std::uint8_t>((colour.red() * a + 127) / 255);
            px[1] = static_cast<std::uint8_t>((colour.green() * a + 127) / 255);
            px[2] = static_cast<std::uint8_t>((colour.blue() * a + 127) / 255);
            px[3] = static_cast<std::uint8_t>(a);
        }
    const auto onWhite = [&](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    const QColor want(onWhite(colour.red()), onWhite(colour.green()), onWhite(colour.blue()));
    for (bool isPremultiplied : {false, true}) {
        SCOPED_TRACE(isPremultiplied ? "premultiplied" : "straight");
        const ThumbnailPicture t =
            DecodeHeifThumbnail(WriteHeif(isPremultiplied ? premultiplied : straight,
                                          {.format = GetParam(), .premultiplied = isPremultiplied}),
                                32);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        EXPECT_PRED3(Near, At(t.image, 16, 16), want, CodecTolerance);
    }
}

TEST_P(HeifFormats, DisplayP3ComesOutInSrgb) {
    // The same pixels marked sRGB give what was decoded; Little CMS says where P3's colours land.
    const QColor colours[] = {QColor(200, 60, 50), QColor(60, 180, 70), QColor(230, 180, 140)};
    for (const QColor& c : colours) {
        const QImage picture = Filled(32, 32, c);
        const ThumbnailPicture plain = DecodeHeifThumbnail(WriteHeif(picture, {.format = GetParam()}), 32);
        ASSERT_EQ(plain.status, ThumbnailStatus::Made);
        const QColor decoded = At(plain.image, 16, 16);
        const SrgbExpectation want =
            LcmsSrgb(DisplayP3Profile(), Samples::Rgb, {decoded.red(), decoded.green(), decoded.blue()}, 1);
        const HeifFixture tagged[] = {{.format = GetParam(), .primaries = 12, .transfer = 13},
                                      {.format = GetParam(), .icc = DisplayP3Profile()}};
        for (const HeifFixture& f : tagged) {
            SCOPED_TRACE(f.icc.isEmpty() ? "nclx" : "ICC");
            for (int copyLong : {0, 20, FullSizeCopy}) {
                const ThumbnailPicture t = DecodeHeifThumbnail(WriteHeif(picture, f), 16, nullptr, copyLong);
                ASSERT_EQ(t.status, ThumbnailStatus::Made);
                EXPECT_PRED3(Near, At(t.image, 8, 8), want.colour, want.tolerance + 1);
                if (copyLong > 0) {
                    EXPECT_PRED3(Near, At(t.copy, 8, 8), want.colour, want.tolerance + 1);
                }
            }
        }
        EXPECT_GT(std::abs(want.colour.red() - decoded.red()) +
                      std::abs(want.colour.green() - decoded.green()) +
                      std::abs(want.colour.blue() - decoded.blue()),
                  10);
    }
}

TEST_P(HeifFormats, CodePointsThatMeanSrgbLeaveThePixelsAlone) {
    const QImage picture = Quadrants(32, 32, Red, Green, Blue, Yellow);
    const QImage plain = DecodeHeifThumbnail(WriteHeif(picture, {.format = GetParam()}), 32).image;
    ASSERT_FALSE(plain.isNull());
    const int sameAsSrgb[][2] = {{1, 1}, {2, 2}, {1, 6}, {2, 13}};
    for (const auto& [primaries, transfer] : sameAsSrgb) {
        SCOPED_TRACE(testing::Message() << primaries << "/" << transfer);
        const ThumbnailPicture t = DecodeHeifThumbnail(
            WriteHeif(picture, {.format = GetParam(), .primaries = primaries, .transfer = transfer}), 32);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        EXPECT_EQ(t.image, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, HeifFormats, ::testing::Values(heif_compression_HEVC, heif_compression_AV1),
                         [](const auto& info) { return std::string(FormatName(info.param)); });

// The embedded thumbnail: a red primary carrying a blue 32 x 24 thumbnail.
class EmbeddedThumbnail : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        file = new QByteArray(WriteHeif(Filled(64, 48, Red), {.thumbnail = Filled(64, 48, Blue)}));
    }
    static void TearDownTestSuite() {
        delete file;
        file = nullptr;
    }
    static QByteArray* file;
};
QByteArray* EmbeddedThumbnail::file = nullptr;

struct ThumbnailCase {
    const char* name;
    int box;
    int copyLong;
    QSize size;     // of the thumbnail: the primary's at box either way
    QColor from;    // Blue: the embedded thumbnail was decoded; Red: the primary
    QSize copySize; // empty: none
};

class ThumbnailChoice : public EmbeddedThumbnail, public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P(ThumbnailChoice, DecodesTheEmbeddedThumbnailOnlyWhenItCoversTheBoxAndNoCopyIsAsked) {
    const ThumbnailCase& c = GetParam();
    const ThumbnailPicture t = DecodeHeifThumbnail(*file, c.box, nullptr, c.copyLong);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), c.size);
    EXPECT_PRED3(Near, At(t.image, c.size.width() / 2, c.size.height() / 2), c.from, CodecTolerance);
    EXPECT_EQ(t.copy.isNull() ? QSize() : t.copy.size(), c.copySize);
    if (!c.copySize.isEmpty()) {
        EXPECT_PRED3(Near, At(t.copy, 4, 4), Red, CodecTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ThumbnailChoice,
    ::testing::Values(ThumbnailCase{"SmallBox", 16, 0, {16, 12}, Blue, {}},
                      ThumbnailCase{"OddBox", 21, 0, {21, 15}, Blue, {}},
                      ThumbnailCase{"ExactlyTheThumbnail", 32, 0, {32, 24}, Blue, {}},
                      ThumbnailCase{"LargerThanTheThumbnail", 33, 0, {33, 24}, Red, {}},
                      ThumbnailCase{"LargerThanThePicture", 200, 0, {64, 48}, Red, {}},
                      ThumbnailCase{"CopyOfALargerPicture", 16, 40, {16, 12}, Red, {40, 30}},
                      ThumbnailCase{"FullSizeCopy", 16, FullSizeCopy, {16, 12}, Red, {64, 48}},
                      ThumbnailCase{"NoCopyOfASmallerPicture", 16, 100, {16, 12}, Blue, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeifThumbnail, ThumbnailLyingTheOtherWayIsPassedOver) {
    // libheif turns a thumbnail by its own properties; one that does not match the primary's
    // proportions would give a sideways or squeezed picture.
    const QByteArray file = WriteHeif(Filled(64, 48, Red), {.thumbnail = Filled(48, 64, Blue)});
    const ThumbnailPicture t = DecodeHeifThumbnail(file, 16);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(16, 12));
    EXPECT_PRED3(Near, At(t.image, 8, 6), Red, CodecTolerance);
}

TEST(HeifThumbnail, RotatedFileTurnsItsThumbnailToo) {
    const QImage stored = Quadrants(64, 48, Red, Green, Blue, Yellow);
    const QByteArray file =
        WriteHeif(stored, {.orientation = heif_orientation_rotate_90_cw, .thumbnail = stored});
    const ThumbnailPicture small = DecodeHeifThumbnail(file, 16), large = DecodeHeifThumbnail(file, 64);
    ASSERT_EQ(small.status, ThumbnailStatus::Made);
    ASSERT_EQ(large.status, ThumbnailStatus::Made);
    EXPECT_EQ(small.image.size(), QSize(12, 16));
    const std::vector<QColor> want = QuadrantColours(ApplyOrientation(stored, 6)),
                              got = QuadrantColours(small.image);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_PRED3(Near, got[i], want[i], 2 * CodecTolerance) << "quadrant " << i;
}

TEST(HeifThumbnail, TenBitPicturesComeOutAtEightBits) {
    // HEVC only: Debian 12's aom ends the process on 10-bit input through libheif (an assertion in
    // its colour header writer), so there is no 10-bit AVIF to make here.
    const QImage picture = Quadrants(64, 48, Red, Green, Blue, Yellow);
    const ThumbnailPicture t = DecodeHeifThumbnail(WriteHeif(picture, {.bitDepth = 10}), 32);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    const std::vector<QColor> want{Red, Green, Blue, Yellow};
    const std::vector<QColor> got = QuadrantColours(t.image);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_PRED3(Near, got[i], want[i], CodecTolerance) << "quadrant " << i;
}

TEST(HeifThumbnail, PictureTooThinForTheBoxIsTooSmallNotBroken) {
    const ThumbnailPicture t = DecodeHeifThumbnail(WriteHeif(Filled(4, 200, Red)), 20);
    EXPECT_EQ(t.status, ThumbnailStatus::TooSmall);
    EXPECT_TRUE(t.image.isNull());
}

TEST(HeifThumbnail, TheBudgetIsAskedAndGivenBack) {
    MemoryBudget budget(PassMemoryBudget);
    const ThumbnailPicture t = DecodeHeifThumbnail(WriteHeif(Filled(64, 48, Red)), 32, &budget, 40);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_GT(budget.peakHeld(), std::size_t{64 * 48 * 3});
    EXPECT_EQ(budget.held(), 0u);
}

// A full-size copy is libheif's own buffer handed over: its share of the budget stays taken for as
// long as any picture shares that buffer, so the pass never counts it as free while it waits to be
// written.
TEST(HeifThumbnail, FullSizeCopyKeepsItsShareOfTheBudgetUntilItGoes) {
    MemoryBudget budget(PassMemoryBudget);
    ThumbnailPicture t = DecodeHeifThumbnail(WriteHeif(Filled(640, 480, Red)), 32, &budget, FullSizeCopy);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    ASSERT_EQ(t.copy.size(), QSize(640, 480));
    EXPECT_GE(budget.held(), std::size_t{640 * 480 * 3});
    QImage kept = t.copy;
    t = {};
    EXPECT_GE(budget.held(), std::size_t{640 * 480 * 3});
    EXPECT_PRED3(Near, At(kept, 320, 240), Red, CodecTolerance);
    kept = QImage();
    EXPECT_EQ(budget.held(), 0u);
}

// libheif turns only 8-bit pictures by their mirror property and fails on the others: a 10-bit one (a
// phone's front camera) is turned here, every orientation as EXIF would turn it, its copy too.
TEST(HeifThumbnail, TenBitPicturesTurnEveryWayAsExifWould) {
    const QImage stored = Quadrants(64, 48, Red, Green, Blue, Yellow);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QByteArray file =
            WriteHeif(stored, {.orientation = static_cast<heif_orientation>(o), .bitDepth = 10});
        const QImage upright = ApplyOrientation(stored, o);
        for (int copyLong : {0, 40, FullSizeCopy}) {
            const ThumbnailPicture t = DecodeHeifThumbnail(file, 64, nullptr, copyLong);
            ASSERT_EQ(t.status, ThumbnailStatus::Made) << t.failure.detail.toStdString();
            ASSERT_EQ(t.image.size(), upright.size());
            const std::vector<QColor> want = QuadrantColours(upright);
            for (const QImage& made : {t.image, t.copy}) {
                if (made.isNull()) continue;
                const std::vector<QColor> got = QuadrantColours(made);
                for (std::size_t i = 0; i < want.size(); ++i)
                    EXPECT_PRED3(Near, got[i], want[i], CodecTolerance)
                        << "quadrant " << i << " copy " << copyLong;
            }
        }
    }
}

TEST(HeifThumbnail, ThreadsDecodingAtOnceGetWhatOneThreadGets) {
    const QByteArray files[] = {
        WriteHeif(Quadrants(64, 48, Red, Green, Blue, Yellow), {.thumbnail = Filled(64, 48, Blue)}),
        WriteHeif(Quadrants(64, 48, Red, Green, Blue, Yellow), {.format = heif_compression_AV1}),
        WriteHeif(Filled(48, 48, Red), {.primaries = 12}),
    };
    std::vector<QImage> alone;
    for (const QByteArray& f : files)
        for (int box : {16, 48})
            alone.push_back(DecodeHeifThumbnail(f, box).image);
    std::vector<std::thread> threads;
    std::atomic<int> differing{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                std::size_t i = 0;
                for (const QByteArray& f : files)
                    for (int box : {16, 48})
                        if (DecodeHeifThumbnail(f, box).image != alone[i++]) ++differing;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(differing.load(), 0);
    for (const QImage& i : alone)
        EXPECT_FALSE(i.isNull());
}

TEST(HeifThumbnail, ReadsTheFileAtItsPathAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("photo.heic");
    WriteBytes(path, WriteHeif(Filled(64, 48, Green)));
    const ThumbnailPicture t = DecodeHeifThumbnail(path, 32, nullptr);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_PRED3(Near, At(t.image, 16, 12), Green, CodecTolerance);
    EXPECT_EQ(DecodeHeifThumbnail(dir.filePath("missing.heic"), 32, nullptr).status,
              ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(DecodeHeifThumbnail(dir.path(), 32, nullptr).status, ThumbnailStatus::DecodeFailed);
    // A file far beyond any photograph's size, though its start is a good picture.
    QFile huge(dir.filePath("huge.heic"));
    ASSERT_TRUE(QFile::copy(path, huge.fileName()));
    ASSERT_TRUE(huge.resize(std::int64_t{257} << 20)); // sparse: nothing is written
    EXPECT_EQ(DecodeHeifThumbnail(huge.fileName(), 32, nullptr).status, ThumbnailStatus::DecodeFailed);
    // Never a pipe given a picture's name: it would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.heic")).constData(), 0600), 0);
    EXPECT_EQ(DecodeHeifThumbnail(dir.filePath("pipe.heic"), 32, nullptr).status,
              ThumbnailStatus::DecodeFailed);
}

// Every 'ispe' box (the sizes an image declares) set to w x h, or only those that declared was.
QByteArray WithDeclaredSize(QByteArray file, quint32 w, quint32 h, QSize was = {}) {
    for (qsizetype at = file.indexOf("ispe"); at >= 0; at = file.indexOf("ispe", at + 4)) {
        const qsizetype values = at + 4 + 4; // after the box type, its version and flags
        if (was.isValid() &&
            (qFromBigEndian<quint32>(file.constData() + values) != quint32(was.width()) ||
             qFromBigEndian<quint32>(file.constData() + values + 4) != quint32(was.height())))
            continue;
        for (int i = 0; i < 4; ++i) {
            file[values + i] = static_cast<char>(w >> (24 - 8 * i));
            file[values + 4 + i] = static_cast<char>(h >> (24 - 8 * i));
        }
    }
    return file;
}

TEST(HeifThumbnail, HugeDeclaredSizesAreRefusedBeforeAnythingIsReserved) {
    const QByteArray small = WriteHeif(Filled(64, 48, Red));
    struct Claim {
        quint32 w, h;
        const char* why;
    };
    const Claim claims[] = {
        {100000, 100000, "beyond libheif's own bound"},
        {20000, 20000, "beyond the pixel limit"},
        {16000, 16000, "within the pixel limit, beyond what one picture may use"},
        {0, 48, "no width"},
    };
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.why);
        MemoryBudget budget(PassMemoryBudget);
        for (int copyLong : {0, FullSizeCopy}) {
            const ThumbnailPicture t =
                DecodeHeifThumbnail(WithDeclaredSize(small, c.w, c.h), 32, &budget, copyLong);
            EXPECT_EQ(t.status, ThumbnailStatus::DecodeFailed);
        }
        EXPECT_EQ(budget.peakHeld(), 0u);
    }
}

TEST(HeifThumbnail, GridBeyondItsDeclaredSizeIsRefusedWithoutBeingAllocated) {
    // Found by the fuzzer: a grid image that declares 64 x 64 while its grid description puts it
    // together at 8192 x 6144; libheif alone allocated 2.3 GB for it.
    const QByteArray file = ReadBytes(QStringLiteral(PICTORA_TEST_DATA "/heif/grid-beyond-its-size.heic"));
    ASSERT_FALSE(file.isEmpty());
    const ChildOutcome child = RunInChild([&] {
        for (int box : {1, 150})
            if (DecodeHeifThumbnail(file, box).status != ThumbnailStatus::DecodeFailed) return 1;
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(child.peakKiB, 256 * 1024);
}

// An embedded thumbnail that declares a size it does not hold (here 40 x 30, coded 32 x 24) is not
// what it says: the primary image is shown instead of a failure.
TEST(HeifThumbnail, ThumbnailLyingAboutItsSizeGivesWayToThePrimaryImage) {
    const QByteArray honest = WriteHeif(Filled(64, 48, Red), {.thumbnail = Filled(64, 48, Blue)});
    ASSERT_PRED3(Near, At(DecodeHeifThumbnail(honest, 16).image, 8, 6), Blue, CodecTolerance);
    const QByteArray lying = WithDeclaredSize(honest, 40, 30, QSize(32, 24));
    for (int box : {16, 40}) {
        SCOPED_TRACE(box);
        MemoryBudget budget(PassMemoryBudget);
        const ThumbnailPicture t = DecodeHeifThumbnail(lying, box, &budget);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        const ThumbSize size = ThumbnailSize(64, 48, box);
        EXPECT_EQ(t.image.size(), QSize(size.width, size.height));
        EXPECT_PRED3(Near, At(t.image, size.width / 2, size.height / 2), Red, CodecTolerance);
        EXPECT_EQ(budget.held(), 0u);
    }
}

// A 60-megapixel 10-bit HEIC, the size of today's largest camera pictures (kept in tests/data: flat
// halves code to a few kilobytes, and encoding one takes minutes): decoded within the run's memory
// bound, waiting for the whole budget rather than refused.
TEST(HeifThumbnail, SixtyMegapixelTenBitPictureIsDecodedWithinTheRunsBound) {
    const QString path = QStringLiteral(PICTORA_TEST_DATA "/heif/60mp-10bit.heic");
    const ChildOutcome child = RunInChild([&] {
        MemoryBudget budget(PassMemoryBudget);
        const ThumbnailPicture t = DecodeHeifThumbnail(path, 150, &budget, 1600);
        if (t.status != ThumbnailStatus::Made) return 1;
        if (t.image.size() != QSize(150, 100) || t.copy.size() != QSize(1600, 1066)) return 2;
        // The left half is darker than the right.
        if (t.image.pixelColor(30, 50).lightness() + 40 > t.image.pixelColor(120, 50).lightness()) return 3;
        return budget.held() == 0 ? 0 : 4;
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(child.peakKiB, 1024 * 1024);
    std::printf("peak decoding 60 megapixels at 10 bits: %ld MiB\n", child.peakKiB / 1024);
}

// A file that cannot be read says why: the system's reason, the bounds, or libheif's own words.
TEST(HeifThumbnail, FailuresSayWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.heic")).constData(), 0600), 0);
    const QByteArray good = WriteHeif(Filled(64, 48, Red));
    struct Case {
        const char* name;
        ThumbnailPicture made;
        int error;
        bool libheifSays;
    };
    const Case cases[] = {
        {"missing", DecodeHeifThumbnail(dir.filePath("missing.heic"), 32, nullptr), ENOENT, false},
        {"a folder", DecodeHeifThumbnail(dir.path(), 32, nullptr), EISDIR, false},
        {"a pipe", DecodeHeifThumbnail(dir.filePath("pipe.heic"), 32, nullptr), FileNotRegular, false},
        {"beyond the pixel limit", DecodeHeifThumbnail(WithDeclaredSize(good, 20000, 20000), 32),
         PictureTooLarge, false},
        {"no HEIF at all", DecodeHeifThumbnail(QByteArray(200, 'x'), 32), FileNotOurs, true},
        {"cut short", DecodeHeifThumbnail(good.left(good.size() - 100), 32), FileNotOurs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.made.status, ThumbnailStatus::DecodeFailed);
        EXPECT_EQ(c.made.failure.error, c.error) << c.made.failure.detail.toStdString();
        EXPECT_EQ(!c.made.failure.detail.isEmpty(), c.libheifSays) << c.made.failure.detail.toStdString();
    }
}

TEST(HeifThumbnail, LargerDeclaredSizeThanTheDataHoldsFails) {
    // Within every bound, so the memory is reserved; the decoded picture is not what was declared.
    MemoryBudget budget(PassMemoryBudget);
    const ThumbnailPicture t =
        DecodeHeifThumbnail(WithDeclaredSize(WriteHeif(Filled(64, 48, Red)), 640, 480), 32, &budget);
    EXPECT_EQ(t.status, ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(budget.held(), 0u);
}

TEST(HeifThumbnail, BrokenFilesFail) {
    const QByteArray file =
        WriteHeif(Quadrants(64, 48, Red, Green, Blue, Yellow), {.thumbnail = Filled(64, 48, Blue)});
    std::vector<std::pair<const char*, QByteArray>> broken{
        {"empty", {}},
        {"no HEIF at all", QByteArray(200, 'x')},
        {"the first 40 bytes", file.left(40)},
        {"the boxes without the coded data", file.left(file.indexOf("mdat") + 8)},
        {"cut in the middle of the coded data", file.left(file.size() - 300)},
    };
    QByteArray scrambled = file;
    for (qsizetype i = scrambled.indexOf("mdat") + 40; i < scrambled.size(); i += 7)
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    for (const auto& [why, bytes] : broken) {
        SCOPED_TRACE(why);
        for (int box : {16, 64})
            EXPECT_EQ(DecodeHeifThumbnail(bytes, box).status, ThumbnailStatus::DecodeFailed);
    }
    // Damaged coded data may decode to garbage, as in any codec; it must not crash or overrun.
    for (int box : {16, 64}) {
        const ThumbnailPicture t = DecodeHeifThumbnail(scrambled, box);
        if (t.status == ThumbnailStatus::Made) {
            EXPECT_LE(t.image.width(), box);
        }
    }
}

// The code points every HEIF or AVIF file may carry, and what the reader makes of them.
struct CodedCase {
    int primaries, transfer;
    bool untagged;
};

TEST(CodedColour, SrgbAndWhatViewersShowAsSrgbStayUntagged) {
    const CodedCase cases[] = {
        {1, 13, true},   {1, 1, true},   {2, 2, true},    {1, 6, true},  {1, 14, true}, {99, 13, true},
        {12, 13, false}, {9, 14, false}, {11, 13, false}, {1, 8, false}, {1, 4, false}, {2, 5, false},
    };
    for (const CodedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primaries << "/" << c.transfer);
        const PictureColour colour = CodedColour(c.primaries, c.transfer);
        EXPECT_EQ(colour.isUntagged(), c.untagged);
        EXPECT_EQ(static_cast<bool>(SrgbConversion::For(colour, PixelLayout::Rgb)), !c.untagged);
    }
}

TEST(CodedColour, DisplayP3ConvertsLikeItsProfile) {
    const SrgbConversion coded = SrgbConversion::For(CodedColour(12, 13), PixelLayout::Rgb);
    PictureColour profiled;
    profiled.icc = DisplayP3Profile();
    const SrgbConversion icc = SrgbConversion::For(profiled, PixelLayout::Rgb);
    ASSERT_TRUE(coded);
    ASSERT_TRUE(icc);
    for (int v = 0; v < 256; v += 15) {
        const std::uint8_t in[] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v), 128};
        std::uint8_t a[3], b[3];
        coded.convert(in, a, 1);
        icc.convert(in, b, 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k], b[k], 1) << v;
    }
}

TEST(CodedColour, LinearLightIsMuchLighterInSrgb) {
    const SrgbConversion linear = SrgbConversion::For(CodedColour(1, 8), PixelLayout::Rgb);
    ASSERT_TRUE(linear);
    const std::uint8_t mid[] = {64, 64, 64};
    std::uint8_t out[3];
    linear.convert(mid, out, 1);
    EXPECT_NEAR(out[0], 137, 2); // 25 % of the light is sRGB's 137
}

} // namespace
