// Small helpers both metafile parsers use to turn record fields into player arguments.
#pragma once

#include "imaging/metafile/bytes.h"

#include <QPolygonF>
#include <QRgb>
#include <QString>

#include <cstddef>

namespace pictora::metafile {

// A COLORREF (0x00BBGGRR; the high byte's palette flags are ignored).
inline QRgb ColorRef(std::uint32_t c) {
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// count points of two 32-bit or two 16-bit coordinates from offset; none when they do not fit.
inline QPolygonF ReadPoints(Bytes rec, std::size_t offset, std::size_t count, bool wide) {
    const std::size_t step = wide ? 8 : 4;
    if (count > rec.size() / step || !rec.has(offset, count * step)) return {};
    QPolygonF pts(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t o = offset + i * step;
        pts[static_cast<qsizetype>(i)] =
            wide ? QPointF(rec.i32(o), rec.i32(o + 4)) : QPointF(rec.i16(o), rec.i16(o + 2));
    }
    return pts;
}

// A zero-terminated UTF-16 face name of at most maxChars characters.
inline QString ReadUtf16Name(Bytes rec, std::size_t offset, std::size_t maxChars) {
    QString s;
    for (std::size_t i = 0; i < maxChars && rec.has(offset + 2 * i, 2); ++i) {
        const char16_t c = rec.u16(offset + 2 * i);
        if (c == 0) break;
        s.append(QChar(c));
    }
    return s;
}

} // namespace pictora::metafile
