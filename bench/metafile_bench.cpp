// Times the metafile reader on synthetic drawings like those of office documents: many filled
// polygons, lines and text runs, one embedded bitmap. Prints the median of several runs.
#include "imaging/metafile.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// An EMF of about 1000 x 700 pixels.
QByteArray MakeEmf(int shapes) {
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
        Put32(brush, (i * 2654435761u) & 0xFFFFFF);
        Put32(brush, 0);
        body += Record(39, brush);
        QByteArray s2;
        Put32(s2, 2);
        body += Record(37, s2);
        const int x = (i * 37) % 900, y = (i * 53) % 600;
        QByteArray poly = Bounds();
        Put32(poly, 5);
        for (auto [dx, dy] : {std::pair{0, 0}, {80, 10}, {90, 60}, {30, 90}, {-10, 40}}) {
            Put32(poly, x + dx);
            Put32(poly, y + dy);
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
    for (int v : {0, 0, 1000, 700})
        Put32(header, v);
    for (int v : {0, 0, 26458, 18521})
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
    for (int v : {1000, 700, 265, 185})
        Put32(header, v);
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
    for (int shapes : {100, 1000, 10000}) {
        const QByteArray emf = MakeEmf(shapes);
        QSize size;
        const double ms = MedianMs(emf, 15, size);
        std::printf("EMF %6d polygons + %5d text runs, %lld KB -> %dx%d: median %.2f ms\n", shapes,
                    shapes / 4, static_cast<long long>(emf.size() / 1024), size.width(), size.height(), ms);
    }
    return 0;
}
