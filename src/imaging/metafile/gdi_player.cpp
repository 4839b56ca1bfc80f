/*
 * Replays GDI drawing calls on a QImage through QPainter. The state that can be saved and restored
 * lives in dc_; the object table, the open path and the painter stand outside it. Mapping setters
 * end in updateTransform, which rebuilds xf_. Shapes are built in logical units and go through xf_
 * to target pixels before they are filled, stroked or added to path_. The clip and the open path
 * are held in target pixels, so later mapping changes do not move them. Code that writes the
 * mapping or clip fields of dc_ directly must call updateTransform or applyClip afterwards.
 */
#include "imaging/metafile/gdi_player.h"

#include "model/textcodec.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace pictora::metafile {
namespace {

// Target coordinates stay well inside what the raster engine handles exactly.
constexpr double kCoordLimit = 1 << 22;
// Saves past this depth are dropped by saveDc, which bounds the memory held by the saved copies
// and their clip paths.
constexpr std::size_t kMaxSaveDepth = 256;
constexpr double kMaxFontPixels = 4096;
constexpr int kMaxClipElements = 4096;

constexpr unsigned kPsStyleMask = 0xF, kPsNull = 5, kPsUserStyle = 7, kPsAlternate = 8;
constexpr unsigned kPsEndcapMask = 0xF00, kPsEndcapSquare = 0x100, kPsEndcapFlat = 0x200;
constexpr unsigned kPsJoinMask = 0xF000, kPsJoinBevel = 0x1000, kPsJoinMiter = 0x2000;
constexpr unsigned kBsSolid = 0, kBsNull = 1, kBsHatched = 2;
constexpr unsigned kRussianCharset = 204, kDefaultCharset = 1;

// NaN and infinity become 0 here. The test has to come first, because std::clamp hands a NaN back
// unchanged.
double Clamp(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

QPointF ClampPoint(QPointF p) {
    return {Clamp(p.x()), Clamp(p.y())};
}

// Checks the nine matrix entries for being finite and below 1e12 in size. A matrix that cannot be
// inverted still passes, so code that divides by a scale taken from xf_ needs its own test for
// zero.
bool Finite(const QTransform& t) {
    const double v[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    return std::all_of(std::begin(v), std::end(v),
                       [](double x) { return std::isfinite(x) && std::abs(x) < 1e12; });
}

// Degrees of the point p on the ellipse inscribed in box, in the angle convention of QPainterPath::arcTo.
double EllipseAngle(const QRectF& box, QPointF p) {
    // The offsets are cross-multiplied by the box sides, so the result is the ellipse's parameter
    // and not the plain geometric angle. In a 200 by 100 box the top right corner is off by (100,
    // -50), which gives atan2(10000, 10000) = 45 degrees. The minus sign turns y upwards, as arcTo
    // counts anticlockwise.
    const QPointF c = box.center();
    const double a = std::atan2(-(p.y() - c.y()) * box.width(), (p.x() - c.x()) * box.height());
    return a * 180.0 / M_PI;
}

Qt::BrushStyle HatchStyle(unsigned hatch) {
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    // Takes 5 and also numbers outside the known range, so a bad hatch still yields a visible
    // pattern.
    default:
        return Qt::DiagCrossPattern;
    }
}

// Stock objects by index (the metafile's stock handle without its high bit).
std::optional<GdiObject> StockObject(unsigned index) {
    const auto brush = [](unsigned style, int grey) {
        Brush b;
        b.style = style;
        b.color = qRgb(grey, grey, grey);
        return GdiObject(b);
    };
    const auto pen = [](unsigned style, int grey) {
        Pen p;
        p.style = style;
        p.color = qRgb(grey, grey, grey);
        return GdiObject(p);
    };
    // The font entries share one default Font, with no attempt to tell them apart. Indexes without
    // a case, such as 9 and 15, give nullopt, and selectStockObject then leaves the current
    // selection alone.
    switch (index) {
    case 0:
        return brush(kBsSolid, 255);
    case 1:
        return brush(kBsSolid, 192);
    case 2:
        return brush(kBsSolid, 128);
    case 3:
        return brush(kBsSolid, 64);
    case 4:
        return brush(kBsSolid, 0);
    case 5:
        return brush(kBsNull, 0);
    case 6:
        return pen(0, 255);
    case 7:
        return pen(0, 0);
    case 8:
        return pen(kPsNull, 0);
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        return GdiObject(Font{});
    case 18:
        return brush(kBsSolid, 255);
    case 19:
        return pen(0, 0);
    default:
        return std::nullopt;
    }
}

} // namespace

// Keeps a reference to target and an active painter on it, so the image must outlive the player.
// The object table gets its fixed size here and a negative count makes it empty; slots outside it
// are later ignored.
GdiPlayer::GdiPlayer(QImage& target, const QTransform& deviceToImage, double pixelsPerMmX,
                     double pixelsPerMmY, int objectSlots)
    : target_(target), painter_(&target), deviceToImage_(deviceToImage), pxPerMmX_(pixelsPerMmX),
      pxPerMmY_(pixelsPerMmY), objects_(static_cast<std::size_t>(std::max(objectSlots, 0))) {
    // GDI's coordinates name device pixels, and a line runs through their centres: half a device
    // pixel on, which is half a target pixel when the device is the target, and next to nothing for
    // a fine reference device.
    const QPointF half = deviceToImage.map(QPointF(0.5, 0.5)) - deviceToImage.map(QPointF(0, 0));
    // An extreme deviceToImage can map the two points to infinities whose difference is not
    // finite; the shift then keeps its initial value. At a scale of 0.1 the shift is 0.05 pixel,
    // and an enlarging transform is held to half a pixel.
    if (std::isfinite(half.x()) && std::isfinite(half.y()))
        strokeShift_ = QPointF(std::clamp(half.x(), -0.5, 0.5), std::clamp(half.y(), -0.5, 0.5));
    painter_.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                            QPainter::SmoothPixmapTransform);
    updateTransform();
}

GdiPlayer::~GdiPlayer() = default;

// ---- objects

void GdiPlayer::setObject(int slot, GdiObject object) {
    // For callers that choose the slot themselves. It may overwrite an occupied slot and need not
    // touch firstFree_, because filling a slot cannot make one below firstFree_ free.
    if (slot >= 0 && static_cast<std::size_t>(slot) < objects_.size()) objects_[slot] = std::move(object);
}

// Puts the object in the lowest free slot and returns its index, or -1 when the table is full.
// With slots 0 and 2 taken the object goes to 1, and the next one to 3. deleteObject lowers
// firstFree_ again so that the lowest-slot rule holds after a deletion.
int GdiPlayer::createObject(GdiObject object) {
    // Slots below firstFree_ are taken, so a full table costs nothing to find full.
    for (std::size_t i = firstFree_; i < objects_.size(); ++i) {
        if (!objects_[i]) {
            objects_[i] = std::move(object);
            firstFree_ = i + 1;
            return static_cast<int>(i);
        }
    }
    firstFree_ = objects_.size();
    return -1;
}

// Copies the object into dc_, so deleting or replacing the slot later does not change what is
// selected. The type of the stored object decides which of pen, brush or font is replaced; an
// empty or out-of-range slot changes nothing.
void GdiPlayer::selectObject(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= objects_.size() || !objects_[slot]) return;
    std::visit(
        [this](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Pen>) dc_.pen = o;
            if constexpr (std::is_same_v<T, Brush>) dc_.brush = o;
            if constexpr (std::is_same_v<T, Font>) dc_.font = o;
        },
        *objects_[slot]);
}

void GdiPlayer::selectStockObject(unsigned index) {
    if (auto o = StockObject(index)) {
        if (auto* p = std::get_if<Pen>(&*o)) dc_.pen = *p;
        if (auto* b = std::get_if<Brush>(&*o)) dc_.brush = *b;
        if (auto* f = std::get_if<Font>(&*o)) dc_.font = *f;
    }
}

void GdiPlayer::deleteObject(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= objects_.size()) return;
    objects_[slot].reset();
    // Without this the freed slot would lie below the start of the search in createObject and
    // never be handed out again.
    firstFree_ = std::min(firstFree_, static_cast<std::size_t>(slot));
}

// ---- mapping

void GdiPlayer::setMapMode(int mode) {
    // Relies on the mode constants being consecutive from kMmText to kMmAnisotropic. An unknown
    // mode leaves the current one in force.
    if (mode < kMmText || mode > kMmAnisotropic) return;
    dc_.mapMode = mode;
    updateTransform();
}

void GdiPlayer::setWindowOrg(double x, double y) {
    dc_.windowOrg = {x, y};
    updateTransform();
}

void GdiPlayer::setViewportOrg(double x, double y) {
    dc_.viewportOrg = {x, y};
    updateTransform();
}

void GdiPlayer::setWindowExt(double cx, double cy) {
    // Extents take effect only in the isotropic and anisotropic modes, the other modes having
    // fixed scales. Zero is refused because pageTransform divides by the window extent.
    if (dc_.mapMode < kMmIsotropic || cx == 0 || cy == 0) return;
    dc_.windowExt = {cx, cy};
    updateTransform();
}

void GdiPlayer::setViewportExt(double cx, double cy) {
    if (dc_.mapMode < kMmIsotropic || cx == 0 || cy == 0) return;
    dc_.viewportExt = {cx, cy};
    updateTransform();
}

void GdiPlayer::offsetWindowOrg(double dx, double dy) {
    setWindowOrg(dc_.windowOrg.x() + dx, dc_.windowOrg.y() + dy);
}

void GdiPlayer::offsetViewportOrg(double dx, double dy) {
    setViewportOrg(dc_.viewportOrg.x() + dx, dc_.viewportOrg.y() + dy);
}

void GdiPlayer::scaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0) return;
    // The result is cut to whole units and passed through setWindowExt, so its checks apply here
    // too. An extent of 3 scaled by 1/4 becomes 0.75, then 0, and is refused, leaving 3 in place.
    setWindowExt(std::trunc(dc_.windowExt.width() * xNum / xDen),
                 std::trunc(dc_.windowExt.height() * yNum / yDen));
}

void GdiPlayer::scaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0) return;
    setViewportExt(std::trunc(dc_.viewportExt.width() * xNum / xDen),
                   std::trunc(dc_.viewportExt.height() * yNum / yDen));
}

void GdiPlayer::setWorldTransform(const QTransform& t) {
    // A matrix with perspective or with unusable entries is dropped and the previous world
    // transform stays.
    if (!Finite(t) || t.isAffine() == false) return;
    dc_.world = t;
    updateTransform();
}

// Mode 1 resets to identity, 2 applies t before the current world transform, 3 applies it after,
// and 4 replaces it. QTransform multiplies row vectors, so the left factor acts first and the
// order of the operands in modes 2 and 3 matters.
void GdiPlayer::modifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
    case 1:
        setWorldTransform(QTransform());
        break;
    case 2:
        setWorldTransform(t * dc_.world);
        break;
    case 3:
        setWorldTransform(dc_.world * t);
        break;
    case 4:
        setWorldTransform(t);
        break;
    default:
        break;
    }
}

// Builds the step from page units to device units for the current mapping mode. Text mode keeps
// one unit per device pixel, with y running down.
QTransform GdiPlayer::pageTransform() const {
    double sx = 1, sy = 1;
    // Fixed-size units are turned into device pixels through the reference resolution, with y
    // pointing up. At 4 pixels per mm, a unit of 0.1 mm gives sx = 0.4 and sy = -0.4.
    const auto metric = [&](double mmPerUnit) {
        sx = pxPerMmX_ * mmPerUnit;
        sy = -pxPerMmY_ * mmPerUnit;
    };
    switch (dc_.mapMode) {
    case kMmLoMetric:
        metric(0.1);
        break;
    case kMmHiMetric:
        metric(0.01);
        break;
    case kMmLoEnglish:
        metric(0.254);
        break;
    case kMmHiEnglish:
        metric(0.0254);
        break;
    case kMmTwips:
        metric(25.4 / 1440);
        break;
    case kMmIsotropic:
    case kMmAnisotropic:
        sx = dc_.viewportExt.width() / dc_.windowExt.width();
        sy = dc_.viewportExt.height() / dc_.windowExt.height();
        // Both axes take the smaller scale but keep their own direction. A 200 by 100 window on a
        // 100 by 100 viewport gives 0.5 and 1, so both become 0.5; taking the signs from sx and sy
        // preserves a flipped axis.
        if (dc_.mapMode == kMmIsotropic) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    // The offsets make the window origin land on the viewport origin. With a window origin of 10,
    // a viewport origin of 50 and a scale of 2, the offset is 50 - 20 = 30, and x = 10 maps to 50.
    return QTransform(sx, 0, 0, sy, dc_.viewportOrg.x() - dc_.windowOrg.x() * sx,
                      dc_.viewportOrg.y() - dc_.windowOrg.y() * sy);
}

void GdiPlayer::updateTransform() {
    // Points pass through the world transform first, then the page mapping, then the scaling to
    // the image. If the product overflows, the last usable xf_ stays in force, so drawing code can
    // rely on finite entries.
    const QTransform t = dc_.world * pageTransform() * deviceToImage_;
    if (Finite(t)) xf_ = t;
}

QPointF GdiPlayer::map(QPointF p) const {
    return ClampPoint(xf_.map(p));
}

// Maps the curves as curves and then limits each element, control points included. A NaN
// coordinate compares unequal to its clamped value, so it is replaced by 0 as well.
QPainterPath GdiPlayer::mapPath(const QPainterPath& logical) const {
    QPainterPath p = xf_.map(logical);
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        const QPointF c = ClampPoint({e.x, e.y});
        if (c.x() != e.x || c.y() != e.y) p.setElementPositionAt(i, c.x(), c.y());
    }
    return p;
}

QPolygonF GdiPlayer::mapPolygon(const QPolygonF& logical) const {
    QPolygonF out(logical.size());
    for (qsizetype i = 0; i < logical.size(); ++i)
        out[i] = map(logical[i]);
    return out;
}

// ---- save and restore

void GdiPlayer::saveDc() {
    // Copies the whole of dc_, the clip included. Objects and the open path are not part of it and
    // so are not brought back by restoreDc.
    if (saved_.size() < kMaxSaveDepth) saved_.push_back(dc_);
}

void GdiPlayer::restoreDc(int which) {
    // Negative: relative to the current level; positive: the state of that save.
    const qint64 depth = static_cast<qint64>(saved_.size());
    // With three saved states, -1 gives level 2, the latest, and -3 gives level 0; a positive 1
    // also gives level 0, the first. The 64-bit type keeps the sum from overflowing for extreme
    // values of which.
    const qint64 level = which < 0 ? depth + which : static_cast<qint64>(which) - 1;
    if (which == 0 || level < 0 || level >= depth) return;
    // The copy must come before the resize, which drops the restored state itself together with
    // those saved after it. The transform and the painter's clip are derived from dc_, so both are
    // rebuilt below.
    dc_ = saved_[static_cast<std::size_t>(level)];
    saved_.resize(static_cast<std::size_t>(level));
    updateTransform();
    applyClip();
}

// ---- clipping

void GdiPlayer::applyClip() {
    // A clip built from very many pieces would make every later clip operation slower; past a
    // bound it becomes the rectangle around it.
    if (dc_.clip && dc_.clip->elementCount() > kMaxClipElements) {
        const QRectF box = dc_.clip->boundingRect();
        dc_.clip = QPainterPath();
        dc_.clip->addRect(box);
    }
    // An unset clip means the whole picture is open, which is different from a clip holding an
    // empty path.
    if (dc_.clip)
        painter_.setClipPath(*dc_.clip);
    else
        painter_.setClipping(false);
}

// Goes through a polygon of the mapped corners, so under a rotation the result is the turned
// rectangle and not its bounding box.
QPainterPath GdiPlayer::mappedRect(const QRectF& logical) const {
    QPainterPath r;
    r.addPolygon(mapPolygon(QPolygonF(logical.normalized())));
    r.closeSubpath();
    return r;
}

// Combines p (target pixels) with the clip in one of the region modes: and, or, xor, diff, copy.
void GdiPlayer::combineClip(const QPainterPath& p, int mode) {
    QPainterPath whole;
    whole.addRect(target_.rect());
    // Where no clip is set the picture's own rectangle stands in for it. Excluding a rectangle
    // then leaves the rest of the picture instead of subtracting from nothing.
    const QPainterPath cur = dc_.clip ? *dc_.clip : whole;
    switch (mode) {
    case 1:
        dc_.clip = cur.intersected(p);
        break;
    case 2:
        dc_.clip = cur.united(p);
        break;
    case 3:
        // Exclusive or, built from the two one-sided differences: the area in either shape but not
        // in both.
        dc_.clip = cur.subtracted(p).united(p.subtracted(cur));
        break;
    case 4:
        dc_.clip = cur.subtracted(p);
        break;
    case 5:
        dc_.clip = p;
        break;
    default:
        return;
    }
    applyClip();
}

void GdiPlayer::intersectClipRect(const QRectF& logical) {
    combineClip(mappedRect(logical), 1);
}

void GdiPlayer::excludeClipRect(const QRectF& logical) {
    combineClip(mappedRect(logical), 4);
}

// Region rectangles (device units) as one path in target pixels. Overlaps fill once by the
// winding rule, which spares building a region rectangle by rectangle.
QPainterPath GdiPlayer::regionPath(const std::vector<QRectF>& device) const {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    // Rectangles are cut to the picture with a margin of one pixel, which keeps the cut edges
    // outside the visible area. Those that fall wholly outside add nothing to the path.
    const QRectF visible = QRectF(target_.rect()).adjusted(-1, -1, 1, 1);
    for (const QRectF& r : device) {
        const QRectF t = deviceToImage_.mapRect(r.normalized()).intersected(visible);
        if (!t.isEmpty()) p.addRect(t);
    }
    return p;
}

void GdiPlayer::selectClipRects(const std::vector<QRectF>& device, int mode) {
    constexpr int kCopy = 5;
    // Copying an empty list removes the clip altogether. In the other modes an empty list goes on
    // as an empty path, so an intersection with it leaves nothing open.
    if (mode == kCopy && device.empty()) {
        dc_.clip.reset();
        applyClip();
        return;
    }
    combineClip(regionPath(device), mode);
}

void GdiPlayer::offsetClip(double dx, double dy) {
    if (!dc_.clip) return;
    // The offset is a distance, so the images of two points are subtracted to cancel the
    // translation in xf_. With a scale of 2 and any origin, dx = 5 moves the clip by 10 pixels.
    const QPointF d = xf_.map(QPointF(dx, dy)) - xf_.map(QPointF(0, 0));
    dc_.clip->translate(Clamp(d.x()), Clamp(d.y()));
    applyClip();
}

void GdiPlayer::selectClipPath(int mode) {
    if (path_.isEmpty()) return; // no path: the clip stays
    // The path is copied before abortPath empties it. It is in target pixels already and is not
    // mapped again; only the fill rule is taken from the current state.
    QPainterPath p = path_;
    p.setFillRule(dc_.winding ? Qt::WindingFill : Qt::OddEvenFill);
    abortPath();
    combineClip(p, mode);
}

// ---- pens and brushes

// Target pixels; 0 for a cosmetic pen. A cosmetic pen (width 0, or an extended pen without
// PS_GEOMETRIC) is one pixel of the device it draws on, whatever the mapping. A geometric pen's width
// is in logical units and scales with the mapping; below a pixel it keeps its true width and the
// antialiased stroke shows it as the light line it is, rather than as a full-strength pixel.
double GdiPlayer::penWidthPixels() const {
    constexpr unsigned kPsGeometric = 0x10000;
    constexpr double kThinnest = 1.0 / 64; // Qt takes width 0 for cosmetic
    if (dc_.pen.width <= 0 || (dc_.pen.extended && !(dc_.pen.style & kPsGeometric))) return 0;
    // The horizontal scale alone sets the width, as a QPen is equally wide in all directions. A
    // width of 10 at a scale of 0.05 gives half a pixel.
    const double scale = std::hypot(xf_.m11(), xf_.m12());
    // About twice the picture's diagonal: a stroke this wide already covers the picture, so wider
    // pens would only cost time.
    const double limit = 2.0 * std::hypot(target_.width(), target_.height()) + 16;
    return std::clamp(dc_.pen.width * scale, kThinnest, limit);
}

QPen GdiPlayer::qtPen() const {
    const Pen& p = dc_.pen;
    const unsigned style = p.style & kPsStyleMask;
    const double w = penWidthPixels();
    QPen pen(QColor::fromRgb(p.color), w);
    if (!p.pattern.isNull()) pen.setBrush(QBrush(p.pattern));
    if (w == 0) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        const unsigned cap = p.style & kPsEndcapMask, join = p.style & kPsJoinMask;
        pen.setCapStyle(cap == kPsEndcapSquare ? Qt::SquareCap
                        : cap == kPsEndcapFlat ? Qt::FlatCap
                                               : Qt::RoundCap);
        pen.setJoinStyle(join == kPsJoinBevel   ? Qt::BevelJoin
                         : join == kPsJoinMiter ? Qt::MiterJoin
                                                : Qt::RoundJoin);
    }
    // The stock styles of a pen thinner than a pixel keep the pixel lengths of a cosmetic pen, so
    // that their dashes stay visible; wider pens scale them with their width. Qt measures dashes in
    // pen widths, and in pixels below one pixel.
    const bool thin = w < 1;
    // Divisor for user-defined dashes, matching the unit Qt measures them in. A dash of 10 logical
    // units at a scale of 2 is 20 pixels; with a pen 4 pixels wide it is entered as 5.
    const double unit = std::max(w, 1.0);
    QList<qreal> dashes;
    switch (style) {
    case 1:
        dashes = thin ? QList<qreal>{18, 6} : QList<qreal>{3, 1};
        break;
    case 2:
        dashes = thin ? QList<qreal>{3, 3} : QList<qreal>{1, 1};
        break;
    case 3:
        dashes = thin ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1};
        break;
    case 4:
        dashes = thin ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1};
        break;
    case kPsAlternate:
        dashes = {1, 1};
        break;
    case kPsUserStyle: {
        const double scale = std::hypot(xf_.m11(), xf_.m12());
        bool any = false;
        for (std::size_t i = 0; i < p.dashes.size() && i < 16; ++i) {
            // The lengths are limited so that a broken record cannot pass negative or huge dashes
            // to the stroker.
            const double d = std::clamp(p.dashes[i] * scale / unit, 0.0, 1e4);
            any = any || d > 0;
            dashes.append(d);
        }
        // An odd count repeats with on and off swapped, as a pattern of twice the count.
        if (dashes.size() % 2) dashes.append(QList<qreal>(dashes));
        // A pattern of nothing but zeros has no visible dash, so it is dropped and the pen draws a
        // solid line.
        if (!any) dashes.clear();
        break;
    }
    default:
        break;
    }
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    return pen;
}

// Expects a path in target pixels and paints with the painter's identity transform. Hatches and
// pattern bitmaps therefore keep their pixel size whatever the mapping is.
void GdiPlayer::fillWithBrush(const QPainterPath& devicePath, const Brush& brush) {
    switch (brush.style) {
    case kBsNull:
        return;
    case kBsSolid:
        painter_.fillPath(devicePath, QColor::fromRgb(brush.color));
        return;
    case kBsHatched:
        // Qt leaves the gaps between hatch lines unpainted, so in opaque mode the background
        // colour has to go down first.
        if (dc_.bkOpaque) painter_.fillPath(devicePath, QColor::fromRgb(dc_.bkColor));
        painter_.fillPath(devicePath, QBrush(QColor::fromRgb(brush.color), HatchStyle(brush.hatch)));
        return;
    default:
        // Unknown styles also come here. A brush whose pattern is missing falls back to its plain
        // colour, so the shape does not vanish.
        if (!brush.pattern.isNull())
            painter_.fillPath(devicePath, QBrush(brush.pattern));
        else
            painter_.fillPath(devicePath, QColor::fromRgb(brush.color));
        return;
    }
}

// ---- shapes

void GdiPlayer::drawShape(const QPainterPath& logical, bool fill, bool stroke) {
    // While a path is open nothing is painted: the outline is collected in target pixels, and the
    // fill and stroke flags have no effect. The later fill, stroke or clip call decides what
    // becomes of it.
    if (inPath_) {
        path_.addPath(mapPath(logical));
        return;
    }
    QPainterPath p = mapPath(logical);
    p.setFillRule(dc_.winding ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill) fillWithBrush(p, dc_.brush);
    if (stroke && (dc_.pen.style & kPsStyleMask) != kPsNull) {
        p.translate(strokeShift_); // pixel centres, so that one-pixel lines stay sharp
        painter_.strokePath(p, qtPen());
    }
}

void GdiPlayer::drawOpenShape(const QPainterPath& logical) {
    drawShape(logical, false, true);
}

// Segments that go on from the current position: in a path they continue its figure (a new one
// starts there when the path has none open at that point); outside a path they are stroked.
// Each segment is added by itself, so the figure keeps the start its move gave it: closing it
// later leads back there, and nothing joins it to the figures before.
void GdiPlayer::continueFigure(const QPainterPath& logical) {
    if (!inPath_) {
        drawOpenShape(logical);
        return;
    }
    // Needs dc_.cur to be still the old position, so callers update it only afterwards. The
    // comparison is exact: it matches when the last point went through map with the same
    // transform, and a changed mapping starts a new figure.
    const QPointF start = map(dc_.cur);
    if (path_.elementCount() == 0 || path_.currentPosition() != start) path_.moveTo(start);
    const auto at = [&](int i) {
        const QPainterPath::Element e = logical.elementAt(i);
        return map(QPointF(e.x, e.y));
    };
    // Element 0 is the move to the current position.
    for (int i = 1; i < logical.elementCount(); ++i) {
        switch (logical.elementAt(i).type) {
        case QPainterPath::MoveToElement:
            path_.moveTo(at(i));
            break;
        case QPainterPath::LineToElement:
            path_.lineTo(at(i));
            break;
        case QPainterPath::CurveToElement:
            // QPainterPath stores a cubic as three elements, the curve element followed by two
            // data elements. They are consumed together, and the extra step of 2 keeps the data
            // elements from being read as commands.
            if (i + 2 < logical.elementCount()) path_.cubicTo(at(i), at(i + 1), at(i + 2));
            i += 2;
            break;
        default:
            break;
        }
    }
}

void GdiPlayer::moveTo(QPointF p) {
    dc_.cur = p;
    // Moving inside a path starts a new figure at once, which fixes the point that a later
    // closeFigure returns to.
    if (inPath_) path_.moveTo(map(p));
}

void GdiPlayer::lineTo(QPointF p) {
    polylineTo(QPolygonF{p});
}

void GdiPlayer::polylineTo(const QPolygonF& pts) {
    if (pts.isEmpty()) return;
    QPainterPath lp(dc_.cur);
    for (QPointF p : pts)
        lp.lineTo(p);
    // Must run before dc_.cur changes, because continueFigure reads the old position as the start
    // of the segments.
    continueFigure(lp);
    dc_.cur = pts.back();
}

void GdiPlayer::polyline(const QPolygonF& pts) {
    if (pts.size() < 2) return;
    QPainterPath lp;
    lp.addPolygon(pts);
    drawOpenShape(lp);
}

void GdiPlayer::polygon(const QPolygonF& pts) {
    if (pts.size() < 2) return;
    polyPolygon({pts});
}

// The polygons go into one path, so where they overlap the fill mode decides: under the alternate
// rule an inner polygon cuts a hole. Polygons of fewer than two points are skipped.
void GdiPlayer::polyPolygon(const std::vector<QPolygonF>& polys) {
    QPainterPath lp;
    for (const QPolygonF& poly : polys) {
        if (poly.size() < 2) continue;
        lp.addPolygon(poly);
        lp.closeSubpath();
    }
    drawShape(lp, true, true);
}

// The first point is the start and each further three make a curve. Points left over are ignored:
// with 8 points, 1 + 2 * 3 = 7 are used.
void GdiPlayer::polyBezier(const QPolygonF& pts) {
    if (pts.size() < 4) return;
    QPainterPath lp(pts[0]);
    for (qsizetype i = 1; i + 2 < pts.size(); i += 3)
        lp.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    drawOpenShape(lp);
}

void GdiPlayer::polyBezierTo(const QPolygonF& pts) {
    if (pts.size() < 3) return;
    QPainterPath lp(dc_.cur);
    qsizetype i = 0;
    for (; i + 2 < pts.size(); i += 3)
        lp.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    continueFigure(lp);
    // After the loop i is one past the last point used, so the position ends at the last complete
    // curve. With 7 points two curves are drawn, i is 6 and the position becomes pts[5].
    dc_.cur = pts[i - 1];
}

void GdiPlayer::polyDraw(const QPolygonF& pts, const std::vector<unsigned char>& types) {
    constexpr unsigned char kClose = 1, kLineTo = 2, kBezierTo = 4, kMoveTo = 6;
    QPainterPath lp(dc_.cur);
    QPointF last = dc_.cur;
    for (qsizetype i = 0; i < pts.size() && static_cast<std::size_t>(i) < types.size(); ++i) {
        // The close flag shares the byte with the point type and is masked off before the
        // comparison; it is tested separately below.
        const unsigned char t = types[i] & ~kClose;
        if (t == kMoveTo) {
            lp.moveTo(pts[i]);
        } else if (t == kLineTo) {
            lp.lineTo(pts[i]);
        } else if (t == kBezierTo && i + 2 < pts.size()) {
            lp.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 2;
        }
        // After a curve i already stands at its third point, so the close flag is read from the
        // curve's end point and not from its first control point.
        if (static_cast<std::size_t>(i) < types.size() && (types[i] & kClose)) lp.closeSubpath();
        last = pts[std::min(i, pts.size() - 1)];
    }
    continueFigure(lp);
    dc_.cur = last;
}

void GdiPlayer::rectangle(const QRectF& r) {
    QPainterPath lp;
    lp.addRect(r.normalized());
    drawShape(lp, true, true);
}

void GdiPlayer::roundRect(const QRectF& r, double cornerW, double cornerH) {
    const QRectF n = r.normalized();
    QPainterPath lp;
    // The corner sizes are full diameters of the corner ellipse, hence the halving. On a rectangle
    // 100 wide, a corner of 30 gives a radius of 15, and one of 300 is held to 50.
    lp.addRoundedRect(n, std::min(std::abs(cornerW) / 2, n.width() / 2),
                      std::min(std::abs(cornerH) / 2, n.height() / 2));
    drawShape(lp, true, true);
}

void GdiPlayer::ellipse(const QRectF& r) {
    QPainterPath lp;
    lp.addEllipse(r.normalized());
    drawShape(lp, true, true);
}

QPainterPath GdiPlayer::arcPath(const QRectF& rawBox, QPointF start, QPointF end, ArcKind kind,
                                bool fromCurrent) const {
    const QRectF box = rawBox.normalized();
    const double a1 = EllipseAngle(box, start), a2 = EllipseAngle(box, end);
    // Adding 720 keeps the argument of fmod positive, so the sweep is the anticlockwise way from
    // start to end in 0 to 360 degrees.
    double sweep = std::fmod(a2 - a1 + 720.0, 360.0);
    // Equal start and end angles mean the full ellipse, not an empty arc.
    if (sweep <= 1e-9) sweep = 360;
    // Clockwise drawing takes the other way round. From 0 to 90 degrees the sweep is 90
    // anticlockwise and 90 - 360 = -270 clockwise. A full turn would become 0 here, so the next
    // line makes it -360.
    if (dc_.clockwise) sweep -= 360;
    if (dc_.clockwise && sweep == 0) sweep = -360;
    QPainterPath lp;
    if (kind == ArcKind::Pie) {
        lp.moveTo(box.center());
        lp.arcTo(box, a1, sweep);
        lp.closeSubpath();
        return lp;
    }
    // Starting at the current position makes arcTo add the straight line from there to the arc.
    // Otherwise arcMoveTo starts the path on the arc itself.
    if (fromCurrent)
        lp.moveTo(dc_.cur);
    else
        lp.arcMoveTo(box, a1);
    lp.arcTo(box, a1, sweep);
    if (kind == ArcKind::Chord) lp.closeSubpath();
    return lp;
}

void GdiPlayer::arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind) {
    const QPainterPath lp = arcPath(box, start, end, kind, kind == ArcKind::ArcTo);
    if (kind == ArcKind::Pie || kind == ArcKind::Chord) {
        drawShape(lp, true, true);
        return;
    }
    if (kind == ArcKind::Arc) {
        drawOpenShape(lp);
        return;
    }
    // What remains is ArcTo, which continues the current figure and leaves the position at the end
    // of the arc.
    continueFigure(lp);
    dc_.cur = lp.currentPosition();
}

void GdiPlayer::angleArc(QPointF centre, double radius, double startDeg, double sweepDeg) {
    if (!std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
    // Ten turns either way are enough, as more would only retrace the circle; the limit keeps a
    // huge sweep from producing a huge path.
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // The path starts at the current position, so arcTo first draws the connecting line to the
    // start of the arc.
    QPainterPath lp(dc_.cur);
    lp.arcTo(box, std::fmod(startDeg, 360.0), sweepDeg);
    continueFigure(lp);
    dc_.cur = lp.currentPosition();
}

void GdiPlayer::setPixel(QPointF p, QRgb c) {
    // The point is mapped but its size is not: exactly one target pixel is filled, at any scale.
    // Rounding down aligns it with the pixel grid, so antialiasing does not spread it over its
    // neighbours.
    const QPointF d = map(p);
    painter_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), QColor::fromRgb(c));
}

void GdiPlayer::fillRects(const std::vector<QRectF>& logical, std::optional<int> brushSlot) {
    Brush brush = dc_.brush;
    if (brushSlot) {
        const int s = *brushSlot;
        // A slot that is empty, out of range or not holding a brush cancels the fill; it does not
        // fall back to the selected brush.
        if (s < 0 || static_cast<std::size_t>(s) >= objects_.size() || !objects_[s]) return;
        const Brush* b = std::get_if<Brush>(&*objects_[s]);
        if (!b) return;
        brush = *b;
    }
    // Regions to fill are in logical units, as FillRgn and PaintRgn take them.
    QPainterPath lp;
    lp.setFillRule(Qt::WindingFill);
    for (const QRectF& r : logical)
        lp.addRect(r.normalized());
    QPainterPath p = mapPath(lp);
    p.setFillRule(Qt::WindingFill);
    fillWithBrush(p, brush);
}

// ---- paths

void GdiPlayer::beginPath() {
    // Drops whatever an earlier unfinished path had collected.
    path_ = QPainterPath();
    inPath_ = true;
}

void GdiPlayer::abortPath() {
    path_ = QPainterPath();
    inPath_ = false;
}

void GdiPlayer::closeFigure() {
    if (inPath_) path_.closeSubpath();
}

void GdiPlayer::fillPath() {
    // Takes a copy, since abortPath clears path_. The path is used up by the fill, and the drawing
    // calls that follow paint directly again.
    QPainterPath p = path_;
    abortPath();
    p.setFillRule(dc_.winding ? Qt::WindingFill : Qt::OddEvenFill);
    fillWithBrush(p, dc_.brush);
}

void GdiPlayer::strokePath() {
    QPainterPath p = path_;
    abortPath();
    if ((dc_.pen.style & kPsStyleMask) == kPsNull) return;
    p.translate(strokeShift_);
    painter_.strokePath(p, qtPen());
}

void GdiPlayer::strokeAndFillPath() {
    // fillPath empties path_, so the copy is put back for strokePath. Filling comes first because
    // the stroke has to lie on top of the inner half of the outline.
    const QPainterPath p = path_;
    fillPath();
    path_ = p;
    strokePath();
}

// ---- text

QString GdiPlayer::decodeAnsi(const QByteArray& bytes) const {
    // Text in the default character set is in the program's code page, Windows-1251.
    const auto cs = static_cast<unsigned>(dc_.font.charset);
    if (cs == kRussianCharset || cs == kDefaultCharset) return DecodeWindows1251Plain(bytes);
    // Other character sets read as Windows-1252: Latin-1 with typographic marks at 0x80..0x9F.
    static constexpr char16_t kHigh1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out = QString::fromLatin1(bytes);
    // Latin-1 decoding gives each byte its own code, so only the range 0x80..0x9F needs replacing.
    // The test also keeps the table index within 0..31.
    for (QChar& c : out)
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0) c = QChar(kHigh1252[c.unicode() - 0x80]);
    return out;
}

// Returns the font together with the unrounded pixel size, which textOut uses to skip text too
// small to see. The font itself gets whole pixels and at least 1, as setPixelSize requires.
QFont GdiPlayer::qtFont(double& pixelSize) const {
    const Font& f = dc_.font;
    const double scaleY = std::hypot(xf_.m21(), xf_.m22());
    const double scaleX = std::hypot(xf_.m11(), xf_.m12());
    // A height of 0 asks for a default size and is not scaled. A negative height is the em size
    // itself, a positive one is corrected further down.
    double px = f.height == 0 ? 13.0 : std::abs(f.height) * scaleY;
    px = std::min(px, std::min(kMaxFontPixels, 2.0 * target_.height() + 64));
    QFont font(f.face.isEmpty() ? QStringLiteral("Sans Serif") : f.face);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    if (f.height > 0) {
        // A positive height is the character cell; the em size is that less the internal leading.
        const QFontMetricsF fm(font, &target_);
        const double cell = fm.ascent() + fm.descent();
        if (cell > 0) {
            // Scales the size so that ascent plus descent comes out near the requested height. For
            // a request of 20 whose cell measures 24, the em becomes 20 * 20 / 24, about 16.7, and
            // is rounded to 17.
            px = px * px / cell;
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
        }
    }
    if (f.width > 0) {
        const QFontMetricsF fm(font, &target_);
        const double avg = fm.averageCharWidth();
        // Stretch is a percentage of the natural width. If the average character should be 6
        // pixels wide and measures 8, the stretch is 75. It is worked out after the size is final,
        // as the average depends on it.
        if (avg > 0)
            font.setStretch(
                static_cast<int>(std::lround(std::clamp(100 * f.width * scaleX / avg, 1.0, 4000.0))));
    }
    pixelSize = px;
    return font;
}

void GdiPlayer::textOut(QPointF ref, const QString& text, unsigned options, const QRectF& rect,
                        const std::vector<double>& dx, const std::vector<double>& dy) {
    const bool updateCp = dc_.textAlign & kTaUpdateCp;
    // In this mode the given reference point is ignored in favour of the current position, which
    // the end of the method moves on.
    if (updateCp) ref = dc_.cur;
    const QPainterPath rectPath = (options & (kEtoOpaque | kEtoClipped)) ? mappedRect(rect) : QPainterPath();
    // The opaque rectangle is painted before the early returns below, so it appears even when the
    // text is empty or cannot be drawn.
    if ((options & kEtoOpaque) && !inPath_) painter_.fillPath(rectPath, QColor::fromRgb(dc_.bkColor));
    if (text.isEmpty() || (options & kEtoGlyphIndex)) return; // glyph numbers of an unknown font
    // Fonts need the GUI application; a process without one gets the picture without its text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;

    double px = 0;
    const QFont font = qtFont(px);
    if (px < 0.5) return;
    const QFontMetricsF fm(font, &target_);
    const double scaleX = std::hypot(xf_.m11(), xf_.m12());
    const double scaleY = std::hypot(xf_.m21(), xf_.m22());
    const double ySign = xf_.m22() < 0 ? -1 : 1;

    // Glyph positions along the baseline, in pixels from the reference point.
    std::vector<QPointF> pos;
    std::vector<QString> glyphs;
    double total = 0, down = 0;
    if (dx.empty()) {
        total = fm.horizontalAdvance(text);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            QString g(text[i]);
            double adv = static_cast<std::size_t>(i) < dx.size() ? dx[i] : 0;
            double adv2 = static_cast<std::size_t>(i) < dy.size() ? dy[i] : 0;
            // Spacing entries count UTF-16 units, so a surrogate pair takes two of them. The
            // halves are drawn as one glyph and their advances added, which keeps later characters
            // matched to their own entries.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                g += text[i];
                adv += static_cast<std::size_t>(i) < dx.size() ? dx[i] : 0;
                adv2 += static_cast<std::size_t>(i) < dy.size() ? dy[i] : 0;
            }
            // The position is recorded before the advance is added. With advances of 10 and 12 at
            // a scale of 0.5 the glyphs stand at 0 and 5, and total ends at 11. Missing entries
            // count as 0.
            pos.emplace_back(total, down);
            glyphs.push_back(g);
            total += std::clamp(adv * scaleX, -kCoordLimit, kCoordLimit);
            down += std::clamp(adv2 * scaleY * ySign, -kCoordLimit, kCoordLimit);
        }
    }
    // The centre and baseline values have the bits of the right and bottom values in them, so they
    // serve as masks too. The result must be compared for equality, not tested for being nonzero.
    const unsigned h = dc_.textAlign & kTaCenter, v = dc_.textAlign & kTaBaseline;
    // For text 40 pixels long, centred text starts at -20 and right-aligned text at -40 from the
    // reference point.
    const double x0 = h == kTaCenter ? -total / 2 : h == kTaRight ? -total : 0;
    const double y0 = v == kTaBaseline ? 0 : v == kTaBottom ? -fm.descent() : fm.ascent();

    // Escapement counts anticlockwise and QTransform::rotate clockwise on a y-down image, hence
    // the minus sign: 900 becomes -90 degrees and the text runs upwards.
    double angle = -(dc_.font.escapement % 3600) / 10.0; // tenths of a degree, any number of turns
    if (dc_.advanced) angle += std::atan2(dc_.world.m12(), dc_.world.m11()) * 180.0 / M_PI;
    const QPointF origin = map(ref);
    QTransform local;
    // Only position and angle enter this transform. The scale is already in the font size and the
    // glyph positions, so using xf_ here would apply it twice.
    local.translate(origin.x(), origin.y());
    local.rotate(angle);

    if (inPath_) {
        QPainterPath glyphPath;
        if (glyphs.empty())
            glyphPath.addText(QPointF(x0, y0), font, text);
        else
            for (std::size_t i = 0; i < glyphs.size(); ++i)
                glyphPath.addText(QPointF(x0, y0) + pos[i], font, glyphs[i]);
        // Glyph outlines are turned by local into target pixels, the space path_ is kept in.
        path_.addPath(local.map(glyphPath));
    } else {
        painter_.save();
        // The clip has to be set before the transform, because its path is already in target
        // pixels. The restore at the end brings back the regular clip.
        if (options & kEtoClipped)
            painter_.setClipPath(dc_.clip ? dc_.clip->intersected(rectPath) : rectPath);
        painter_.setTransform(local);
        // Without an opaque rectangle, opaque mode fills just the box of the text line. It is
        // drawn under the local transform and so turns with the text.
        if (dc_.bkOpaque && !(options & kEtoOpaque))
            painter_.fillRect(QRectF(x0, y0 - fm.ascent(), total, fm.ascent() + fm.descent()),
                              QColor::fromRgb(dc_.bkColor));
        painter_.setFont(font);
        painter_.setPen(QColor::fromRgb(dc_.textColor));
        if (glyphs.empty())
            painter_.drawText(QPointF(x0, y0), text);
        else
            for (std::size_t i = 0; i < glyphs.size(); ++i)
                painter_.drawText(QPointF(x0, y0) + pos[i], glyphs[i]);
        painter_.restore();
    }
    if (updateCp && scaleX > 0) {
        // Turns pixels back into logical units: 40 pixels at a scale of 2 are 20 units. A mirrored
        // x axis needs the opposite sign for the position to move the way the text ran.
        const double logicalAdvance = total / scaleX * (xf_.m11() < 0 ? -1 : 1);
        // Centred text leaves the current position where it was.
        if (h == kTaCenter) return;
        dc_.cur = ref + QPointF(h == kTaRight ? -logicalAdvance : logicalAdvance, 0);
    }
}

// ---- bitmaps

namespace {

// Where an axis-aligned bitmap operation lands, clipped to the picture so that a huge destination
// costs no more than the picture itself.
std::optional<Placement> Place(const QTransform& xf, const QRectF& dest, QRectF src, const QRect& bounds) {
    // Mapping two opposite corners is enough because the caller has ruled out rotation and shear.
    const QPointF a = xf.map(dest.topLeft()), b = xf.map(dest.bottomRight());
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return std::nullopt;
    Placement p;
    // Corners that swap their order mean a mirrored axis. This must be noted before normalized()
    // below discards the order.
    p.mirrorX = b.x() < a.x();
    p.mirrorY = b.y() < a.y();
    const QRectF full = QRectF(a, b).normalized();
    if (full.width() <= 0 || full.height() <= 0 || src.width() <= 0 || src.height() <= 0) return std::nullopt;
    const QRectF vis = full.intersected(QRectF(bounds));
    if (vis.isEmpty()) return std::nullopt;
    // The visible part of the source, with the mirrored axes counted from the far side.
    const double sx = src.width() / full.width(), sy = src.height() / full.height();
    // For a source 50 wide drawn over 0..200 on a picture 100 wide, sx is 0.25 and the visible
    // half takes source 0..25. Mirrored, left is 200 - 100 = 100, so the same pixels show source
    // 25..50.
    const double left = p.mirrorX ? full.right() - vis.right() : vis.left() - full.left();
    const double top = p.mirrorY ? full.bottom() - vis.bottom() : vis.top() - full.top();
    p.source = QRectF(src.left() + left * sx, src.top() + top * sy, vis.width() * sx, vis.height() * sy);
    p.target = vis;
    return p;
}

} // namespace

void GdiPlayer::blit(const QRectF& dest, const QImage& image, const QRectF& src, unsigned rop) {
    constexpr unsigned kSrcCopy = 0xCC0020, kSrcAnd = 0x8800C6, kSrcPaint = 0xEE0086, kSrcInvert = 0x660046,
                       kNotSrcCopy = 0x330008, kSrcErase = 0x440328, kNotSrcErase = 0x1100A6,
                       kMergePaint = 0xBB0226, kPatCopy = 0xF00021, kPatInvert = 0x5A0049,
                       kDstInvert = 0x550009, kBlackness = 0x000042, kWhiteness = 0xFF0062;
    // Without a bitmap only the operations that need no source are carried out, on the mapped
    // rectangle; other codes draw nothing.
    if (image.isNull()) {
        QPainterPath lp;
        lp.addRect(dest.normalized());
        const QPainterPath p = mapPath(lp);
        switch (rop) {
        case kPatCopy:
            fillWithBrush(p, dc_.brush);
            break;
        case kBlackness:
            painter_.fillPath(p, Qt::black);
            break;
        case kWhiteness:
            painter_.fillPath(p, Qt::white);
            break;
        case kDstInvert:
        case kPatInvert:
            painter_.save();
            // Changed between save and restore, since a raster operation left set would affect all
            // later drawing.
            painter_.setCompositionMode(rop == kDstInvert ? QPainter::RasterOp_NotDestination
                                                          : QPainter::RasterOp_SourceXorDestination);
            painter_.fillPath(p, QColor::fromRgb(rop == kDstInvert ? 0 : dc_.brush.color));
            painter_.restore();
            break;
        default:
            break;
        }
        return;
    }
    // A null source rectangle stands for the whole bitmap.
    const QRectF s = src.isNull() ? QRectF(image.rect()) : src;
    QImage img = image;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case kSrcAnd:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case kSrcPaint:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case kSrcInvert:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case kSrcErase:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case kNotSrcErase:
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        break;
    case kMergePaint:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    case kNotSrcCopy:
        // Inverts the local copy; QImage detaches on writing, so the caller's image keeps its
        // pixels.
        img.invertPixels();
        break;
    case kSrcCopy:
    // Operation codes without a case are drawn as a plain copy.
    default:
        break;
    }
    painter_.save();
    painter_.setCompositionMode(mode);
    // Full opacity, so alphaBlend does just the placing and scaling. Its own save keeps the
    // composition mode set above in force.
    alphaBlend(dest, img, s, 255);
    painter_.restore();
}

// Draws the placed part of image; a source reaching beyond the bitmap draws only what it covers.
void GdiPlayer::drawPlaced(const Placement& p, const QImage& image) {
    const QRectF inImage = p.source.intersected(QRectF(image.rect()));
    if (inImage.isEmpty()) return;
    // Target pixels per source pixel. If the source is 40 wide, the bitmap 20 and the target 80,
    // kx is 2 and the drawn part is 0..40, or 40..80 when mirrored.
    const double kx = p.target.width() / p.source.width(), ky = p.target.height() / p.source.height();
    const double left = p.mirrorX ? p.source.right() - inImage.right() : inImage.left() - p.source.left();
    const double top = p.mirrorY ? p.source.bottom() - inImage.bottom() : inImage.top() - p.source.top();
    const QRectF target(p.target.left() + left * kx, p.target.top() + top * ky, inImage.width() * kx,
                        inImage.height() * ky);
    // Copies just the whole pixels that the fractional source touches, so mirroring does not
    // process the full bitmap. A source of 2.5..7.25 takes the pixels 2..8.
    const QRect pixels = inImage.toAlignedRect().intersected(image.rect());
    QImage part = image.copy(pixels);
    if (p.mirrorX || p.mirrorY) part = part.mirrored(p.mirrorX, p.mirrorY);
    const QRectF s = inImage.translated(-pixels.topLeft());
    // After mirroring, offsets count from the other edge. In that example s is 0.5..5.25 within a
    // part 6 wide, so the mirrored rectangle starts at 6 - 5.25 = 0.75.
    const QRectF sm(p.mirrorX ? part.width() - s.right() : s.left(),
                    p.mirrorY ? part.height() - s.bottom() : s.top(), s.width(), s.height());
    painter_.drawImage(target, part, sm);
}

void GdiPlayer::alphaBlend(const QRectF& dest, const QImage& image, const QRectF& src, int constantAlpha) {
    if (image.isNull()) return;
    const bool axisAligned = xf_.m12() == 0 && xf_.m21() == 0;
    painter_.save();
    painter_.setOpacity(std::clamp(constantAlpha, 0, 255) / 255.0);
    // Placing the bitmap by hand handles mirrored axes and limits the work to the visible part; an
    // empty source or destination draws nothing.
    if (axisAligned) {
        if (auto p = Place(xf_, dest, src, target_.rect())) drawPlaced(*p, image);
    } else {
        // A rotated or sheared bitmap is left to the painter with xf_ set. Its mapped bounds are
        // checked first, so one that misses the picture or reaches the coordinate limit is
        // skipped.
        const QRectF bound = xf_.mapRect(dest);
        if (bound.intersects(QRectF(target_.rect())) && std::abs(bound.width()) < kCoordLimit &&
            std::abs(bound.height()) < kCoordLimit) {
            painter_.setTransform(xf_);
            painter_.drawImage(dest, image, src);
        }
    }
    painter_.restore();
}

} // namespace pictora::metafile
