// The picture readers, the scaler and the thumbnail encoder.
#include "imaging/jpegcodec.h"
#include "imaging/memorybudget.h"
#include "imaging/orientation.h"
#include "imaging/resampler.h"
#include "imaging/thumbnail.h"
#include "imaging/thumbnailcache.h"
#include "support/colourfixtures.h"
#include "support/exif_fixtures.h"
#include "support/picturefixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <sys/resource.h>

#include <cstdio>
#include <jpeglib.h>

using namespace pictora;
using namespace pictora::test;

namespace {

// Builds small pictures with known colours, sends them through the thumbnail code and checks what
// comes out. Most tests take one path: Quadrants, Checkerboard or Filled makes an image, a fixture
// turns it into file bytes, DecodeJpegThumbnail, RenderThumbnail or MakeThumbnail reads them, and
// At samples the result at fractions of its size. The colour profile tests judge the result
// against Little CMS, using an untagged twin of the same picture. The scaler, the encoder, the
// memory budget and the cache are also driven directly, without a file. These colours are the
// shared vocabulary of the quadrant checks.
const QColor Red(255, 0, 0), Green(0, 255, 0), Blue(0, 0, 255), Yellow(255, 255, 0), White(255, 255, 255),
    Black(0, 0, 0);

// GoogleTest builds a new fixture object for each test, so each test has its own directory and
// file names cannot collide between tests. The directory and its files go when the fixture is
// destroyed.
class PictureFiles : public ::testing::Test {
protected:
    // Returns the path so that the call can stand directly inside a MakeThumbnail or
    // RenderThumbnail call.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        WriteBytes(path, bytes);
        return path;
    }
    // The format is passed explicitly, so it does not depend on the extension. EXPECT_TRUE is used
    // because the ASSERT macros need a function returning void; after a failed save the path is
    // still returned and the reading that follows fails as well.
    QString writeImage(const QString& name, const QImage& image, const char* format) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QTemporaryDir dir;
};

// Fractions let one call address the same spot in pictures of different sizes: 0.75 of a width of
// 150 is 112.5, cut to column 112. They must stay below 1, as 1.0 would give the column just past
// the edge.
QColor At(const QImage& image, double fx, double fy) {
    return image.pixelColor(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
}

// The colours at the centres of the four quadrants.
void ExpectQuadrants(const QImage& image, QColor tl, QColor tr, QColor bl, QColor br, int tolerance) {
    // The sampled points lie a quarter of the picture away from the colour borders, so the blur
    // that scaling and JPEG leave at a border does not reach them. The PRED3 form prints the
    // colours and the tolerance when a check fails.
    EXPECT_PRED3(Near, At(image, 0.25, 0.25), tl, tolerance) << "top left";
    EXPECT_PRED3(Near, At(image, 0.75, 0.25), tr, tolerance) << "top right";
    EXPECT_PRED3(Near, At(image, 0.25, 0.75), bl, tolerance) << "bottom left";
    EXPECT_PRED3(Near, At(image, 0.75, 0.75), br, tolerance) << "bottom right";
}

// Decodes with Qt's reader and not with the reader under test, so the encoder tests do not lean on
// the project's own decoding. Bytes that cannot be read give a null image.
QImage DecodeBytes(const QByteArray& jpeg) {
    return QImage::fromData(jpeg, "JPEG");
}

// One half of the picture in colour, the other half fully transparent.
QImage HalfTransparent(int w, int h, QColor colour, bool rightHalfOpaque) {
    // The format needs an alpha channel to hold the transparent half, and a new QImage has
    // undefined pixels, so it is filled before one half is painted.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Comparing the side with the flag picks the half to paint: with w = 40, true paints columns
    // 20 to 39 and false paints columns 0 to 19.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x >= w / 2) == rightHalfOpaque) image.setPixelColor(x, y, colour);
    return image;
}

// A one-pixel checkerboard: filtering gives mid grey, point sampling black or white.
QImage Checkerboard(int w, int h) {
    // Pixel (0, 0) is black and its direct neighbours are white, so each 2 x 2 block averages
    // 127.5, which the tests compare with 128.
    QImage board(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            board.setPixelColor(x, y, (x + y) % 2 ? White : Black);
    return board;
}

// ---------------------------------------------------------------------------------------------------
// The scaling rule

struct SizeCase {
    // The source size, the side of the square box it must fit, and the expected thumbnail size.
    int w, h, box, tw, th;
};

// A side that scales below one pixel becomes 0 and is not raised to 1: 4 * 90 / 1000 = 0.36 gives
// 0. That zero is what the readers later report as TooSmall.
TEST(ThumbnailSize, FollowsTheScalingRule) {
    const SizeCase cases[] = {
        {3000, 2000, 150, 150, 100}, // ratio 20
        {2000, 3000, 150, 100, 150}, // portrait: the height is the longer side
        {50, 40, 150, 50, 40},       // never enlarged
        {150, 150, 150, 150, 150},
        {1000, 4, 90, 90, 0}, // the short side scales to nothing
        {1, 1, 1, 1, 1},
        {2, 1, 1, 1, 0},
    };
    for (const SizeCase& c : cases) {
        const ThumbSize s = ThumbnailSize(c.w, c.h, c.box);
        EXPECT_EQ(s, (ThumbSize{c.tw, c.th})) << c.w << "x" << c.h << " in " << c.box;
    }
}

TEST(ThumbnailSize, TruncatesAndStaysInsideTheBox) {
    // The smallest width is 640 and the largest box 190, so each combination is a real reduction
    // and the rule against enlarging never applies. The longer side must then fill the box, with
    // one pixel of slack for truncation.
    for (int box : {50, 99, 100, 110, 150, 190})
        for (int w : {640, 641, 1000, 1023, 3000, 4000})
            for (int h : {480, 333, 750, 2999}) {
                const ThumbSize s = ThumbnailSize(w, h, box);
                EXPECT_LE(std::max(s.width, s.height), box);
                EXPECT_GE(std::max(s.width, s.height), box - 1);
            }
}

// ---------------------------------------------------------------------------------------------------
// JPEG variants

struct JpegCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of characters
    // GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    JpegOptions options;
    // Chooses the expected colours: the grey values of the quadrants in place of the colours
    // themselves.
    bool gray;
};
// A failing case is reported by its name, not as the bytes of the structure.
void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegVariants : public ::testing::TestWithParam<JpegCase> {};

// 64 x 48 in a box of 32 is an exact halving to 32 x 24, so the size leaves no room for rounding.
// For grey files qGray weighs the channels 11:16:5 out of 32, which makes red 87, green 127 and
// blue 39; white stays 255.
TEST_P(JpegVariants, DecodeWithTheirColours) {
    const JpegCase& c = GetParam();
    const QImage source = Quadrants(64, 48, Red, Green, Blue, White);
    const QByteArray jpeg = WriteJpeg(source, c.options);
    const ThumbnailPicture t = DecodeJpegThumbnail(jpeg, 32);
    // Asserted and not just expected: without a made picture there are no pixels for the checks
    // below to sample.
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(32, 24));
    if (c.gray)
        ExpectQuadrants(t.image, QColor(qGray(255, 0, 0), qGray(255, 0, 0), qGray(255, 0, 0)),
                        QColor(qGray(0, 255, 0), qGray(0, 255, 0), qGray(0, 255, 0)),
                        QColor(qGray(0, 0, 255), qGray(0, 0, 255), qGray(0, 0, 255)), White, 12);
    else
        ExpectQuadrants(t.image, Red, Green, Blue, White, 24);
}

// Options that are not named keep the defaults of JpegOptions, and designated initialisers must
// follow the order in which its members are declared. The closing lambda names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Readers, JpegVariants,
    ::testing::Values(JpegCase{"Baseline", {}, false}, JpegCase{"Progressive", {.progressive = true}, false},
                      JpegCase{"Arithmetic", {.arithmetic = true}, false},
                      JpegCase{"ArithmeticProgressive", {.progressive = true, .arithmetic = true}, false},
                      JpegCase{"Grayscale", {.colour = JpegColour::Gray}, true},
                      JpegCase{
                          "GrayscaleProgressive", {.colour = JpegColour::Gray, .progressive = true}, true},
                      JpegCase{"CmykAdobe", {.colour = JpegColour::Cmyk}, false},
                      JpegCase{"CmykPlain", {.colour = JpegColour::Cmyk, .adobeMarker = false}, false},
                      JpegCase{"YcckAdobe", {.colour = JpegColour::Ycck}, false},
                      JpegCase{"YcckProgressive", {.colour = JpegColour::Ycck, .progressive = true}, false}),
    [](const ::testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

TEST(JpegReader, CmykInksGiveTheirColours) {
    // Inks as a printer holds them, stored inverted: cyan, magenta, yellow and black patches.
    const QImage source = Quadrants(64, 64, QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0),
                                    QColor(255, 255, 255));
    // The box equals the picture's side, so nothing is scaled and a wrong colour can come only
    // from the ink conversion or from JPEG loss.
    const ThumbnailPicture t = DecodeJpegThumbnail(WriteJpeg(source, {.colour = JpegColour::Cmyk}), 64);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    ExpectQuadrants(t.image, QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), White, 16);
}

TEST(JpegReader, LargePictureIsFilteredNotSampled) {
    // Quality 100 keeps the one-pixel pattern in the file, so the grey expected below has to come
    // from the reduction and not from compression. The height is 1200 * 150 / 1600 = 112.5, cut to
    // 112.
    const QImage board = Checkerboard(1600, 1200);
    const ThumbnailPicture t = DecodeJpegThumbnail(WriteJpeg(board, {.quality = 100}), 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(150, 112));
    // Picking single pixels would give values near 0 or 255, far outside 128 plus or minus 12.
    // Three points along the diagonal cover both ends as well as the middle.
    for (double f : {0.1, 0.5, 0.9})
        EXPECT_PRED3(Near, At(t.image, f, f), QColor(128, 128, 128), 12);
}

TEST(JpegReader, LargePictureKeepsItsLayout) {
    // Four different colours make a mirrored, turned or shifted picture visible. The large source
    // checks that the layout survives a reduction of more than 26 to 1.
    const QImage source = Quadrants(4000, 3000, Red, Green, Blue, Yellow);
    const ThumbnailPicture t = DecodeJpegThumbnail(WriteJpeg(source), 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(150, 112));
    ExpectQuadrants(t.image, Red, Green, Blue, Yellow, 24);
}

// ---------------------------------------------------------------------------------------------------
// EXIF orientation

struct OrientationCase {
    // The EXIF tag value, from 1 (stored upright) to 8.
    int orientation;
    QColor tl, tr, bl, br; // the upright picture's quadrants for a stored red/green/blue/yellow picture
};

// The table can be checked by hand: tag 6 asks for a quarter turn clockwise, which moves the
// stored bottom left (blue) to the top left, the top left (red) to the top right, the bottom right
// (yellow) to the bottom left and the top right (green) to the bottom right.
TEST(Orientation, EveryTagTurnsThePictureUpright) {
    const OrientationCase cases[] = {
        {1, Red, Green, Blue, Yellow}, {2, Green, Red, Yellow, Blue}, {3, Yellow, Blue, Green, Red},
        {4, Blue, Yellow, Red, Green}, {5, Red, Blue, Green, Yellow}, {6, Blue, Red, Yellow, Green},
        {7, Yellow, Green, Blue, Red}, {8, Green, Yellow, Red, Blue},
    };
    for (const OrientationCase& c : cases) {
        // Adds the tag value to each failure in this pass, including those reported from inside
        // ExpectQuadrants.
        SCOPED_TRACE(c.orientation);
        // Unequal sides show whether width and height were exchanged, and the box of 200 is larger
        // than both, so the result has exactly the upright size.
        const QImage stored = Quadrants(80, 40, Red, Green, Blue, Yellow);
        const ThumbnailPicture t =
            DecodeJpegThumbnail(WriteJpeg(stored, {.orientation = c.orientation}), 200);
        ASSERT_EQ(t.status, ThumbnailStatus::Made);
        EXPECT_EQ(t.image.size(), SwapsSides(c.orientation) ? QSize(40, 80) : QSize(80, 40));
        ExpectQuadrants(t.image, c.tl, c.tr, c.bl, c.br, 24);
    }
}

TEST(Orientation, RotatedPictureScalesByItsUprightSides) {
    // Stored 300 x 200, shown 200 x 300: the box takes the upright height.
    const QImage stored = Quadrants(300, 200, Red, Green, Blue, Yellow);
    // With tag 6 the upright height of 300 is the longer side: 300 / 150 = 2, so the result is 100
    // x 150, where the stored sides would give 150 x 100.
    const ThumbnailPicture t = DecodeJpegThumbnail(WriteJpeg(stored, {.orientation = 6}), 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(100, 150));
    ExpectQuadrants(t.image, Blue, Red, Yellow, Green, 24);
}

TEST(Orientation, UnreadableExifMeansUpright) {
    // The intact segment is read first to show that it does carry 6. The 1 expected from its first
    // 12 bytes below then comes from the cut and not from a fixture without a tag.
    const QByteArray exif = ExifOrientationSegment(6);
    EXPECT_EQ(ReadExifFacts(reinterpret_cast<const unsigned char*>(exif.constData()),
                            static_cast<std::size_t>(exif.size()))
                  .orientation,
              6);
    // The garbage sample needs its explicit length of 21 (4 letters, 2 zero bytes, 15 characters),
    // because a QByteArray made from a plain literal would end at the first zero byte.
    for (const QByteArray& bad :
         {exif.left(12), QByteArray("Exif\0\0garbage-garbage", 21), QByteArray("XMP")})
        EXPECT_EQ(ReadExifFacts(reinterpret_cast<const unsigned char*>(bad.constData()),
                                static_cast<std::size_t>(bad.size()))
                      .orientation,
                  1);
}

// ---------------------------------------------------------------------------------------------------
// Broken and hostile files

TEST_F(PictureFiles, BrokenFilesAreDecodeFailures) {
    const QByteArray good = WriteJpeg(Quadrants(200, 160, Red, Green, Blue, White));
    const QByteArray progressive =
        WriteJpeg(Quadrants(200, 160, Red, Green, Blue, White), {.progressive = true});
    // From the middle on, each seventh byte becomes 0xFF, the byte that introduces a marker in
    // JPEG data. The last two bytes are left alone so that the file still ends with its end marker
    // and the damage lies inside the picture data.
    QByteArray flipped = good;
    for (qsizetype i = good.size() / 2; i < good.size() - 2; i += 7)
        flipped[i] = static_cast<char>(0xFF);
    // The kind is given with each case because it, and not the name, selects the reader. Empty
    // input is tried with six kinds, since each must cope with having no header at all.
    struct Case {
        const char* name;
        int kind;
        QByteArray bytes;
    } cases[] = {
        {"empty.jpg", KindJpg, {}},
        {"empty.bmp", KindBmp, {}},
        {"empty.ico", KindIco, {}},
        {"empty.gif", KindGif, {}},
        {"empty.emf", KindEmf, {}},
        {"empty.wmf", KindWmf, {}},
        {"truncated.jpg", KindJpg, good.left(good.size() / 2)},
        {"truncated-progressive.jpeg", KindJpeg, progressive.left(progressive.size() / 2)},
        {"corrupt.jpg", KindJpg, flipped},
        {"header-only.jpg", KindJpg, good.left(200)},
        {"text.jpg", KindJpg, QByteArray("not a picture at all")},
        {"png-named.bmp", KindBmp, QByteArray::fromHex("89504E470D0A1A0A0000000D49484452")},
        {"truncated.gif", KindGif, WriteGif({Filled(40, 40, Red)}).left(30)},
    };
    // libjpeg on its own only warns when data ends early and fills in the missing part, so half a
    // picture could pass for a whole one. These cases demand a failure, and no encoded bytes
    // beside it that a caller might use by mistake.
    for (const Case& c : cases) {
        const Thumbnail t = MakeThumbnail(write(c.name, c.bytes), c.kind, 150);
        EXPECT_EQ(t.status, ThumbnailStatus::DecodeFailed) << c.name;
        EXPECT_TRUE(t.jpeg.isEmpty()) << c.name;
    }
}

TEST_F(PictureFiles, MissingFileAndFolderAreDecodeFailures) {
    // The folder carries a picture's name, so it exists but cannot be read as a file. Its creation
    // is asserted, as otherwise this case would silently repeat the missing file below.
    ASSERT_TRUE(QDir(dir.path()).mkdir("x.jpg"));
    EXPECT_EQ(MakeThumbnail(dir.filePath("x.jpg"), KindJpg, 150).status, ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(MakeThumbnail(dir.filePath("none.jpg"), KindJpg, 150).status, ThumbnailStatus::DecodeFailed);
}

// A header claiming 60000 x 60000 is refused without ever allocating its pixels: the reading runs in a
// child process whose address space is capped far below what those pixels would take.
TEST_F(PictureFiles, HugeClaimedSizesAreRefusedWithoutAllocating) {
    // The claimed sizes are put into real JPEG files, so the rest of the header stays valid and
    // the size is the only reason to refuse them.
    const QByteArray small = WriteJpeg(Filled(64, 64, Red));
    const QByteArray smallProgressive = WriteJpeg(Filled(64, 64, Red), {.progressive = true});
    struct Case {
        const char* name;
        int kind;
        QByteArray bytes;
    } cases[] = {
        {"huge.jpg", KindJpg, WithClaimedSize(small, 60000, 60000)},
        {"huge-progressive.jpg", KindJpg, WithClaimedSize(smallProgressive, 60000, 60000)},
        {"huge.bmp", KindBmp, BmpHeaderOnly(60000, 60000)},
        {"huge.gif", KindGif, WriteGif({Filled(8, 8, Red)}, 60000, 60000)},
    };
    for (const Case& c : cases) {
        const QString path = write(c.name, c.bytes);
        // EXPECT_EXIT runs the block in a child process, so the address space limit ends with the
        // child and the next case starts unrestricted. The cap is 2 GiB, while 60000 x 60000 is
        // 3.6 billion pixels, or 10.8 GB at three bytes each. The exit code carries the verdict
        // back: 0 stands for DecodeFailed, and a crash or another status fails the test.
        EXPECT_EXIT(
            {
                rlimit cap{};
                cap.rlim_cur = cap.rlim_max = rlim_t{2} << 30;
                setrlimit(RLIMIT_AS, &cap);
                const Thumbnail t = MakeThumbnail(path, c.kind, 150);
                std::_Exit(t.status == ThumbnailStatus::DecodeFailed ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// ---------------------------------------------------------------------------------------------------
// BMP, ICO and GIF through Qt's readers

TEST_F(PictureFiles, BmpIsReadAndAveraged) {
    // 800 x 600 to 100 x 75 is a reduction by exactly 8. BMP stores the pixels without loss, so
    // the grey may be off by 2 levels here, where the JPEG test allows 12.
    const QImage board = Checkerboard(800, 600);
    const ThumbnailPicture t = RenderThumbnail(writeImage("board.bmp", board, "BMP"), KindBmp, 100);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(100, 75));
    for (double f : {0.1, 0.5, 0.9})
        EXPECT_PRED3(Near, At(t.image, f, f), QColor(128, 128, 128), 2);

    // Tolerance 0 is possible because the source is lossless and a flat area must keep its exact
    // colour when scaled; the sampled points lie well inside the flat quadrants.
    const ThumbnailPicture q = RenderThumbnail(
        writeImage("q.bmp", Quadrants(300, 200, Red, Green, Blue, Yellow), "BMP"), KindBmp, 150);
    ASSERT_EQ(q.status, ThumbnailStatus::Made);
    EXPECT_EQ(q.image.size(), QSize(150, 100));
    ExpectQuadrants(q.image, Red, Green, Blue, Yellow, 0);
}

TEST_F(PictureFiles, IcoGivesItsFirstImageWithTransparencyOnWhite) {
    // The left half is red and the right half transparent. The second image is larger and plain
    // blue, so a reader that took the last or the biggest image would show in both the size and
    // the colours.
    const QImage first = HalfTransparent(32, 32, Red, false);
    const QImage second = Filled(48, 48, Blue).convertToFormat(QImage::Format_ARGB32);
    const ThumbnailPicture t = RenderThumbnail(write("two.ico", WriteIco({first, second})), KindIco, 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(32, 32));
    ExpectQuadrants(t.image, Red, White, Red, White, 0);
}

TEST_F(PictureFiles, GifGivesItsFirstFrameWithTransparencyOnWhite) {
    // Here the right half is the opaque one. The second frame has the same size, so only the
    // colours can tell the frames apart: blue anywhere would mean the wrong frame or a blend of
    // the two.
    const QImage first = HalfTransparent(40, 20, Green, true);
    const QImage second = Filled(40, 20, Blue);
    const ThumbnailPicture t = RenderThumbnail(write("anim.gif", WriteGif({first, second})), KindGif, 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    EXPECT_EQ(t.image.size(), QSize(40, 20));
    ExpectQuadrants(t.image, White, Green, White, Green, 0);
}

TEST_F(PictureFiles, ReaderFollowsTheKindNotTheContent) {
    // A JPEG named .bmp is read by the BMP reader, and so is not readable.
    const QString path = write("photo.bmp", WriteJpeg(Filled(40, 40, Red)));
    // The same file is read twice and only the kind changes, so the two results can differ for no
    // other reason.
    EXPECT_EQ(MakeThumbnail(path, KindBmp, 150).status, ThumbnailStatus::DecodeFailed);
    EXPECT_EQ(MakeThumbnail(path, KindJpg, 150).status, ThumbnailStatus::Made);
}

TEST_F(PictureFiles, TooSmallIsToldApartFromBroken) {
    // 1000 x 4 in a box of 90 scales to 90 x 0: the file is readable, yet there is nothing to
    // show.
    const QString thin = writeImage("thin.bmp", Filled(1000, 4, Red), "BMP");
    EXPECT_EQ(MakeThumbnail(thin, KindBmp, 90).status, ThumbnailStatus::TooSmall);
    const QByteArray jpeg = WriteJpeg(Filled(1000, 4, Red));
    EXPECT_EQ(MakeThumbnail(write("thin.jpg", jpeg), KindJpg, 90).status, ThumbnailStatus::TooSmall);
    // The header of the shortened file is intact and would already give 90 x 0. DecodeFailed is
    // still required, so a reader must not answer TooSmall from the header before it has read the
    // picture data to its end.
    EXPECT_EQ(MakeThumbnail(write("thin-cut.jpg", jpeg.left(jpeg.size() - 40)), KindJpg, 90).status,
              ThumbnailStatus::DecodeFailed);
}

// ---------------------------------------------------------------------------------------------------
// The encoder

// The header of an encoded JPEG, as libjpeg reads it.
class JpegHeader {
public:
    // The order of calls matters: libjpeg needs its error manager in place before the decompressor
    // is created, and the source set before the header is read. libjpeg reads straight from the
    // given bytes without copying them, so jpeg_ has to live as long as cinfo does.
    explicit JpegHeader(const QByteArray& jpeg) : jpeg_(jpeg) {
        cinfo.err = jpeg_std_error(&err_);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg_.constData()),
                     static_cast<unsigned long>(jpeg_.size()));
        // TRUE makes a file that holds only tables, without a picture, count as an error. Reading
        // goes on to the first scan, so the sampling factors and the quantisation tables defined
        // before it are available afterwards.
        ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    }
    ~JpegHeader() { jpeg_destroy_decompress(&cinfo); }
    // cinfo points at err_ and at the bytes of jpeg_, so a copy would refer to the members of
    // another object and both destructors would release the same libjpeg memory.
    JpegHeader(const JpegHeader&) = delete;
    JpegHeader& operator=(const JpegHeader&) = delete;

    jpeg_decompress_struct cinfo{};
    bool ok = false;

private:
    QByteArray jpeg_;
    jpeg_error_mgr err_{};
};

TEST(JpegEncoder, WritesBaselineColourAtQuality90) {
    const QByteArray jpeg = EncodeJpeg(Quadrants(150, 100, Red, Green, Blue, White));
    // Checked before JpegHeader is built, because libjpeg treats an empty source as a fatal error
    // and its standard error handler then ends the whole process.
    ASSERT_FALSE(jpeg.isEmpty());
    JpegHeader h(jpeg);
    ASSERT_TRUE(h.ok);
    EXPECT_FALSE(h.cinfo.progressive_mode);
    EXPECT_FALSE(h.cinfo.arith_code);
    EXPECT_EQ(h.cinfo.num_components, 3);
    EXPECT_EQ(h.cinfo.jpeg_color_space, JCS_YCbCr);
    EXPECT_EQ(h.cinfo.image_width, 150u);
    EXPECT_EQ(h.cinfo.image_height, 100u);
    // Colour at full resolution, as every thumbnailer writes at quality 90.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.cinfo.comp_info[i].h_samp_factor, 1) << i;
        EXPECT_EQ(h.cinfo.comp_info[i].v_samp_factor, 1) << i;
    }
    // Quality 90 scales the standard tables by 0.2: the luminance DC step 16 becomes 3, the chroma 17
    // becomes 3.
    ASSERT_NE(h.cinfo.quant_tbl_ptrs[0], nullptr);
    EXPECT_EQ(h.cinfo.quant_tbl_ptrs[0]->quantval[0], 3);
    EXPECT_EQ(h.cinfo.quant_tbl_ptrs[0]->quantval[63], 20); // 99 * 0.2 rounded
    ExpectQuadrants(DecodeBytes(jpeg), Red, Green, Blue, White, 16);
}

// Web-sized copies: colour at half resolution both ways, and smaller for it.
TEST(JpegEncoder, HalfChromaHalvesColourBothWays) {
    const QImage image = Quadrants(150, 100, Red, Green, Blue, White);
    const QByteArray jpeg = EncodeJpeg(image, 85, ChromaSampling::Half);
    JpegHeader h(jpeg);
    ASSERT_TRUE(h.ok);
    EXPECT_FALSE(h.cinfo.progressive_mode);
    // The factors are relative to the largest one: 2 x 2 for brightness beside 1 x 1 for colour
    // means one colour sample per 2 x 2 pixels, so 75 x 50 samples for this 150 x 100 picture.
    EXPECT_EQ(h.cinfo.comp_info[0].h_samp_factor, 2);
    EXPECT_EQ(h.cinfo.comp_info[0].v_samp_factor, 2);
    EXPECT_EQ(h.cinfo.comp_info[1].h_samp_factor, 1);
    // Both sides use quality 85, so the sampling is the only difference behind the smaller size.
    EXPECT_LT(jpeg.size(), EncodeJpeg(image, 85).size());
}

TEST(JpegEncoder, SameInputSameBytes) {
    // Neither side is a multiple of 8, so the encoder has to pad the blocks at the right and
    // bottom edges. Padding taken from uninitialised memory would make the two results differ.
    const QImage image = Quadrants(97, 61, Red, Green, Blue, White);
    EXPECT_EQ(EncodeJpeg(image), EncodeJpeg(image));
    // A null picture gives empty bytes, which is how the encoder reports that it made nothing.
    EXPECT_TRUE(EncodeJpeg(QImage()).isEmpty());
}

// ---------------------------------------------------------------------------------------------------
// The scaler and the cache

// Runs rows of one grey value per source column through the resampler; the destination's grey values.
std::vector<int> ResampleGreyRow(const std::vector<int>& source, int dstWidth, int rows = 1) {
    // The number of rows is the same on both sides, so only the width is resampled, and as the
    // rows are identical the values depend on the horizontal filter alone.
    Resampler r(static_cast<int>(source.size()), rows, dstWidth, rows);
    std::vector<std::uint8_t> rgb;
    // Each grey value is written three times, since pushRow reads a row as packed RGB.
    for (int v : source)
        rgb.insert(rgb.end(), 3, static_cast<std::uint8_t>(v));
    // The scaler takes the source strictly row by row and counts as complete once it has received
    // the number of rows named in its constructor; the result is read after that.
    for (int y = 0; y < rows; ++y)
        r.pushRow(rgb.data());
    EXPECT_TRUE(r.isComplete());
    std::vector<int> out;
    // Reads the middle row, which is row 0 when there is one row. Red stands for all three
    // channels, as the input was grey.
    for (int x = 0; x < dstWidth; ++x)
        out.push_back(r.result().pixelColor(x, rows / 2).red());
    return out;
}

TEST(Resampler, KeptSizeIsAnExactCopy) {
    Resampler same(2, 2, 2, 2);
    // Each byte has a different value, so a swapped channel, column or row shows. The last pixel
    // must be the last three bytes of the second row: 10, 11, 12.
    const std::uint8_t a[] = {1, 2, 3, 4, 5, 6}, b[] = {7, 8, 9, 10, 11, 12};
    same.pushRow(a);
    same.pushRow(b);
    ASSERT_TRUE(same.isComplete());
    EXPECT_EQ(same.result().pixelColor(0, 0), QColor(1, 2, 3));
    EXPECT_EQ(same.result().pixelColor(1, 1), QColor(10, 11, 12));
}

// Flat areas keep their colour exactly at every ratio, including odd ones, and at the borders.
TEST(Resampler, FlatColourStaysExact) {
    // Values at and next to the ends of the range reveal weights that do not add up to exactly
    // one: a sum slightly too small would turn 255 into 254.
    const QColor colours[] = {QColor(255, 0, 0), QColor(254, 1, 0), QColor(17, 200, 99), White, Black};
    // The sizes include a width barely reduced (151 to 150), a width collapsing to a single pixel,
    // and ratios that are not whole numbers, so the filter meets the source at changing offsets
    // and is cut off at the borders.
    const QSize cases[][2] = {{{500, 375}, {150, 112}},
                              {{1000, 667}, {150, 100}},
                              {{151, 3}, {150, 2}},
                              {{7, 4000}, {1, 150}},
                              {{3000, 2000}, {149, 99}}};
    for (const QColor& c : colours)
        for (const auto& [src, dst] : cases) {
            Resampler r(src.width(), src.height(), dst.width(), dst.height());
            std::vector<std::uint8_t> row;
            for (int x = 0; x < src.width(); ++x)
                row.insert(row.end(),
                           {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                            static_cast<std::uint8_t>(c.blue())});
            for (int y = 0; y < src.height(); ++y)
                r.pushRow(row.data());
            ASSERT_TRUE(r.isComplete());
            const QImage out = r.result();
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    ASSERT_EQ(out.pixelColor(x, y), c)
                        << src.width() << "x" << src.height() << " at " << x << "," << y;
        }
}

// Fine detail keeps its contrast (an area average loses a tenth of it at a quarter of the sampling rate),
// while detail finer than the thumbnail can show is smoothed away instead of aliasing.
TEST(Resampler, KeepsDetailAndDropsWhatCannotBeShown) {
    // The amplitude of the wave of the given period (in destination pixels) that the row holds, away from
    // the borders: whatever phase the samples happen to meet it at.
    const auto amplitude = [](const std::vector<int>& v, double period) {
        // The row is multiplied by a sine and a cosine of the wanted period, and the length of the
        // two sums does not depend on the phase.
        double s = 0, c = 0;
        // Starts at pixel 8 to keep clear of the borders and covers 20 periods, over which the
        // constant 128 cancels out. For period 4 that is pixels 8 to 87, so the row must have at
        // least 88 values.
        const int from = 8, to = 8 + static_cast<int>(period * 20);
        for (int x = from; x < to; ++x) {
            s += v[static_cast<std::size_t>(x)] * std::sin(2 * M_PI * (x + 0.5) / period);
            c += v[static_cast<std::size_t>(x)] * std::cos(2 * M_PI * (x + 0.5) / period);
        }
        // Over n samples a wave of amplitude A gives sums whose combined length is A * n / 2, so
        // doubling and dividing by n returns A.
        return 2 * std::hypot(s, c) / (to - from);
    };
    // A wave four destination pixels long, eight source pixels to each destination pixel: an area
    // average keeps 90 % of it.
    std::vector<int> wave;
    // 800 pixels become 100, so a period of 32 source pixels is 4 in the thumbnail. The wave
    // swings by 100 around 128 and stays inside 28 to 228, away from clipping.
    for (int x = 0; x < 800; ++x)
        wave.push_back(static_cast<int>(std::lround(128 + 100 * std::sin(2 * M_PI * (x + 0.5) / 32))));
    // An area average would leave about 90 of the 100 and fail this limit, so the filter must be
    // sharper than that.
    EXPECT_GT(amplitude(ResampleGreyRow(wave, 100), 4), 95.0);
    // Stripes of one source pixel: nothing of them may survive as a pattern.
    std::vector<int> fine;
    for (int x = 0; x < 800; ++x)
        fine.push_back(x % 2 ? 228 : 28);
    const std::vector<int> out = ResampleGreyRow(fine, 100);
    // The 8 pixels at each end are left out, as the filter is cut off there. A spread of one level
    // is allowed for rounding; the source stripes are 200 levels apart.
    const auto [lo, hi] = std::minmax_element(out.begin() + 8, out.end() - 8);
    EXPECT_LE(*hi - *lo, 1);
}

// Next to an edge the filter's undershoot and overshoot stay within a few levels: no halo a person
// would see, whether the bright side is white or mid-grey.
TEST(Resampler, EdgesGetNoVisibleHalo) {
    struct EdgeCase {
        int dark, bright, srcWidth, dstWidth;
    };
    // Where one side is 0 or 255, clipping hides the ringing on that side, so the first two cases
    // complement each other and 64 to 192 shows both sides at once. The narrower sources test
    // ratios close to 1 and exactly 2.
    const EdgeCase cases[] = {{128, 255, 800, 150},
                              {0, 128, 800, 150},
                              {64, 192, 500, 150},
                              {128, 255, 151, 150},
                              {128, 255, 300, 150}};
    for (const EdgeCase& c : cases) {
        std::vector<int> edge;
        for (int x = 0; x < c.srcWidth; ++x)
            edge.push_back(x < c.srcWidth / 2 ? c.dark : c.bright);
        const std::vector<int> out = ResampleGreyRow(edge, c.dstWidth);
        for (std::size_t x = 0; x < out.size(); ++x) {
            // With 128 beside 255 this allows 123 at the lowest, and with 0 beside 128 the line
            // below allows 133 at the highest.
            EXPECT_GE(out[x], c.dark - 5) << c.srcWidth << " -> " << c.dstWidth << " at " << x;
            EXPECT_LE(out[x], c.bright + 5) << c.srcWidth << " -> " << c.dstWidth << " at " << x;
        }
        // The ends lie far from the edge, in flat areas, so there the values must be exact.
        EXPECT_EQ(out.front(), c.dark);
        EXPECT_EQ(out.back(), c.bright);
    }
}

TEST(JpegReader, PureColourStaysPure) {
    const QByteArray jpeg = WriteJpeg(Filled(3000, 2000, Red));
    // JPEG stores colour in another form with rounding, so pure red may come back a level off. The
    // thumbnail is therefore compared exactly with what the full picture decodes to, after that
    // value has itself been checked to be close to red.
    const QColor decoded = DecodeBytes(jpeg).pixelColor(1500, 1000); // what the full picture decodes to
    ASSERT_PRED3(Near, decoded, Red, 2);
    const ThumbnailPicture t = DecodeJpegThumbnail(jpeg, 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    ASSERT_EQ(t.image.size(), QSize(150, 100));
    for (int y = 0; y < t.image.height(); ++y)
        for (int x = 0; x < t.image.width(); ++x)
            ASSERT_EQ(t.image.pixelColor(x, y), decoded) << x << "," << y;
}

// ---------------------------------------------------------------------------------------------------
// Colour profiles: every tagged picture comes out in sRGB, as Little CMS converts its colours

// Saturated colours, and a skin tone: each moves visibly when its space is not sRGB.
const QColor Patch[4] = {QColor(230, 30, 40), QColor(40, 200, 60), QColor(30, 50, 220),
                         QColor(200, 140, 110)};

// The default size fits the box of 150 that JpegThumb uses, so the patches reach the comparison
// without being scaled.
QImage Patches(int w = 64, int h = 48) {
    return Quadrants(w, h, Patch[0], Patch[1], Patch[2], Patch[3]);
}

// In the same order as Patch and the quadrants (top left, top right, bottom left, bottom right),
// so one index picks both a colour and its place.
const double Centres[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

// A grey pixel has three equal channels, so red alone is its sample. Inks are not handled here;
// the CMYK test works them out itself.
std::vector<int> Channels(QColor c, Samples samples) {
    if (samples == Samples::Gray) return {c.red()};
    return {c.red(), c.green(), c.blue()};
}

// The tagged picture's quadrants against what Little CMS makes of the untagged twin's (the same
// pixels, read without a profile); and the conversion must have moved some colour further than that.
void ExpectSrgbOf(const QImage& tagged, const QImage& untagged, const QByteArray& icc,
                  Samples samples = Samples::Rgb) {
    ASSERT_EQ(tagged.size(), untagged.size());
    int moved = 0;
    for (const auto& c : Centres) {
        // The expectation starts from the decoded twin and not from the painted colour, so the
        // loss from JPEG compression is the same on both sides of the comparison.
        const QColor source = At(untagged, c[0], c[1]);
        const SrgbExpectation e = LcmsSrgb(icc, samples, Channels(source, samples), 1);
        EXPECT_PRED3(Near, At(tagged, c[0], c[1]), e.colour, e.tolerance)
            << "at " << c[0] << "," << c[1] << " tolerance " << e.tolerance;
        moved = std::max({moved, std::abs(source.red() - e.colour.red()),
                          std::abs(source.green() - e.colour.green()),
                          std::abs(source.blue() - e.colour.blue())});
    }
    // Guards the test itself: if the profile moved no channel by more than 8 levels, a reader that
    // ignored profiles could pass the checks above.
    EXPECT_GT(moved, 8) << "the profile changes nothing: the test proves nothing";
}

QImage JpegThumb(const QByteArray& jpeg, int box = 150) {
    const ThumbnailPicture t = DecodeJpegThumbnail(jpeg, box);
    // EXPECT is used because the function returns a value. After a failure the image is still
    // returned, and the caller's own comparison runs on it.
    EXPECT_EQ(t.status, ThumbnailStatus::Made);
    return t.image;
}

struct IccCase {
    const char* name;
    // A function and not the bytes, so the profile is made when the test body calls it.
    QByteArray (*profile)();
    int chunks;             // the profile cut into this many APP2 chunks
    std::vector<int> order; // and written in this order (empty: in order)
};

// The parameterised tests register under Profiles/TaggedJpeg, so the plain TEST cases that also
// use this suite name form a separate suite and need no parameter.
class TaggedJpeg : public ::testing::TestWithParam<IccCase> {};

TEST_P(TaggedJpeg, ComesOutInSrgb) {
    const IccCase& c = GetParam();
    const QByteArray icc = c.profile();
    const QByteArray plain = WriteJpeg(Patches(), {.quality = 100});
    // Division rounded up, so that the profile fills exactly the wanted number of chunks: 1000
    // bytes in 3 chunks give 334, 334 and 332, where rounding down to 333 would leave a fourth
    // chunk of one byte.
    const int chunkBytes = static_cast<int>(icc.size() + c.chunks - 1) / c.chunks;
    ExpectSrgbOf(JpegThumb(WithIccProfile(plain, icc, chunkBytes, c.order)), JpegThumb(plain), icc);
}

// The chunks written as 3, 1, 2 must give the same profile as in order, so the reader has to join
// them by their numbers and not by their place in the file.
INSTANTIATE_TEST_SUITE_P(Profiles, TaggedJpeg,
                         ::testing::Values(IccCase{"DisplayP3", DisplayP3Profile, 1, {}},
                                           IccCase{"AdobeRgb", AdobeRgbProfile, 1, {}},
                                           IccCase{"ThreeChunks", DisplayP3Profile, 3, {}},
                                           IccCase{"ChunksOutOfOrder", AdobeRgbProfile, 3, {3, 1, 2}}),
                         [](const ::testing::TestParamInfo<IccCase>& info) {
                             return std::string(info.param.name);
                         });

// What a damaged or unfitting profile gives: exactly the untagged picture, as browsers show it.
TEST(TaggedJpeg, DamagedOrUnfittingProfileMeansUntagged) {
    const QByteArray plain = WriteJpeg(Patches(), {.quality = 100});
    const QImage untagged = JpegThumb(plain);
    const QByteArray p3 = DisplayP3Profile();
    const int third = static_cast<int>(p3.size() + 2) / 3;
    // The first four cases break the numbering: chunk 2 is missing, chunk 2 comes twice, four
    // chunks are claimed where three exist, and counting starts at 0 although chunk numbers start
    // at 1. The next three damage the profile's content, two do not fit an RGB picture, and the
    // sRGB profile is sound but must not alter a single level.
    struct Case {
        const char* name;
        QByteArray jpeg;
    } cases[] = {
        {"chunk missing", WithIccProfile(plain, p3, third, {1, 3})},
        {"chunk twice", WithIccProfile(plain, p3, third, {1, 2, 2, 3})},
        {"more chunks claimed", WithIccProfile(plain, p3, third, {1, 2, 3}, 4)},
        {"chunk number 0", WithIccProfile(plain, p3, third, {0, 1, 2})},
        {"not a profile", WithIccProfile(plain, QByteArray(3000, 'x'))},
        {"cut short", WithIccProfile(plain, p3.left(p3.size() / 2))},
        {"header only", WithIccProfile(plain, p3.left(128))},
        {"grey profile on colour", WithIccProfile(plain, LinearGrayProfile())},
        {"CMYK profile on colour", WithIccProfile(plain, TwistedCmykProfile())},
        {"sRGB", WithIccProfile(plain, SrgbProfile())},
    };
    for (const Case& c : cases) {
        const ThumbnailPicture t = DecodeJpegThumbnail(c.jpeg, 150);
        ASSERT_EQ(t.status, ThumbnailStatus::Made) << c.name;
        // Compares all pixels without tolerance, so a profile that was applied in part, or a
        // conversion that rounds, would fail.
        EXPECT_EQ(t.image, untagged) << c.name;
    }
}

// A camera set to Adobe RGB says so in EXIF when it embeds no profile: ColorSpace "uncalibrated" and
// the interoperability index "R03".
TEST(TaggedJpeg, ExifAdobeRgbWithoutProfile) {
    const auto colourSpace = [](int v) {
        // A SHORT value with the low byte first, matching the Intel byte order that withExif asks
        // for: 1 is stored as 01 00.
        return ExifField{EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, EXIF_FORMAT_SHORT,
                         QByteArray(1, static_cast<char>(v & 0xFF)) + static_cast<char>(v >> 8)};
    };
    const auto index = [](const char* text) {
        return ExifField{EXIF_IFD_INTEROPERABILITY, EXIF_TAG_INTEROPERABILITY_INDEX, EXIF_FORMAT_ASCII,
                         AsciiValue(text)};
    };
    const auto withExif = [](const std::vector<ExifField>& fields) {
        return JpegWithExif(fields, EXIF_BYTE_ORDER_INTEL, Patches());
    };
    // The untagged twin goes through the same builder with no fields, so the EXIF fields are the
    // only difference between the pictures compared.
    const QImage untagged = JpegThumb(withExif({}));
    const QByteArray r03 = withExif({colourSpace(0xFFFF), index("R03")});
    ExpectSrgbOf(JpegThumb(r03), untagged, AdobeRgbProfile());
    // The same picture in Adobe RGB by its profile gives the same colours.
    EXPECT_EQ(JpegThumb(r03), JpegThumb(WithIccProfile(withExif({}), AdobeRgbProfile())));

    struct Case {
        const char* name;
        QByteArray jpeg;
    } untaggedCases[] = {
        {"sRGB with R03", withExif({colourSpace(1), index("R03")})},
        {"uncalibrated with R98", withExif({colourSpace(0xFFFF), index("R98")})},
        {"uncalibrated alone", withExif({colourSpace(0xFFFF)})},
        {"R03 alone", withExif({index("R03")})},
        // An embedded profile says more than the marker.
        {"sRGB profile beside R03", WithIccProfile(r03, SrgbProfile())},
    };
    for (const Case& c : untaggedCases)
        EXPECT_EQ(JpegThumb(c.jpeg), untagged) << c.name;
}

struct InkCase {
    const char* name;
    JpegOptions options;
};

class CmykWithProfile : public ::testing::TestWithParam<InkCase> {};

// Inks through their profile; without one they keep their naive colours (the JPEG variants above).
TEST_P(CmykWithProfile, InksGoThroughTheProfile) {
    const QByteArray icc = TwistedCmykProfile();
    // Copied because the test parameter is constant, and raised to quality 100 to keep compression
    // loss small beside the effect of the profile.
    JpegOptions options = GetParam().options;
    options.quality = 100;
    const QImage t = JpegThumb(WithIccProfile(WriteJpeg(Patches(), options), icc));
    int moved = 0;
    for (int i = 0; i < 4; ++i) {
        // The fixture writes each colour as inks without black: C = 255 - R and so on.
        const QColor p = Patch[i];
        // The inks are computed from the patch, since an untagged thumbnail has already been
        // turned into RGB. The first patch (230, 30, 40) becomes the inks 25, 225, 215 and 0.
        const SrgbExpectation e =
            LcmsSrgb(icc, Samples::Cmyk, {255 - p.red(), 255 - p.green(), 255 - p.blue(), 0}, 2);
        EXPECT_PRED3(Near, At(t, Centres[i][0], Centres[i][1]), e.colour, e.tolerance) << i;
        moved = std::max(moved, std::abs(e.colour.red() - p.red()));
    }
    EXPECT_GT(moved, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Inks, CmykWithProfile,
    ::testing::Values(InkCase{"Adobe", {.colour = JpegColour::Cmyk}},
                      InkCase{"Plain", {.colour = JpegColour::Cmyk, .adobeMarker = false}},
                      InkCase{"Ycck", {.colour = JpegColour::Ycck}}),
    [](const ::testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

TEST(TaggedJpeg, GreyThroughItsGreyProfile) {
    // Four different levels test the profile's curve at several points, as a single grey could
    // match by chance.
    const QImage greys = Quadrants(64, 48, QColor(40, 40, 40), QColor(90, 90, 90), QColor(128, 128, 128),
                                   QColor(200, 200, 200));
    const QByteArray plain = WriteJpeg(greys, {.colour = JpegColour::Gray, .quality = 100});
    const QImage t = JpegThumb(WithIccProfile(plain, LinearGrayProfile()));
    ExpectSrgbOf(t, JpegThumb(plain), LinearGrayProfile(), Samples::Gray);
    for (const auto& c : Centres) { // still grey
        // Green and blue are compared with red, so a conversion that tinted the grey by more than
        // one level would fail.
        const QColor v = At(t, c[0], c[1]);
        EXPECT_PRED3(Near, v, QColor(v.red(), v.red(), v.red()), 1);
    }
}

// The web-sized copy comes from the same decoding, and is converted alike; turned pictures too.
TEST(TaggedJpeg, CopyAndTurnedPictureAreConvertedToo) {
    const QByteArray icc = DisplayP3Profile();
    // Orientation 3 is a half turn, which keeps 400 x 300 as it is. Both twins are turned alike,
    // so their quadrants can still be compared place by place.
    const QByteArray plain = WriteJpeg(Patches(400, 300), {.quality = 100, .orientation = 3});
    const ThumbnailPicture untagged = DecodeJpegThumbnail(plain, 150);
    const ThumbnailPicture tagged = DecodeJpegThumbnail(WithIccProfile(plain, icc), 150);
    ExpectSrgbOf(tagged.image, untagged.image, icc);

    QTemporaryDir dir;
    const QString path = dir.filePath("p3.jpg");
    WriteBytes(path, WithIccProfile(plain, icc));
    // The last argument is the box of the copy: 400 x 300 in 200 gives 200 x 150, while the
    // thumbnail beside it has a box of 60.
    const ThumbnailPicture withCopy = RenderThumbnail(path, KindJpg, 60, nullptr, 200);
    ASSERT_EQ(withCopy.copy.size(), QSize(200, 150));
    // Reuses the same path for the untagged file, so it must run after the tagged picture has been
    // rendered.
    const QImage plainCopy = [&] {
        WriteBytes(path, plain);
        return RenderThumbnail(path, KindJpg, 60, nullptr, 200).copy;
    }();
    ExpectSrgbOf(withCopy.copy, plainCopy, icc);
}

struct BmpCase {
    const char* name;
    BmpV5Colour colour;
    QByteArray judge; // the profile Little CMS converts by; empty: the picture is sRGB already
};

// Needs both the temporary directory and a parameter. WithParamInterface adds just the parameter,
// whereas TestWithParam would bring in the Test base a second time.
class BitmapV5 : public PictureFiles, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(BitmapV5, ColourSpaceOfTheHeader) {
    const BmpCase& c = GetParam();
    // The untagged twin is written by Qt from the same patches. Both files are lossless, so the
    // cases without a conversion can be compared for exact equality.
    const ThumbnailPicture plain = RenderThumbnail(writeImage("plain.bmp", Patches(), "BMP"), KindBmp, 150);
    const ThumbnailPicture t =
        RenderThumbnail(write("v5.bmp", WriteBmpV5(Patches(), c.colour)), KindBmp, 150);
    ASSERT_EQ(t.status, ThumbnailStatus::Made);
    if (c.judge.isEmpty())
        EXPECT_EQ(t.image, plain.image);
    else
        ExpectSrgbOf(t.image, plain.image, c.judge);
}

BmpV5Colour Embedded(const QByteArray& icc) {
    BmpV5Colour c;
    c.csType = 0x4D424544;
    c.profile = icc;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BitmapV5,
    ::testing::Values(BmpCase{"EmbeddedP3", Embedded(DisplayP3Profile()), DisplayP3Profile()},
                      BmpCase{"CalibratedAdobeRgb", AdobeRgbCalibration(), AdobeRgbProfile()},
                      BmpCase{"Srgb", BmpV5Colour{}, {}},
                      BmpCase{"EmbeddedDamaged", Embedded(QByteArray(500, 'x')), {}},
                      BmpCase{"CalibratedWithoutCurves",
                              [] {
                                  BmpV5Colour c = AdobeRgbCalibration();
                                  // One zero among the gamma values makes the whole calibration
                                  // unusable. The empty judge then expects the picture to be shown
                                  // as if it were sRGB already, the same outcome as for the
                                  // damaged embedded profile.
                                  c.gamma[1] = 0;
                                  return c;
                              }(),
                              {}}),
    [](const ::testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

// A picture that needs more than is free waits for the others; one that needs more than the whole
// budget runs alone; requests are served in order, so small ones do not pass a waiting large one.
TEST(MemoryBudget, LargeRequestWaitsAndThenRunsAlone) {
    // Of the 100 units 60 are taken at once, so 40 stay free: enough for the request of 10, not
    // for the one of 250.
    MemoryBudget budget(100);
    MemoryBudget::Lease first = budget.acquire(60);
    // Spins until n requests are queued. This fixes the order of the threads without sleeping: the
    // large request is known to be waiting before the small one is made.
    const auto waitFor = [&](std::size_t n) {
        while (budget.waiting() != n)
            std::this_thread::yield();
    };
    std::atomic<int> stage{0};
    std::thread large([&] {
        // 250 can never fit in 100, so it is granted when nothing else is held, and held() then
        // shows its full size.
        const MemoryBudget::Lease lease = budget.acquire(250);
        stage = 1;
        EXPECT_EQ(budget.held(), 250u); // alone
        // Set while the lease is still held, as the lease ends with the lambda. The small request
        // is served after that and so must see 2.
        stage = 2;
    });
    waitFor(1);
    std::thread small([&] {
        // Asked after the large one: it would fit beside the first lease, yet it waits its turn.
        const MemoryBudget::Lease lease = budget.acquire(10);
        EXPECT_EQ(stage.load(), 2);
    });
    waitFor(2);
    // The first lease is still held, so the large request cannot have begun.
    EXPECT_EQ(stage.load(), 0);
    // Has to come before the joins: both threads wait behind this lease and would otherwise never
    // finish.
    first.release();
    large.join();
    small.join();
    // Both leases were returned when their threads ended. The peak is 250 and not 260, so the
    // small request never ran beside the large one.
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_EQ(budget.peakHeld(), 250u);
}

TEST(ThumbnailCache, FindsByFileStateAndBoxAndKeepsToItsBudget) {
    // Each entry holds 1000 bytes of JPEG, so at most four of them fit in 4096.
    ThumbnailCache cache(4096);
    const ThumbnailKey key{QStringLiteral("/p/a.jpg"), 100, 5, 150};
    Thumbnail t;
    t.status = ThumbnailStatus::Made;
    t.width = 10;
    t.height = 8;
    t.jpeg = QByteArray(1000, 'x');
    cache.insert(key, t);
    // Asserted because the next line reads through the result, which is empty when the key is not
    // found.
    ASSERT_TRUE(cache.find(key));
    EXPECT_EQ(cache.find(key)->jpeg, t.jpeg);
    // Each of these keys differs from the stored one in exactly one field, so a lookup that
    // ignored a field would find the entry and fail.
    for (ThumbnailKey other : {ThumbnailKey{key.path, 101, 5, 150}, ThumbnailKey{key.path, 100, 6, 150},
                               ThumbnailKey{key.path, 100, 5, 140}, ThumbnailKey{"/p/b.jpg", 100, 5, 150}})
        EXPECT_FALSE(cache.find(other));
    // Ten more entries bring the total to 11000 bytes of JPEG, well over the budget, so insert has
    // to drop entries to make room.
    for (int i = 0; i < 10; ++i)
        cache.insert({QStringLiteral("/p/%1.jpg").arg(i), 1, 1, 150}, t);
    EXPECT_LE(cache.bytes(), 4096u);
    EXPECT_FALSE(cache.find(key)); // the oldest went first
    // The newest entry must survive, which shows that room is made by dropping older entries and
    // not by refusing new ones.
    EXPECT_TRUE(cache.find({QStringLiteral("/p/9.jpg"), 1, 1, 150}));
}

} // namespace
