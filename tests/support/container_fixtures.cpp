/*
 * Builds picture files as byte strings by putting hand-made metadata records into files that Qt,
 * libwebp or the caller supplies. The helpers in the unnamed namespace write integers and chunks:
 * big-endian for PNG, little-endian for WebP, with the JPEG picture index using the little-endian
 * ones too. The public functions then work out where a record belongs, from fixed header sizes or
 * by searching for a marker, and return the new bytes. No state is shared between calls. Inputs
 * must be well formed, since offsets are taken from them largely without checks.
 */
#include "support/container_fixtures.h"

#include <QBuffer>

#include <webp/encode.h>

#include <cstdint>
#include <stdexcept>

namespace pictora::test {
namespace {

QByteArray Big32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

QByteArray Little32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

QByteArray Little24(quint32 v) {
    return Little32(v).left(3);
}

// The bitwise, reflected CRC-32 that PNG asks for: the register starts as all ones and is inverted
// at the end. Empty data therefore gives 0.
quint32 Crc32(const QByteArray& data) {
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data) {
        c ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The size field counts the data without its padding. RIFF chunks start at even offsets, so 5
// bytes of data are stored as size 5 but take 8 + 5 + 1 = 14 bytes.
QByteArray WebPChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk = type + Little32(static_cast<quint32>(data.size())) + data;
    if (data.size() & 1) chunk += '\0';
    return chunk;
}

} // namespace

QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
    // The CRC covers the type and the data but not the length; readers reject or skip a chunk
    // where it differs.
    return Big32(static_cast<quint32>(data.size())) + type + data + Big32(Crc32(type + data));
}

QByteArray PngWithChunks(const QImage& picture,
                         const std::vector<std::pair<QByteArray, QByteArray>>& chunks) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "png")) throw std::runtime_error("Qt could not write the PNG fixture");
    // The search finds the chunk's type, which follows a 4-byte length, so the insertion point is
    // 4 bytes earlier.
    const qsizetype idat = png.indexOf("IDAT") - 4;
    QByteArray extra;
    for (const auto& [type, data] : chunks)
        extra += PngChunk(type, data);
    return png.insert(idat, extra);
}

QByteArray PngXmpText(const QByteArray& packet) {
    // The length is given because the zeros would otherwise end the string: 17 characters of
    // keyword, then its terminator, the compression flag and method, and two empty strings
    // (language and translated keyword), 22 in all.
    return QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet;
}

QByteArray WebPWithMetadata(const QImage& picture, const QByteArray& exifBlock, const QByteArray& xmp) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                                    static_cast<int>(rgba.bytesPerLine()), &out);
    const QByteArray simple(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    WebPFree(out);
    // A failed encode returns size 0. 20 bytes are the 12-byte RIFF header plus one chunk header,
    // the least that mid(12) below can use.
    if (size < 20) throw std::runtime_error("libwebp could not write the WebP fixture");
    char flags = 0x10; // alpha: the lossless coding keeps it
    if (!exifBlock.isEmpty()) flags |= 0x08;
    if (!xmp.isEmpty()) flags |= 0x04;
    QByteArray vp8x(1, flags);
    // Three reserved bytes follow the flags, then the canvas size less one in 24 bits each: 64 x
    // 48 is stored as 63 and 47.
    vp8x += QByteArray(3, '\0') + Little24(static_cast<quint32>(picture.width() - 1)) +
            Little24(static_cast<quint32>(picture.height() - 1));
    QByteArray body = WebPChunk("VP8X", vp8x) + simple.mid(12); // the picture's own chunk
    if (!exifBlock.isEmpty()) body += WebPChunk("EXIF", exifBlock.mid(6));
    if (!xmp.isEmpty()) body += WebPChunk("XMP ", xmp);
    // The RIFF size leaves out its own 8-byte header but counts the 4 bytes of "WEBP".
    return "RIFF" + Little32(static_cast<quint32>(body.size() + 4)) + "WEBP" + body;
}

QByteArray GifWithMetadata(const QByteArray& gif, const QByteArray& comment, const QByteArray& xmp) {
    // The signature (6 bytes) and screen descriptor (7) come first. A global colour table follows
    // when bit 7 of the flags is set: with a size field of 7 it takes 3 << 8 = 768 bytes, so the
    // blocks go in at 781.
    qsizetype at = 13;
    const auto flags = static_cast<unsigned char>(gif[10]);
    if (flags & 0x80) at += 3 << ((flags & 7) + 1);
    QByteArray blocks;
    if (!comment.isEmpty()) {
        blocks += "\x21\xFE";
        // A sub-block's length is one byte, so 300 bytes of comment become blocks of 255 and 45,
        // closed by an empty one.
        for (qsizetype i = 0; i < comment.size(); i += 255) {
            const QByteArray part = comment.mid(i, 255);
            blocks += static_cast<char>(part.size()) + part;
        }
        blocks += '\0';
    }
    if (!xmp.isEmpty()) {
        blocks += QByteArray("\x21\xFF\x0B", 3) + "XMP DataXMP" + xmp;
        blocks += '\x01';
        // A reader that takes packet bytes for sub-block lengths lands somewhere in this falling
        // run. There a byte of value v has exactly v bytes between it and the final zero, so the
        // next jump ends on that terminator.
        for (int i = 0xFF; i >= 0; --i)
            blocks += static_cast<char>(i);
        blocks += '\0';
    }
    return gif.left(at) + blocks + gif.mid(at);
}

QByteArray JpegWithSecondPicture(const QByteArray& jpeg, const QByteArray& second) {
    // The MP index, in Intel order: the version, two images, and their entries. Offsets count from the
    // index's TIFF header, which lies 10 bytes into the file (SOI, the marker and length, "MPF\0").
    constexpr quint32 TiffAt = 10, EntriesAt = 8 + 2 + 3 * 12 + 4;
    // An entry is 12 bytes, so value must be exactly 4: either the value itself or the offset of a
    // longer one.
    const auto entry = [](quint16 tag, quint16 type, quint32 count, const QByteArray& value) {
        QByteArray e(2, '\0');
        e[0] = static_cast<char>(tag & 0xFF);
        e[1] = static_cast<char>(tag >> 8);
        e += static_cast<char>(type);
        e += '\0';
        return e + Little32(count) + value;
    };
    QByteArray index = QByteArray("MPF\0II*\0\x08\0\0\0\x03\0", 14);
    index += entry(0xB000, 7, 4, "0100") + entry(0xB001, 4, 1, Little32(2)) +
             entry(0xB002, 7, 32, Little32(EntriesAt)) + Little32(0);
    // The first picture's size includes the segment being built: 4 bytes of marker and length, the
    // 54 index bytes so far and two 16-byte entries still to come. A JPEG of 1000 bytes gives
    // 1090, and the second picture's offset is 1090 - 10 = 1080.
    const qsizetype firstSize = jpeg.size() + 4 + index.size() + 32;
    index += Little32(0x20030000) + Little32(static_cast<quint32>(firstSize)) + Little32(0) + Little32(0);
    index += Little32(0x00020002) + Little32(static_cast<quint32>(second.size())) +
             Little32(static_cast<quint32>(firstSize - TiffAt)) + Little32(0);
    QByteArray segment("\xFF\xE2", 2);
    segment += static_cast<char>((index.size() + 2) >> 8);
    segment += static_cast<char>((index.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + index + jpeg.mid(2) + second;
}

QByteArray HeifWithOrphanedMetadata(QByteArray heif) {
    const qsizetype iref = heif.indexOf("iref");
    if (iref < 0) throw std::runtime_error("the HEIF fixture has no references");
    // The new name is as long as the old, so box sizes and the file offsets of the items stay
    // right.
    for (qsizetype at = heif.indexOf("cdsc", iref); at >= 0; at = heif.indexOf("cdsc", at + 4))
        heif.replace(at, 4, "zzzz");
    return heif;
}

} // namespace pictora::test
