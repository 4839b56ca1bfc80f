// Compares the metafile reader's picture with a reference rendering of the same drawing.
//
//   bench_metafile_fidelity size FILE                  prints the natural size "W H"
//   bench_metafile_fidelity compare FILE DECLARED.png NATURAL.png [OUT.png]
//
// compare draws FILE at its natural size and prints the mean absolute difference per channel
// (0..255, red green blue) and the share of 8 x 8 blocks whose mean difference over their pixels and
// channels exceeds 24 levels, twice: against DECLARED, the reference rendered at the metafile's
// natural size, and against NATURAL, the reference at the drawing's own size placed where it fits
// ours best. OUT.png, when given, receives our picture.
#include "imaging/metafile.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBlock = 8;
constexpr double kStrongBlock = 24;

QImage Render(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return pictora::RenderMetafile(f.readAll()).convertToFormat(QImage::Format_RGB32);
}

// The reference's transparent parts count as white, as our pictures stand on white.
QImage OnWhite(const QImage& ref, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), ref);
    return out;
}

struct Difference {
    double mean[3] = {0, 0, 0}; // per channel, 0..255
    double strongBlocks = 0;    // share, 0..1
};

Difference Measure(const QImage& ours, const QImage& ref) {
    Difference d;
    const int w = ours.width(), h = ours.height();
    int blocks = 0, strong = 0;
    for (int by = 0; by < h; by += kBlock) {
        for (int bx = 0; bx < w; bx += kBlock) {
            double blockSum = 0;
            int n = 0;
            for (int y = by; y < std::min(by + kBlock, h); ++y) {
                for (int x = bx; x < std::min(bx + kBlock, w); ++x) {
                    const QRgb a = ours.pixel(x, y), b = ref.pixel(x, y);
                    const int c[3] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))};
                    for (int i = 0; i < 3; ++i) {
                        d.mean[i] += c[i];
                        blockSum += c[i];
                    }
                    ++n;
                }
            }
            ++blocks;
            strong += blockSum / (3.0 * n) > kStrongBlock;
        }
    }
    const double pixels = static_cast<double>(w) * h;
    for (double& m : d.mean)
        m /= pixels;
    d.strongBlocks = static_cast<double>(strong) / blocks;
    return d;
}

void Print(const char* label, const Difference& d) {
    std::printf("%s mean-abs-diff R %.2f G %.2f B %.2f strong-blocks %.1f%%", label, d.mean[0], d.mean[1],
                d.mean[2], 100 * d.strongBlocks);
}

// The reference at its own scale, moved by up to kShift pixels to where it differs least from
// ours: writers that crop the page to the drawing, or pad the frame, still compare drawing to
// drawing.
constexpr int kShift = 16;

QImage Placed(const QImage& ref, QSize size, QPoint at) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(at, ref);
    return out;
}

Difference Aligned(const QImage& ours, const QImage& natural, QPoint& best) {
    const QImage ref = natural.convertToFormat(QImage::Format_RGB32);
    double bestSum = -1;
    for (int dy = -kShift; dy <= kShift; ++dy) {
        for (int dx = -kShift; dx <= kShift; ++dx) {
            const QImage placed = Placed(ref, ours.size(), QPoint(dx, dy));
            double sum = 0;
            for (int y = 0; y < ours.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(placed.constScanLine(y));
                for (int x = 0; x < ours.width(); ++x)
                    sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                           std::abs(qBlue(a[x]) - qBlue(b[x]));
            }
            if (bestSum < 0 || sum < bestSum) {
                bestSum = sum;
                best = QPoint(dx, dy);
            }
        }
    }
    return Measure(ours, Placed(ref, ours.size(), best));
}

int Compare(const char* file, const char* declaredPath, const char* naturalPath, const char* outPath) {
    const QImage ours = Render(file);
    if (ours.isNull()) {
        std::fprintf(stderr, "%s: not drawn\n", file);
        return 1;
    }
    const QImage declared(QString::fromLocal8Bit(declaredPath)), natural(QString::fromLocal8Bit(naturalPath));
    if (declared.isNull() || natural.isNull()) {
        std::fprintf(stderr, "%s, %s: no reference picture\n", declaredPath, naturalPath);
        return 1;
    }
    if (outPath) ours.save(QString::fromLocal8Bit(outPath));
    std::printf("%dx%d ", ours.width(), ours.height());
    Print("declared size:", Measure(ours, OnWhite(declared, ours.size())));
    QPoint shift;
    const Difference aligned = Aligned(ours, OnWhite(natural, natural.size()), shift);
    std::printf(" | aligned (%+d,%+d):", shift.x(), shift.y());
    Print("", aligned);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // text needs fonts
    if (argc == 3 && QByteArray(argv[1]) == "size") {
        const QImage img = Render(argv[2]);
        if (img.isNull()) {
            std::fprintf(stderr, "%s: not drawn\n", argv[2]);
            return 1;
        }
        std::printf("%d %d\n", img.width(), img.height());
        return 0;
    }
    if ((argc == 5 || argc == 6) && QByteArray(argv[1]) == "compare")
        return Compare(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    std::fprintf(stderr, "usage: %s size FILE | compare FILE DECLARED.png NATURAL.png [OUT.png]\n", argv[0]);
    return 2;
}
