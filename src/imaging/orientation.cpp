/*
 * Pulls the two facts the thumbnail pass needs out of an EXIF block and redraws a picture upright
 * from the first of them. The parsing is left to LoadExif; a field that is absent or malformed
 * leaves its default in place. The redrawing walks the result pixel by pixel and looks up the
 * stored pixel each one comes from, so every result pixel is written exactly once.
 */
#include "imaging/orientation.h"

#include "imaging/photometadata.h"

#include <cstring>

namespace pictora {

ExifFacts ReadExifFacts(const unsigned char* app1, std::size_t size) {
    ExifFacts facts;
    const ExifDataPtr exif =
        LoadExif(QByteArrayView(reinterpret_cast<const char*>(app1), static_cast<qsizetype>(size)));
    if (!exif) return facts;
    ExifData* data = exif.get();
    const ExifByteOrder order = exif_data_get_byte_order(data);
    // Gives -1 for a missing or wrongly typed field; as the value is widened to int, a stored
    // 0xFFFF stays 65535 and cannot be confused with it.
    const auto shortValue = [&](ExifIfd ifd, ExifTag tag) {
        const ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
        return e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2
                   ? static_cast<int>(exif_get_short(e->data, order))
                   : -1;
    };
    const int o = shortValue(EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    if (o >= 1 && o <= 8) facts.orientation = o;
    if (shortValue(EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE) == 0xFFFF) {
        const ExifEntry* e =
            exif_content_get_entry(data->ifd[EXIF_IFD_INTEROPERABILITY], EXIF_TAG_INTEROPERABILITY_INDEX);
        facts.adobeRgb = e && e->data && e->size >= 3 && std::memcmp(e->data, "R03", 3) == 0;
    }
    return facts;
}

QImage ApplyOrientation(const QImage& stored, int orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    // Three bytes a pixel from here on, which the copy below relies on; alpha is dropped.
    const QImage src = stored.convertToFormat(QImage::Format_RGB888);
    const int w = src.width(), h = src.height();
    const bool swap = SwapsSides(orientation);
    QImage out(swap ? h : w, swap ? w : h, QImage::Format_RGB888);
    // Also reached for a null input, whose sides are 0.
    if (out.isNull()) return out;
    for (int y = 0; y < out.height(); ++y) {
        uchar* o = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            int sx = x, sy = y; // the stored pixel shown at (x, y)
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break; // mirrored left to right
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break; // upside down
            case 4:
                sy = h - 1 - y;
                break; // mirrored top to bottom
            case 5:
                sx = y;
                sy = x;
                break; // transposed
            case 6:
                // For a stored 4x3 picture the result is 3x4, and its (0, 0) takes stored (0, 2),
                // the bottom left corner.
                sx = y;
                sy = h - 1 - x;
                break; // turned a quarter clockwise to view
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break; // transverse
            case 8:
                sx = w - 1 - y;
                sy = x;
                break; // turned a quarter anticlockwise to view
            }
            std::memcpy(o + x * 3, src.constScanLine(sy) + sx * 3, 3);
        }
    }
    return out;
}

} // namespace pictora
