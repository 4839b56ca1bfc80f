#include "imaging/metafile/wmf_parser.h"

#include "imaging/metafile/dib.h"
#include "imaging/metafile/fields.h"
#include "imaging/metafile/gdi_player.h"
#include "model/textcodec.h"

#include <QByteArray>

#include <cmath>

namespace pictora::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
// A file without the placeable header says nothing of its units; its window extent is taken as
// pixels, scaled down to this longest side when larger, and this size is used when it sets none.
constexpr double kDefaultSide = 1024;

enum Meta : std::uint16_t {
    kEof = 0x0000,
    kSetBkColor = 0x0201,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetPolyFillMode = 0x0106,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kScaleWindowExt = 0x0410,
    kOffsetViewportOrg = 0x0211,
    kScaleViewportExt = 0x0412,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kArc = 0x0817,
    kEllipse = 0x0418,
    kPie = 0x081A,
    kRectangle = 0x041B,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kSaveDc = 0x001E,
    kSetPixel = 0x041F,
    kOffsetClipRgn = 0x0220,
    kTextOut = 0x0521,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kChord = 0x0830,
    kExtTextOut = 0x0A32,
    kSetDibToDev = 0x0D33,
    kPolyPolygon = 0x0538,
    kDibBitBlt = 0x0940,
    kDibStretchBlt = 0x0B41,
    kDibCreatePatternBrush = 0x0142,
    kStretchDib = 0x0F43,
    kDeleteObject = 0x01F0,
    kCreatePalette = 0x00F7,
    kCreatePatternBrush = 0x01F9,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kCreateRegion = 0x06FF,
};

// Calls fn(function, record) for every record from offset until the end record or the first
// record that does not fit the data.
template <typename Fn> void ForEachRecord(Bytes data, std::size_t offset, Fn fn) {
    while (data.has(offset, 6)) {
        const std::uint64_t bytes = std::uint64_t{data.u32(offset)} * 2;
        const std::uint16_t function = data.u16(offset + 4);
        if (bytes < 6 || bytes > data.size() - offset || function == kEof) return;
        if (!fn(function, data.sub(offset, static_cast<std::size_t>(bytes)))) return;
        offset += static_cast<std::size_t>(bytes);
    }
}

// Parameter i of a record (16-bit words after the function number).
std::int16_t P(Bytes rec, std::size_t i) {
    return rec.i16(6 + 2 * i);
}

// The bytes of a record from offset on (a bitmap at its end).
Bytes Tail(Bytes rec, std::size_t offset) {
    return rec.sub(offset, rec.size() - std::min(rec.size(), offset));
}

// Rectangle given as bottom, right, top, left from parameter i on.
QRectF RectBrtl(Bytes rec, std::size_t i) {
    return QRectF(QPointF(P(rec, i + 3), P(rec, i + 2)), QPointF(P(rec, i + 1), P(rec, i)));
}

class WmfPlayer {
public:
    WmfPlayer(const WmfHeader& h, QImage& target)
        : gdi_(target, QTransform(), 96 / 25.4, 96 / 25.4, h.objects) {
        gdi_.setMapMode(kMmAnisotropic);
        gdi_.setWindowOrg(h.window.left(), h.window.top());
        gdi_.setWindowExt(h.window.width(), h.window.height());
        gdi_.setViewportExt(target.width(), target.height());
    }

    void play(std::uint16_t function, Bytes rec);

private:
    void text(Bytes rec, bool extended);
    void bitmap(std::uint16_t function, Bytes rec);
    void createFont(Bytes rec);
    void createObject(GdiObject o) { gdi_.createObject(std::move(o)); }

    GdiPlayer gdi_;
};

void WmfPlayer::play(std::uint16_t function, Bytes rec) {
    const auto p = [rec](std::size_t i) { return static_cast<double>(P(rec, i)); };
    switch (function) {
    case kSetBkColor:
        gdi_.setBkColor(ColorRef(rec.u32(6)));
        break;
    case kSetBkMode:
        gdi_.setBkMode(P(rec, 0));
        break;
    case kSetMapMode:
        // The picture is always mapped onto its window; only modes with their own units change that.
        if (P(rec, 0) != kMmText) gdi_.setMapMode(P(rec, 0));
        break;
    case kSetPolyFillMode:
        gdi_.setPolyFillMode(P(rec, 0));
        break;
    case kSetTextColor:
        gdi_.setTextColor(ColorRef(rec.u32(6)));
        break;
    case kSetTextAlign:
        gdi_.setTextAlign(rec.u16(6));
        break;
    case kSetWindowOrg:
        gdi_.setWindowOrg(p(1), p(0));
        break;
    case kSetWindowExt:
        gdi_.setWindowExt(p(1), p(0));
        break;
    case kSetViewportOrg:
        gdi_.setViewportOrg(p(1), p(0));
        break;
    case kSetViewportExt:
        gdi_.setViewportExt(p(1), p(0));
        break;
    case kOffsetWindowOrg:
        gdi_.offsetWindowOrg(p(1), p(0));
        break;
    case kOffsetViewportOrg:
        gdi_.offsetViewportOrg(p(1), p(0));
        break;
    case kScaleWindowExt:
        gdi_.scaleWindowExt(p(3), p(2), p(1), p(0));
        break;
    case kScaleViewportExt:
        gdi_.scaleViewportExt(p(3), p(2), p(1), p(0));
        break;
    case kLineTo:
        gdi_.lineTo({p(1), p(0)});
        break;
    case kMoveTo:
        gdi_.moveTo({p(1), p(0)});
        break;
    case kExcludeClipRect:
        gdi_.excludeClipRect(RectBrtl(rec, 0));
        break;
    case kIntersectClipRect:
        gdi_.intersectClipRect(RectBrtl(rec, 0));
        break;
    case kOffsetClipRgn:
        gdi_.offsetClip(p(1), p(0));
        break;
    case kArc:
    case kPie:
    case kChord: {
        const auto kind = function == kArc   ? GdiPlayer::ArcKind::Arc
                          : function == kPie ? GdiPlayer::ArcKind::Pie
                                             : GdiPlayer::ArcKind::Chord;
        gdi_.arc(RectBrtl(rec, 4), {p(3), p(2)}, {p(1), p(0)}, kind);
        break;
    }
    case kEllipse:
        gdi_.ellipse(RectBrtl(rec, 0));
        break;
    case kRectangle:
        gdi_.rectangle(RectBrtl(rec, 0));
        break;
    case kRoundRect:
        gdi_.roundRect(RectBrtl(rec, 2), p(1), p(0));
        break;
    case kPatBlt:
        gdi_.blit(QRectF(p(5), p(4), p(3), p(2)), QImage(), QRectF(), rec.u32(6));
        break;
    case kSaveDc:
        gdi_.saveDc();
        break;
    case kRestoreDc:
        gdi_.restoreDc(P(rec, 0));
        break;
    case kSetPixel:
        gdi_.setPixel({p(3), p(2)}, ColorRef(rec.u32(6)));
        break;
    case kPolygon:
    case kPolyline: {
        const QPolygonF pts = ReadPoints(rec, 8, rec.u16(6), false);
        if (function == kPolygon)
            gdi_.polygon(pts);
        else
            gdi_.polyline(pts);
        break;
    }
    case kPolyPolygon: {
        const std::size_t polys = rec.u16(6);
        if (!rec.has(8, polys * 2)) break;
        std::vector<QPolygonF> parts;
        std::size_t at = 8 + polys * 2;
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t n = rec.u16(8 + 2 * i);
            QPolygonF part = ReadPoints(rec, at, n, false);
            if (part.size() != static_cast<qsizetype>(n)) return;
            parts.push_back(std::move(part));
            at += n * 4;
        }
        gdi_.polyPolygon(parts);
        break;
    }
    case kSelectObject:
        gdi_.selectObject(rec.u16(6));
        break;
    case kDeleteObject:
        gdi_.deleteObject(rec.u16(6));
        break;
    case kCreatePenIndirect: {
        Pen pen;
        pen.style = rec.u16(6);
        pen.width = P(rec, 1);
        pen.color = ColorRef(rec.u32(12));
        createObject(pen);
        break;
    }
    case kCreateBrushIndirect: {
        Brush b;
        b.style = rec.u16(6);
        b.color = ColorRef(rec.u32(8));
        b.hatch = rec.u16(12);
        createObject(b);
        break;
    }
    case kDibCreatePatternBrush: {
        Brush b;
        b.style = 5;
        b.pattern = DecodePackedDib(Tail(rec, 10));
        if (b.pattern.isNull()) b.style = 0;
        createObject(b);
        break;
    }
    case kCreateFontIndirect:
        createFont(rec);
        break;
    case kCreatePalette:
    case kCreatePatternBrush:
    case kCreateRegion:
        createObject(Placeholder{});
        break;
    case kTextOut:
        text(rec, false);
        break;
    case kExtTextOut:
        text(rec, true);
        break;
    case kDibBitBlt:
    case kDibStretchBlt:
    case kStretchDib:
    case kSetDibToDev:
        bitmap(function, rec);
        break;
    default:
        break;
    }
}

void WmfPlayer::createFont(Bytes rec) {
    Font f;
    f.height = P(rec, 0);
    f.width = P(rec, 1);
    f.escapement = P(rec, 2);
    f.weight = P(rec, 4);
    f.italic = rec.u8(16);
    f.underline = rec.u8(17);
    f.strikeout = rec.u8(18);
    f.charset = rec.u8(19);
    QByteArray face;
    for (std::size_t i = 24; i < 24 + 32 && rec.has(i, 1) && rec.u8(i) != 0; ++i)
        face.append(static_cast<char>(rec.u8(i)));
    f.face = f.charset == 204 ? DecodeWindows1251Plain(face) : QString::fromLatin1(face);
    createObject(f);
}

void WmfPlayer::text(Bytes rec, bool extended) {
    std::size_t count, textAt;
    QPointF ref;
    unsigned options = 0;
    QRectF rect;
    if (!extended) {
        count = rec.u16(6);
        textAt = 8;
        const std::size_t after = textAt + ((count + 1) & ~std::size_t{1});
        ref = QPointF(rec.i16(after + 2), rec.i16(after));
    } else {
        ref = QPointF(P(rec, 1), P(rec, 0));
        count = rec.u16(10);
        options = rec.u16(12);
        textAt = 14;
        if (options & (kEtoOpaque | kEtoClipped)) {
            rect = QRectF(QPointF(P(rec, 4), P(rec, 5)), QPointF(P(rec, 6), P(rec, 7)));
            textAt += 8;
        }
    }
    if (!rec.has(textAt, count)) return;
    const QString s = gdi_.decodeAnsi(
        QByteArray(reinterpret_cast<const char*>(rec.data() + textAt), static_cast<qsizetype>(count)));
    std::vector<double> dx;
    const std::size_t dxAt = textAt + ((count + 1) & ~std::size_t{1});
    if (extended && rec.has(dxAt, count * 2))
        for (std::size_t i = 0; i < count; ++i)
            dx.push_back(rec.i16(dxAt + 2 * i));
    // One byte, one character: the spacing array matches the decoded text.
    gdi_.textOut(ref, s, options, rect, dx, {});
}

void WmfPlayer::bitmap(std::uint16_t function, Bytes rec) {
    const std::uint32_t rop = rec.u32(6);
    const auto p = [rec](std::size_t i) { return static_cast<double>(P(rec, i)); };
    // The blit records without a bitmap are three words longer than their parameter count says.
    const bool noBitmap = rec.size() == (static_cast<std::size_t>(function >> 8) + 3) * 2;
    switch (function) {
    case kDibBitBlt:
        if (noBitmap) {
            gdi_.blit(QRectF(p(8), p(7), p(6), p(5)), QImage(), QRectF(), rop);
        } else {
            const QImage img = DecodePackedDib(Tail(rec, 22));
            if (!img.isNull())
                gdi_.blit(QRectF(p(7), p(6), p(5), p(4)), img, QRectF(p(3), p(2), p(5), p(4)), rop);
        }
        break;
    case kDibStretchBlt:
        if (noBitmap) {
            gdi_.blit(QRectF(p(10), p(9), p(8), p(7)), QImage(), QRectF(), rop);
        } else {
            const QImage img = DecodePackedDib(Tail(rec, 26));
            if (!img.isNull())
                gdi_.blit(QRectF(p(9), p(8), p(7), p(6)), img, QRectF(p(5), p(4), p(3), p(2)), rop);
        }
        break;
    case kStretchDib:
    case kSetDibToDev: {
        const bool stretch = function == kStretchDib;
        const std::size_t dibAt = stretch ? 28 : 24;
        const Bytes dib = Tail(rec, dibAt);
        const QImage img = DecodePackedDib(dib);
        if (img.isNull()) break;
        // Source rows count from the bottom of a bottom-up bitmap.
        const bool bottomUp = dib.u32(0) == 12 ? true : dib.i32(8) > 0;
        if (stretch) {
            const double srcH = p(3), srcW = p(4), ySrc = p(5), xSrc = p(6);
            const QRectF src(xSrc, bottomUp ? img.height() - ySrc - srcH : ySrc, srcW, srcH);
            gdi_.blit(QRectF(p(10), p(9), p(8), p(7)), img, src, rop);
        } else {
            const double ySrc = p(3), xSrc = p(4), h = p(5), w = p(6);
            const QRectF src(xSrc, bottomUp ? img.height() - ySrc - h : ySrc, w, h);
            gdi_.blit(QRectF(p(8), p(7), w, h), img, src, 0xCC0020);
        }
        break;
    }
    default:
        break;
    }
}

// Window and size of a file without the placeable header, from the records.
void SizeFromRecords(Bytes data, WmfHeader& h) {
    std::optional<QPointF> org;
    std::optional<QSizeF> ext;
    int mapMode = kMmAnisotropic;
    ForEachRecord(data, h.recordsAt, [&](std::uint16_t function, Bytes rec) {
        if (function == kSetMapMode) mapMode = P(rec, 0);
        if (function == kSetWindowOrg && !org) org = QPointF(P(rec, 1), P(rec, 0));
        if (function == kSetWindowExt && !ext && P(rec, 0) != 0 && P(rec, 1) != 0)
            ext = QSizeF(P(rec, 1), P(rec, 0));
        return !(org && ext);
    });
    if (!ext) {
        h.window = QRectF(org.value_or(QPointF()), QSizeF(kDefaultSide, kDefaultSide * 3 / 4));
        h.size = h.window.size();
        return;
    }
    h.window = QRectF(org.value_or(QPointF()), *ext);
    double mmPerUnit = 0;
    switch (mapMode) {
    case kMmLoMetric:
        mmPerUnit = 0.1;
        break;
    case kMmHiMetric:
        mmPerUnit = 0.01;
        break;
    case kMmLoEnglish:
        mmPerUnit = 0.254;
        break;
    case kMmHiEnglish:
        mmPerUnit = 0.0254;
        break;
    case kMmTwips:
        mmPerUnit = 25.4 / 1440;
        break;
    default:
        break;
    }
    QSizeF size(std::abs(ext->width()), std::abs(ext->height()));
    if (mmPerUnit > 0) size *= mmPerUnit * 96 / 25.4;
    const double longest = std::max(size.width(), size.height());
    if (mmPerUnit == 0 && longest > kDefaultSide) size *= kDefaultSide / longest;
    h.size = size;
}

} // namespace

std::optional<WmfHeader> ReadWmfHeader(Bytes data) {
    WmfHeader h;
    std::size_t at = 0;
    const bool placeable = data.u32(0) == kPlaceableKey;
    if (placeable) at = kPlaceableSize;
    const std::uint16_t type = data.u16(at), headerWords = data.u16(at + 2), version = data.u16(at + 4);
    if (!data.has(at, 18) || (type != 1 && type != 2) || headerWords != 9 ||
        (version != 0x0100 && version != 0x0300))
        return std::nullopt;
    h.recordsAt = at + 18;
    // A bare file has only its header to tell it from other data, so a size field beyond the data
    // means it is cut short. Behind the placeable key the records themselves decide: writers count
    // the placeable header in, or leave the field wrong otherwise, and play stops at the end record
    // or at the end of the data.
    if (!placeable && std::uint64_t{data.u32(at + 6)} * 2 > data.size() - at) return std::nullopt;
    // Some writers leave the object count at zero; a small table still lets their objects work.
    h.objects = std::max<int>(data.u16(at + 10), 16);
    if (placeable) {
        const QRectF box(QPointF(data.i16(6), data.i16(8)), QPointF(data.i16(10), data.i16(12)));
        const double inch = data.u16(14) == 0 ? 1440 : data.u16(14);
        if (box.width() == 0 || box.height() == 0) return std::nullopt;
        h.window = box;
        h.size = QSizeF(std::abs(box.width()) * 96 / inch, std::abs(box.height()) * 96 / inch);
    } else {
        SizeFromRecords(data, h);
    }
    return h;
}

void PlayWmf(Bytes data, const WmfHeader& header, QImage& target) {
    WmfPlayer player(header, target);
    ForEachRecord(data, header.recordsAt, [&player](std::uint16_t function, Bytes rec) {
        player.play(function, rec);
        return true;
    });
}

} // namespace pictora::metafile
