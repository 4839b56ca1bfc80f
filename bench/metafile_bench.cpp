// Times the metafile reader on synthetic drawings like those of office documents: many filled
// polygons, lines and text runs, one embedded bitmap. Prints the median of several runs.
//
//   bench_metafile_bench                    the reader on drawings of 100 to 10000 shapes
//   bench_metafile_bench make FOLDER [N]    writes N (200) EMF drawings of 4000 x 3000 pixels into
//                                           FOLDER, for bench_thumbs pass FOLDER (time and peak memory
//                                           of the thumbnail pass over large drawings)
//   bench_metafile_bench thumbs FOLDER natural|scaled [BOX]
//                                           every EMF of FOLDER made into its thumbnail on two
//                                           threads: drawn at natural size and averaged down (as
//                                           before), or drawn at thumbnail scale; run under
//                                           /usr/bin/time for the peak memory of each
#include "imaging/resampler.h"
#include "imaging/metafile.h"
#include "imaging/thumbnail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void Put16(QByteArray& b, int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(QByteArray& b, std::int64_t v) {
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>((v >> 16) & 0xFFFF));
}

QByteArray Record(std::uint32_t type, const QByteArray& payload) {
    QByteArray r;
    Put32(r, type);
    Put32(r, 8 + payload.size());
    return r + payload;
}

QByteArray Bounds() {
    return QByteArray(16, '\0');
}

// An EMF of w x h pixels at 96 dpi (1000 x 700 by default); seed varies the colours and places.
QByteArray MakeEmf(int shapes, int w = 1000, int h = 700, int seed = 0) {
    const int grow = std::max(1, w / 1000); // shapes grow with the drawing
    QByteArray body;
    QByteArray font;
    Put32(font, 1);
    for (int v : {-14, 0, 0, 0, 400})
        Put32(font, v);
    font += QByteArray(4, '\0');
    for (QChar c : QStringLiteral("DejaVu Sans").leftJustified(32, QChar(0)))
        Put16(font, c.unicode());
    body += Record(82, font);
    QByteArray sel;
    Put32(sel, 1);
    body += Record(37, sel);
    const QString word = QString::fromUtf8("Пример текста 123");
    for (int i = 0; i < shapes; ++i) {
        QByteArray brush;
        Put32(brush, 2);
        Put32(brush, 0);
        Put32(brush, ((i + seed * 7919) * 2654435761u) & 0xFFFFFF);
        Put32(brush, 0);
        body += Record(39, brush);
        QByteArray s2;
        Put32(s2, 2);
        body += Record(37, s2);
        const int x = ((i + seed) * 37) % (w - 100 * grow), y = ((i + seed) * 53) % (h - 100 * grow);
        QByteArray poly = Bounds();
        Put32(poly, 5);
        for (auto [dx, dy] : {std::pair{0, 0}, {80, 10}, {90, 60}, {30, 90}, {-10, 40}}) {
            Put32(poly, x + dx * grow);
            Put32(poly, y + dy * grow);
        }
        body += Record(3, poly);
        if (i % 4 == 0) {
            QByteArray text = Bounds();
            Put32(text, 1);
            text += QByteArray(8, '\0'); // scales
            Put32(text, x);
            Put32(text, y);
            Put32(text, word.size());
            Put32(text, 76);
            Put32(text, 0);
            text += QByteArray(16, '\0');
            Put32(text, 0);
            for (QChar c : word)
                Put16(text, c.unicode());
            if (word.size() % 2) Put16(text, 0);
            body += Record(84, text);
        }
    }
    QByteArray header;
    Put32(header, 1);
    Put32(header, 88);
    for (int v : {0, 0, w, h})
        Put32(header, v);
    for (int v : {0, 0, w * 2540 / 96, h * 2540 / 96})
        Put32(header, v); // 0.01 mm at 96 dpi
    Put32(header, 0x464D4520);
    Put32(header, 0x10000);
    Put32(header, 0); // bytes, set below
    Put32(header, 0);
    Put16(header, 4);
    Put16(header, 0);
    Put32(header, 0);
    Put32(header, 0);
    Put32(header, 0);
    for (int v : {w, h, w * 254 / 960, h * 254 / 960})
        Put32(header, v); // reference device: pixels, millimetres
    QByteArray eof;
    Put32(eof, 0);
    Put32(eof, 0);
    Put32(eof, 20);
    QByteArray file = header + body + Record(14, eof);
    for (int i = 0; i < 4; ++i)
        file[48 + i] = static_cast<char>((file.size() >> (8 * i)) & 0xFF);
    return file;
}

double MedianMs(const QByteArray& data, int runs, QSize& size) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QImage img = pictora::RenderMetafile(data);
        ms.push_back(t.nsecsElapsed() / 1e6);
        size = img.size();
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]) == "thumbs") {
        const QDir folder(QString::fromLocal8Bit(argv[2]));
        const bool natural = QByteArray(argv[3]) == "natural";
        const int box = argc >= 5 ? std::atoi(argv[4]) : 150;
        const QStringList files = folder.entryList({QStringLiteral("*.emf")}, QDir::Files, QDir::Name);
        std::atomic<int> next{0}, made{0};
        auto work = [&] {
            for (int i; (i = next++) < files.size();) {
                const QString path = folder.filePath(files[i]);
                if (natural) {
                    QFile f(path);
                    if (!f.open(QIODevice::ReadOnly)) continue;
                    const QImage img = pictora::RenderMetafile(f.readAll());
                    const pictora::ThumbSize t = pictora::ThumbnailSize(img.width(), img.height(), box);
                    pictora::Resampler scaler(img.width(), img.height(), t.width, t.height);
                    pictora::ForEachRowOnWhite(img, scaler);
                    made += scaler.isComplete();
                } else {
                    made += pictora::RenderThumbnail(path, pictora::KindEmf, box).status ==
                            pictora::ThumbnailStatus::Made;
                }
            }
        };
        QElapsedTimer t;
        t.start();
        std::thread a(work), b(work);
        a.join();
        b.join();
        std::printf("%s: %d of %lld thumbnails, %.2f s\n", argv[3], made.load(),
                    static_cast<long long>(files.size()), t.nsecsElapsed() / 1e9);
        return 0;
    }
    if (argc >= 3 && QByteArray(argv[1]) == "make") {
        const QDir folder(QString::fromLocal8Bit(argv[2]));
        const int count = argc >= 4 ? std::atoi(argv[3]) : 200;
        if (!folder.mkpath(QStringLiteral("."))) return 1;
        for (int i = 0; i < count; ++i) {
            QFile f(folder.filePath(QStringLiteral("d%1.emf").arg(i, 4, 10, QLatin1Char('0'))));
            if (!f.open(QIODevice::WriteOnly) || f.write(MakeEmf(1000, 4000, 3000, i)) < 0) return 1;
        }
        std::printf("%d drawings of 4000 x 3000 in %s\n", count, argv[2]);
        return 0;
    }
    for (int shapes : {100, 1000, 10000}) {
        const QByteArray emf = MakeEmf(shapes);
        QSize size;
        const double ms = MedianMs(emf, 15, size);
        std::printf("EMF %6d polygons + %5d text runs, %lld KB -> %dx%d: median %.2f ms\n", shapes,
                    shapes / 4, static_cast<long long>(emf.size() / 1024), size.width(), size.height(), ms);
    }
    return 0;
}
