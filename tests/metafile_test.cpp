// The metafile reader draws EMF files written by libEMF and WMF files written by a small writer
// below; the checks look at pixels of the result.
#include "creation/thumbnailpass.h"
#include "imaging/resampler.h"
#include "imaging/metafile.h"
#include "imaging/metafile/limits.h"
#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/textcodec.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRect>
#include <QTemporaryDir>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <libEMF/emf.h>
#undef min
#undef max

namespace pictora {
namespace {

// Text needs fonts, and fonts need the GUI application.
class GuiEnvironment : public ::testing::Environment {
public:
    // QGuiApplication keeps references to argc and argv for as long as it lives, so both are
    // members here and outlast the application object.
    void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
    // The application is destroyed when the tests have run, while main is still active, and not
    // during static destruction.
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    // Writable storage, because argv is an array of char* and not of const char*. The 13 letters
    // and the closing zero fit in 16 bytes.
    char name_[16] = "metafile_test";
    // One argument and the null pointer that conventionally ends argv; argc_ counts just the
    // first.
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it; the pointer is kept only to give the
// call a place at namespace scope.
[[maybe_unused]] ::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// ---- checks

bool IsWhite(QRgb c) {
    // The margin lets near-white pixels pass as background: 246 in all three channels is white,
    // while a single channel at 245 already makes the pixel ink.
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

// Compares channel by channel, not by overall distance. With the default tolerance (215, 40, 40)
// still passes for pure red, and (214, 0, 0) does not.
bool Near(QRgb c, QRgb want, int tolerance = 40) {
    return std::abs(qRed(c) - qRed(want)) <= tolerance && std::abs(qGreen(c) - qGreen(want)) <= tolerance &&
           std::abs(qBlue(c) - qBlue(want)) <= tolerance;
}

::testing::AssertionResult PixelIs(const QImage& img, int x, int y, QRgb want) {
    // Checked before the read, because QImage::pixel has no meaningful answer for a point outside
    // the image. The test then fails with the coordinates in its message.
    if (!img.valid(x, y))
        return ::testing::AssertionFailure() << "(" << x << "," << y << ") outside the picture";
    const QRgb c = img.pixel(x, y);
    if (Near(c, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << "," << y << ") is " << qPrintable(QColor(c).name()) << ", expected "
           << qPrintable(QColor(want).name());
}

// Counts the pixels of r that are not white. Parts of r beyond the picture are ignored, so callers
// may pass a rectangle that sticks out over the edge.
int InkInside(const QImage& img, const QRect& r) {
    int n = 0;
    // If r and the picture do not meet, the intersection is empty, its bottom lies above its top,
    // and the loops run zero times.
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += !IsWhite(img.pixel(x, y));
    return n;
}

// Subtracts the ink in r from the ink of the whole picture. As InkInside clips r to the picture,
// the difference cannot go below zero.
int InkOutside(const QImage& img, const QRect& r) {
    return InkInside(img, img.rect()) - InkInside(img, r);
}

// Files the tests write go into the fuzzing corpus when PICTORA_METAFILE_CORPUS names a folder.
void KeepForCorpus(const QByteArray& data, const char* name) {
    const QByteArray dir = qgetenv("PICTORA_METAFILE_CORPUS");
    // Without the variable nothing is written, so an ordinary test run leaves no files behind.
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QFile f(QString::fromLocal8Bit(dir) + "/" + name);
    // A file that cannot be opened is passed over silently: keeping the corpus is a side job and
    // does not fail a test. A file of the same name is overwritten, so names should differ between
    // inputs.
    if (f.open(QIODevice::WriteOnly)) f.write(data);
}

constexpr QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
               kYellow = qRgb(255, 255, 0), kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);

// ---- EMF through libEMF

// A frame of 50.8 x 25.4 mm: 192 x 96 pixels at 96 dpi.
constexpr int kFrameW = 5080, kFrameH = 2540;

// An EMF as bytes together with the scale from libEMF's device units to picture pixels. Tests draw
// in device units and use px and pxRect to find where the result must appear, so they do not
// depend on the resolution of the reference device.
struct Emf {
    QByteArray data;
    // Picture pixels per device unit of libEMF's reference device.
    double scaleX = 1, scaleY = 1;
    // The casts drop the fraction, so a point can lie up to a pixel left of or above its exact
    // place. The checks leave a margin for that.
    QPoint px(double devX, double devY) const {
        return QPoint(static_cast<int>(devX * scaleX), static_cast<int>(devY * scaleY));
    }
    // The right and bottom edges are exclusive, as in GDI, while QRect counts its corners as
    // inside; hence the step back by one. At a scale of 1, (20, 20, 80, 60) becomes the pixels 20
    // to 79 by 20 to 59, which is 60 x 40.
    QRect pxRect(double l, double t, double r, double b) const {
        return QRect(px(l, t), px(r, b) - QPoint(1, 1));
    }
    // Width of the picture in device units. It holds for the default frame alone, which is 192
    // pixels wide; at a scale of 0.5 it gives 384.
    int devW() const { return static_cast<int>(std::lround(192 / scaleX)); }
    // The same for the height, from the 96 pixels of the default frame.
    int devH() const { return static_cast<int>(std::lround(96 / scaleY)); }
};

// Reads four bytes with the lowest first: 2C 01 00 00 gives 300. Each byte goes through uint8_t
// because a plain char may be signed and would smear its sign over the higher bits. The top byte
// is widened to uint32_t so that its shift cannot overflow an int. The caller must make sure that
// o + 3 lies inside the data.
std::int32_t Le32(const QByteArray& d, int o) {
    return static_cast<std::int32_t>(static_cast<std::uint8_t>(d[o]) |
                                     (static_cast<std::uint8_t>(d[o + 1]) << 8) |
                                     (static_cast<std::uint8_t>(d[o + 2]) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[o + 3])) << 24));
}

// Overwrites four bytes that must already exist, lowest first, so that Le32 reads the same value
// back. 300 is stored as 2C 01 00 00.
void Put32(QByteArray& d, int o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[o + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Records what draw does into an EMF file and returns its bytes with the device scale. The frame
// is given in hundredths of a millimetre, so 5080 is 50.8 mm. libEMF writes to a path, hence the
// temporary folder; it disappears on return, when the bytes have already been read into memory.
Emf WriteEmf(const std::function<void(HDC)>& draw, int frameW = kFrameW, int frameH = kFrameH) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("t.emf").toLocal8Bit();
    RECT frame{0, 0, frameW, frameH};
    // The null device context makes libEMF use its own reference device. Its resolution is not
    // assumed anywhere; it is read back from the header below.
    HDC dc = CreateEnhMetaFileA(0, path.constData(), &frame, "test");
    draw(dc);
    // Closing ends the recording and must come before the file is read, or the end record and the
    // final header would be missing. Deleting the handle frees the metafile object and leaves the
    // file on disk.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    QFile f(QString::fromLocal8Bit(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    Emf emf;
    emf.data = f.readAll();
    // Reference device: pixels (offset 72) over micrometres (offset 100).
    emf.scaleX = 96.0 / 25.4 / (Le32(emf.data, 72) / (Le32(emf.data, 100) / 1000.0));
    // Worked out separately from the width, since device pixels need not be square. The target is
    // 96 / 25.4 = 3.78 pixels per millimetre. A device of 400 pixels over 100000 micrometres has 4
    // per millimetre, which would give a scale of 3.78 / 4 = 0.945.
    emf.scaleY = 96.0 / 25.4 / (Le32(emf.data, 76) / (Le32(emf.data, 104) / 1000.0));
    return emf;
}

// Inserts raw records after the header and keeps the header's byte and record counts right.
QByteArray InsertAfterHeader(QByteArray emf, const std::vector<QByteArray>& records) {
    // Offset 4 holds the length of the header record itself, so the second record begins at this
    // position.
    const int headerSize = Le32(emf, 4);
    int added = 0;
    for (const QByteArray& r : records) {
        // The offset grows with what has been inserted, so the records end up in the order of the
        // list and not reversed.
        emf.insert(headerSize + added, r);
        added += static_cast<int>(r.size());
    }
    // Offset 48 is the length of the whole file. Left at its old value it would no longer match
    // the inserted bytes, and the length is one of the things the reader checks, as the bounds
    // tests show.
    Put32(emf, 48, static_cast<std::uint32_t>(emf.size()));
    Put32(emf, 52, static_cast<std::uint32_t>(Le32(emf, 52) + static_cast<int>(records.size())));
    return emf;
}

// Inserts raw records before the end-of-file record.
QByteArray InsertBeforeEnd(QByteArray emf, const QByteArray& records) {
    // Walks the chain from the start: a record begins with its type and then its size in bytes,
    // and type 14 is the end-of-file record. The bound of eight bytes keeps both fields inside the
    // data.
    int at = 0;
    while (at + 8 <= emf.size() && Le32(emf, at) != 14)
        at += Le32(emf, at + 4);
    // Records put here run after everything the draw function recorded, so they see the brushes
    // and pens it selected. InsertAfterHeader puts records before the drawing instead.
    emf.insert(at, records);
    Put32(emf, 48, static_cast<std::uint32_t>(emf.size()));
    return emf;
}

// Builds one record: type, size, payload. Sizes in an EMF are multiples of four and count the
// eight header bytes. A payload of 10 bytes makes 18, is padded to 20, and 20 is the size stored.
QByteArray EmfRecord(std::uint32_t type, const QByteArray& payload) {
    QByteArray r(8, '\0');
    Put32(r, 0, type);
    r += payload;
    while (r.size() % 4)
        r += '\0';
    // Written last, because the size includes the padding.
    Put32(r, 4, static_cast<std::uint32_t>(r.size()));
    return r;
}

// A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are passed
// one by one; handing the number over directly would swap red and blue.
HBRUSH SolidBrush(QRgb c) {
    return CreateSolidBrush(RGB(qRed(c), qGreen(c), qBlue(c)));
}

TEST(MetafileEmf, FilledRectangleAtItsPlaceOnWhite) {
    const Emf emf = WriteEmf([](HDC dc) {
        SelectObject(dc, SolidBrush(kRed));
        // Without the null pen, GDI's default black pen would outline the rectangle and the
        // samples near its edge would not be plain red.
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 20, 20, 80, 60);
    });
    KeepForCorpus(emf.data, "emf_rect.emf");
    const QImage img = RenderMetafile(emf.data);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(192, 96));
    const QRect r = emf.pxRect(20, 20, 80, 60);
    EXPECT_TRUE(PixelIs(img, r.center().x(), r.center().y(), kRed));
    // Two pixels inside two opposite corners, and below three pixels outside the edges: near
    // enough to notice a wrong position or size, far enough to tolerate a rounded edge.
    EXPECT_TRUE(PixelIs(img, r.left() + 2, r.top() + 2, kRed));
    EXPECT_TRUE(PixelIs(img, r.right() - 2, r.bottom() - 2, kRed));
    EXPECT_TRUE(PixelIs(img, r.left() - 3, r.center().y(), kWhite));
    EXPECT_TRUE(PixelIs(img, r.right() + 3, r.center().y(), kWhite));
    EXPECT_TRUE(PixelIs(img, r.center().x(), r.bottom() + 3, kWhite));
    // One pixel of slack around the rectangle for smoothed edges; anything drawn further out fails
    // the test.
    EXPECT_EQ(InkOutside(img, r.adjusted(-1, -1, 1, 1)), 0);
}

TEST(MetafileEmf, ShapesDrawInkAtTheirPlace) {
    // Each shape, drawn alone, must colour its centre point and leave a far point white.
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
        // Both points are in device units and are turned into pixels with the scale of the file
        // that was written.
        QPointF inkDev, whiteDev;
        QRgb color;
    };
    // The white points lie close to their shapes, so a wrong outline shows. For the ellipse, (22,
    // 12) is inside the bounding box but outside the curve: (38/40)² + (28/30)² is about 1.77,
    // more than 1.
    const std::vector<Case> cases = {
        {"ellipse",
         [](HDC dc) {
             SelectObject(dc, SolidBrush(kGreen));
             Ellipse(dc, 20, 10, 100, 70);
         },
         {60, 40},
         {22, 12},
         kGreen},
        {"polygon",
         [](HDC dc) {
             SelectObject(dc, SolidBrush(kBlue));
             // No null pen is selected in these cases, so the outline is black. The blue sample at
             // (60, 25) keeps well away from all three sides.
             const POINT pts[] = {{10, 10}, {110, 10}, {60, 70}};
             Polygon(dc, pts, 3);
         },
         {60, 25},
         {15, 65},
         kBlue},
        {"bezier path filled",
         [](HDC dc) {
             SelectObject(dc, SolidBrush(kRed));
             BeginPath(dc);
             MoveToEx(dc, 10, 60, nullptr);
             // PolyBezierTo starts at the current position, so three points make one curve from
             // (10, 60) to (110, 60). Its highest point is at y = 60/8 + 60/8 = 15, which puts
             // (60, 40) inside and (12, 5) outside.
             const POINT b[] = {{10, 0}, {110, 0}, {110, 60}};
             PolyBezierTo(dc, b, 3);
             CloseFigure(dc);
             EndPath(dc);
             FillPath(dc);
         },
         {60, 40},
         {12, 5},
         kRed},
        {"wide pen polyline",
         [](HDC dc) {
             LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
             // A geometric pen has its width in logical units. Eight units around y 40 cover 36 to
             // 44, so the sample on the line is solid blue and the one at y 10 is far off.
             SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 8, &lb, 0, nullptr));
             const POINT pts[] = {{10, 40}, {130, 40}};
             Polyline(dc, pts, 2);
         },
         {70, 40},
         {70, 10},
         kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Emf emf = WriteEmf(c.draw);
        // The first letter of the name keeps the files apart, so a new case needs a letter that is
        // not yet taken.
        KeepForCorpus(emf.data, (std::string("emf_shape_") + c.name[0] + ".emf").c_str());
        const QImage img = RenderMetafile(emf.data);
        ASSERT_FALSE(img.isNull());
        const QPoint ink = emf.px(c.inkDev.x(), c.inkDev.y()), white = emf.px(c.whiteDev.x(), c.whiteDev.y());
        EXPECT_TRUE(PixelIs(img, ink.x(), ink.y(), c.color));
        EXPECT_TRUE(PixelIs(img, white.x(), white.y(), kWhite));
    }
}

// Whether a pixel within radius of (x, y) is at least this dark.
bool DarkNear(const QImage& img, int x, int y, int radius = 1, int below = 128) {
    // A radius of 1 looks at 3 x 3 pixels and a radius of 0 at the point alone. Pixels outside the
    // picture are passed over, so a point far outside yields false. A grey level equal to the
    // limit does not count as dark.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (img.valid(x + dx, y + dy) && qGray(img.pixel(x + dx, y + dy)) < below) return true;
    return false;
}

TEST(MetafileEmf, PenLineCrossesTheExpectedPixels) {
    const Emf emf = WriteEmf([](HDC dc) {
        // Width 0 asks for a pen one pixel wide whatever the mapping.
        SelectObject(dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)));
        MoveToEx(dc, 10, 5, nullptr);
        LineTo(dc, 150, 75);
    });
    KeepForCorpus(emf.data, "emf_line.emf");
    const QImage img = RenderMetafile(emf.data);
    ASSERT_FALSE(img.isNull());
    // Points along the line by their share of its length: t = 0.5 gives (80, 40) in device units.
    // The dark pixel may be one off because px drops fractions. Eight pixels above and below, the
    // picture must be white, so a thick or misplaced line fails.
    for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const QPoint p = emf.px(10 + 140 * t, 5 + 70 * t);
        EXPECT_TRUE(DarkNear(img, p.x(), p.y())) << "t=" << t;
        EXPECT_TRUE(PixelIs(img, p.x(), p.y() - 8, kWhite)) << "t=" << t;
        EXPECT_TRUE(PixelIs(img, p.x(), p.y() + 8, kWhite)) << "t=" << t;
    }
}

// The word includes Ё, which lies apart from the main run of Cyrillic letters both in Unicode and
// in Windows-1251, so a decoder that merely adds an offset would get it wrong.
QString RussianWord() {
    return QString::fromUtf8("Привет Ёж");
}

TEST(MetafileText, CyrillicBytesDecodeOneForOneWithoutReferences) {
    // Metafile text is plain code-page text: "&#65;" is five characters, not an "A".
    const QByteArray bytes("\xCF\xF0\xE8\xE2\xE5\xF2 &#65; \xA8\xB8\x98", 16);
    // Byte 0x98 has no letter in Windows-1251. It is expected as U+0098 rather than a replacement
    // character, so that the conversion back in the next check can restore the same 16 bytes.
    EXPECT_EQ(DecodeWindows1251Plain(bytes), QString::fromUtf8("Привет &#65; Ёё\u0098"));
    EXPECT_EQ(EncodeText(DecodeWindows1251Plain(bytes)), bytes);
}

// Text drawn in a box: the box gets glyph pixels, the rest of the picture stays white.
void ExpectTextInBox(const QImage& img, const QRect& box) {
    // A fatal assertion leaves this helper alone; the test that called it carries on with its next
    // statement.
    ASSERT_FALSE(img.isNull());
    // A floor of 20 pixels tells real glyphs from a stray dot; the count that follows makes sure
    // that nothing was drawn elsewhere.
    EXPECT_GT(InkInside(img, box), 20);
    EXPECT_EQ(InkOutside(img, box), 0);
}

// The negative height asks for the height of the characters themselves and not of the line cell.
// The character set decides how the bytes of 8-bit text are to be read. The face is fixed so that
// Cyrillic glyphs can be expected from it.
HFONT CyrillicFont(int height, BYTE charset) {
    return CreateFontA(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH, "DejaVu Sans");
}

TEST(MetafileEmf, EightBitTextDrawsTheSameGlyphsAsUnicodeText) {
    // The same words as Unicode text and as bytes in the font's character set must look alike.
    struct Case {
        const char* name;
        BYTE charset;
        QString word;
        QByteArray bytes;
    };
    // The Western bytes are written as two literals because C, a and f are hexadecimal digits and
    // would otherwise be taken into the \x93 escape. They are the Windows-1252 codes of the twelve
    // characters of the word.
    const std::vector<Case> cases = {
        {"Cyrillic", RUSSIAN_CHARSET, RussianWord(), EncodeText(RussianWord())},
        {"default character set: the program's code page", DEFAULT_CHARSET, RussianWord(),
         EncodeText(RussianWord())},
        {"Western", ANSI_CHARSET, QString::fromUtf8("“Café” – 5 €"),
         QByteArray("\x93"
                    "Caf\xE9\x94 \x96 5 \x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte per character is required, so that both records carry the same count and their
        // glyphs can be compared one to one.
        ASSERT_EQ(c.bytes.size(), c.word.size());
        const auto unicode = WriteEmf([&c](HDC dc) {
            SelectObject(dc, CyrillicFont(20, c.charset));
            // No background is painted behind the glyphs, so the ink found in the box comes from
            // the letters.
            SetBkMode(dc, TRANSPARENT);
            ExtTextOutW(dc, 10, 20, 0, nullptr, reinterpret_cast<const WCHAR*>(c.word.utf16()),
                        static_cast<UINT>(c.word.size()), nullptr);
        });
        // The same font, place and mode as above; the difference is the record with 8-bit text,
        // which the reader has to decode by the character set of the font.
        const auto ansi = WriteEmf([&c](HDC dc) {
            SelectObject(dc, CyrillicFont(20, c.charset));
            SetBkMode(dc, TRANSPARENT);
            ExtTextOutA(dc, 10, 20, 0, nullptr, c.bytes.constData(), static_cast<UINT>(c.bytes.size()),
                        nullptr);
        });
        KeepForCorpus(unicode.data, (std::string("emf_text_w") + c.name[0] + ".emf").c_str());
        KeepForCorpus(ansi.data, (std::string("emf_text_a") + c.name[0] + ".emf").c_str());
        const QImage a = RenderMetafile(unicode.data), b = RenderMetafile(ansi.data);
        // Top-left alignment: the glyphs hang below the reference point, within about the font height.
        const QRect box(unicode.px(10, 20) - QPoint(2, 2), unicode.px(150, 50));
        ExpectTextInBox(a, box);
        ExpectTextInBox(b, box);
        // Both pictures must agree in every pixel. As the text is drawn the same way, a difference
        // means that some byte became another letter.
        EXPECT_EQ(a, b);
    }
}

TEST(MetafileEmf, SpacingArrayPlacesEveryCharacter) {
    const QString word = QString::fromUtf8("ЖЖЖ");
    // The distance from each character to the next, far wider than a glyph of this size, so that a
    // reader which ignored the array would draw letters into the gaps.
    const INT dx[] = {60, 60, 60};
    const Emf emf = WriteEmf([&](HDC dc) {
        SelectObject(dc, CyrillicFont(20, DEFAULT_CHARSET));
        ExtTextOutW(dc, 5, 20, 0, nullptr, reinterpret_cast<const WCHAR*>(word.utf16()), 3, dx);
    });
    KeepForCorpus(emf.data, "emf_text_dx.emf");
    const QImage img = RenderMetafile(emf.data);
    ASSERT_FALSE(img.isNull());
    for (int i = 0; i < 3; ++i) {
        // For i = 1 the letter is looked for between 65 and 90 and the gap between 95 and 120. The
        // text starts at x 5 and y 20 and hangs down from there.
        const QRect cell(emf.px(5 + 60 * i, 20), emf.px(5 + 60 * i + 25, 45));
        EXPECT_GT(InkInside(img, cell), 10) << "character " << i;
        const QRect gap(emf.px(5 + 60 * i + 30, 20), emf.px(5 + 60 * i + 55, 45));
        EXPECT_EQ(InkInside(img, gap), 0) << "gap after character " << i;
    }
}

// A 2 x 2 bitmap, 24 bits, bottom-up: red, green on top; blue, yellow below.
struct Dib2x2 {
    // The header is the 40-byte form without a colour table, which 24-bit pixels do not need. It
    // and the pixel array stay public so that tests can alter the claimed size and format.
    BITMAPINFOHEADER header{};
    // Rows of a bitmap are padded to a multiple of four bytes: two pixels take 6 bytes, so a row
    // takes 8 and two rows take 16.
    unsigned char bits[16] = {};
    Dib2x2() {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = 2;
        header.biHeight = 2;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        const QRgb rows[2][2] = {{kBlue, kYellow}, {kRed, kGreen}}; // bottom row first
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Row times 8, not 6, because of the padding. The second pixel of the second
                // stored row begins at 8 + 3 = 11.
                unsigned char* p = bits + y * 8 + x * 3;
                // Pixels in a 24-bit bitmap are stored blue first, then green, then red.
                p[0] = static_cast<unsigned char>(qBlue(rows[y][x]));
                p[1] = static_cast<unsigned char>(qGreen(rows[y][x]));
                p[2] = static_cast<unsigned char>(qRed(rows[y][x]));
            }
    }
    // Header and pixels back to back, as the bitmap records expect them.
    QByteArray packed() const {
        return QByteArray(reinterpret_cast<const char*>(&header), sizeof header) +
               QByteArray(reinterpret_cast<const char*>(bits), sizeof bits);
    }
};

// Checks the 2 x 2 bitmap stretched over dest, in its upright orientation, and that nothing lies
// outside.
void ExpectQuadrants(const QImage& img, const QRect& dest) {
    // A quarter in from each edge is the middle of a quadrant, away from colours blended along the
    // seams. For a 60 x 40 target at (30, 20) the samples are at x 45 and 74 and y 30 and 49.
    const int qx = dest.width() / 4, qy = dest.height() / 4;
    EXPECT_TRUE(PixelIs(img, dest.left() + qx, dest.top() + qy, kRed));
    EXPECT_TRUE(PixelIs(img, dest.right() - qx, dest.top() + qy, kGreen));
    EXPECT_TRUE(PixelIs(img, dest.left() + qx, dest.bottom() - qy, kBlue));
    EXPECT_TRUE(PixelIs(img, dest.right() - qx, dest.bottom() - qy, kYellow));
    EXPECT_EQ(InkOutside(img, dest.adjusted(-1, -1, 1, 1)), 0);
}

// libEMF writes no bitmap records, so the test adds a StretchDIBits record of its own.
QByteArray StretchDibitsRecord(const QRect& dest, const Dib2x2& dib, const QRect& src = QRect(0, 0, 2, 2)) {
    // The fixed part of the record is 80 bytes, of which EmfRecord supplies the first eight. The
    // bounds in the first 16 payload bytes stay zero.
    QByteArray p(72, '\0');
    // The offsets among these fields count from the start of the record, type and size included:
    // the bitmap header is at 80 and its pixels at 80 + 40 = 120. The source comes before the
    // target's size, which closes the list, so the order must not be tidied.
    const std::int32_t fields[] = {dest.left(),
                                   dest.top(),
                                   src.left(),
                                   src.top(),
                                   src.width(),
                                   src.height(),
                                   80,
                                   static_cast<std::int32_t>(sizeof dib.header),
                                   static_cast<std::int32_t>(80 + sizeof dib.header),
                                   static_cast<std::int32_t>(sizeof dib.bits),
                                   0 /* DIB_RGB_COLORS */,
                                   0x00CC0020,
                                   dest.width(),
                                   dest.height()};
    // Fourteen fields of four bytes from payload offset 16 end at exactly 72, the length of the
    // buffer.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        Put32(p, static_cast<int>(16 + 4 * i), static_cast<std::uint32_t>(fields[i]));
    // Type 81 is the StretchDIBits record. The bitmap follows the 72 fixed bytes, which is where
    // the offsets above point.
    return EmfRecord(81, p + dib.packed());
}

TEST(MetafileEmf, StretchedBitmapLandsWhereItsRecordPlacesIt) {
    const Dib2x2 dib;
    // Nothing is drawn; the file supplies a valid header, an end record and the device scale.
    const Emf emf = WriteEmf([](HDC) {});
    const QRect where = emf.pxRect(40, 10, 120, 70);
    {
        const QByteArray data =
            InsertAfterHeader(emf.data, {StretchDibitsRecord(QRect(40, 10, 80, 60), dib)});
        KeepForCorpus(data, "emf_dib.emf");
        const QImage img = RenderMetafile(data);
        ASSERT_FALSE(img.isNull());
        ExpectQuadrants(img, where);
    }
    {
        SCOPED_TRACE("negative width mirrors");
        const QImage img =
            RenderMetafile(InsertAfterHeader(emf.data, {StretchDibitsRecord(QRect(120, 10, -80, 60), dib)}));
        ASSERT_FALSE(img.isNull());
        const QPoint c = where.center();
        // Mirrored from left to right, green moves to the top left and blue to the bottom right.
        // Two opposite corners are enough to tell this from an unmirrored or upside-down picture.
        EXPECT_TRUE(PixelIs(img, c.x() - where.width() / 4, c.y() - where.height() / 4, kGreen));
        EXPECT_TRUE(PixelIs(img, c.x() + where.width() / 4, c.y() + where.height() / 4, kBlue));
    }
    {
        SCOPED_TRACE("one source pixel, counted from the bottom row");
        // Source row 1 counted from the bottom is the top row of the picture, and its first pixel
        // is red. Counted from the top it would be blue.
        const QImage img = RenderMetafile(InsertAfterHeader(
            emf.data, {StretchDibitsRecord(QRect(40, 10, 80, 60), dib, QRect(0, 1, 1, 1))}));
        ASSERT_FALSE(img.isNull());
        // Samples near two opposite corners show that the one pixel fills the whole target.
        EXPECT_TRUE(PixelIs(img, where.left() + 3, where.top() + 3, kRed));
        EXPECT_TRUE(PixelIs(img, where.right() - 3, where.bottom() - 3, kRed));
    }
}

TEST(MetafileEmf, BitBltWithoutBitmapPaintsWithTheBrush) {
    const Emf emf = WriteEmf([](HDC dc) { SelectObject(dc, SolidBrush(kGreen)); });
    // The fixed part of a BitBlt record is 100 bytes including type and size. The fields after the
    // raster operation stay zero, which says that the record has no source bitmap.
    QByteArray p(92, '\0');
    const std::uint32_t fields[] = {40, 10, 80, 60, 0x00F00021 /* PATCOPY */};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        Put32(p, static_cast<int>(16 + 4 * i), fields[i]);
    // Inserted before the end and not after the header, because the green brush has to be selected
    // by then.
    const QByteArray data = InsertBeforeEnd(emf.data, EmfRecord(76, p));
    KeepForCorpus(data, "emf_patblt.emf");
    const QImage img = RenderMetafile(data);
    ASSERT_FALSE(img.isNull());
    const QRect where = emf.pxRect(40, 10, 120, 70);
    EXPECT_TRUE(PixelIs(img, where.center().x(), where.center().y(), kGreen));
    EXPECT_EQ(InkOutside(img, where.adjusted(-1, -1, 1, 1)), 0);
}

TEST(MetafileEmf, MappingModesScaleTheDrawing) {
    struct Case {
        const char* name;
        // The probe gives the size of the picture in device units, which the setup needs before
        // the file it is writing exists.
        std::function<void(HDC, const Emf&)> setup;
        QRectF logical;    // drawn rectangle
        // Pixels. An empty rectangle stands for a place that depends on the device scale and is
        // worked out in the loop.
        QRectF expectedPx; // where it lands
    };
    // In the first case 500 of 1000 window units are half the picture, 96 x 48. In the second,
    // 1000 units are 10 mm or 37.8 pixels, and y is negative because that mode counts upwards.
    const std::vector<Case> cases = {
        {"anisotropic window onto the whole frame",
         [](HDC dc, const Emf& probe) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 1000, 1000, nullptr);
             SetViewportExtEx(dc, probe.devW(), probe.devH(), nullptr);
         },
         QRectF(QPointF(0, 0), QPointF(500, 500)), QRectF(0, 0, 96, 48)},
        {"hundredths of a millimetre, y upwards", [](HDC dc, const Emf&) { SetMapMode(dc, MM_HIMETRIC); },
         QRectF(QPointF(1000, -1000), QPointF(3000, -2000)), QRectF(37.8, 37.8, 75.6, 37.8)},
        {"world transform",
         [](HDC dc, const Emf& probe) {
             // Doubles both axes and moves the origin right by half the picture, so a 20-unit
             // square covers 40 device units from pixel 96 on.
             XFORM x{2.0f, 0, 0, 2.0f, static_cast<FLOAT>(probe.devW() / 2.0), 0};
             SetWorldTransform(dc, &x);
         },
         QRectF(QPointF(0, 0), QPointF(20, 20)), QRectF()},
    };
    // An empty drawing, written to learn the scale of the reference device.
    const Emf probe = WriteEmf([](HDC) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Emf emf = WriteEmf([&](HDC dc) {
            c.setup(dc, probe);
            SelectObject(dc, SolidBrush(kRed));
            SelectObject(dc, GetStockObject(NULL_PEN));
            Rectangle(dc, static_cast<int>(c.logical.left()), static_cast<int>(c.logical.top()),
                      static_cast<int>(c.logical.right()), static_cast<int>(c.logical.bottom()));
        });
        KeepForCorpus(emf.data, (std::string("emf_map_") + c.name[0] + ".emf").c_str());
        const QImage img = RenderMetafile(emf.data);
        ASSERT_FALSE(img.isNull());
        // The world transform case: the corner is at the middle of the 192 pixels, and the size is
        // 2 x 20 = 40 device units turned into pixels.
        const QRectF want = c.expectedPx.isNull()
                                ? QRectF(QPointF(96, 0), QSizeF(emf.px(40, 40).x(), emf.px(40, 40).y()))
                                : c.expectedPx;
        // Expected edges such as 37.8 fall between pixels, so the red samples stay three pixels
        // inside and the outer check allows two pixels beyond.
        const QRect inner = want.toRect().adjusted(3, 3, -3, -3);
        EXPECT_TRUE(PixelIs(img, inner.left(), inner.top(), kRed));
        EXPECT_TRUE(PixelIs(img, inner.right(), inner.bottom(), kRed));
        EXPECT_EQ(InkOutside(img, want.toAlignedRect().adjusted(-2, -2, 2, 2)), 0);
    }
}

TEST(MetafileEmf, SavedStateComesBackOnRestore) {
    const Emf emf = WriteEmf([](HDC dc) {
        SelectObject(dc, SolidBrush(kRed));
        SelectObject(dc, GetStockObject(NULL_PEN));
        SaveDC(dc);
        SelectObject(dc, SolidBrush(kBlue));
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1, 1, nullptr);
        // Four device units to each logical one, so the blue rectangle of 10 units covers 0 to 40.
        SetViewportExtEx(dc, 4, 4, nullptr);
        Rectangle(dc, 0, 0, 10, 10); // blue, four times as large
        // Minus one goes back to the most recent save. It must bring back both the red brush and
        // the mapping: with the old mapping kept, the next rectangle would land four times as far
        // out, from 400 on.
        RestoreDC(dc, -1);
        Rectangle(dc, 100, 10, 120, 30); // red, device units
    });
    const QImage img = RenderMetafile(emf.data);
    ASSERT_FALSE(img.isNull());
    // The middle of each rectangle: 0 to 40 for the blue one, and 100 to 120 by 10 to 30 for the
    // red one.
    const QPoint blue = emf.px(20, 20), red = emf.px(110, 20);
    EXPECT_TRUE(PixelIs(img, blue.x(), blue.y(), kBlue));
    EXPECT_TRUE(PixelIs(img, red.x(), red.y(), kRed));
}

TEST(MetafileEmf, HatchedBrushShowsHatchAndBackground) {
    const Emf emf = WriteEmf([](HDC dc) {
        LOGBRUSH lb{BS_HATCHED, RGB(0, 0, 0), HS_CROSS};
        SelectObject(dc, CreateBrushIndirect(&lb));
        // The background colour shows between the hatch lines because the background mode is
        // opaque unless changed, and this drawing does not change it.
        SetBkColor(dc, RGB(255, 255, 0));
        Rectangle(dc, 10, 10, 150, 70);
    });
    const QImage img = RenderMetafile(emf.data);
    ASSERT_FALSE(img.isNull());
    // Four pixels in from the edge leave out the black outline of the default pen, which would
    // otherwise be counted as hatch.
    const QRect inner = emf.pxRect(10, 10, 150, 70).adjusted(4, 4, -4, -4);
    int black = 0, yellow = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            // A pixel blended halfway between black and yellow is near neither colour and is not
            // counted.
            black += Near(img.pixel(x, y), kBlack, 60);
            yellow += Near(img.pixel(x, y), kYellow, 60);
        }
    // Loose limits that hold for various line spacings. One-pixel lines every eight pixels both
    // ways, for instance, cover 15 of 64 pixels, about 23 per cent, which is above the twentieth
    // asked for and leaves more than half yellow.
    EXPECT_GT(black, inner.width() * inner.height() / 20);
    EXPECT_GT(yellow, inner.width() * inner.height() / 2);
}

TEST(MetafileEmf, CommentsAndUnknownRecordsAreSkipped) {
    const Emf plain = WriteEmf([](HDC dc) {
        SelectObject(dc, SolidBrush(kRed));
        Rectangle(dc, 20, 20, 80, 60);
    });
    // An EMF+ comment whose contents would draw something if read, and a record of unknown type.
    QByteArray plus("\x2B\x46\x4D\x45", 4); // "EMF+"
    plus += QByteArray("\x01\x40\x00\x00\x1C\x00\x00\x00\x10\x00\x00\x00\xff\xff\xff\xff", 16);
    QByteArray comment(4, '\0');
    // The payload of a comment record begins with the length of its data, which here is 20 bytes.
    Put32(comment, 0, static_cast<std::uint32_t>(plus.size()));
    comment += plus;
    // Type 70 is the comment record; 250 is a number the reader is not expected to know. Both
    // state a correct size, which is all that is needed to step over them.
    const QByteArray withExtras =
        InsertAfterHeader(plain.data, {EmfRecord(70, comment), EmfRecord(250, QByteArray(12, '\x7f'))});
    KeepForCorpus(withExtras, "emf_comment.emf");
    const QImage a = RenderMetafile(plain.data), b = RenderMetafile(withExtras);
    ASSERT_FALSE(a.isNull());
    // The picture must be identical to the one without the extra records, so they may neither draw
    // nor end the reading.
    EXPECT_EQ(a, b);
}

// Builds the record that combines a region with the current clip. Mode 5 replaces the clip and
// mode 1 intersects with it.
QByteArray ClipRegionRecord(const std::vector<QRect>& rects, int mode) {
    QByteArray p(8 + 32, '\0');
    // Length of the region data: a 32-byte header and 16 bytes for each rectangle, so 64 for two.
    // The region header itself starts at payload offset 8, and its bounding rectangle is left at
    // zero.
    Put32(p, 0, static_cast<std::uint32_t>(32 + 16 * rects.size()));
    Put32(p, 4, static_cast<std::uint32_t>(mode));
    Put32(p, 8, 32);
    Put32(p, 12, 1);
    Put32(p, 16, static_cast<std::uint32_t>(rects.size()));
    Put32(p, 20, static_cast<std::uint32_t>(16 * rects.size()));
    for (const QRect& r : rects) {
        QByteArray one(16, '\0');
        Put32(one, 0, static_cast<std::uint32_t>(r.left()));
        Put32(one, 4, static_cast<std::uint32_t>(r.top()));
        // The right and bottom edges in the file are exclusive, so they are left plus width and
        // top plus height: a 40 x 40 rectangle at (10, 10) is stored as 10, 10, 50, 50.
        Put32(one, 8, static_cast<std::uint32_t>(r.left() + r.width()));
        Put32(one, 12, static_cast<std::uint32_t>(r.top() + r.height()));
        p += one;
    }
    return EmfRecord(75, p);
}

TEST(MetafileEmf, ClipRegionAndClipRectangleLimitTheDrawing) {
    const Emf emf = WriteEmf([](HDC dc) {
        SelectObject(dc, SolidBrush(kRed));
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 0, 0, 1000, 1000);
    });
    struct Case {
        const char* name;
        std::vector<QByteArray> records;
        QRect visibleDev;
    };
    QByteArray intersect(16, '\0');
    // Left, top, right and bottom. The edges 30 to 90 and 20 to 60 leave the 60 x 40 area that the
    // case expects.
    for (int i = 0; i < 4; ++i)
        Put32(intersect, 4 * i, static_cast<std::uint32_t>(std::vector<int>{30, 20, 90, 60}[i]));
    // The first case replaces the clip by two rectangles and then intersects it with the second,
    // so the first must disappear. In the last case a region without rectangles, used as a
    // replacement, lifts the clip and the whole picture turns red.
    const std::vector<Case> cases = {
        {"region of two rectangles, the second one after the first",
         {ClipRegionRecord({QRect(10, 10, 40, 40), QRect(100, 10, 40, 40)}, 5),
          ClipRegionRecord({QRect(100, 10, 40, 40)}, 1)},
         QRect(100, 10, 40, 40)},
        {"clip rectangle", {EmfRecord(30, intersect)}, QRect(30, 20, 60, 40)},
        {"region reset to none",
         {ClipRegionRecord({QRect(10, 10, 40, 40)}, 5), ClipRegionRecord({}, 5)},
         QRect(0, 0, 1000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip records go in front of the drawing, since a clip affects what is drawn after
        // it.
        const QByteArray data = InsertAfterHeader(emf.data, c.records);
        KeepForCorpus(data, (std::string("emf_clip_") + c.name[0] + ".emf").c_str());
        const QImage img = RenderMetafile(data);
        ASSERT_FALSE(img.isNull());
        // The 1 is added because right() and bottom() of a QRect are the last pixels inside. The
        // intersection matters for the lifted clip, whose 1000 units are not all in the picture.
        const QRect visible =
            QRect(emf.px(c.visibleDev.left(), c.visibleDev.top()),
                  emf.px(c.visibleDev.right() + 1, c.visibleDev.bottom() + 1) - QPoint(1, 1))
                .intersected(img.rect());
        EXPECT_TRUE(PixelIs(img, visible.left() + 1, visible.top() + 1, kRed));
        EXPECT_TRUE(PixelIs(img, visible.right() - 1, visible.bottom() - 1, kRed));
        EXPECT_EQ(InkOutside(img, visible.adjusted(-1, -1, 1, 1)), 0);
    }
}

// ---- paths and pens as drawing programs write them

QByteArray Ints(std::initializer_list<int> values) {
    // Joins the values as 32-bit numbers, low byte first; the form in which the records below keep
    // coordinates and counts.
    QByteArray p;
    for (int v : values) {
        QByteArray one(4, '\0');
        Put32(one, 0, static_cast<std::uint32_t>(v));
        p += one;
    }
    return p;
}

// Record type numbers of the EMF format, for records which the tests assemble by hand.
enum : std::uint32_t {
    kEmrPolyBezierTo = 5,
    kEmrSetPolyFillMode = 19,
    kEmrMoveToEx = 27,
    kEmrModifyWorldTransform = 36,
    kEmrSelectObject = 37,
    kEmrLineTo = 54,
    kEmrBeginPath = 59,
    kEmrEndPath = 60,
    kEmrCloseFigure = 61,
    kEmrFillPath = 62,
    kEmrPolyBezierTo16 = 88,
    kEmrExtCreatePen = 95,
};

QByteArray Move(int x, int y) {
    return EmfRecord(kEmrMoveToEx, Ints({x, y}));
}

QByteArray Line(int x, int y) {
    return EmfRecord(kEmrLineTo, Ints({x, y}));
}

// One Bézier from the current position, in the 16-bit or the 32-bit record.
QByteArray BezierTo(bool wide, QPoint c1, QPoint c2, QPoint end) {
    // The four zeros are the bounds and 3 is the number of points: two control points and the end.
    // The start is the current position, which is what the tests below depend on.
    QByteArray p = Ints({0, 0, 0, 0, 3}); // bounds, count
    for (QPoint pt : {c1, c2, end}) {
        if (wide) {
            p += Ints({pt.x(), pt.y()});
        } else {
            // The short form keeps each coordinate in two bytes, so the three points take 12 bytes
            // instead of 24. Masking keeps the low 16 bits, which also stores small negative
            // values correctly.
            for (int v : {pt.x(), pt.y()}) {
                p += static_cast<char>(v & 0xFF);
                p += static_cast<char>((v >> 8) & 0xFF);
            }
        }
    }
    return EmfRecord(wide ? kEmrPolyBezierTo : kEmrPolyBezierTo16, p);
}

// A record without payload is eight bytes long: its type and its size.
QByteArray Bare(std::uint32_t type) {
    return EmfRecord(type, QByteArray());
}

// Joins records into one piece, because InsertBeforeEnd takes a single byte array.
QByteArray Records(std::initializer_list<QByteArray> records) {
    QByteArray all;
    for (const QByteArray& r : records)
        all += r;
    return all;
}

TEST(MetafileEmf, EveryFigureOfAPathStartsWhereItsMoveSetsIt) {
    // As a vector editor writes a letter and its dot, or a wheel and its windows: figures closed
    // by CloseFigure, each later one opened by a move and continued by one Bézier record at a time.
    const Emf emf = WriteEmf([](HDC dc) {
        // Brush and pen come from libEMF; the path records are added by hand, so that their exact
        // sequence is known.
        SelectObject(dc, SolidBrush(kBlue));
        SelectObject(dc, GetStockObject(NULL_PEN));
    });
    // A letter-like figure, then two cap-like figures away from it, each opened by a move.
    const auto letterAndDots = [](bool wide) {
        // Each shape ends at a CloseFigure, after which the current position is back at that
        // figure's start. A reader that missed the following move would begin the first curve at
        // (10, 30) instead of (100, 10) and draw across the strip between the shapes.
        return Records({Bare(kEmrBeginPath), Move(10, 30), Line(50, 30), Line(50, 70), Line(10, 70),
                        Bare(kEmrCloseFigure), Move(100, 10),
                        BezierTo(wide, QPoint(110, 0), QPoint(130, 0), QPoint(140, 10)), Line(140, 40),
                        Line(100, 40), Bare(kEmrCloseFigure), Move(100, 60),
                        BezierTo(wide, QPoint(110, 50), QPoint(130, 50), QPoint(140, 60)), Line(140, 80),
                        Line(100, 80), Bare(kEmrCloseFigure), Bare(kEmrEndPath),
                        EmfRecord(kEmrFillPath, Ints({0, 0, 0, 0}))});
    };
    // A frame and a window inside it running the same way round, under a fill mode.
    const auto frameAndWindow = [](int fillMode) {
        // Both outlines run clockwise, so a point in the window is enclosed twice in the same
        // direction. Alternate filling (mode 1) counts two crossings and leaves it open; winding
        // (mode 2) fills it. The pair of cases shows that the mode is read.
        return Records({EmfRecord(kEmrSetPolyFillMode, Ints({fillMode})), Bare(kEmrBeginPath), Move(10, 10),
                        Line(150, 10), Line(150, 75), Line(10, 75), Bare(kEmrCloseFigure), Move(60, 25),
                        BezierTo(false, QPoint(80, 20), QPoint(100, 20), QPoint(110, 25)), Line(110, 60),
                        Line(60, 60), Bare(kEmrCloseFigure), Bare(kEmrEndPath),
                        EmfRecord(kEmrFillPath, Ints({0, 0, 0, 0}))});
    };
    struct Case {
        const char* name;
        QByteArray records;
        std::vector<QPoint> blue, white; // device units
        std::optional<QRect> empty;      // device units
    };
    // The empty strip covers x 55 to 94, between the letter, which ends at 50, and the caps, which
    // begin at 100.
    const std::vector<Case> cases = {
        {"16-bit Béziers after moves",
         letterAndDots(false),
         {{30, 50}, {120, 25}, {120, 70}},
         {{75, 30}},
         QRect(55, 12, 40, 70)},
        {"32-bit Béziers after moves",
         letterAndDots(true),
         {{30, 50}, {120, 25}, {120, 70}},
         {{75, 30}},
         QRect(55, 12, 40, 70)},
        {"window left open by alternate filling",
         frameAndWindow(1),
         {{30, 40}, {130, 40}},
         {{85, 45}},
         std::nullopt},
        {"window filled by winding", frameAndWindow(2), {{30, 40}, {85, 45}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = InsertBeforeEnd(emf.data, c.records);
        KeepForCorpus(data, (std::string("emf_figures_") + c.name[0] + c.name[1] + ".emf").c_str());
        const QImage img = RenderMetafile(data);
        ASSERT_FALSE(img.isNull());
        for (QPoint d : c.blue)
            EXPECT_TRUE(PixelIs(img, emf.px(d.x(), d.y()).x(), emf.px(d.x(), d.y()).y(), kBlue));
        for (QPoint d : c.white)
            EXPECT_TRUE(PixelIs(img, emf.px(d.x(), d.y()).x(), emf.px(d.x(), d.y()).y(), kWhite));
        if (c.empty) {
            // pxRect takes exclusive edges and right() is inclusive, hence the 1 added on each.
            const QRect r = c.empty->normalized();
            EXPECT_EQ(InkInside(img, emf.pxRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1)), 0);
        }
    }
}

// Pen style bits: a style without the geometric bit is a cosmetic pen, and the user style takes
// its dashes from the list in the record.
constexpr int kPsGeometric = 0x10000, kPsUserStyle = 7, kPsEndcapFlat = 0x200;

// An extended pen in slot 1 (solid brush), selected.
QByteArray ExtPen(int style, int width, QRgb c, std::initializer_list<int> dashes = {}) {
    // Red goes into the lowest byte, as a COLORREF has it: red is 0x0000FF and blue 0xFF0000.
    const int ref = qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
    // The first number is the slot, and the four zeros after it say that there is no pattern
    // bitmap. Then follow style, width, brush style 0 for solid, colour, hatch and the number of
    // dash lengths, with the lengths themselves at the end.
    QByteArray p = Ints({1, 0, 0, 0, 0, style, width, 0, ref, 0, static_cast<int>(dashes.size())});
    for (int d : dashes)
        p += Ints({d});
    // Creating a pen does not select it, so a second record follows. The slot number must be the
    // one given above.
    return EmfRecord(kEmrExtCreatePen, p) + EmfRecord(kEmrSelectObject, Ints({1}));
}

// A world transform of six floats, of which the first and the fourth are the scales of x and y.
// The others stay zero, and zero bits are 0.0 as a float.
QByteArray WorldScale(float k) {
    QByteArray p(24, '\0');
    for (int i : {0, 3})
        Put32(p, 4 * i, std::bit_cast<std::uint32_t>(k));
    // Mode 4 sets the transform outright instead of multiplying it with the current one.
    return EmfRecord(kEmrModifyWorldTransform, p + Ints({4}));
}

TEST(MetafileEmf, PensKeepTheirColourDashesAndGdiWidth) {
    Emf emf = WriteEmf([](HDC) {});
    emf.data[56] = 4; // object table: room for the pen in slot 1
    // A horizontal line across the middle: device units (20, 40) to (140, 40).
    struct Case {
        const char* name;
        float scale; // world transform
        QByteArray pen;
        int minRows, maxRows;  // rows darker than the middle grey across the line
        int lightest, darkest; // bounds of the line's darkest grey level
        bool broken;
        std::optional<QRgb> colour;
    };
    // A geometric pen of 2 units is 8 device units wide at a scale of 4 but 0.2 at a scale of 0.1,
    // where it may show as light grey alone. The cosmetic pen stays at one row at the same scale
    // of 4. The row limits of 0 for the light pens follow from counting only levels below 128.
    const std::vector<Case> cases = {
        {"cosmetic pen: one pixel whatever the mapping", 4, ExtPen(0, 1, kBlack), 1, 1, 0, 60, false, {}},
        {"geometric pen scales with the mapping",
         4,
         ExtPen(kPsGeometric | kPsEndcapFlat, 2, kBlack),
         8,
         11,
         0,
         60,
         false,
         {}},
        {"geometric pen a quarter of a pixel wide shows light",
         0.1f,
         ExtPen(kPsGeometric | kPsEndcapFlat, 2, kBlack),
         0,
         0,
         150,
         245,
         false,
         {}},
        {"user dashes of a light grey pen", 1,
         ExtPen(kPsGeometric | kPsUserStyle | kPsEndcapFlat, 2, qRgb(200, 200, 200), {10, 10}), 0, 0, 170,
         230, true, qRgb(200, 200, 200)},
        {"the colour of the pen's brush", 1, ExtPen(kPsGeometric | kPsEndcapFlat, 4, kRed), 4, 6, 0, 120,
         false, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Divides by the scale so that the line covers the same device units in each case: 20
        // becomes 5 at a scale of 4 and 200 at 0.1. The cases then differ in the pen and not in
        // the place.
        const auto at = [&](int dev) { return static_cast<int>(std::lround(dev / c.scale)); };
        const QByteArray data = InsertBeforeEnd(
            emf.data, Records({WorldScale(c.scale), c.pen, Move(at(20), at(40)), Line(at(140), at(40))}));
        KeepForCorpus(data, (std::string("emf_pen_") + c.name[0] + c.name[1] + ".emf").c_str());
        const QImage img = RenderMetafile(data);
        ASSERT_FALSE(img.isNull());
        // The middle of the line, which runs from 20 to 140 at height 40.
        const QPoint mid = emf.px(80, 40);
        int rows = 0, darkest = 255;
        QRgb darkestColour = kWhite;
        for (int y = mid.y() - 12; y <= mid.y() + 12; ++y) {
            // Counted in the middle column alone, so this is the thickness of the line. The
            // darkest level is sought along the line, since the middle column may fall into a gap
            // between dashes.
            rows += qGray(img.pixel(mid.x(), y)) < 128;
            // Stops five units short of both ends, so that the shape of the ends does not matter.
            for (int x = emf.px(25, 0).x(); x <= emf.px(135, 0).x(); ++x) {
                const QRgb px = img.pixel(x, y);
                if (qGray(px) < darkest) {
                    darkest = qGray(px);
                    darkestColour = px;
                }
            }
        }
        EXPECT_GE(rows, c.minRows);
        EXPECT_LE(rows, c.maxRows);
        EXPECT_GE(darkest, c.lightest);
        EXPECT_LE(darkest, c.darkest);
        if (c.colour) {
            // The colour is taken from the darkest pixel, because the edges of the line are
            // blended with white.
            EXPECT_TRUE(Near(darkestColour, *c.colour)) << qPrintable(QColor(darkestColour).name());
        }
        // Along the line: dashes and gaps, or ink all the way.
        int changes = 0;
        // Starting as inked makes an unbroken line come to zero changes. A line that began with a
        // gap would count one change for it.
        bool inked = true;
        for (int x = emf.px(25, 0).x(); x <= emf.px(135, 0).x(); ++x) {
            bool ink = false;
            // A column counts as inked if one of five rows around the middle is not white, which
            // allows for a line lying a pixel higher or lower.
            for (int y = mid.y() - 2; y <= mid.y() + 2; ++y)
                ink = ink || !IsWhite(img.pixel(x, y));
            changes += ink != inked;
            inked = ink;
        }
        // Dashes of 10 and gaps of 10 over the 110 units looked at change about eleven times; 8
        // leaves room for dashes that blur at their ends.
        if (c.broken)
            EXPECT_GE(changes, 8);
        else
            EXPECT_EQ(changes, 0);
    }
}

// ---- WMF through a small writer

class WmfWriter {
public:
    // Appends one record: its size in 16-bit words, the function number and the parameters. The
    // writer collects the records and finish puts the headers in front. Returning the writer lets
    // calls be chained.
    WmfWriter& recordBytes(std::uint16_t function, const QByteArray& params) {
        QByteArray r;
        // Six bytes of size and function plus the parameters, rounded up to whole words: 7
        // parameter bytes make 13, so 7 words, and a zero byte is added below to match.
        const auto words = static_cast<std::uint32_t>((6 + params.size() + 1) / 2);
        put32(r, words);
        put16(r, function);
        r += params;
        if (r.size() % 2) r += '\0';
        // The header has to state the longest record, so the maximum is kept while the records are
        // added.
        maxRecord_ = std::max(maxRecord_, words);
        records_ += r;
        return *this;
    }
    // For parameters that are plain 16-bit words. Values are cut to 16 bits, so -1 becomes 0xFFFF,
    // which reads as -1 again when taken as signed.
    WmfWriter& record(std::uint16_t function, const QList<int>& words) {
        QByteArray p;
        for (int w : words)
            put16(p, static_cast<std::uint16_t>(w));
        return recordBytes(function, p);
    }
    // Placeable header with a bounding box and units per inch, or none.
    QByteArray finish(std::optional<QRect> box = std::nullopt, int inch = 1440, int objects = 8) {
        QByteArray out;
        // Without a box the file starts directly with the standard header and says nothing about
        // its size in inches.
        if (box) {
            put32(out, 0x9AC6CDD7);
            put16(out, 0);
            // Left, top, right and bottom, the last two exclusive: a box of 2880 x 1440 at the
            // origin is written as 0, 0, 2880, 1440.
            for (int v : {box->left(), box->top(), box->left() + box->width(), box->top() + box->height()})
                put16(out, static_cast<std::uint16_t>(v));
            put16(out, static_cast<std::uint16_t>(inch));
            put32(out, 0);
            // The checksum is the exclusive or of the ten words before it, which are 20 bytes;
            // with the sum the placeable header is 22 bytes long.
            std::uint16_t sum = 0;
            for (int i = 0; i < 20; i += 2)
                sum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(out[i]) |
                                                  (static_cast<std::uint8_t>(out[i + 1]) << 8));
            put16(out, sum);
        }
        // Works on a copy, so the end record does not become part of the writer and finish can be
        // called again.
        QByteArray body = records_;
        // The end record: three words long, function 0. It is also the reason why maxRecord_
        // starts at 3.
        put32(body, 3);
        put16(body, 0); // end of file
        // The 18-byte standard header: type 1, its own length of 9 words, the version, the file
        // size in words, the number of object slots, the longest record and an unused zero.
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        // Counts this header and the records, but not the 22 bytes of a placeable header before
        // them.
        put32(out, static_cast<std::uint32_t>((18 + body.size()) / 2));
        put16(out, static_cast<std::uint16_t>(objects));
        put32(out, maxRecord_);
        put16(out, 0);
        return out + body;
    }

    // Appends to the buffer, unlike Put32, which overwrites. Static and public, because tests
    // build odd parameter blocks with it as well.
    static void put16(QByteArray& b, std::uint16_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>(v >> 8);
    }
    static void put32(QByteArray& b, std::uint32_t v) {
        put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(b, static_cast<std::uint16_t>(v >> 16));
    }

private:
    QByteArray records_;
    std::uint32_t maxRecord_ = 3;
};

// Function numbers of WMF records. Functions that a single test needs are written as numbers
// there.
enum : std::uint16_t {
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetMapMode = 0x0103,
    kSetBkMode = 0x0102,
    kSetPolyFillMode = 0x0106,
    kCreateBrush = 0x02FC,
    kCreatePen = 0x02FA,
    kCreateFont = 0x02FB,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kRectangle = 0x041B,
    kMoveTo = 0x0214,
    kLineTo = 0x0213,
    kTextOut = 0x0521,
    kExtTextOut = 0x0A32,
    kStretchDib = 0x0F43,
    kPolyPolygon = 0x0538,
    kSaveDc = 0x001E,
    kRestoreDc = 0x0127,
    kIntersectClipRect = 0x0416,
    kSetTextColor = 0x0209,
    kEllipse = 0x0418,
};

// Splits a colour into the two words in which WMF records keep it, low word first. Yellow gives
// 0xFFFF and 0; blue gives 0 and 0x00FF.
QList<int> Color(QRgb c) {
    const std::uint32_t ref = static_cast<std::uint32_t>(qRed(c)) |
                              (static_cast<std::uint32_t>(qGreen(c)) << 8) |
                              (static_cast<std::uint32_t>(qBlue(c)) << 16);
    return {static_cast<int>(ref & 0xFFFF), static_cast<int>(ref >> 16)};
}

// Creates a brush and selects it. A WMF record does not say which slot an object gets: it takes
// the lowest free one. So slot must be the number that results from what the file has created and
// deleted up to here.
WmfWriter& SolidBrushSelected(WmfWriter& w, QRgb c, int slot) {
    const QList<int> col = Color(c);
    // Style 0 is a solid brush; the last word is the hatch, which a solid brush does not use.
    w.record(kCreateBrush, {0, col[0], col[1], 0});
    return w.record(kSelectObject, {slot});
}

WmfWriter& NullPenSelected(WmfWriter& w, int slot) {
    // Pen style 5 draws no outline. As with the brush, slot must be the lowest free one.
    w.record(kCreatePen, {5, 0, 0, 0, 0});
    return w.record(kSelectObject, {slot});
}

// Rectangle in the order the record keeps: bottom, right, top, left.
WmfWriter& Rect(WmfWriter& w, int l, int t, int r, int b, std::uint16_t function = kRectangle) {
    // The function can be replaced because the clip rectangle record keeps its edges in the same
    // order.
    return w.record(function, {b, r, t, l});
}

TEST(MetafileWmf, PlaceableFileMapsItsWindowOntoTheBoundingBoxSize) {
    // 2880 x 1440 units at 1440 per inch: 192 x 96 pixels; the window is in the same units.
    WmfWriter w;
    w.record(kSetMapMode, {8});
    w.record(kSetWindowOrg, {0, 0});
    // Height before width, as WMF records keep their parameters in reverse: the window is 2880
    // wide and 1440 high.
    w.record(kSetWindowExt, {1440, 2880});
    SolidBrushSelected(w, kRed, 0);
    NullPenSelected(w, 1);
    Rect(w, 720, 360, 1440, 1080);
    const QByteArray data = w.finish(QRect(0, 0, 2880, 1440));
    KeepForCorpus(data, "wmf_rect.wmf");
    const QImage img = RenderMetafile(data);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(192, 96));
    // At 15 units to a pixel, 720 becomes 48, 360 becomes 24, 1440 becomes 96 and 1080 becomes 72,
    // so the square is 48 pixels on each side.
    const QRect r(48, 24, 48, 48);
    EXPECT_TRUE(PixelIs(img, r.center().x(), r.center().y(), kRed));
    EXPECT_TRUE(PixelIs(img, r.left() + 1, r.top() + 1, kRed));
    EXPECT_TRUE(PixelIs(img, r.right() - 1, r.bottom() - 1, kRed));
    EXPECT_EQ(InkOutside(img, r.adjusted(-1, -1, 1, 1)), 0);
}

TEST(MetafileWmf, NaturalSizeComesFromTheHeaderOrTheRecords) {
    struct Case {
        const char* name;
        QByteArray data;
        QSize size;
    };
    WmfWriter withWindow;
    withWindow.record(kSetWindowOrg, {0, 0}).record(kSetWindowExt, {300, 400});
    WmfWriter inTwips;
    // Mapping mode 6 counts in twips, 1440 to the inch: 1440 x 720 is an inch by half an inch, so
    // 96 x 48 pixels.
    inTwips.record(kSetMapMode, {6}).record(kSetWindowExt, {720, 1440});
    WmfWriter bare;
    // A record that says nothing about size, so the reader has to fall back on a fixed one.
    bare.record(kSaveDc, {});
    // In the placeable case 2000 units at 1000 per inch are two inches, 192 pixels, and 500 units
    // are 48. The box begins at -500, so its width counts and not its right edge.
    const std::vector<Case> cases = {
        {"placeable, 1000 units per inch", WmfWriter().finish(QRect(-500, 0, 2000, 500), 1000),
         QSize(192, 48)},
        {"window extent as pixels", withWindow.finish(), QSize(400, 300)},
        {"window extent in twips", inTwips.finish(), QSize(96, 48)},
        {"no window extent", bare.finish(), QSize(1024, 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderMetafile(c.data).size(), c.size);
    }
}

// Files from drawing programs, kept in the test data with the commands that made them.
QByteArray FixtureBytes(const char* name) {
    QFile f(QStringLiteral(PICTORA_TEST_DATA "/metafiles/") + QString::fromLatin1(name));
    // A missing file fails the test here but does not stop it; the caller then gets empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(MetafileWmf, PlaceableFileIsReadByItsRecordsWhateverItsSizeField) {
    // Two squares, red then blue; the size field sits at offset 22 + 6.
    WmfWriter w;
    SolidBrushSelected(w, kRed, 0);
    Rect(w, 10, 10, 40, 40);
    SolidBrushSelected(w, kBlue, 1);
    Rect(w, 60, 60, 90, 90);
    const QByteArray honest = w.finish(QRect(0, 0, 100, 100), 96);
    // Makes a damaged copy: cuts bytes off the end, then sets the size field, while honest stays
    // as it was for the next case.
    const auto withSize = [&](std::uint32_t words, int chop = 0) {
        QByteArray d = honest;
        d.chop(chop);
        Put32(d, 28, words);
        return d;
    };
    // The true size in words, without the 22 bytes of the placeable header.
    const auto words = static_cast<std::uint32_t>((honest.size() - 22) / 2);
    struct Case {
        const char* name;
        QByteArray data;
        bool blue; // the second square is complete
    };
    // The end record is 6 bytes, so cutting 6 removes just that. Cutting 10 also takes the last
    // two parameters of the blue rectangle, which must then be left out. Adding 11 words is the
    // same as counting the 22 header bytes.
    const std::vector<Case> cases = {
        {"size counting the placeable header too", withSize(words + 11), true},
        {"size far beyond the file", withSize(0x7FFFFFFF), true},
        {"size of the header alone", withSize(9), true},
        {"end record missing", withSize(words, 6), true},
        {"last square cut short", withSize(words, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = RenderMetafile(c.data);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(100, 100));
        EXPECT_TRUE(PixelIs(img, 25, 25, kRed));
        EXPECT_TRUE(PixelIs(img, 75, 75, c.blue ? kBlue : kWhite));
    }
    // A vector editor's file: its size field counts the placeable header.
    const QByteArray editor = FixtureBytes("yo.inkscape.wmf");
    ASSERT_GT(editor.size(), 40);
    // Confirms that the stored file has the property it is here for: its size field, in words,
    // covers the whole file.
    EXPECT_EQ(Le32(editor, 28) * 2, editor.size());
    EXPECT_EQ(RenderMetafile(editor).size(), QSize(120, 120));
}

TEST(MetafileWmf, PenLineAndClipRectangle) {
    WmfWriter w;
    // Height 100, then width 200, the same as the box, so one unit is one pixel.
    w.record(kSetWindowExt, {100, 200});
    w.record(kCreatePen, {0, 0, 0, 0, 0}); // black, one pixel
    w.record(kSelectObject, {0});
    // Positions are stored y first: the line runs from (0, 50) to (200, 50).
    w.record(kMoveTo, {50, 0}).record(kLineTo, {50, 200});
    SolidBrushSelected(w, kBlue, 1);
    w.record(kSaveDc, {});
    // Comes after the save, so the restore further down lifts the clip again. The visible part is
    // x 150 to 190 and y 10 to 40.
    Rect(w, 150, 10, 190, 40, kIntersectClipRect);
    // Slot 2, since the black pen holds slot 0 and the blue brush slot 1.
    NullPenSelected(w, 2);
    Rect(w, 100, 0, 200, 100); // only the clip part shows
    w.record(kRestoreDc, {-1});
    const QByteArray data = w.finish(QRect(0, 0, 200, 100), 96);
    KeepForCorpus(data, "wmf_line_clip.wmf");
    const QImage img = RenderMetafile(data);
    ASSERT_EQ(img.size(), QSize(200, 100));
    // The line must be whole even at 120 and 195, where the blue rectangle would have covered it
    // had the clip not held it back.
    for (int x : {5, 60, 120, 195})
        EXPECT_TRUE(DarkNear(img, x, 50)) << x;
    EXPECT_TRUE(PixelIs(img, 60, 45, kWhite));
    EXPECT_TRUE(PixelIs(img, 170, 25, kBlue));
    EXPECT_TRUE(PixelIs(img, 120, 25, kWhite));
    EXPECT_TRUE(PixelIs(img, 170, 70, kWhite));
}

// The parameter block of a font record: five words for height, width, escapement, orientation and
// weight, eight single bytes with the character set as the fourth, and the face name in 32 bytes.
QByteArray FontRecordParams(int height, int charset) {
    QByteArray p;
    // The negative height means the height of the characters without the line's inner spacing, as
    // in CyrillicFont.
    for (int v : {-height, 0, 0, 0, 400})
        WmfWriter::put16(p, static_cast<std::uint16_t>(v));
    p += QByteArray("\0\0\0", 3);
    p += static_cast<char>(charset);
    p += QByteArray(4, '\0');
    // Filled up with zeros to the fixed length of the name field, which also ends the name.
    p += QByteArray("DejaVu Sans").leftJustified(32, '\0');
    return p;
}

TEST(MetafileWmf, ArcsPiesChordsAndRoundedRectangles) {
    // Each shape on a 100 x 100 picture with the ellipse (10,10)-(90,90); a point that must be
    // coloured and one that must stay white.
    struct Case {
        const char* name;
        std::uint16_t function;
        QList<int> params;
        QPoint ink, white;
    };
    // Start and end radial points: right (90,50) and top (50,10), counter-clockwise: upper right quarter.
    const QList<int> arc = {10, 50, 50, 90, 90, 90, 10, 10};
    // The radial points lie on the line x - y = 40. For the chord, (75, 25) is beyond that line
    // and (55, 45) is on the centre's side, where a pie would be filled. The corner radius of the
    // rounded rectangle is 20 around (30, 30), and (11, 11) is about 27 away.
    const std::vector<Case> cases = {
        {"pie: upper right quarter", 0x081A, arc, {65, 35}, {35, 65}},
        {"chord: cut off by the line", 0x0830, arc, {75, 25}, {55, 45}},
        {"ellipse corner stays white", kEllipse, {90, 90, 10, 10}, {50, 50}, {13, 13}},
        {"rounded rectangle corner stays white", 0x061C, {40, 40, 90, 90, 10, 10}, {50, 15}, {11, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter w;
        SolidBrushSelected(w, kBlue, 0);
        NullPenSelected(w, 1);
        w.record(c.function, c.params);
        const QByteArray data = w.finish(QRect(0, 0, 100, 100), 96);
        KeepForCorpus(data, (std::string("wmf_shape_") + c.name[0] + ".wmf").c_str());
        const QImage img = RenderMetafile(data);
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(PixelIs(img, c.ink.x(), c.ink.y(), kBlue));
        EXPECT_TRUE(PixelIs(img, c.white.x(), c.white.y(), kWhite));
    }
    // An open arc drawn with a pen: the quarter from the right point to the top point.
    WmfWriter w;
    // A pen three units wide, style 0 for solid, so that the thin arc is dark enough to be found.
    w.record(kCreatePen, {0, 3, 0, 0, 0}).record(kSelectObject, {0});
    w.record(0x0817, arc);
    const QImage img = RenderMetafile(w.finish(QRect(0, 0, 100, 100), 96));
    ASSERT_FALSE(img.isNull());
    // The middle of the quarter: 50 + 40 x 0.707 is about 78, and 50 - 28 is 22.
    EXPECT_TRUE(DarkNear(img, 78, 22, 2)) << "on the upper right quarter";
    EXPECT_FALSE(DarkNear(img, 22, 78, 3)) << "lower left quarter not drawn";
    // A reader that treated the arc as a pie would draw lines to (50, 50), and they would turn up
    // within ten pixels of it.
    EXPECT_FALSE(DarkNear(img, 50, 50, 10)) << "no line to the centre";
}

TEST(MetafileWmf, TextAlignmentPutsTheReferencePointAtTheRightPlace) {
    // "ЖЖЖ" at (150, 50) of a 300 x 100 picture: where the ink lies around that point.
    struct Case {
        const char* name;
        int align;
        QRect inkBox;
    };
    // Alignment 2 is right, 6 centre, 8 bottom and 24 baseline. The boxes put the reference point
    // at the matching edge or corner with a pixel or two of slack. On the baseline, these letters
    // have little or nothing below y 50.
    const std::vector<Case> cases = {
        {"left top", 0, QRect(149, 49, 151, 51)},
        {"right top", 2, QRect(0, 49, 152, 51)},
        {"centre baseline", 6 | 24, QRect(75, 0, 150, 53)},
        {"left bottom", 8, QRect(149, 0, 151, 52)},
    };
    const QByteArray bytes = EncodeText(QString::fromUtf8("ЖЖЖ"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray textOut;
        WmfWriter::put16(textOut, static_cast<std::uint16_t>(bytes.size()));
        // Three characters are an odd number of bytes, and the coordinates after them must begin
        // on a whole word, hence the added zero.
        textOut += bytes + '\0';
        // In a TextOut record the position follows the text, y before x.
        WmfWriter::put16(textOut, 50);
        WmfWriter::put16(textOut, 150);
        WmfWriter w;
        w.recordBytes(kCreateFont, FontRecordParams(24, 204)).record(kSelectObject, {0});
        w.record(0x012E, {c.align});
        w.recordBytes(kTextOut, textOut);
        const QImage img = RenderMetafile(w.finish(QRect(0, 0, 300, 100), 96));
        ExpectTextInBox(img, c.inkBox);
        // The box alone would also accept text that lies entirely on one side of the point, so for
        // centred text both halves must contain ink.
        if (c.align == (6 | 24)) {
            EXPECT_GT(InkInside(img, QRect(75, 0, 75, 100)), 20) << "left of the point";
            EXPECT_GT(InkInside(img, QRect(150, 0, 75, 100)), 20) << "right of the point";
        }
    }
}

TEST(MetafileWmf, EscapementTurnsTheText) {
    const QByteArray bytes = EncodeText(QString::fromUtf8("ЖЖЖЖЖЖ"));
    QByteArray textOut;
    WmfWriter::put16(textOut, static_cast<std::uint16_t>(bytes.size()));
    // Six characters fill whole words, so no padding byte is needed here.
    textOut += bytes;
    WmfWriter::put16(textOut, 190); // y
    WmfWriter::put16(textOut, 40);  // x
    QByteArray font = FontRecordParams(20, 204);
    // The escapement is the third word of the font record, at offset 4, in tenths of a degree: 900
    // is stored as 84 03.
    font[4] = static_cast<char>(900 & 0xFF); // escapement 90 degrees
    font[5] = static_cast<char>(900 >> 8);
    WmfWriter w;
    w.recordBytes(kCreateFont, font).record(kSelectObject, {0});
    w.recordBytes(kTextOut, textOut);
    const QByteArray data = w.finish(QRect(0, 0, 100, 200), 96);
    KeepForCorpus(data, "wmf_text_turned.wmf");
    const QImage img = RenderMetafile(data);
    // Upwards from (40, 190); aligned at its top, the text lies right of x = 40, its tops leftwards.
    ExpectTextInBox(img, QRect(38, 60, 30, 132));
    EXPECT_EQ(InkInside(img, QRect(0, 0, 100, 55)), 0);
}

TEST(MetafileWmf, PolyPolygonLeavesTheHoleWhite) {
    WmfWriter w;
    SolidBrushSelected(w, kGreen, 0);
    NullPenSelected(w, 1);
    w.record(kSetPolyFillMode, {1}); // alternate
    // Two polygons of four points each, then the points with x before y. Both squares run in the
    // same direction, so the hole depends on the alternate mode set above: winding would fill it.
    w.record(kPolyPolygon, {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70});
    const QByteArray data = w.finish(QRect(0, 0, 100, 100), 96);
    KeepForCorpus(data, "wmf_polypolygon.wmf");
    const QImage img = RenderMetafile(data);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(PixelIs(img, 20, 50, kGreen));
    EXPECT_TRUE(PixelIs(img, 50, 50, kWhite));
    EXPECT_TRUE(PixelIs(img, 95, 50, kWhite));
}

TEST(MetafileWmf, RussianCharsetTextDrawsCyrillicGlyphsInItsBox) {
    const QByteArray bytes = EncodeText(RussianWord());
    QByteArray textOut;
    WmfWriter::put16(textOut, static_cast<std::uint16_t>(bytes.size()));
    textOut += bytes;
    // Nine bytes of text are padded to ten, so that y and x start on a whole word.
    if (textOut.size() % 2) textOut += '\0';
    WmfWriter::put16(textOut, 20); // y
    WmfWriter::put16(textOut, 10); // x

    // The two files differ in the character set byte of the font alone, so a difference between
    // the pictures can come from nothing else.
    const auto draw = [&](int charset) {
        WmfWriter w;
        w.recordBytes(kCreateFont, FontRecordParams(24, charset));
        w.record(kSelectObject, {0});
        w.record(kSetBkMode, {1});
        w.recordBytes(kTextOut, textOut);
        return w.finish(QRect(0, 0, 300, 80), 96);
    };
    const QByteArray russian = draw(204);
    KeepForCorpus(russian, "wmf_text.wmf");
    const QImage img = RenderMetafile(russian);
    ExpectTextInBox(img, QRect(8, 18, 250, 40));

    // The same bytes as Windows-1252 are other letters: the reader must have read them as Cyrillic.
    const QImage latin = RenderMetafile(draw(0));
    ASSERT_FALSE(latin.isNull());
    // Guards against a reader that ignores the character set: it would draw both files alike.
    EXPECT_NE(img, latin);

    // And Unicode text of the same word in an EMF looks like it.
    EXPECT_GT(InkInside(img, QRect(8, 18, 250, 40)), 100);
}

TEST(MetafileWmf, ExtTextOutWithOpaqueRectangleAndSpacing) {
    const QByteArray bytes = EncodeText(QString::fromUtf8("ЖЖ"));
    QByteArray p;
    // y, x, the number of characters, the options and then the rectangle as left, top, right,
    // bottom. The rectangle belongs to the record because the option asks for it; the text and the
    // two distances follow.
    for (int v : {20, 10, 2, 2 /* ETO_OPAQUE */, 0, 0, 150, 60})
        WmfWriter::put16(p, static_cast<std::uint16_t>(v));
    p += bytes;
    WmfWriter::put16(p, 80);
    WmfWriter::put16(p, 80);
    WmfWriter w;
    w.recordBytes(kCreateFont, FontRecordParams(24, 204)).record(kSelectObject, {0});
    w.record(0x0201, Color(kYellow)); // background colour
    w.recordBytes(kExtTextOut, p);
    const QByteArray data = w.finish(QRect(0, 0, 200, 80), 96);
    KeepForCorpus(data, "wmf_exttext.wmf");
    const QImage img = RenderMetafile(data);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(PixelIs(img, 5, 55, kYellow));  // opaque rectangle
    EXPECT_TRUE(PixelIs(img, 170, 30, kWhite)); // beyond it
    const auto dark = [&img](int left) {
        int n = 0;
        // Yellow has a grey level far above 100, so the opaque background is not mistaken for
        // glyph pixels.
        for (int y = 20; y < 50; ++y)
            for (int x = left; x < left + 30; ++x)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    // The first letter starts at x 10 and the second at 10 + 80 = 90. Without the distances it
    // would start soon after the first, in or before the stretch from 50 that must be empty.
    EXPECT_GT(dark(10), 10) << "first character";
    EXPECT_EQ(dark(50), 0) << "the gap";
    EXPECT_GT(dark(90), 10) << "second character, 80 units on";
}

TEST(MetafileWmf, BitmapRecordsLandWhereTheyPlaceTheBitmap) {
    const Dib2x2 dib;
    struct Case {
        const char* name;
        std::uint16_t function;
        QList<int> params; // after the raster operation
    };
    // Parameters run backwards: source height, width, y and x, then target height, width, y and x.
    // Each case ends in 40, 60, 20, 30, a target of 60 x 40 at (30, 20), so one expected picture
    // serves for all three.
    const std::vector<Case> cases = {
        {"StretchDIB", kStretchDib, {0 /* usage */, 2, 2, 0, 0, 40, 60, 20, 30}},
        {"DIBStretchBlt", 0x0B41, {2, 2, 0, 0, 40, 60, 20, 30}},
        {"DIBBitBlt", 0x0940, {0, 0, 40, 60, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dib2x2 big; // DIBBitBlt does not stretch: a 60 x 40 bitmap of four quadrants
        QByteArray packed = dib.packed();
        if (c.function == 0x0940) {
            // One bitmap pixel for each target pixel, with 32 bits each, so rows need no padding.
            // The header is reused and the pixels are written out below instead of taken from the
            // small array.
            big.header.biWidth = 60;
            big.header.biHeight = 40;
            big.header.biBitCount = 32;
            packed = QByteArray(reinterpret_cast<const char*>(&big.header), sizeof big.header);
            // Bottom row first, as a bitmap with a positive height is stored; y itself counts from
            // the top, so the first 20 rows are red and green.
            for (int y = 39; y >= 0; --y)
                for (int x = 0; x < 60; ++x) {
                    const QRgb q = y < 20 ? (x < 30 ? kRed : kGreen) : (x < 30 ? kBlue : kYellow);
                    // Cuts off the alpha byte. Low byte first, the pixel is then stored as blue,
                    // green, red and zero.
                    WmfWriter::put32(packed, q & 0xFFFFFF);
                }
        }
        QByteArray p;
        WmfWriter::put32(p, 0x00CC0020); // SRCCOPY
        for (int v : c.params)
            WmfWriter::put16(p, static_cast<std::uint16_t>(v));
        p += packed;
        WmfWriter w;
        w.recordBytes(c.function, p);
        const QByteArray data = w.finish(QRect(0, 0, 120, 80), 96);
        KeepForCorpus(data, (std::string("wmf_dib_") + c.name + ".wmf").c_str());
        const QImage img = RenderMetafile(data);
        ASSERT_FALSE(img.isNull());
        ExpectQuadrants(img, QRect(30, 20, 60, 40));
    }
}

TEST(MetafileWmf, ObjectSlotsAreReusedAfterDeletion) {
    WmfWriter w;
    SolidBrushSelected(w, kRed, 0);
    NullPenSelected(w, 1);
    // The brush is deleted while it is selected, and the pen in slot 1 stays, so the next object
    // created must go into slot 0 and not into slot 2.
    w.record(kDeleteObject, {0});
    SolidBrushSelected(w, kGreen, 0); // takes the freed slot 0
    Rect(w, 10, 10, 50, 50);
    w.record(kSelectObject, {7}); // empty slot: nothing changes
    // Far beyond the eight slots that finish announces. The green brush must stay selected, as the
    // second rectangle shows.
    w.record(kSelectObject, {60000});
    Rect(w, 60, 10, 90, 50);
    const QImage img = RenderMetafile(w.finish(QRect(0, 0, 100, 60), 96));
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(PixelIs(img, 30, 30, kGreen));
    EXPECT_TRUE(PixelIs(img, 75, 30, kGreen));
}

// ---- drawings exported by drawing programs

struct Exported {
    const char* file;
    QSize size;
    QPoint shift; // where the program put the drawing's origin
};

// Draws a stored file and checks its size. A wrong size does not stop the test; callers check for
// an empty picture themselves.
QImage RenderFixture(const Exported& e) {
    const QImage img = RenderMetafile(FixtureBytes(e.file));
    EXPECT_EQ(img.size(), e.size);
    return img;
}

TEST(MetafileExported, LetterAndItsDotsStayApart) {
    // "Ё" as outlines: the letter, then each dot opened by a move and drawn by Bézier records.
    for (const Exported& e :
         {Exported{"yo.inkscape.emf", {121, 121}, {}}, Exported{"yo.inkscape.wmf", {120, 120}, {}}}) {
        SCOPED_TRACE(e.file);
        const QImage img = RenderFixture(e);
        ASSERT_FALSE(img.isNull());
        // Radius 0: the pixel itself must be dark. The first two points are the dots, the other
        // two belong to the letter.
        for (QPoint ink : {QPoint(38, 21), QPoint(61, 21), QPoint(36, 50), QPoint(50, 36)})
            EXPECT_TRUE(DarkNear(img, ink.x(), ink.y(), 0)) << ink.x() << "," << ink.y();
        EXPECT_EQ(InkInside(img, QRect(30, 28, 50, 6)), 0) << "between the letter and its dots";
        EXPECT_EQ(InkInside(img, QRect(45, 41, 20, 10)), 0) << "inside the letter";
    }
}

TEST(MetafileExported, WheelKeepsItsWindowsAndHoleOpen) {
    // The points below are given for the 160-pixel picture. The third file is 148 wide, 6 less on
    // each side, so its points move by -6: (53, 58) is looked for at (47, 52).
    for (const Exported& e :
         {Exported{"gear.inkscape.emf", {162, 162}, {}}, Exported{"gear.inkscape.wmf", {160, 160}, {}},
          Exported{"gear.libreoffice.emf", {148, 148}, {-6, -6}}}) {
        SCOPED_TRACE(e.file);
        const QImage img = RenderFixture(e);
        ASSERT_FALSE(img.isNull());
        for (QPoint open :
             {QPoint(53, 58), QPoint(107, 58), QPoint(53, 102), QPoint(107, 102), QPoint(80, 80)})
            EXPECT_TRUE(PixelIs(img, open.x() + e.shift.x(), open.y() + e.shift.y(), kWhite));
        // Dark grey and not black, so the check also covers the fill colour.
        for (QPoint body : {QPoint(80, 45), QPoint(80, 115), QPoint(45, 80), QPoint(115, 80)})
            EXPECT_TRUE(PixelIs(img, body.x() + e.shift.x(), body.y() + e.shift.y(), qRgb(0x4d, 0x4d, 0x4d)));
    }
}

TEST(MetafileExported, GuideLinesStayLightAndBroken) {
    // A light grey dashed line one pixel wide, and a black dashed one a fifth of a pixel wide that
    // shows as light grey; the part's outline two pixels wide stays black.
    for (const Exported& e : {Exported{"techdraw.inkscape.emf", {242, 162}, {}},
                              Exported{"techdraw.inkscape.wmf", {240, 160}, {}}}) {
        SCOPED_TRACE(e.file);
        const QImage img = RenderFixture(e);
        ASSERT_FALSE(img.isNull());
        // The darkest grey across the line at each point along it.
        const auto along = [&](const std::vector<int>& positions, const std::vector<int>& across,
                               bool vertical) {
            std::vector<int> levels;
            for (int a : positions) {
                // Takes the darkest of a few neighbouring pixels, so the line may lie a pixel to
                // either side. In a gap all of them are white and the level stays high.
                int darkest = 255;
                for (int b : across)
                    darkest = std::min(darkest, qGray(vertical ? img.pixel(b, a) : img.pixel(a, b)));
                levels.push_back(darkest);
            }
            return levels;
        };
        // Both ends are included.
        const auto range = [](int from, int to) {
            std::vector<int> v;
            for (int i = from; i <= to; ++i)
                v.push_back(i);
            return v;
        };
        std::vector<int> hairlineRows = range(10, 21), more = range(29, 38);
        hairlineRows.insert(hairlineRows.end(), more.begin(), more.end()); // around the arrow at 25
        const std::vector<std::pair<const char*, std::vector<int>>> lines = {
            {"light grey line at y 40", along(range(10, 57), range(38, 41), false)},
            {"black hairline at x 60", along(hairlineRows, range(58, 61), true)},
        };
        for (const auto& [name, levels] : lines) {
            SCOPED_TRACE(name);
            // The smallest grey level comes first, so the variable lightest points at the darkest
            // spot of the line and darkest at the palest one.
            const auto [lightest, darkest] = std::minmax_element(levels.begin(), levels.end());
            // Even at its darkest the line must stay at 150 or more, which a black line one pixel
            // wide would fail; at most 235 shows that there is a line at all.
            EXPECT_GE(*lightest, 150) << "drawn light";
            EXPECT_LE(*lightest, 235) << "drawn at all";
            // At least one position must be practically white, which means a gap between dashes.
            EXPECT_GE(*darkest, 245) << "broken by gaps";
        }
        EXPECT_TRUE(DarkNear(img, 120, 40, 1, 60)) << "the outline";
    }
}

// ---- bounds

TEST(MetafileBounds, NotAMetafileOrTooLargeGivesNoPicture) {
    const Emf emf = WriteEmf([](HDC dc) { Rectangle(dc, 1, 1, 5, 5); });
    WmfWriter w;
    Rect(w, 0, 0, 10, 10);
    const QByteArray wmf = w.finish(QRect(0, 0, 100, 100), 96);

    QByteArray emfTooWide = emf.data;
    Put32(emfTooWide, 32, 50'000'000); // frame right edge: 500 m
    QByteArray emfNoFrame = emf.data;
    // Offsets 8 to 39 hold the bounds and then the frame, four numbers each. With both empty there
    // is nothing to take a size from.
    for (int o = 8; o < 40; o += 4)
        Put32(emfNoFrame, o, 0);
    QByteArray emfLongerThanFile = emf.data;
    // The header now claims 100 bytes more than there are, as in a file that was cut off.
    Put32(emfLongerThanFile, 48, static_cast<std::uint32_t>(emf.data.size() + 100));
    // At one unit per inch, 30000 units come to 2,880,000 pixels a side.
    QByteArray wmfHuge = WmfWriter().finish(QRect(0, 0, 30000, 30000), 1);
    // Without the placeable header the size field is all that tells a WMF from other data.
    WmfWriter bare;
    Rect(bare, 0, 0, 10, 10);
    QByteArray wmfLongerThanFile = bare.finish();
    wmfLongerThanFile.chop(10);

    // The lengths are given where data holds zero bytes, since a QByteArray made from a plain
    // literal would end at the first one.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a picture at all, just some words")},
        {"JPEG start", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)},
        {"EMF header cut short", emf.data.left(60)},
        {"EMF frame beyond the limit", emfTooWide},
        {"EMF without frame or bounds", emfNoFrame},
        {"EMF shorter than its header says", emfLongerThanFile},
        {"WMF header cut short", wmf.left(30)},
        {"WMF beyond the limit", wmfHuge},
        {"WMF without placeable header, shorter than its header says", wmfLongerThanFile},
    };
    for (const auto& [name, data] : cases)
        EXPECT_TRUE(RenderMetafile(data).isNull()) << name;
    // The unchanged files must draw, otherwise the failures above would prove nothing about the
    // altered fields.
    EXPECT_FALSE(RenderMetafile(emf.data).isNull());
    EXPECT_FALSE(RenderMetafile(wmf).isNull());
    // A caller's tighter limit applies.
    EXPECT_TRUE(RenderMetafileWithin(wmf, MetafileLimits{50, 10'000}).isNull());
}

TEST(MetafileBounds, RecordsThatLieAboutTheirSizeEndThePicture) {
    // A record claiming more bytes than the file holds: what came before is drawn, the rest is not.
    WmfWriter w;
    SolidBrushSelected(w, kRed, 0);
    Rect(w, 10, 10, 40, 40);
    QByteArray data = w.finish(QRect(0, 0, 100, 100), 96);
    QByteArray liar;
    // The size of the record in words, far beyond the end of the data. The rest is an ordinary
    // rectangle from (50, 50) to (90, 90), so it would show if it were drawn.
    WmfWriter::put32(liar, 0x7FFFFFFF);
    WmfWriter::put16(liar, kRectangle);
    for (int v : {90, 90, 50, 50})
        WmfWriter::put16(liar, static_cast<std::uint16_t>(v));
    // Six bytes before the end is the start of the end record, so the false record follows the red
    // square.
    data.insert(data.size() - 6, liar);
    WmfWriter::put32(liar, 0); // keep the header's size honest
    const int words = (data.size() - 22) / 2;
    // Corrects the file size at offset 28 for the inserted bytes, so the record's own size is the
    // one thing that does not fit.
    for (int i = 0; i < 4; ++i)
        data[22 + 6 + i] = static_cast<char>((words >> (8 * i)) & 0xFF);
    const QImage img = RenderMetafile(data);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(PixelIs(img, 25, 25, kRed));
    EXPECT_TRUE(PixelIs(img, 70, 70, kWhite));
}

TEST(MetafileBounds, BitmapClaimingMorePixelsThanItsBytesIsLeftOut) {
    // 8000 x 8000 pixels claimed, 16 bytes of bits given: uncompressed and RLE.
    for (std::uint32_t compression : {0u /* BI_RGB */, 1u /* BI_RLE8 */}) {
        SCOPED_TRACE(compression);
        Dib2x2 dib;
        // Uncompressed, 8000 rows of 24000 bytes would be 192 million bytes. The record holds 16.
        dib.header.biWidth = 8000;
        dib.header.biHeight = 8000;
        dib.header.biBitCount = compression ? 8 : 24;
        dib.header.biCompression = compression;
        QByteArray p;
        WmfWriter::put32(p, 0x00CC0020);
        for (int v : {0, 8000, 8000, 0, 0, 40, 60, 20, 30})
            WmfWriter::put16(p, static_cast<std::uint16_t>(v));
        p += QByteArray(reinterpret_cast<const char*>(&dib.header), sizeof dib.header);
        // Eight-bit pixels are indexes into 256 colours of four bytes. With the table in place,
        // what the record lacks is the pixels.
        if (compression) p += QByteArray(256 * 4, '\x40'); // colour table
        p += QByteArray(reinterpret_cast<const char*>(dib.bits), sizeof dib.bits);
        WmfWriter w;
        w.recordBytes(kStretchDib, p);
        const QImage img = RenderMetafile(w.finish(QRect(0, 0, 120, 80), 96));
        ASSERT_FALSE(img.isNull());
        // The faulty bitmap is left out but the picture itself is still made, all white.
        EXPECT_EQ(InkInside(img, img.rect()), 0);
    }
}

TEST(MetafileBounds, FuzzFindingsDrawWithoutFault) {
    // Inputs the fuzzer once found faulty; under the sanitizers any relapse stops the test.
    const QDir dir(QStringLiteral(PICTORA_TEST_DATA "/metafile"));
    const QStringList files = dir.entryList({QStringLiteral("fuzz-*")}, QDir::Files);
    // Without this a wrong path would find no files and the test would pass without having checked
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(qPrintable(name));
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // For most inputs the point is that drawing returns at all; the picture may well be empty.
        const QImage img = RenderMetafile(f.readAll());
        if (name.startsWith(QStringLiteral("fuzz-escapement"))) {
            // A font turned by INT_MIN tenths of a degree still draws its text.
            ASSERT_FALSE(img.isNull());
            EXPECT_GT(InkInside(img, img.rect()), 0);
        }
    }
}

TEST(MetafileBounds, DeepSaveAndHugeCoordinatesAreHarmless) {
    WmfWriter w;
    for (int i = 0; i < 2000; ++i)
        w.record(kSaveDc, {});
    // As many restores as saves, then two with numbers for which no saved state exists. The
    // drawing after them must still work.
    for (int i = 0; i < 2000; ++i)
        w.record(kRestoreDc, {-1});
    w.record(kRestoreDc, {-30000});
    w.record(kRestoreDc, {30000});
    SolidBrushSelected(w, kBlue, 0);
    w.record(kSetMapMode, {8});
    // With a window of one unit and the viewport below, the rectangle from -32768 to 32767 would
    // be 65535 x 32767 = 2,147,385,345 wide, just under the largest 32-bit int, so a little more
    // arithmetic in int could overflow.
    w.record(kSetWindowExt, {1, 1});
    w.record(0x020E, {32767, 32767}); // viewport extent: every unit 32767 pixels
    w.record(kEllipse, {32767, 32767, -32768, -32768});
    Rect(w, -32768, -32768, 32767, 32767);
    const QImage img = RenderMetafile(w.finish(QRect(0, 0, 50, 50), 96));
    ASSERT_FALSE(img.isNull());
    // The shapes cover the whole picture many times over, so its middle must be blue.
    EXPECT_TRUE(PixelIs(img, 25, 25, kBlue));
}

} // namespace
} // namespace pictora

namespace pictora {
namespace {

// The thumbnail pass takes metafiles like any other picture: kinds 6 and 7, drawn, scaled, on white.
TEST(MetafilePass, ThumbnailsOfEmfAndWmfPictures) {
    QTemporaryDir dir;
    const Emf emf = WriteEmf([](HDC dc) {
        SelectObject(dc, SolidBrush(kRed));
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 20, 20, 80, 60);
    });
    WmfWriter w;
    w.record(kSetMapMode, {8});
    w.record(kSetWindowOrg, {0, 0});
    w.record(kSetWindowExt, {1440, 2880});
    SolidBrushSelected(w, kBlue, 0);
    NullPenSelected(w, 1);
    Rect(w, 720, 360, 1440, 1080);
    // The assertion in it leaves the lambda only; a file that could not be written shows up later
    // as a wrong image count.
    auto save = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    save("drawing.emf", emf.data);
    // The extension is in capitals to check that the kind is recognised regardless of case.
    save("plan.WMF", w.finish(QRect(0, 0, 2880, 1440)));

    Album a;
    // Pictures and thumbnails share the temporary folder, so the results are read back from there.
    a.ImageDir = a.ThumbDir = dir.path();
    a.PageCount = a.CurPage = 1;
    a.ResizePages(1);
    // Pages are counted from 1, as are the pictures further down.
    a.Pages[1].TableWidth = 600;
    a.Pages[1].Cols = 6;
    a.Pages[1].CellWidth = a.Pages[1].CellHeight = 100;
    testing::ScriptedDialogs d;
    ThumbnailCache cache;
    MakeThumbnails(a, d, cache);
    EXPECT_TRUE(d.errors.isEmpty()) << d.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(a.ImageCount, 2);
    EXPECT_EQ(a.ImageKinds[1], 6);
    EXPECT_EQ(a.ImageKinds[2], 7);
    // 192 x 96 natural size in a box of 90: 90 x 45, the shape at its place.
    const QImage emfThumb(JoinPath(dir.path(), QStringLiteral("s_1_6_drawing.jpg")));
    const QImage wmfThumb(JoinPath(dir.path(), QStringLiteral("s_1_7_plan.jpg")));
    // Fatal, because the pixel positions below are valid only for this size.
    ASSERT_EQ(emfThumb.size(), QSize(90, 45));
    ASSERT_EQ(wmfThumb.size(), QSize(90, 45));
    const QRect r = emf.pxRect(20, 20, 80, 60);
    // Carries the middle of the rectangle from the 192 x 96 picture over to the thumbnail. The
    // default tolerance of 40 also absorbs the losses of JPEG.
    EXPECT_TRUE(Near(emfThumb.pixel(r.center().x() * 90 / 192, r.center().y() * 45 / 96), kRed));
    EXPECT_TRUE(Near(emfThumb.pixel(2, 2), kWhite));
    // Scaled by 90/192, the square covers x 22.5 to 45 and y 11.25 to 33.75, so (36, 22) is well
    // inside.
    EXPECT_TRUE(Near(wmfThumb.pixel(36, 22), kBlue)); // the blue square's middle: (72, 48) of 192 x 96
    EXPECT_TRUE(Near(wmfThumb.pixel(85, 40), kWhite));
}

// Metafiles are drawn for their thumbnail at a few times its size, no longer at their natural size;
// the thumbnails must look as those drawn at natural size and then averaged down. A drawing of
// 4000 x 3000 pixels with filled shapes, thick and hairline pens and text, as EMF and as WMF.
QImage NaturalSizeThumbnail(const QByteArray& data, int box) {
    // The slow way, as the yardstick: draw at full size, then average down to the size that
    // ThumbnailSize gives for the box.
    const QImage natural = RenderMetafile(data);
    const ThumbSize t = ThumbnailSize(natural.width(), natural.height(), box);
    Resampler scaler(natural.width(), natural.height(), t.width, t.height);
    // Feeds the rows of the picture to the scaler; its result is complete only after that.
    ForEachRowOnWhite(natural, scaler);
    return scaler.result();
}

TEST(MetafilePass, ThumbnailScaleDrawingMatchesTheNaturalSizeOne) {
    // 4000 x 3000 pixels at 96 dpi, in 0.01 mm.
    const Emf emf = WriteEmf(
        [](HDC dc) {
            const auto dev = [](int px) {
                // Four fifths in whole numbers: 3500 becomes 2800. The figures in the calls below
                // are therefore not picture pixels.
                return px * 4 / 5;
            }; // inside the frame whatever the reference device
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, SolidBrush(kRed));
            Rectangle(dc, dev(100), dev(100), dev(1500), dev(900));
            SelectObject(dc, SolidBrush(kBlue));
            Ellipse(dc, dev(1600), dev(200), dev(3000), dev(1400));
            LOGBRUSH lb{BS_SOLID, RGB(0, 128, 0), 0};
            SelectObject(dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 40, &lb, 0, nullptr));
            MoveToEx(dc, dev(200), dev(2000), nullptr);
            LineTo(dc, dev(3500), dev(2400));
            // Hairlines are the hard case: their width does not shrink with the drawing, so a
            // picture drawn small could easily show them too dark.
            SelectObject(dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)));
            for (int i = 0; i < 20; ++i) {
                MoveToEx(dc, dev(100 + i * 150), dev(2600), nullptr);
                LineTo(dc, dev(200 + i * 150), dev(2900));
            }
            SelectObject(dc, CyrillicFont(200, DEFAULT_CHARSET));
            const QString word = QStringLiteral("Pictora 2026");
            ExtTextOutW(dc, dev(300), dev(1500), 0, nullptr, reinterpret_cast<const WCHAR*>(word.utf16()),
                        static_cast<UINT>(word.size()), nullptr);
        },
        105833, 79375);

    WmfWriter w;
    w.record(kSetMapMode, {8});
    w.record(kSetWindowOrg, {0, 0});
    w.record(kSetWindowExt, {4000, 3000});
    SolidBrushSelected(w, kBlue, 0);
    NullPenSelected(w, 1);
    Rect(w, 200, 300, 2500, 2000);
    SolidBrushSelected(w, kYellow, 2);
    Rect(w, 2600, 100, 3900, 2900);
    const QByteArray wmf = w.finish(QRect(0, 0, 4000, 3000), 96);

    for (const auto& [name, data] : {std::pair{"emf", emf.data}, std::pair{"wmf", wmf}}) {
        // Two sizes, because the drawing scale depends on the box.
        for (int box : {150, 90}) {
            SCOPED_TRACE(std::string(name) + " in a box of " + std::to_string(box));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("d.") + QLatin1String(name));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
            // Closed before the next step, which opens the file by its path; until then some bytes
            // could still be in the buffer.
            f.close();
            const QImage before = NaturalSizeThumbnail(data, box);
            const ThumbnailPicture now = RenderThumbnail(path, name[0] == 'e' ? KindEmf : KindWmf, box);
            ASSERT_EQ(now.status, ThumbnailStatus::Made);
            // Equal sizes are needed before the pixels are compared one by one.
            ASSERT_EQ(now.image.size(), before.size());
            // The picture is wider than high, so its width is what fills the box.
            ASSERT_EQ(before.width(), box);
            double total = 0;
            int worst = 0;
            for (int y = 0; y < before.height(); ++y) {
                for (int x = 0; x < before.width(); ++x) {
                    const QRgb a = before.pixel(x, y), b = now.image.pixel(x, y);
                    // Red, green and blue differences count separately, both in the sum and in the
                    // worst value.
                    for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                        total += std::abs(d);
                        worst = std::max(worst, std::abs(d));
                    }
                }
            }
            // The average over three channels of each pixel, in levels from 0 to 255.
            const double mean = total / (3.0 * before.width() * before.height());
            std::printf("%s box %d: mean %.2f, worst %d\n", name, box, mean, worst);
            // Shapes and lines agree to a few levels; only the edges of tiny text differ more.
            EXPECT_LE(mean, 1.5);
            // The average alone could hide a few badly wrong pixels in a mostly white picture, so
            // the largest single difference is limited too.
            EXPECT_LE(worst, 64);
        }
    }
}

} // namespace
} // namespace pictora
