#include "imaging/metafile/dib.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdlib>

namespace pictora::metafile {
namespace {

// A bitmap inside a metafile is at most this many pixels (256 MB as 32-bit pixels).
constexpr qint64 kMaxDibPixels = 64LL * 1024 * 1024;
// Pixels a compressed bitmap may have whatever its size in bytes.
constexpr qint64 kCompressedPixelsFree = 4LL * 1024 * 1024;

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                        kBiAlphaBitfields = 6;

struct DibHeader {
    std::uint32_t headerSize = 0;
    qint64 width = 0, height = 0; // height < 0: top-down
    int bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colors = 0;     // colour table entries that follow the header
    std::uint32_t tableBytes = 0; // colour table plus masks after the header
    bool core = false;
};

bool ReadHeader(Bytes info, DibHeader& h) {
    h.headerSize = info.u32(0);
    if (h.headerSize == 12) {
        h.core = true;
        h.width = info.u16(4);
        h.height = info.u16(6);
        h.bitCount = info.u16(10);
    } else if (h.headerSize >= 40 && h.headerSize <= 124) {
        h.width = info.i32(4);
        h.height = info.i32(8);
        h.bitCount = info.u16(14);
        h.compression = info.u32(16);
        h.colors = info.u32(32);
    } else {
        return false;
    }
    if (!info.has(0, h.headerSize)) return false;
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
        if (h.colors == 0 || h.colors > (1u << h.bitCount)) h.colors = 1u << h.bitCount;
        break;
    case 0: // only with JPEG or PNG bits
    case 16:
    case 24:
    case 32:
        if (h.colors > 256) h.colors = 0;
        break;
    default:
        return false;
    }
    h.tableBytes = h.colors * (h.core ? 3 : 4);
    if (h.headerSize == 40 && h.compression == kBiBitfields) h.tableBytes += 12;
    if (h.headerSize == 40 && h.compression == kBiAlphaBitfields) h.tableBytes += 16;
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
    const qint64 rows = std::llabs(h.height);
    if (h.width > 65535 || rows > 65535 || h.width * rows > kMaxDibPixels) return false;
    return true;
}

qint64 Stride(const DibHeader& h) {
    return ((h.width * h.bitCount + 31) / 32) * 4;
}

// 32-bit BI_RGB pixels with their alpha byte, for alpha blending.
QImage DecodeAlpha32(const DibHeader& h, Bytes bits) {
    const qint64 rows = std::llabs(h.height);
    QImage img(static_cast<int>(h.width), static_cast<int>(rows), QImage::Format_ARGB32);
    if (img.isNull()) return {};
    const qint64 stride = Stride(h);
    for (qint64 y = 0; y < rows; ++y) {
        const qint64 srcRow = h.height > 0 ? rows - 1 - y : y;
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
        for (qint64 x = 0; x < h.width; ++x) {
            const std::size_t o = static_cast<std::size_t>(srcRow * stride + x * 4);
            out[x] = qRgba(bits.u8(o + 2), bits.u8(o + 1), bits.u8(o), bits.u8(o + 3));
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ReadWithQt(const QByteArray& file, const char* format) {
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // No allocation limit of our own here: Qt's is one value for the whole process, set once by the
    // engine; the claimed size is checked against kMaxDibPixels first.
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxDibPixels) return {};
    return reader.read();
}

} // namespace

QImage DecodeDib(Bytes info, Bytes bits, bool keepAlpha) {
    DibHeader h;
    if (!ReadHeader(info, h)) return {};
    // A compressed bitmap may not claim far more pixels than its bytes can describe.
    const bool compressed = h.compression == kBiRle8 || h.compression == kBiRle4 ||
                            h.compression == kBiJpeg || h.compression == kBiPng;
    const qint64 claimed = h.width * std::llabs(h.height);
    if (compressed && claimed > kCompressedPixelsFree && claimed / 256 > static_cast<qint64>(bits.size()))
        return {};
    if (h.compression == kBiJpeg || h.compression == kBiPng) {
        const QByteArray file(reinterpret_cast<const char*>(bits.data()),
                              static_cast<qsizetype>(bits.size()));
        return ReadWithQt(file, h.compression == kBiJpeg ? "JPEG" : "PNG");
    }
    if (h.bitCount == 0 || h.compression > kBiAlphaBitfields) return {};
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (rle && h.height < 0) return {};
    if (!info.has(h.headerSize, h.tableBytes)) return {};

    // Qt's BMP reader does the pixel formats; it gets a file header in front and a sanitised
    // colour count. An uncompressed bitmap must bring its bits, give or take a last row, which
    // then reads as zero.
    const std::uint32_t infoBytes = h.headerSize + h.tableBytes;
    qint64 bitBytes = static_cast<qint64>(bits.size());
    if (!rle) {
        bitBytes = Stride(h) * std::llabs(h.height);
        if (static_cast<qint64>(bits.size()) < bitBytes - Stride(h)) return {};
    }
    if (keepAlpha && h.bitCount == 32 && h.compression == kBiRgb) return DecodeAlpha32(h, bits);
    QByteArray file;
    file.reserve(static_cast<qsizetype>(14 + infoBytes + bitBytes));
    const auto put32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    file.append("BM");
    put32(static_cast<std::uint32_t>(14 + infoBytes + bitBytes));
    put32(0);
    put32(14 + infoBytes);
    file.append(reinterpret_cast<const char*>(info.data()), infoBytes);
    if (!h.core) {
        // colour count as computed above
        for (int i = 0; i < 4; ++i)
            file[14 + 32 + i] = static_cast<char>((h.colors >> (8 * i)) & 0xFF);
    }
    const qint64 have = std::min<qint64>(bitBytes, static_cast<qint64>(bits.size()));
    file.append(reinterpret_cast<const char*>(bits.data()), static_cast<qsizetype>(have));
    if (have < bitBytes) file.append(QByteArray(static_cast<qsizetype>(bitBytes - have), '\0'));
    QImage img = ReadWithQt(file, "BMP");
    if (img.isNull()) return {};
    return img.convertToFormat(img.hasAlphaChannel() && keepAlpha ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
}

QImage DecodePackedDib(Bytes packed) {
    DibHeader h;
    if (!ReadHeader(packed, h)) return {};
    const std::size_t infoBytes = std::size_t{h.headerSize} + h.tableBytes;
    if (!packed.has(0, infoBytes)) return {};
    return DecodeDib(packed.sub(0, infoBytes), packed.sub(infoBytes, packed.size() - infoBytes));
}

} // namespace pictora::metafile
