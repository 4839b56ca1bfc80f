/*
 * Turns an IconKind into a QIcon whose picture is painted afresh for each size and mode instead of
 * being loaded from an image. PictoraIcon wraps the kind in a DrawnIconEngine; when Qt asks for a
 * picture, the engine scales the painter to a 32-unit square and hands it to Draw through a
 * Drawing. Draw composes the picture from shared shapes such as Page, Picture and Arrow, painting
 * later parts over earlier ones. Pen and brush stay set from one shape to the next, so each shape
 * has to choose its own before it paints.
 */
#include "icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pictora::ui {

namespace {

// Every icon is drawn on a 32 x 32 grid; a disabled one in greys of the same lightness.
class Drawing {
public:
    Drawing(QPainter& p, bool disabled) : p_(p), disabled_(disabled) {}

    // Squeezes a disabled colour's grey value into the range 150 to 235, so black becomes 150 and
    // white 235. kOutline has a grey value of 60 and comes out as 150 + 20 = 170. Colours must
    // reach the painter through pen or fill, or they stay coloured in a disabled icon.
    QColor ink(QColor c) const {
        if (!disabled_) return c;
        const int g = 150 + qGray(c.rgb()) / 3;
        return QColor(g, g, g);
    }
    // The width is in grid units, so lines grow and shrink with the icon.
    void pen(QColor c, qreal w = 2) {
        p_.setPen(QPen(ink(c), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void noPen() { p_.setPen(Qt::NoPen); }
    void fill(QColor c) { p_.setBrush(ink(c)); }
    void noFill() { p_.setBrush(Qt::NoBrush); }
    QPainter& painter() { return p_; }

private:
    QPainter& p_;
    bool disabled_;
};

const QColor kOutline(0x33, 0x3d, 0x4d);
const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kBlue(0x2e, 0x6f, 0xc9);
const QColor kSky(0x9c, 0xd1, 0xf5);
const QColor kGreen(0x3c, 0xa0, 0x4a);
const QColor kRed(0xd2, 0x3f, 0x31);
const QColor kYellow(0xf2, 0xb9, 0x31);
const QColor kGold(0xe0, 0x9a, 0x1c);

// A sheet of paper with a folded corner.
void Page(Drawing& d, QRectF r) {
    QPainterPath path;
    // The sheet must be wider and taller than the fold; the narrowest one drawn here is 13 units
    // wide.
    const qreal fold = 7;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    d.pen(kOutline, 1.5);
    d.fill(kPaper);
    d.painter().drawPath(path);
    d.noFill();
    // The crease of the fold. For a sheet at (6, 3) sized 20 x 26 it runs from (19, 3) down to
    // (19, 10) and right to (26, 10).
    d.painter().drawPolyline(QPolygonF{
        {r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});
}

// A small landscape picture: sky, sun and two hills.
void Picture(Drawing& d, QRectF r) {
    d.pen(kOutline, 1.5);
    d.fill(kSky);
    d.painter().drawRect(r);
    d.noPen();
    d.fill(kYellow);
    // The sun's radius comes to an eighth of the width: 26 units give 5.2 / 1.6 = 3.25.
    const qreal s = r.width() / 5;
    d.painter().drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.3), s / 1.6,
                            s / 1.6);
    d.fill(kGreen);
    QPainterPath hills;
    hills.moveTo(r.left(), r.bottom());
    hills.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.75);
    hills.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.6);
    hills.lineTo(r.right(), r.bottom());
    hills.closeSubpath();
    d.painter().drawPath(hills);
    // The hills reach the edges and cover the inner half of the first outline, so the frame is
    // drawn again without a fill.
    d.pen(kOutline, 1.5);
    d.noFill();
    d.painter().drawRect(r);
}

void Grid(Drawing& d, QRectF r, int cols, int rows) {
    d.pen(kOutline, 1.5);
    d.fill(kPaper);
    d.painter().drawRect(r);
    d.pen(kBlue, 1.5);
    // Starts at 1 and stops short of cols because the outer rectangle already supplies the edges.
    // Three columns over 18 units from x = 4 put lines at 10 and 16.
    for (int c = 1; c < cols; ++c) {
        const qreal x = r.left() + r.width() * c / cols;
        d.painter().drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    for (int w = 1; w < rows; ++w) {
        const qreal y = r.top() + r.height() * w / rows;
        d.painter().drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

void Arrow(Drawing& d, QPointF from, QPointF to, QColor c, qreal w = 2.5) {
    d.pen(c, w);
    d.painter().drawLine(from, to);
    // The line runs backwards from the tip, because setLength and setAngle keep a line's first
    // point fixed; both barbs therefore start at the tip. For an arrow pointing straight up the
    // shaft's angle is 270 degrees and the barbs lie at 305 and 235.
    QLineF shaft(to, from);
    const qreal head = 5;
    QLineF a = shaft;
    a.setLength(head);
    a.setAngle(shaft.angle() + 35);
    QLineF b = shaft;
    b.setLength(head);
    b.setAngle(shaft.angle() - 35);
    d.painter().drawLine(a);
    d.painter().drawLine(b);
}

// A round plus or minus sign laid over a corner of another drawing; the white rim sets it off from
// what lies beneath. With radius 7 and a centre at 23 it ends just inside the 32-unit grid.
void Badge(Drawing& d, QPointF centre, QColor c, bool plus) {
    d.pen(Qt::white, 1.5);
    d.fill(c);
    d.painter().drawEllipse(centre, 7, 7);
    d.pen(Qt::white, 2.5);
    d.painter().drawLine(centre + QPointF(-3.5, 0), centre + QPointF(3.5, 0));
    if (plus) d.painter().drawLine(centre + QPointF(0, -3.5), centre + QPointF(0, 3.5));
}

void Folder(Drawing& d, QRectF r) {
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top());
    back.lineTo(r.left() + 9, r.top());
    back.lineTo(r.left() + 12, r.top() + 3);
    back.lineTo(r.right(), r.top() + 3);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    d.pen(kOutline, 1.5);
    d.fill(kGold);
    d.painter().drawPath(back);
    QPainterPath front;
    front.moveTo(r.left(), r.bottom());
    front.lineTo(r.left() + 4, r.top() + 8);
    // The front leans 3 units past r, so callers must leave room on the right: r ending at 27
    // gives a folder that ends at 30.
    front.lineTo(r.right() + 3, r.top() + 8);
    front.lineTo(r.right(), r.bottom());
    front.closeSubpath();
    d.fill(kYellow);
    d.painter().drawPath(front);
}

void Draw(IconKind kind, Drawing& d) {
    QPainter& p = d.painter();
    // There is no default branch, so a new IconKind without a case here gives an empty,
    // transparent icon.
    switch (kind) {
    case IconKind::Application:
        d.pen(kOutline, 1.5);
        d.fill(kPaper);
        p.drawRoundedRect(QRectF(2, 5, 24, 22), 2, 2);
        Picture(d, QRectF(6, 9, 16, 13));
        d.pen(kOutline, 1.5);
        d.fill(kBlue);
        p.drawRoundedRect(QRectF(14, 2, 16, 13), 2, 2);
        d.pen(Qt::white, 1.2);
        // The brush is still blue from the panel, so the four cells show as white outlines at x =
        // 16.5 and 23, y = 4.5 and 9.
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 2; ++r)
                p.drawRect(QRectF(16.5 + c * 6.5, 4.5 + r * 4.5, 4.5, 3));
        break;
    case IconKind::Begin:
        Picture(d, QRectF(3, 6, 18, 15));
        d.pen(kOutline, 1.5);
        d.fill(kGreen);
        p.drawPolygon(QPolygonF{{16, 14}, {30, 22}, {16, 30}});
        break;
    case IconKind::New:
        Page(d, QRectF(6, 3, 20, 26));
        d.noPen();
        d.fill(kYellow);
        p.drawEllipse(QPointF(23, 24), 6, 6);
        d.pen(Qt::white, 2);
        p.drawLine(QPointF(23, 20.5), QPointF(23, 27.5));
        p.drawLine(QPointF(19.5, 24), QPointF(26.5, 24));
        break;
    case IconKind::Open:
        Folder(d, QRectF(3, 7, 24, 19));
        break;
    case IconKind::Save:
        d.pen(kOutline, 1.5);
        d.fill(kBlue);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        d.fill(kPaper);
        p.drawRect(QRectF(9, 4, 14, 9));
        d.fill(kSky);
        p.drawRect(QRectF(8, 17, 16, 11));
        d.noPen();
        d.fill(kOutline);
        p.drawRect(QRectF(18, 6, 3, 5));
        break;
    case IconKind::TableSize:
        Grid(d, QRectF(4, 4, 18, 18), 3, 3);
        Arrow(d, QPointF(20, 20), QPointF(29, 29), kRed);
        break;
    case IconKind::Replace:
        Page(d, QRectF(2, 3, 13, 17));
        Page(d, QRectF(17, 12, 13, 17));
        Arrow(d, QPointF(8, 22), QPointF(14, 28), kBlue, 2);
        Arrow(d, QPointF(24, 10), QPointF(18, 4), kBlue, 2);
        break;
    case IconKind::Insert:
        Page(d, QRectF(4, 3, 20, 26));
        Badge(d, QPointF(23, 23), kGreen, true);
        break;
    case IconKind::Delete:
        Page(d, QRectF(4, 3, 20, 26));
        Badge(d, QPointF(23, 23), kRed, false);
        break;
    case IconKind::Header:
        Page(d, QRectF(4, 3, 24, 26));
        d.pen(kBlue, 3);
        p.drawLine(QPointF(9, 10), QPointF(22, 10));
        d.pen(kOutline, 1.5);
        for (int y : {16, 20, 24})
            p.drawLine(QPointF(9, y), QPointF(23, y));
        break;
    case IconKind::IndexDesign:
        Grid(d, QRectF(3, 5, 26, 22), 3, 2);
        d.noPen();
        d.fill(kSky);
        // One thumbnail for each grid cell, 2 units in from the cell's left and top edges: the
        // cells are 26 / 3 wide and 11 high, so the second column starts at about 13.7.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r)
                p.drawRect(QRectF(5 + c * 26.0 / 3, 7 + r * 11, 4.7, 7));
        break;
    case IconKind::PictureDesign:
        Picture(d, QRectF(3, 5, 26, 22));
        break;
    case IconKind::Other: {
        d.pen(kOutline, 2);
        d.fill(kPaper);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        d.pen(kBlue, 2.5);
        d.noFill();
        // drawArc counts in sixteenths of a degree. The arc starts at 45 degrees and sweeps 270
        // anticlockwise, leaving a gap on the right.
        p.drawArc(QRectF(10, 10, 12, 12), 45 * 16, 270 * 16);
        break;
    }
    case IconKind::Upload: {
        QPainterPath cloud;
        cloud.addEllipse(QRectF(3, 12, 12, 12));
        cloud.addEllipse(QRectF(9, 6, 15, 15));
        cloud.addEllipse(QRectF(17, 12, 12, 12));
        cloud.addRect(QRectF(9, 16, 14, 8));
        d.pen(kOutline, 1.5);
        d.fill(kSky);
        // simplified merges the overlapping parts into one outline. Without it their inner edges
        // would show, and the path's odd-even fill would leave holes where two parts overlap.
        p.drawPath(cloud.simplified());
        Arrow(d, QPointF(16, 29), QPointF(16, 13), kBlue, 3);
        break;
    }
    case IconKind::About:
        d.pen(kOutline, 1.5);
        d.fill(kBlue);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        d.noPen();
        d.fill(Qt::white);
        p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
        p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1.5, 1.5);
        break;
    case IconKind::Exit:
        d.pen(kOutline, 1.5);
        d.fill(QColor(0x8a, 0x5a, 0x35));
        p.drawRect(QRectF(5, 3, 14, 26));
        d.noPen();
        d.fill(kYellow);
        p.drawEllipse(QPointF(15.5, 17), 1.5, 1.5);
        Arrow(d, QPointF(14, 16), QPointF(29, 16), kRed, 3);
        break;
    case IconKind::Language:
        d.pen(kOutline, 1.5);
        d.fill(kSky);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        d.noFill();
        d.pen(kBlue, 1.5);
        p.drawEllipse(QPointF(16, 16), 5, 12);
        p.drawLine(QPointF(4, 16), QPointF(28, 16));
        p.drawLine(QPointF(16, 4), QPointF(16, 28));
        // At 6 units from the centre a circle of radius 12 is about 10.4 units wide to either
        // side, so lines from 6 to 26 stay just inside the globe.
        p.drawLine(QPointF(6, 10), QPointF(26, 10));
        p.drawLine(QPointF(6, 22), QPointF(26, 22));
        break;
    }
}

class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(IconKind kind) : kind_(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The painter belongs to the caller, so its transform, pen and brush must be put back
        // afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Fits the largest centred square into rect, so the icon is never stretched. A 40 x 24
        // rect gives side 24, an offset of 8 from the left and a scale of 0.75.
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 32.0, side / 32.0);
        // Active and Selected look the same as Normal, and the on/off state is ignored.
        Drawing d(*painter, mode == QIcon::Disabled);
        Draw(kind_, d);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Drawn at the device's pixel size, so the icons stay sharp on high-dpi screens.
        QPixmap pm(size * scale);
        // A new pixmap's contents are undefined, so it must be cleared before the shapes go on.
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        // Set after painting, because paint is given the size in device pixels: 24 x 24 at scale
        // 1.5 is painted as 36 x 36. With the ratio set earlier the painter would scale a second
        // time and the icon would run off the pixmap.
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new DrawnIconEngine(kind_); }
    QString key() const override { return QStringLiteral("pictora-drawn"); }

private:
    IconKind kind_;
};

} // namespace

QIcon PictoraIcon(IconKind kind) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new DrawnIconEngine(kind));
}

} // namespace pictora::ui
