#include "creation/camera_caption.h"

#include "imaging/jpegsegments.h"
#include "imaging/thumbnail.h"
#include "model/names.h"

#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <libexif/exif-data.h>

#include <memory>

namespace pictora {
namespace {

struct ExifDataUnref {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifPtr = std::unique_ptr<ExifData, ExifDataUnref>;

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

bool CarriesPhotoMetadata(int kind) {
    return kind == KindJpg || kind == KindJpeg;
}

PhotoCaption ReadPhotoCaption(const QByteArray& fileStart) {
    PhotoCaption c;
    ExifPtr d(exif_data_new());
    if (!d) return c;
    // Read the data as it is: the "follow the standard" option would add missing fields with made-up
    // values, a date of today among them.
    exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // libexif gets the EXIF segment itself: its own search gives up at segments it does not know.
    const QByteArray exif = JpegApp1Segment(fileStart, ExifSegmentName);
    if (!exif.isEmpty())
        exif_data_load_data(d.get(), reinterpret_cast<const unsigned char*>(exif.constData()),
                            static_cast<unsigned int>(exif.size()));
    const QString make = Cleaned(EightBitText(EntryBytes(d.get(), EXIF_IFD_0, EXIF_TAG_MAKE)));
    const QByteArray xmp = JpegApp1Segment(fileStart, XmpSegmentName).mid(XmpSegmentName.size());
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

QString DateTakenText(const QDate& day, int lang) {
    // Qt's month names in a date format are the forms that follow a day: "июля", not "июль".
    const QLocale locale(lang == 0 ? QLocale::Russian : QLocale::English);
    return locale.toString(day, QStringLiteral("d MMMM yyyy"));
}

QString CameraCaption(const PhotoCaption& caption, int lang) {
    if (!caption.description.isEmpty()) return caption.description;
    if (caption.taken.isValid()) return DateTakenText(caption.taken, lang);
    return {};
}

std::optional<PhotoCaption> PhotoCaptionOfFile(const QString& path) {
    const std::optional<QByteArray> start = ReadJpegMetadataStart(path);
    if (!start) return std::nullopt;
    return ReadPhotoCaption(*start);
}

QString CameraCaptionOfFile(const QString& path, int lang) {
    const std::optional<PhotoCaption> caption = PhotoCaptionOfFile(path);
    return caption ? CameraCaption(*caption, lang) : QString();
}

void ReadPhotoAltTexts(Album& a) {
    for (int k = 1; k <= a.ImageCount; ++k) {
        const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
        if (name.isEmpty() || a.PhotoAltTexts.count(name)) continue;
        if (!CarriesPhotoMetadata(a.ImageKinds[static_cast<std::size_t>(k)])) {
            a.PhotoAltTexts[name] = QString();
            continue;
        }
        const std::optional<PhotoCaption> caption = PhotoCaptionOfFile(JoinPath(a.ImageDir, name));
        a.PhotoAltTexts[name] = caption ? caption->altText : QString();
    }
}

} // namespace pictora
