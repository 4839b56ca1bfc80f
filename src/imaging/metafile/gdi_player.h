// A player for Windows GDI drawing calls, as WMF and EMF records replay them, on a QPainter.
// The parsers decode records and call it; it keeps the device context: mapping, objects,
// colours, current position, path and clip, with every coordinate clamped before drawing.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTransform>

#include <optional>
#include <variant>
#include <vector>

namespace pictora::metafile {

enum MapMode {
    kMmText = 1,
    kMmLoMetric,
    kMmHiMetric,
    kMmLoEnglish,
    kMmHiEnglish,
    kMmTwips,
    kMmIsotropic,
    kMmAnisotropic
};

// Text alignment flags and text-out options as the records carry them.
constexpr unsigned kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24;
constexpr unsigned kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;

struct Pen {
    unsigned style = 0; // PS_* with end cap, join and type bits
    double width = 0;   // logical units; 0 draws one pixel wide
    QRgb color = qRgb(0, 0, 0);
    std::vector<double> dashes; // PS_USERSTYLE lengths in logical units
    bool extended = false;      // from an extended pen: cosmetic unless PS_GEOMETRIC
    QImage pattern;             // the bitmap of an extended pen drawn with a pattern brush
};

struct Brush {
    unsigned style = 0; // BS_SOLID, BS_NULL, BS_HATCHED, patterns
    QRgb color = qRgb(255, 255, 255);
    unsigned hatch = 0;
    QImage pattern;
};

struct Font {
    double height = 0, width = 0;
    int escapement = 0; // tenths of a degree
    int weight = 400;
    bool italic = false, underline = false, strikeout = false;
    int charset = 0;
    QString face;
};

// Where a bitmap lands: target pixels clipped to the picture and the matching bitmap pixels.
struct Placement {
    QRectF target;
    QRectF source;
    bool mirrorX = false, mirrorY = false;
};

// Palettes, regions and anything else that takes a slot in the object table without drawing.
struct Placeholder {};
using GdiObject = std::variant<Placeholder, Pen, Brush, Font>;

class GdiPlayer {
public:
    // Draws on target (already filled white). deviceToImage maps the metafile's device units to
    // target pixels; pixelsPerMm is the device resolution used by the metric map modes.
    GdiPlayer(QImage& target, const QTransform& deviceToImage, double pixelsPerMmX, double pixelsPerMmY,
              int objectSlots);
    ~GdiPlayer();
    GdiPlayer(const GdiPlayer&) = delete;
    GdiPlayer& operator=(const GdiPlayer&) = delete;

    // Objects. Slot numbers are the metafile's; WMF takes the lowest free slot (createObject).
    void setObject(int slot, GdiObject object);
    int createObject(GdiObject object); // -1 when the table is full
    void selectObject(int slot);
    void selectStockObject(unsigned index);
    void deleteObject(int slot);

    // Device context attributes.
    void setMapMode(int mode);
    void setWindowOrg(double x, double y);
    void setWindowExt(double cx, double cy);
    void setViewportOrg(double x, double y);
    void setViewportExt(double cx, double cy);
    void offsetWindowOrg(double dx, double dy);
    void offsetViewportOrg(double dx, double dy);
    void scaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void scaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void setWorldTransform(const QTransform& t);
    void modifyWorldTransform(const QTransform& t, int mode);
    void saveDc();
    void restoreDc(int which);
    void setTextColor(QRgb c) { dc_.textColor = c; }
    void setBkColor(QRgb c) { dc_.bkColor = c; }
    void setBkMode(int mode) { dc_.bkOpaque = mode == 2; }
    void setPolyFillMode(int mode) { dc_.winding = mode == 2; }
    void setTextAlign(unsigned align) { dc_.textAlign = align; }
    void setArcDirection(int dir) { dc_.clockwise = dir == 2; }
    void setGraphicsMode(int mode) { dc_.advanced = mode == 2; }

    // Clipping; regions arrive as rectangles in device units.
    void intersectClipRect(const QRectF& logical);
    void excludeClipRect(const QRectF& logical);
    void selectClipRects(const std::vector<QRectF>& device, int mode);
    void offsetClip(double dx, double dy);
    void selectClipPath(int mode);

    // Drawing in logical coordinates.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const QPolygonF& pts);
    void polylineTo(const QPolygonF& pts);
    void polygon(const QPolygonF& pts);
    void polyPolygon(const std::vector<QPolygonF>& polys);
    void polyBezier(const QPolygonF& pts);
    void polyBezierTo(const QPolygonF& pts);
    void polyDraw(const QPolygonF& pts, const std::vector<unsigned char>& types);
    void rectangle(const QRectF& r);
    void roundRect(const QRectF& r, double cornerW, double cornerH);
    void ellipse(const QRectF& r);
    enum class ArcKind { Arc, ArcTo, Pie, Chord };
    void arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void angleArc(QPointF centre, double radius, double startDeg, double sweepDeg);
    void setPixel(QPointF p, QRgb c);
    void fillRects(const std::vector<QRectF>& logical, std::optional<int> brushSlot);

    // Paths.
    void beginPath();
    void endPath() { inPath_ = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();

    // Text; dx (and dy with kEtoPdy) are advances in logical units, one per character or empty.
    void textOut(QPointF ref, const QString& text, unsigned options, const QRectF& rect,
                 const std::vector<double>& dx, const std::vector<double>& dy);
    // The text form of the selected font's 8-bit characters.
    QString decodeAnsi(const QByteArray& bytes) const;

    // Bitmaps: dest in logical units, src in bitmap pixels (top-down). A null image means the
    // operation has no source (a pattern or constant raster operation).
    void blit(const QRectF& dest, const QImage& image, const QRectF& src, unsigned rop);
    void alphaBlend(const QRectF& dest, const QImage& image, const QRectF& src, int constantAlpha);

private:
    struct Dc {
        Pen pen;
        Brush brush;
        Font font;
        QRgb textColor = qRgb(0, 0, 0), bkColor = qRgb(255, 255, 255);
        bool bkOpaque = true, winding = false, clockwise = false, advanced = false;
        unsigned textAlign = 0;
        int mapMode = kMmText;
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt{1, 1}, viewportExt{1, 1};
        QTransform world;
        QPointF cur;
        std::optional<QPainterPath> clip; // target pixels
    };

    QTransform pageTransform() const;
    void updateTransform();
    void applyClip();
    QPainterPath regionPath(const std::vector<QRectF>& device) const;
    QPainterPath mappedRect(const QRectF& logical) const;
    void combineClip(const QPainterPath& p, int mode);
    QPointF map(QPointF p) const;
    QPainterPath mapPath(const QPainterPath& logical) const;
    QPolygonF mapPolygon(const QPolygonF& logical) const;
    double penWidthPixels() const;
    QPen qtPen() const;
    void fillWithBrush(const QPainterPath& devicePath, const Brush& brush);
    void drawShape(const QPainterPath& logical, bool fill, bool stroke);
    void drawOpenShape(const QPainterPath& logical);
    void continueFigure(const QPainterPath& logical);
    QPainterPath arcPath(const QRectF& box, QPointF start, QPointF end, ArcKind kind, bool fromCurrent) const;
    QFont qtFont(double& pixelSize) const;
    void drawPlaced(const Placement& p, const QImage& image);

    QImage& target_;
    QPainter painter_;
    QTransform deviceToImage_;
    double pxPerMmX_, pxPerMmY_;
    std::vector<std::optional<GdiObject>> objects_;
    std::size_t firstFree_ = 0;
    Dc dc_;
    std::vector<Dc> saved_;
    QTransform xf_;                 // logical to target pixels
    QPointF strokeShift_{0.5, 0.5}; // from a pixel's corner to its centre, target pixels
    bool inPath_ = false;
    QPainterPath path_; // target pixels
};

} // namespace pictora::metafile
