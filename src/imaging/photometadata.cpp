#include "imaging/photometadata.h"

#include "imaging/filebytes.h"
#include "imaging/heifcontext.h"
#include "imaging/jpegsegments.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace pictora {
namespace {

// ---- HEIF containers

// EXIF and XMP blocks run to kilobytes, maker notes and edit histories to a few hundred: an item
// beyond this is not metadata we read.
constexpr std::size_t MaxMetadataItemBytes = std::size_t{16} << 20;

const char XmpContentType[] = "application/rdf+xml";

using HeifHandlePtr = HeifPtr<heif_image_handle>;

// Adds the EXIF and XMP items of one image that are not in the list yet.
void AddMetadataItems(heif_image_handle* image, std::vector<HeifMetadataItem>& items) {
    const int count = Heif()->heif_image_handle_get_number_of_metadata_blocks(image, nullptr);
    if (count <= 0) return;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = Heif()->heif_image_handle_get_list_of_metadata_block_IDs(image, nullptr, ids.data(), count);
    ids.resize(static_cast<std::size_t>(std::clamp(listed, 0, count)));
    for (const heif_item_id id : ids) {
        if (std::any_of(items.begin(), items.end(), [&](const HeifMetadataItem& i) { return i.id == id; }))
            continue;
        const char* type = Heif()->heif_image_handle_get_metadata_type(image, id);
        const char* contentType = Heif()->heif_image_handle_get_metadata_content_type(image, id);
        HeifMetadataItem item;
        item.id = id;
        if (type && std::strcmp(type, "Exif") == 0)
            item.type = HeifMetadataItem::Exif;
        else if (type && std::strcmp(type, "mime") == 0 && contentType &&
                 std::strcmp(contentType, XmpContentType) == 0)
            item.type = HeifMetadataItem::Xmp;
        else
            continue;
        const std::size_t size = Heif()->heif_image_handle_get_metadata_size(image, id);
        if (size > MaxMetadataItemBytes) continue;
        item.bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (Heif()->heif_image_handle_get_metadata(image, id, item.bytes.data()).code != heif_error_Ok) continue;
        items.push_back(std::move(item));
    }
}

// The images of a file that are not its primary one: the other top-level images, and every image's
// thumbnails.
std::vector<HeifHandlePtr> OtherImages(heif_context* context, heif_image_handle* primary) {
    std::vector<HeifHandlePtr> images;
    const int count = Heif()->heif_context_get_number_of_top_level_images(context);
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
    const int listed = Heif()->heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count);
    ids.resize(static_cast<std::size_t>(std::clamp(listed, 0, std::max(count, 0))));
    heif_item_id primaryId = 0;
    if (Heif()->heif_context_get_primary_image_ID(context, &primaryId).code != heif_error_Ok) return images;
    std::vector<heif_image_handle*> topLevel{primary};
    for (const heif_item_id id : ids) {
        heif_image_handle* h = nullptr;
        if (id == primaryId || Heif()->heif_context_get_image_handle(context, id, &h).code != heif_error_Ok) continue;
        images.emplace_back(h);
        topLevel.push_back(h);
    }
    for (heif_image_handle* image : topLevel) {
        const int n = Heif()->heif_image_handle_get_number_of_thumbnails(image);
        std::vector<heif_item_id> thumbs(static_cast<std::size_t>(std::max(n, 0)));
        const int got = Heif()->heif_image_handle_get_list_of_thumbnail_IDs(image, thumbs.data(), n);
        thumbs.resize(static_cast<std::size_t>(std::clamp(got, 0, std::max(n, 0))));
        for (const heif_item_id id : thumbs) {
            heif_image_handle* t = nullptr;
            if (Heif()->heif_image_handle_get_thumbnail(image, id, &t).code == heif_error_Ok) images.emplace_back(t);
        }
    }
    return images;
}

// ---- Caption fields

QByteArray EntryBytes(ExifData* d, ExifIfd ifd, ExifTag tag) {
    ExifEntry* e = exif_content_get_entry(d->ifd[ifd], tag);
    if (!e || !e->data || e->size == 0) return {};
    return QByteArray(reinterpret_cast<const char*>(e->data), static_cast<qsizetype>(e->size));
}

// Text fields are ASCII by the standard; tools write UTF-8 there, and anything else is read byte by byte.
QString EightBitText(QByteArray bytes) {
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) bytes.truncate(nul);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// UserComment: an 8-byte character code, then the text.
QString UserCommentText(const QByteArray& bytes, ExifByteOrder order) {
    if (bytes.size() < 8) return {};
    const QByteArray code = bytes.left(8);
    const QByteArray body = bytes.mid(8);
    if (code == QByteArray("ASCII\0\0\0", 8) || code == QByteArray(8, '\0')) return EightBitText(body);
    if (code == QByteArray("UNICODE\0", 8)) {
        // UCS-2 in the byte order of the EXIF data; a byte-order mark, where a tool wrote one, decides.
        bool bigEndian = order == EXIF_BYTE_ORDER_MOTOROLA;
        qsizetype from = 0;
        if (body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE")) {
            bigEndian = body[0] == '\xFE';
            from = 2;
        }
        QStringDecoder utf16(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                             QStringDecoder::Flag::Stateless);
        QString text = utf16(body.mid(from));
        if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0) text.truncate(nul);
        return text;
    }
    // "JIS" (JIS X 0208 without an escape form Qt can decode) and unknown codes are not read.
    return {};
}

// One line of printable text, or nothing for a blank one.
QString Cleaned(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text)
        out += ch.category() == QChar::Other_Control ? QChar(u' ') : ch;
    return out.simplified();
}

// Many cameras put their own name into every photo as its description ("OLYMPUS DIGITAL CAMERA",
// "SONY DSC"): a description that begins with the maker's name from the Make field and is all capitals is
// the camera speaking, not the photographer.
bool IsCameraBoilerplate(const QString& description, const QString& make) {
    const QString maker = make.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (maker.size() < 3) return false;
    return description.startsWith(maker, Qt::CaseInsensitive) && description == description.toUpper();
}

// "YYYY:MM:DD HH:MM:SS"; blank or zero fields ("0000:00:00 00:00:00") hold no date.
QDate ExifDay(const QByteArray& bytes) {
    const QString text = EightBitText(bytes).trimmed();
    if (text.size() < 10) return {};
    bool okY = false, okM = false, okD = false;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(5, 2).toInt(&okM);
    const int d = text.mid(8, 2).toInt(&okD);
    if (!okY || !okM || !okD || y < 1) return {};
    return QDate(y, m, d); // invalid for a month or day out of range
}

const QString DublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString IptcCore = QStringLiteral("http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/");

// A property of an XMP packet that holds language alternatives (dc:description, the IPTC alt text): the
// default language's entry, else the first one.
QString XmpLanguageAlternative(const QByteArray& packet, const QString& ns, QLatin1String property) {
    static const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    QXmlStreamReader xml(packet);
    bool inDescription = false;
    QString first, byDefault;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isStartElement() && xml.namespaceUri() == ns && xml.name() == property) {
            inDescription = true;
        } else if (xml.isEndElement() && xml.namespaceUri() == ns && xml.name() == property) {
            break;
        } else if (inDescription && xml.isStartElement() && xml.namespaceUri() == rdf &&
                   xml.name() == QLatin1String("li")) {
            const bool isDefault =
                xml.attributes().value(QLatin1String("xml:lang")) == QLatin1String("x-default");
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (first.isEmpty()) first = text;
            if (isDefault) byDefault = text;
        }
    }
    return byDefault.isEmpty() ? first : byDefault;
}

} // namespace

ExifDataPtr LoadExif(QByteArrayView block, ExifFields fields) {
    ExifDataPtr d(exif_data_new());
    if (!d) return d;
    exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    if (fields == ExifFields::All) exif_data_unset_option(d.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    // Given anything else, libexif would go looking for a block in the data on its own.
    if (block.startsWith(ExifSegmentName))
        exif_data_load_data(d.get(), reinterpret_cast<const unsigned char*>(block.data()),
                            static_cast<unsigned int>(std::min<qsizetype>(block.size(), 0x7fffffff)));
    return d;
}

bool IsHeifData(QByteArrayView start) {
    return start.size() >= 12 && start.sliced(4, 4) == QByteArrayView("ftyp") &&
           static_cast<unsigned char>(start[0]) == 0 && static_cast<unsigned char>(start[1]) == 0;
}

std::optional<std::vector<HeifMetadataItem>> HeifMetadataItems(QByteArrayView file, bool everyImage) {
    if (!IsHeifData(file)) return std::nullopt;
    HeifContext context;
    if (!context || !HeifOk(context.read(file))) return std::nullopt;
    heif_image_handle* primaryHandle = nullptr;
    if (Heif()->heif_context_get_primary_image_handle(context.get(), &primaryHandle).code != heif_error_Ok)
        return std::nullopt;
    const HeifHandlePtr primary(primaryHandle);
    std::vector<HeifMetadataItem> items;
    AddMetadataItems(primary.get(), items);
    if (everyImage)
        for (const HeifHandlePtr& image : OtherImages(context.get(), primary.get()))
            AddMetadataItems(image.get(), items);
    return items;
}

qsizetype HeifExifTiffStart(QByteArrayView item) {
    if (item.size() < 4) return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(item.data());
    const qint64 offset = (qint64{b[0]} << 24) | (qint64{b[1]} << 16) | (qint64{b[2]} << 8) | b[3];
    // A TIFF header of 8 bytes must follow.
    return 4 + offset + 8 <= item.size() ? static_cast<qsizetype>(4 + offset) : -1;
}

PhotoMetadata PhotoMetadataOf(const QByteArray& file) {
    PhotoMetadata m;
    if (IsHeifData(file)) {
        const std::optional<std::vector<HeifMetadataItem>> items = HeifMetadataItems(file, false);
        if (!items) return m;
        for (const HeifMetadataItem& item : *items) {
            if (item.type == HeifMetadataItem::Exif && m.exif.isEmpty()) {
                if (const qsizetype tiff = HeifExifTiffStart(item.bytes); tiff >= 0)
                    m.exif = ExifSegmentName + item.bytes.sliced(tiff);
            } else if (item.type == HeifMetadataItem::Xmp && m.xmp.isEmpty()) {
                m.xmp = item.bytes;
            }
        }
        return m;
    }
    m.exif = JpegApp1Segment(file, ExifSegmentName);
    m.xmp = JpegApp1Segment(file, XmpSegmentName).mid(XmpSegmentName.size());
    return m;
}

std::optional<QByteArray> ReadMetadataBytes(const QString& path) {
    std::optional<QByteArray> start = ReadJpegMetadataStart(path);
    if (!start || !IsHeifData(*start)) return start;
    return ReadPictureFile(path, MaxHeifFileBytes);
}

PhotoCaption CaptionOf(const PhotoMetadata& metadata) {
    PhotoCaption c;
    const ExifDataPtr d = LoadExif(metadata.exif);
    if (!d) return c;
    const QString make = Cleaned(EightBitText(EntryBytes(d.get(), EXIF_IFD_0, EXIF_TAG_MAKE)));
    const QByteArray& xmp = metadata.xmp;
    c.altText = Cleaned(XmpLanguageAlternative(xmp, IptcCore, QLatin1String("AltTextAccessibility")));
    // XMP first: it holds Unicode text and is what today's photo tools edit.
    for (QString text : {XmpLanguageAlternative(xmp, DublinCore, QLatin1String("description")),
                         EightBitText(EntryBytes(d.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION)),
                         UserCommentText(EntryBytes(d.get(), EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT),
                                         exif_data_get_byte_order(d.get()))}) {
        text = Cleaned(text);
        if (!text.isEmpty() && !IsCameraBoilerplate(text, make)) {
            c.description = text;
            break;
        }
    }
    c.taken = ExifDay(EntryBytes(d.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
    if (!c.taken.isValid()) c.taken = ExifDay(EntryBytes(d.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME));
    return c;
}

PhotoCaption ReadPhotoCaption(const QByteArray& file) {
    return CaptionOf(PhotoMetadataOf(file));
}

} // namespace pictora
