/*
 * Makes JPEG test files by encoding a picture with Qt and splicing in EXIF that libexif serialises
 * or XMP put together as text. ExifBlock turns fields into the bytes of a segment, and WithSegment
 * is the one place where a segment enters a file, for EXIF and XMP alike. It inserts directly
 * after the start of image, so with repeated calls the segment added last comes first. Field
 * values are copied as they are, so they must be encoded in the same byte order that is passed for
 * the block.
 */
#include "support/exif_fixtures.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pictora::test {

QByteArray AsciiValue(const char* text) {
    // The terminator is part of the value's size and so of the component count: "Harbour" makes 8
    // components.
    return QByteArray(text) + '\0';
}

QByteArray ShortValue(ExifShort value, ExifByteOrder order) {
    QByteArray bytes(2, '\0');
    exif_set_short(reinterpret_cast<unsigned char*>(bytes.data()), order, value);
    return bytes;
}

// Each value takes 8 bytes, a 4-byte numerator and a 4-byte denominator, so three of them give 24.
QByteArray RationalValue(const std::vector<ExifRational>& values, ExifByteOrder order) {
    QByteArray bytes(static_cast<qsizetype>(values.size()) * 8, '\0');
    for (std::size_t i = 0; i < values.size(); ++i)
        exif_set_rational(reinterpret_cast<unsigned char*>(bytes.data()) + i * 8, order, values[i]);
    return bytes;
}

QByteArray JpegWithExif(const std::vector<ExifField>& fields, ExifByteOrder order,
                        const QByteArray& thumbnail, const QImage& picture) {
    QImage img = picture;
    if (img.isNull()) {
        img = QImage(16, 12, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, "jpg"));
    // Without fields the thumbnail is dropped as well, since there is no block to hold it.
    if (fields.empty()) return jpeg;
    return WithSegment(jpeg, 0xE1, ExifBlock(fields, order, thumbnail));
}

QByteArray ExifBlock(const std::vector<ExifField>& fields, ExifByteOrder order, const QByteArray& thumbnail) {
    ExifData* d = exif_data_new();
    // Only the fields asked for: libexif would otherwise add the ones the standard calls mandatory.
    exif_data_unset_option(d, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Set before any entry exists: libexif converts the entries already present when the order
    // changes, and these values come ready in the right order.
    exif_data_set_byte_order(d, order);
    for (const ExifField& f : fields) {
        ExifEntry* e = exif_entry_new();
        // The content takes its own reference, so the unref at the end of the loop gives up only
        // this function's, and the entry lives until the data is released.
        exif_content_add_entry(d->ifd[f.ifd], e);
        e->tag = f.tag;
        e->format = f.format;
        // Components are counted from the size: 24 bytes of RATIONAL, 8 each, make 3. The lower
        // bound of 1 avoids dividing by zero for a format whose size libexif reports as 0.
        e->components =
            static_cast<unsigned long>(f.value.size() / std::max(1, int(exif_format_get_size(f.format))));
        e->size = static_cast<unsigned int>(f.value.size());
        // libexif frees the data with its default allocator, which is free().
        e->data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(f.value.size())));
        std::memcpy(e->data, f.value.constData(), static_cast<std::size_t>(f.value.size()));
        exif_entry_unref(e);
    }
    if (!thumbnail.isEmpty()) {
        d->size = static_cast<unsigned int>(thumbnail.size());
        // The thumbnail passes to the ExifData, which frees it with free() like the entries' data,
        // hence malloc.
        d->data = static_cast<unsigned char*>(std::malloc(d->size));
        std::memcpy(d->data, thumbnail.constData(), d->size);
    }
    unsigned char* exif = nullptr;
    unsigned int size = 0;
    // The saved buffer belongs to the caller and does not depend on d, so d can go first; the
    // bytes are copied before the buffer is freed.
    exif_data_save_data(d, &exif, &size);
    exif_data_unref(d);
    // More than the 6 bytes of "Exif\0\0" must come back. A failure is recorded in the running
    // test, but the function still returns.
    EXPECT_GT(size, 6u);
    const QByteArray body(reinterpret_cast<const char*>(exif), static_cast<qsizetype>(size));
    std::free(exif);
    return body;
}

QByteArray WithSegment(const QByteArray& jpeg, unsigned char marker, const QByteArray& body) {
    QByteArray segment("\xFF", 1);
    segment += static_cast<char>(marker);
    // The length is big-endian and counts its own two bytes: a body of 300 gives 302, written 01
    // 2E. A body must not exceed 65533 bytes to fit.
    segment += static_cast<char>((body.size() + 2) >> 8);
    segment += static_cast<char>((body.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

QByteArray WithXmp(const QByteArray& jpeg, const QByteArray& packet) {
    // 29 is the 28-character identifier plus the zero that must separate it from the packet.
    return WithSegment(jpeg, 0xE1, QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet);
}

QByteArray XmpPacket(const QByteArray& attributes, const QByteArray& elements) {
    // The attributes directly follow a closing quote, so a non-empty value has to begin with white
    // space. The run of 200 spaces is the padding that XMP writers leave for editing in place.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
           "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
           "    xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"" +
           attributes + ">\n" + elements + "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n" +
           QByteArray(200, ' ') + "\n<?xpacket end=\"w\"?>";
}

// Language and text go in unescaped, so markup characters must arrive as entities. The title comes
// first with an x-default text of its own, which shows up a reader that takes the first
// alternative it meets.
QByteArray XmpWithDescription(const std::vector<std::pair<const char*, const char*>>& entries) {
    QByteArray items;
    for (const auto& [lang, text] : entries)
        items += QByteArray("<rdf:li xml:lang=\"") + lang + "\">" + text + "</rdf:li>";
    return XmpPacket(
        {}, "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Not the description</rdf:li></rdf:Alt>"
            "</dc:title><dc:description><rdf:Alt>" +
                items + "</rdf:Alt></dc:description>\n");
}

// The prefix stays the same whatever ns is, so another namespace makes a property that looks alike
// but is a different one to a namespace-aware reader. This packet has no xpacket wrapper.
QByteArray XmpWithAltText(const std::vector<std::pair<const char*, const char*>>& alt, const char* ns) {
    QByteArray items;
    for (const auto& [lang, text] : alt)
        items += QByteArray("<rdf:li xml:lang=\"") + lang + "\">" + text + "</rdf:li>";
    return QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                      "xmlns:Iptc4xmpCore=\"") +
           ns +
           "\"><dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt>"
           "</dc:description><Iptc4xmpCore:AltTextAccessibility><rdf:Alt>" +
           items + "</rdf:Alt></Iptc4xmpCore:AltTextAccessibility></rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace pictora::test
