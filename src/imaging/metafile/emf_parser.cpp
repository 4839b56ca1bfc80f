/*
 * Plays an EMF file, a chain of records that each open with a 32-bit type and a 32-bit size, onto
 * an image. ReadEmfHeader checks the first record and works out the device resolution; from that
 * Geometry derives the frame and natural size, for both EmfNaturalSize and PlayEmf, so the two
 * agree. PlayEmf then walks the records and EmfPlayer::play turns them into calls on one
 * GdiPlayer, which carries the drawing state from record to record. Field offsets count from the
 * record's start, so a record's own data begins at 8, and a field beyond its end reads as zero.
 */
#include "imaging/metafile/emf_parser.h"

#include "imaging/metafile/dib.h"
#include "imaging/metafile/fields.h"
#include "imaging/metafile/gdi_player.h"

#include <QByteArray>

#include <cmath>

namespace pictora::metafile {
namespace {

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
// The header's handle count is a 16-bit number, at most 65535, so slot 65536 lies outside any
// table it can declare.
constexpr int kMaxHandles = 65536;
constexpr std::uint32_t kStockBit = 0x80000000u;

// The values are the record types in the file and mostly count up by themselves, so a name added
// or dropped in the middle would shift those after it. Explicit numbers restart the count after
// the gaps, at 70, 108, 114 and 116.
enum Emr : std::uint32_t {
    kHeader = 1,
    kPolyBezier,
    kPolygon,
    kPolyline,
    kPolyBezierTo,
    kPolylineTo,
    kPolyPolyline,
    kPolyPolygon,
    kSetWindowExtEx,
    kSetWindowOrgEx,
    kSetViewportExtEx,
    kSetViewportOrgEx,
    kSetBrushOrgEx,
    kEof,
    kSetPixelV,
    kSetMapperFlags,
    kSetMapMode,
    kSetBkMode,
    kSetPolyFillMode,
    kSetRop2,
    kSetStretchBltMode,
    kSetTextAlign,
    kSetColorAdjustment,
    kSetTextColor,
    kSetBkColor,
    kOffsetClipRgn,
    kMoveToEx,
    kSetMetaRgn,
    kExcludeClipRect,
    kIntersectClipRect,
    kScaleViewportExtEx,
    kScaleWindowExtEx,
    kSaveDc,
    kRestoreDc,
    kSetWorldTransform,
    kModifyWorldTransform,
    kSelectObject,
    kCreatePen,
    kCreateBrushIndirect,
    kDeleteObject,
    kAngleArc,
    kEllipse,
    kRectangle,
    kRoundRect,
    kArc,
    kChord,
    kPie,
    kSelectPalette,
    kCreatePalette,
    kSetPaletteEntries,
    kResizePalette,
    kRealizePalette,
    kExtFloodFill,
    kLineTo,
    kArcTo,
    kPolyDraw,
    kSetArcDirection,
    kSetMiterLimit,
    kBeginPath,
    kEndPath,
    kCloseFigure,
    kFillPath,
    kStrokeAndFillPath,
    kStrokePath,
    kFlattenPath,
    kWidenPath,
    kSelectClipPath,
    kAbortPath,
    kGdiComment = 70,
    kFillRgn,
    kFrameRgn,
    kInvertRgn,
    kPaintRgn,
    kExtSelectClipRgn,
    kBitBlt,
    kStretchBlt,
    kMaskBlt,
    kPlgBlt,
    kSetDiBitsToDevice,
    kStretchDiBits,
    kExtCreateFontIndirectW,
    kExtTextOutA,
    kExtTextOutW,
    kPolyBezier16,
    kPolygon16,
    kPolyline16,
    kPolyBezierTo16,
    kPolylineTo16,
    kPolyPolyline16,
    kPolyPolygon16,
    kPolyDraw16,
    kCreateMonoBrush,
    kCreateDibPatternBrushPt,
    kExtCreatePen,
    kSmallTextOut = 108,
    kAlphaBlend = 114,
    kTransparentBlt = 116,
};

// Left, top, right and bottom as signed 32-bit numbers. The corners are taken as they come, so
// width and height may be negative.
QRectF Rect(Bytes rec, std::size_t o) {
    return QRectF(QPointF(rec.i32(o), rec.i32(o + 4)), QPointF(rec.i32(o + 8), rec.i32(o + 12)));
}

// An object table slot number; out-of-range numbers stay out of range without overflowing int.
int Slot(Bytes rec, std::size_t o) {
    // The limit is applied while the number is still unsigned: 0xFFFFFFFF becomes 65536, not -1.
    return static_cast<int>(std::min<std::uint32_t>(rec.u32(o), kMaxHandles));
}

QPointF Point(Bytes rec, std::size_t o) {
    return QPointF(rec.i32(o), rec.i32(o + 4));
}

// The six floats of the file's matrix stand in the order QTransform takes them: the four factors
// row by row, then the two offsets.
QTransform Xform(Bytes rec, std::size_t o) {
    return QTransform(rec.f32(o), rec.f32(o + 4), rec.f32(o + 8), rec.f32(o + 12), rec.f32(o + 16),
                      rec.f32(o + 20));
}

// Rectangles of RGNDATA at offset o, limited to what the record holds.
std::vector<QRectF> RegionRects(Bytes rec, std::size_t o) {
    const std::uint32_t count = rec.u32(o + 8);
    std::vector<QRectF> rects;
    // The rectangles follow a 32-byte header, 16 bytes apiece. The first test bounds count before
    // it is multiplied or reserved. In an 80-byte record with o at 16, a count of 5 passes it, but
    // the second test allows 2, since 32 bytes are left. Too large a count gives no rectangles at
    // all, not the ones that fit.
    if (count > rec.size() / 16 || !rec.has(o + 32, std::size_t{count} * 16)) return rects;
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QRectF r = Rect(rec, o + 32 + std::size_t{i} * 16);
        rects.push_back(r);
    }
    return rects;
}

class EmfPlayer {
public:
    EmfPlayer(const EmfHeader& h, QImage& target, const QTransform& deviceToImage)
        : gdi_(target, deviceToImage, h.pixelsPerMm.width(), h.pixelsPerMm.height(), h.handles) {}

    // Returns false at the end-of-file record.
    bool play(std::uint32_t type, Bytes rec);

private:
    // In these methods wide means 32-bit numbers (for text, 16-bit characters), as against the
    // 16-bit or one-byte form of the same record.
    void polyRecord(std::uint32_t type, Bytes rec, bool wide);
    void polyPolyRecord(Bytes rec, bool wide, bool closed);
    void polyDrawRecord(Bytes rec, bool wide);
    void textRecord(Bytes rec, bool wide);
    void smallTextRecord(Bytes rec);
    void bitmapRecord(std::uint32_t type, Bytes rec);
    void createFont(Bytes rec);
    void createExtPen(Bytes rec);
    QImage dibAt(Bytes rec, std::size_t offBmiField, bool keepAlpha = false) const;

    GdiPlayer gdi_;
};

bool EmfPlayer::play(std::uint32_t type, Bytes rec) {
    switch (type) {
    case kEof:
        return false;
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
        polyRecord(type, rec, true);
        break;
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
        // The five 16-bit types follow one another in the same order as their 32-bit twins, so a
        // shift maps them: kPolygon16 is 86, and 86 - 85 + 2 gives 3, kPolygon.
        polyRecord(type - kPolyBezier16 + kPolyBezier, rec, false);
        break;
    case kPolyPolyline:
        polyPolyRecord(rec, true, false);
        break;
    case kPolyPolygon:
        polyPolyRecord(rec, true, true);
        break;
    case kPolyPolyline16:
        polyPolyRecord(rec, false, false);
        break;
    case kPolyPolygon16:
        polyPolyRecord(rec, false, true);
        break;
    case kPolyDraw:
        polyDrawRecord(rec, true);
        break;
    case kPolyDraw16:
        polyDrawRecord(rec, false);
        break;
    case kSetWindowExtEx:
        gdi_.setWindowExt(rec.i32(8), rec.i32(12));
        break;
    case kSetWindowOrgEx:
        gdi_.setWindowOrg(rec.i32(8), rec.i32(12));
        break;
    case kSetViewportExtEx:
        gdi_.setViewportExt(rec.i32(8), rec.i32(12));
        break;
    case kSetViewportOrgEx:
        gdi_.setViewportOrg(rec.i32(8), rec.i32(12));
        break;
    case kScaleViewportExtEx:
        gdi_.scaleViewportExt(rec.i32(8), rec.i32(12), rec.i32(16), rec.i32(20));
        break;
    case kScaleWindowExtEx:
        gdi_.scaleWindowExt(rec.i32(8), rec.i32(12), rec.i32(16), rec.i32(20));
        break;
    case kSetPixelV:
        gdi_.setPixel(Point(rec, 8), ColorRef(rec.u32(16)));
        break;
    case kSetMapMode:
        gdi_.setMapMode(rec.i32(8));
        break;
    case kSetBkMode:
        gdi_.setBkMode(rec.i32(8));
        break;
    case kSetPolyFillMode:
        gdi_.setPolyFillMode(rec.i32(8));
        break;
    case kSetTextAlign:
        gdi_.setTextAlign(rec.u32(8));
        break;
    case kSetTextColor:
        gdi_.setTextColor(ColorRef(rec.u32(8)));
        break;
    case kSetBkColor:
        gdi_.setBkColor(ColorRef(rec.u32(8)));
        break;
    case kOffsetClipRgn:
        gdi_.offsetClip(rec.i32(8), rec.i32(12));
        break;
    case kMoveToEx:
        gdi_.moveTo(Point(rec, 8));
        break;
    case kExcludeClipRect:
        gdi_.excludeClipRect(Rect(rec, 8));
        break;
    case kIntersectClipRect:
        gdi_.intersectClipRect(Rect(rec, 8));
        break;
    case kSaveDc:
        gdi_.saveDc();
        break;
    case kRestoreDc:
        gdi_.restoreDc(rec.i32(8));
        break;
    case kSetWorldTransform:
        gdi_.setWorldTransform(Xform(rec, 8));
        break;
    case kModifyWorldTransform:
        // The mode comes after the matrix, whose six floats fill bytes 8 to 31.
        gdi_.modifyWorldTransform(Xform(rec, 8), rec.i32(32));
        break;
    case kSelectObject: {
        const std::uint32_t ih = rec.u32(8);
        // With the top bit set the rest of the number names a stock object; otherwise it is a slot
        // in the file's own object table.
        if (ih & kStockBit)
            gdi_.selectStockObject(ih & ~kStockBit);
        else
            gdi_.selectObject(Slot(rec, 8));
        break;
    }
    case kCreatePen: {
        Pen p;
        p.style = rec.u32(12);
        // The width is stored as a point whose x counts; its y at 20 is passed over, which is why
        // the colour sits at 24.
        p.width = rec.i32(16);
        p.color = ColorRef(rec.u32(24));
        gdi_.setObject(Slot(rec, 8), p);
        break;
    }
    case kExtCreatePen:
        createExtPen(rec);
        break;
    case kCreateBrushIndirect: {
        Brush b;
        b.style = rec.u32(12);
        b.color = ColorRef(rec.u32(16));
        b.hatch = rec.u32(20);
        gdi_.setObject(Slot(rec, 8), b);
        break;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt: {
        Brush b;
        // Style 5 is a bitmap pattern. When the bitmap can't be decoded the brush turns solid, so
        // the slot still holds a brush for later records to select.
        b.style = 5;
        b.pattern = dibAt(rec, 16);
        if (b.pattern.isNull()) b.style = 0;
        gdi_.setObject(Slot(rec, 8), b);
        break;
    }
    case kCreatePalette:
        // The palette's colours are not read, but its slot is filled so that the number is taken,
        // as the file expects.
        gdi_.setObject(Slot(rec, 8), Placeholder{});
        break;
    case kExtCreateFontIndirectW:
        createFont(rec);
        break;
    case kDeleteObject:
        gdi_.deleteObject(Slot(rec, 8));
        break;
    case kAngleArc:
        gdi_.angleArc(Point(rec, 8), rec.u32(16), rec.f32(20), rec.f32(24));
        break;
    case kEllipse:
        gdi_.ellipse(Rect(rec, 8));
        break;
    case kRectangle:
        gdi_.rectangle(Rect(rec, 8));
        break;
    case kRoundRect:
        gdi_.roundRect(Rect(rec, 8), rec.i32(24), rec.i32(28));
        break;
    case kArc:
        gdi_.arc(Rect(rec, 8), Point(rec, 24), Point(rec, 32), GdiPlayer::ArcKind::Arc);
        // The four arc records share one layout: the ellipse's box, then the points that give the
        // start and end directions.
        break;
    case kArcTo:
        gdi_.arc(Rect(rec, 8), Point(rec, 24), Point(rec, 32), GdiPlayer::ArcKind::ArcTo);
        break;
    case kChord:
        gdi_.arc(Rect(rec, 8), Point(rec, 24), Point(rec, 32), GdiPlayer::ArcKind::Chord);
        break;
    case kPie:
        gdi_.arc(Rect(rec, 8), Point(rec, 24), Point(rec, 32), GdiPlayer::ArcKind::Pie);
        break;
    case kLineTo:
        gdi_.lineTo(Point(rec, 8));
        break;
    case kSetArcDirection:
        gdi_.setArcDirection(rec.i32(8));
        break;
    case kBeginPath:
        gdi_.beginPath();
        break;
    case kEndPath:
        gdi_.endPath();
        break;
    case kCloseFigure:
        gdi_.closeFigure();
        break;
    case kFillPath:
        gdi_.fillPath();
        break;
    case kStrokeAndFillPath:
        gdi_.strokeAndFillPath();
        break;
    case kStrokePath:
        gdi_.strokePath();
        break;
    case kSelectClipPath:
        gdi_.selectClipPath(rec.i32(8));
        break;
    case kAbortPath:
        gdi_.abortPath();
        break;
    case kExtSelectClipRgn: {
        const std::uint32_t cb = rec.u32(8);
        // Fewer than 32 bytes can't hold a region header, so the list is empty then; the combine
        // mode at 12 is passed on either way.
        gdi_.selectClipRects(cb >= 32 ? RegionRects(rec, 16) : std::vector<QRectF>{}, rec.i32(12));
        break;
    }
    case kFillRgn:
        gdi_.fillRects(RegionRects(rec, 32), Slot(rec, 28));
        break;
    case kPaintRgn:
        // This record names no brush, so its region starts four bytes earlier than FillRgn's and
        // no slot is passed.
        gdi_.fillRects(RegionRects(rec, 28), std::nullopt);
        break;
    case kExtTextOutA:
        textRecord(rec, false);
        break;
    case kExtTextOutW:
        textRecord(rec, true);
        break;
    case kSmallTextOut:
        smallTextRecord(rec);
        break;
    case kBitBlt:
    case kStretchBlt:
    case kStretchDiBits:
    case kSetDiBitsToDevice:
    case kAlphaBlend:
    case kTransparentBlt:
        bitmapRecord(type, rec);
        break;
    default:
        break; // comments (EMF+ among them), palettes and records without a picture effect
    }
    // An unhandled type counts as played, so the walk goes on to the next record.
    return true;
}

void EmfPlayer::polyRecord(std::uint32_t type, Bytes rec, bool wide) {
    // Bytes 8 to 23 hold the record's bounding box, which is not needed; the point count and the
    // points follow it.
    const QPolygonF pts = ReadPoints(rec, 28, rec.u32(24), wide);
    switch (type) {
    case kPolyBezier:
        gdi_.polyBezier(pts);
        break;
    case kPolygon:
        gdi_.polygon(pts);
        break;
    case kPolyline:
        gdi_.polyline(pts);
        break;
    case kPolyBezierTo:
        gdi_.polyBezierTo(pts);
        break;
    case kPolylineTo:
        gdi_.polylineTo(pts);
        break;
    default:
        break;
    }
}

void EmfPlayer::polyPolyRecord(Bytes rec, bool wide, bool closed) {
    const std::uint32_t polys = rec.u32(24), total = rec.u32(28);
    // Bounding polys by the record's size first keeps the product from overflowing where size_t
    // has 32 bits.
    if (polys > rec.size() / 4 || !rec.has(32, std::size_t{polys} * 4)) return;
    // The point counts of the parts stand in front of the points. Two parts of 3 and 4 points put
    // the points at 40; the first part takes points 0 to 2, the second 3 to 6.
    const std::size_t pointsAt = 32 + std::size_t{polys} * 4;
    const QPolygonF all = ReadPoints(rec, pointsAt, total, wide);
    // With fewer points than promised the parts could not be cut where the counts say, so the
    // record is dropped.
    if (all.size() != static_cast<qsizetype>(total)) return;
    std::vector<QPolygonF> parts;
    qsizetype at = 0;
    for (std::uint32_t i = 0; i < polys; ++i) {
        const std::uint32_t n = rec.u32(32 + std::size_t{i} * 4);
        // Nothing is drawn until the counts have been checked, so a wrong one drops the whole
        // record instead of leaving half a figure.
        if (n > static_cast<std::uint32_t>(all.size() - at)) return;
        parts.push_back(all.mid(at, n));
        at += n;
    }
    // Closed parts go over in one call, so that they can be filled as one shape with holes. Open
    // lines have no fill and can go one by one.
    if (closed) {
        gdi_.polyPolygon(parts);
    } else {
        for (const QPolygonF& p : parts)
            gdi_.polyline(p);
    }
}

void EmfPlayer::polyDrawRecord(Bytes rec, bool wide) {
    const std::uint32_t count = rec.u32(24);
    const QPolygonF pts = ReadPoints(rec, 28, count, wide);
    if (pts.size() != static_cast<qsizetype>(count)) return;
    // One type byte per point follows the points: 10 points put the types at 108 with 32-bit
    // coordinates and at 68 with 16-bit ones. The count has to match pts exactly, as types and
    // points are paired by index.
    const std::size_t typesAt = 28 + std::size_t{count} * (wide ? 8 : 4);
    if (!rec.has(typesAt, count)) return;
    std::vector<unsigned char> types(rec.data() + typesAt, rec.data() + typesAt + count);
    gdi_.polyDraw(pts, types);
}

void EmfPlayer::createFont(Bytes rec) {
    Font f;
    // The font description starts at 12, after the slot number. The orientation at 24 and the
    // precision and quality bytes at 36 to 39 are not used.
    f.height = rec.i32(12);
    f.width = rec.i32(16);
    f.escapement = rec.i32(20);
    f.weight = rec.i32(28);
    f.italic = rec.u8(32);
    f.underline = rec.u8(33);
    f.strikeout = rec.u8(34);
    f.charset = rec.u8(35);
    f.face = ReadUtf16Name(rec, 40, 32);
    gdi_.setObject(Slot(rec, 8), f);
}

void EmfPlayer::createExtPen(Bytes rec) {
    constexpr std::uint32_t kBsNull = 1, kBsDibPattern = 5, kBsDibPatternPt = 6;
    // The bitmap's offsets and sizes fill bytes 12 to 27, the pen's own fields start at 28, and
    // the dash list is last because its length varies.
    Pen p;
    p.extended = true;
    p.style = rec.u32(28);
    p.width = rec.u32(32);
    const std::uint32_t brushStyle = rec.u32(36);
    p.color = ColorRef(rec.u32(40));
    // The low four bits of the style are the line style, and 5 is the null pen. The bits above,
    // for caps and joins, are kept: 0x10200 becomes 0x10205.
    if (brushStyle == kBsNull) p.style = (p.style & ~0xFu) | 5;
    // A pattern brush's colour field says how to read the bitmap's colours, so the pen draws with the
    // bitmap the record carries (a solid or hatched pen brush draws in its colour).
    if (brushStyle == kBsDibPattern || brushStyle == kBsDibPatternPt) {
        p.pattern = dibAt(rec, 12);
        // Without its bitmap the pen draws in black, since the colour field held no colour.
        if (p.pattern.isNull()) p.color = qRgb(0, 0, 0);
    }
    const std::uint32_t entries = rec.u32(48);
    // More than 16 entries, or entries that run past the record, leave the dash list empty; the
    // pen itself is still made.
    if (entries <= 16 && rec.has(52, std::size_t{entries} * 4))
        for (std::uint32_t i = 0; i < entries; ++i)
            p.dashes.push_back(rec.u32(52 + std::size_t{i} * 4));
    gdi_.setObject(Slot(rec, 8), p);
}

void EmfPlayer::textRecord(Bytes rec, bool wide) {
    // The text block follows the bounding box, the graphics mode at 24 and two scale factors. The
    // offsets inside it count from the record's start, not from the block.
    constexpr std::size_t kText = 36; // EMRTEXT
    const QPointF ref = Point(rec, kText);
    const std::uint32_t chars = rec.u32(kText + 8), offString = rec.u32(kText + 12),
                        options = rec.u32(kText + 16);
    const QRectF rect = Rect(rec, kText + 20);
    const std::uint32_t offDx = rec.u32(kText + 36);
    const std::size_t unit = wide ? 2 : 1;
    // chars is held to the record's size before it is multiplied, so the byte count stays small
    // and the resize below can't be driven by a made-up number.
    if (chars > rec.size() || !rec.has(offString, std::size_t{chars} * unit)) return;
    QString text;
    if (wide) {
        text.resize(static_cast<qsizetype>(chars));
        for (std::uint32_t i = 0; i < chars; ++i)
            text[i] = QChar(rec.u16(offString + 2 * std::size_t{i}));
    } else {
        text = gdi_.decodeAnsi(QByteArray(reinterpret_cast<const char*>(rec.data() + offString), chars));
    }
    std::vector<double> dx, dy;
    const bool pdy = options & kEtoPdy;
    // With kEtoPdy the distances come in pairs, across then down: those of character 3 are at
    // offDx + 24 and offDx + 28. Without it there is one 4-byte number per character.
    const std::size_t perChar = pdy ? 8 : 4;
    // A missing or cut distance array does not stop the text; it is drawn with dx and dy empty.
    if (offDx != 0 && rec.has(offDx, std::size_t{chars} * perChar)) {
        for (std::uint32_t i = 0; i < chars; ++i) {
            dx.push_back(rec.i32(offDx + i * perChar));
            if (pdy) dy.push_back(rec.i32(offDx + i * perChar + 4));
        }
    }
    // Text records carry their own graphics mode, so it has to be set before textOut runs.
    gdi_.setGraphicsMode(rec.i32(24));
    gdi_.textOut(ref, text, options, rect, dx, dy);
}

void EmfPlayer::smallTextRecord(Bytes rec) {
    constexpr std::uint32_t kNoRect = 0x100, kSmallChars = 0x200;
    const std::uint32_t chars = rec.u32(16), options = rec.u32(20);
    // The rectangle is left out when kNoRect is set, and the text moves up into its place. Five
    // one-byte characters then fill bytes 36 to 40; with a rectangle they start at 52.
    const std::size_t textAt = (options & kNoRect) ? 36 : 52;
    const QRectF rect = (options & kNoRect) ? QRectF() : Rect(rec, 36);
    const std::size_t unit = (options & kSmallChars) ? 1 : 2;
    if (chars > rec.size() || !rec.has(textAt, std::size_t{chars} * unit)) return;
    QString text;
    if (unit == 1) {
        text = gdi_.decodeAnsi(QByteArray(reinterpret_cast<const char*>(rec.data() + textAt), chars));
    } else {
        for (std::uint32_t i = 0; i < chars; ++i)
            text.append(QChar(rec.u16(textAt + 2 * std::size_t{i})));
    }
    gdi_.setGraphicsMode(rec.i32(24));
    // The two flags describe this record's layout, not the drawing, so they are taken out of the
    // options. The record has no distance arrays.
    gdi_.textOut(QPointF(rec.i32(8), rec.i32(12)), text, options & ~(kNoRect | kSmallChars), rect, {}, {});
}

// Reads four fields in a row: offset and size of the bitmap's info block, then offset and size of
// its bits, all counted from the record's start. A record without a bitmap, or with a block that
// reaches outside it, gives a null image.
QImage EmfPlayer::dibAt(Bytes rec, std::size_t offBmiField, bool keepAlpha) const {
    const std::uint32_t offBmi = rec.u32(offBmiField), cbBmi = rec.u32(offBmiField + 4);
    const std::uint32_t offBits = rec.u32(offBmiField + 8), cbBits = rec.u32(offBmiField + 12);
    if (cbBmi == 0 || !rec.has(offBmi, cbBmi) || !rec.has(offBits, cbBits)) return {};
    return DecodeDib(rec.sub(offBmi, cbBmi), rec.sub(offBits, cbBits), keepAlpha);
}

void EmfPlayer::bitmapRecord(std::uint32_t type, Bytes rec) {
    if (type == kStretchDiBits || type == kSetDiBitsToDevice) {
        const QImage img = dibAt(rec, 48);
        if (img.isNull()) return;
        const double xSrc = rec.i32(32), ySrc = rec.i32(36), cxSrc = rec.i32(40), cySrc = rec.i32(44);
        // Source rows count from the bottom of a bottom-up bitmap.
        const bool bottomUp = rec.i32(rec.u32(48) + 8) > 0;
        // In a bottom-up bitmap of 100 rows, ySrc 10 and cySrc 30 give top 60: rows 60 to 89 of
        // the decoded image, which is stored top-down.
        const double top = bottomUp ? img.height() - ySrc - cySrc : ySrc;
        const QRectF src(xSrc, top, cxSrc, cySrc);
        if (type == kStretchDiBits) {
            gdi_.blit(QRectF(rec.i32(24), rec.i32(28), rec.i32(72), rec.i32(76)), img, src, rec.u32(68));
        } else {
            // This record has neither a target size nor a raster operation, so the pixels are
            // drawn at source size with a plain copy, SRCCOPY.
            gdi_.blit(QRectF(rec.i32(24), rec.i32(28), cxSrc, cySrc), img, src, 0xCC0020);
        }
        return;
    }
    // BitBlt, StretchBlt, AlphaBlend and TransparentBlt share their layout.
    const QRectF dest(rec.i32(24), rec.i32(28), rec.i32(32), rec.i32(36));
    const bool stretch = type != kBitBlt;
    // A BitBlt record ends before the source size at 100, as it never stretches; its source is as
    // large as its target.
    const QRectF src(rec.i32(44), rec.i32(48), stretch ? rec.i32(100) : dest.width(),
                     stretch ? rec.i32(104) : dest.height());
    if (type == kBitBlt || type == kStretchBlt) {
        // An info size of zero means an operation without a source, such as a pattern fill, and is
        // drawn with a null image. A bitmap that is there but can't be decoded draws nothing.
        if (rec.u32(88) == 0) {
            gdi_.blit(dest, QImage(), QRectF(), rec.u32(40));
            return;
        }
        const QImage img = dibAt(rec, 84);
        if (!img.isNull()) gdi_.blit(dest, img, src, rec.u32(40));
        return;
    }
    if (type == kAlphaBlend) {
        constexpr std::uint8_t kSrcAlpha = 1;
        // Here the field at 40 is four bytes of blend settings, not a raster operation: 42 is the
        // alpha for the whole bitmap, 43 tells whether pixels have their own. Without that flag
        // the alpha bytes must be ignored, as they may hold anything.
        const bool perPixel = rec.u8(43) & kSrcAlpha;
        const QImage img = dibAt(rec, 84, perPixel);
        if (!img.isNull()) gdi_.alphaBlend(dest, img, src, rec.u8(42));
        return;
    }
    QImage img = dibAt(rec, 84);
    if (img.isNull()) return;
    // TransparentBlt: pixels of the given colour are left out.
    const QRgb key = ColorRef(rec.u32(40));
    // The conversion gives every pixel an alpha byte. Those matching the key, alpha aside, become
    // 0, fully transparent; the others stay opaque, so blending at 255 copies them unchanged.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
    gdi_.alphaBlend(dest, img, src, 255);
}

} // namespace

std::optional<EmfHeader> ReadEmfHeader(Bytes data) {
    if (data.u32(0) != kHeader || data.u32(40) != kEmfSignature) return std::nullopt;
    const std::uint32_t size = data.u32(4);
    // 88 bytes is the header without its later extensions, and the fields read below up to 87 rely
    // on it.
    if (size < 88 || !data.has(0, size)) return std::nullopt;
    if (data.u32(48) > data.size()) return std::nullopt; // cut short
    EmfHeader h;
    h.bounds = Rect(data, 8);
    h.frame = Rect(data, 24);
    h.handles = std::min<int>(data.u16(56), kMaxHandles);
    const double devX = data.i32(72), devY = data.i32(76);
    double mmX = data.i32(80), mmY = data.i32(84);
    // Longer headers give the device size in micrometres too, which is finer than whole
    // millimetres. 1920 pixels across 508000 micrometres make 508 mm and about 3.78 pixels per mm.
    if (size >= 108 && data.i32(100) > 0 && data.i32(104) > 0) {
        mmX = data.i32(100) / 1000.0;
        mmY = data.i32(104) / 1000.0;
    }
    const double def = 96 / 25.4;
    // An axis with a size of zero or less falls back to 96 dpi by itself, so both factors are
    // above zero and can be divided by.
    h.pixelsPerMm = QSizeF(devX > 0 && mmX > 0 ? devX / mmX : def, devY > 0 && mmY > 0 ? devY / mmY : def);
    return h;
}

namespace {

// The frame in device units and the natural size, or nothing when the header gives neither.
bool Geometry(const EmfHeader& h, QRectF& frameDevice, QSizeF& size) {
    // The frame is in hundredths of a millimetre: a width of 2540 is one inch, so 96 pixels of
    // natural size. frameDevice is the same frame in the recording device's pixels.
    const QRectF frame = h.frame.normalized();
    if (frame.width() > 0 && frame.height() > 0) {
        frameDevice = QRectF(
            frame.left() / 100 * h.pixelsPerMm.width(), frame.top() / 100 * h.pixelsPerMm.height(),
            frame.width() / 100 * h.pixelsPerMm.width(), frame.height() / 100 * h.pixelsPerMm.height());
        size = QSizeF(frame.width() * 96 / 2540, frame.height() * 96 / 2540);
    } else {
        // Bounds include their last pixel, so 0 to 99 is 100 wide. A width or height of 1 after
        // that step means the box had no extent, and there is no size to give.
        const QRectF b = h.bounds.normalized().adjusted(0, 0, 1, 1);
        if (b.width() <= 1 || b.height() <= 1) return false;
        frameDevice = b;
        size = QSizeF(b.width() / h.pixelsPerMm.width() * 96 / 25.4,
                      b.height() / h.pixelsPerMm.height() * 96 / 25.4);
    }
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

} // namespace

QSize EmfNaturalSize(const EmfHeader& header) {
    QRectF frameDevice;
    QSizeF size;
    if (!Geometry(header, frameDevice, size)) return {};
    if (size.width() > 1e9 || size.height() > 1e9) return {1 << 30, 1 << 30};
    return QSize(std::max(1, static_cast<int>(std::lround(size.width()))),
                 std::max(1, static_cast<int>(std::lround(size.height()))));
}

void PlayEmf(Bytes data, const EmfHeader& header, QImage& target) {
    QRectF frameDevice;
    QSizeF size;
    if (!Geometry(header, frameDevice, size)) return;
    QTransform deviceToImage;
    // Qt applies the later call first: points move by the frame's corner, then scale. With a frame
    // from 100 to 300 on a 400-pixel target, 200 lands at (200 - 100) * 2 = 200.
    deviceToImage.scale(target.width() / frameDevice.width(), target.height() / frameDevice.height());
    deviceToImage.translate(-frameDevice.left(), -frameDevice.top());
    EmfPlayer player(header, target, deviceToImage);
    std::size_t offset = 0;
    while (data.has(offset, 8)) {
        const std::uint32_t type = data.u32(offset), size = data.u32(offset + 4);
        // A size under 8 can't cover the record's own type and size, and 0 would keep the loop in
        // place for ever. A bad record ends the walk, and what was drawn before it stays.
        if (size < 8 || !data.has(offset, size)) break;
        if (!player.play(type, data.sub(offset, size))) break;
        offset += size;
    }
}

} // namespace pictora::metafile
