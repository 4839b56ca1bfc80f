#include "imaging/privacy.h"

#include "imaging/jpegsegments.h"
#include "imaging/photometadata.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <libexif/exif-data.h>
#include <libexif/exif-mnote-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace pictora {
namespace {

// ---- Which fields give the photographer away

// The serial number field of raw files, older than EXIF's own; libexif does not know it.
constexpr unsigned CameraSerialNumberTag = 0xC62F;

bool IsSerialTag(unsigned tag) {
    return tag == EXIF_TAG_BODY_SERIAL_NUMBER || tag == EXIF_TAG_LENS_SERIAL_NUMBER ||
           tag == CameraSerialNumberTag;
}

// Fields a stripped copy loses. Maker notes go whole: each maker keeps the body's serial number there in
// a form of its own (some of them enciphered), and nothing a browser shows needs them.
bool IsStrippedTag(unsigned tag) {
    return tag == EXIF_TAG_GPS_INFO_IFD_POINTER || tag == EXIF_TAG_MAKER_NOTE || IsSerialTag(tag);
}

const QString XmpExifNs = QStringLiteral("http://ns.adobe.com/exif/1.0/");
const QString XmpAuxNs = QStringLiteral("http://ns.adobe.com/exif/1.0/aux/");
const QString XmpExifExNs = QStringLiteral("http://cipa.jp/exif/1.0/");

enum class XmpProperty { Other, Position, OtherGps, Serial };

XmpProperty KindOfXmpProperty(QStringView ns, QStringView name) {
    if (ns == XmpExifNs && name.startsWith(u"GPS"))
        return name == u"GPSLatitude" || name == u"GPSLongitude" ? XmpProperty::Position
                                                                 : XmpProperty::OtherGps;
    if ((ns == XmpAuxNs && (name == u"SerialNumber" || name == u"LensSerialNumber")) ||
        (ns == XmpExifExNs && (name == u"BodySerialNumber" || name == u"LensSerialNumber")))
        return XmpProperty::Serial;
    return XmpProperty::Other;
}

void Mark(XmpProperty kind, PrivacyMarks& marks) {
    if (kind == XmpProperty::Position) marks.location = true;
    if (kind == XmpProperty::Serial) marks.serial = true;
}

// ---- Reading

void AddExifMarks(QByteArrayView segment, PrivacyMarks& marks) {
    // Read what is there, the fields libexif does not know (the older serial number) included.
    const ExifDataPtr d = LoadExif(segment, ExifFields::All);
    if (!d) return;
    ExifContent* gps = d->ifd[EXIF_IFD_GPS];
    if (exif_content_get_entry(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE)) ||
        exif_content_get_entry(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE)))
        marks.location = true;
    for (ExifContent* content : d->ifd)
        for (unsigned i = 0; i < content->count; ++i)
            if (IsSerialTag(content->entries[i]->tag)) marks.serial = true;
    // Maker notes of the makers libexif reads ("SerialNumber", "SerialNumber2", "CMOSSerialNumber"; not
    // "SerialNumberFormat", which says how the number is written).
    if (ExifMnoteData* notes = exif_data_get_mnote_data(d.get())) {
        for (unsigned i = 0, n = exif_mnote_data_count(notes); i < n; ++i) {
            const char* name = exif_mnote_data_get_name(notes, i);
            const QByteArray field = name ? QByteArray(name) : QByteArray();
            if (field.contains("SerialNumber") && !field.endsWith("Format")) marks.serial = true;
        }
    }
}

// Reads as far as the packet is well-formed.
void AddXmpMarks(QByteArrayView packet, PrivacyMarks& marks) {
    QXmlStreamReader xml(packet.toByteArray());
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement()) continue;
        Mark(KindOfXmpProperty(xml.namespaceUri(), xml.name()), marks);
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute& a : attributes)
            Mark(KindOfXmpProperty(a.namespaceUri(), a.name()), marks);
    }
}

// Extended XMP comes in pieces that cut the XML anywhere: the property names tell.
void AddXmpExtensionMarks(QByteArrayView segment, PrivacyMarks& marks) {
    if (segment.indexOf("GPSLatitude") >= 0 || segment.indexOf("GPSLongitude") >= 0) marks.location = true;
    if (segment.indexOf("SerialNumber") >= 0) marks.serial = true;
}

// ---- EXIF, edited in place: what is removed is overwritten with zeros and nothing moves, so every
// offset in the block (the thumbnail's, those inside maker notes) stays right.

struct TiffData {
    const unsigned char* bytes;
    qint64 size;
    ExifByteOrder order;

    unsigned U16(qint64 at) const { return exif_get_short(bytes + at, order); }
    qint64 U32(qint64 at) const { return exif_get_long(bytes + at, order); }
};

struct IfdEntry {
    qint64 at; // where its 12 bytes start
    unsigned tag;
    qint64 valueAt; // where its value lies: in the entry for 4 bytes or fewer; -1 outside the data
    qint64 valueSize;
};

struct Ifd {
    qint64 at;
    std::vector<IfdEntry> entries;

    qint64 end() const { return at + 2 + 12 * static_cast<qint64>(entries.size()) + 4; }
};

std::optional<Ifd> ReadIfd(const TiffData& t, qint64 at) {
    if (at < 8 || at + 2 > t.size) return std::nullopt;
    const qint64 count = t.U16(at);
    if (at + 2 + 12 * count + 4 > t.size) return std::nullopt;
    Ifd ifd{at, {}};
    ifd.entries.reserve(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 e = at + 2 + 12 * i;
        // Fields of an unknown format have no known size: only their 4 bytes in the entry are known.
        const qint64 size = t.U32(e + 4) * exif_format_get_size(static_cast<ExifFormat>(t.U16(e + 2)));
        qint64 valueAt = e + 8;
        if (size > 4) valueAt = t.U32(e + 8) + size <= t.size ? t.U32(e + 8) : -1;
        ifd.entries.push_back({e, t.U16(e), valueAt, std::max<qint64>(size, 4)});
    }
    return ifd;
}

// The directories of a block: IFD0, the thumbnail's IFD1 and the EXIF and interoperability ones they
// point at, and apart from them the GPS one. Nothing for a block whose directories lie outside it, share
// their place (a loop) or are pointed at twice (which also bounds the work on a hostile block).
struct ExifLayout {
    std::vector<Ifd> kept;
    std::vector<Ifd> gps;
};

std::optional<ExifLayout> ReadLayout(const TiffData& t) {
    ExifLayout layout;
    std::vector<qint64> seen;
    const auto add = [&](qint64 at, std::vector<Ifd>& into) {
        if (at == 0) return true; // none
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) return false;
        std::optional<Ifd> ifd = ReadIfd(t, at);
        if (!ifd) return false;
        seen.push_back(at);
        into.push_back(std::move(*ifd));
        return true;
    };
    if (!add(t.U32(4), layout.kept) || layout.kept.empty()) return std::nullopt;
    if (!add(t.U32(layout.kept[0].end() - 4), layout.kept)) return std::nullopt;
    // Pointers are followed wherever they are, as readers do, each kind once.
    std::vector<unsigned> followed;
    for (std::size_t i = 0; i < layout.kept.size(); ++i) {
        const std::vector<IfdEntry> entries = layout.kept[i].entries; // add() may move the list
        for (const IfdEntry& e : entries) {
            if (e.tag != EXIF_TAG_EXIF_IFD_POINTER && e.tag != EXIF_TAG_INTEROPERABILITY_IFD_POINTER &&
                e.tag != EXIF_TAG_GPS_INFO_IFD_POINTER)
                continue;
            if (std::find(followed.begin(), followed.end(), e.tag) != followed.end()) return std::nullopt;
            followed.push_back(e.tag);
            if (!add(t.U32(e.at + 8), e.tag == EXIF_TAG_GPS_INFO_IFD_POINTER ? layout.gps : layout.kept))
                return std::nullopt;
        }
    }
    return layout;
}

bool Same(const TiffData& a, qint64 atA, const TiffData& b, qint64 atB, qint64 size) {
    return std::memcmp(a.bytes + atA, b.bytes + atB, static_cast<std::size_t>(size)) == 0;
}

// True when every field that stays (tag, format, count and value) and the thumbnail read the same in the
// edited block as in the original, directory by directory, and nothing stripped is left.
bool KeptAsTheyWere(const TiffData& original, const ExifLayout& before, const TiffData& edited,
                    const ExifLayout& after) {
    if (!after.gps.empty() || after.kept.size() != before.kept.size()) return false;
    for (std::size_t d = 0; d < before.kept.size(); ++d) {
        std::vector<IfdEntry> kept = before.kept[d].entries;
        kept.erase(
            std::remove_if(kept.begin(), kept.end(), [](const IfdEntry& e) { return IsStrippedTag(e.tag); }),
            kept.end());
        const std::vector<IfdEntry>& now = after.kept[d].entries;
        if (now.size() != kept.size()) return false;
        qint64 thumbnailAt = -1, thumbnailSize = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const IfdEntry& e = kept[i];
            // Equal entries hold equal offsets: a value out of line is where it was.
            if (!Same(original, e.at, edited, now[i].at, 12)) return false;
            if (e.valueAt >= 0 && e.valueAt != e.at + 8 &&
                !Same(original, e.valueAt, edited, e.valueAt, e.valueSize))
                return false;
            if (e.tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT) thumbnailAt = original.U32(e.at + 8);
            if (e.tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH) thumbnailSize = original.U32(e.at + 8);
        }
        if (thumbnailAt >= 0 && thumbnailAt + thumbnailSize <= original.size &&
            !Same(original, thumbnailAt, edited, thumbnailAt, thumbnailSize))
            return false;
    }
    return true;
}

void Wipe(unsigned char* tiff, qint64 tiffSize, qint64 at, qint64 size) {
    if (at >= 0 && at + size <= tiffSize) std::memset(tiff + at, 0, static_cast<std::size_t>(size));
}

// Takes entry index i out of its directory: the later entries and the next-directory offset move up,
// the freed bytes at its end become zeros.
void RemoveEntry(unsigned char* tiff, ExifByteOrder order, const Ifd& ifd, std::size_t i) {
    const qint64 at = ifd.entries[i].at;
    std::memmove(tiff + at, tiff + at + 12, static_cast<std::size_t>(ifd.end() - at - 12));
    std::memset(tiff + ifd.end() - 12, 0, 12);
    exif_set_short(tiff + ifd.at, order, static_cast<ExifShort>(ifd.entries.size() - 1));
}

// Removes the GPS directory, serial numbers and maker notes from an EXIF segment's body ("Exif\0\0"
// and the TIFF data). False when the block cannot be read whole, or the edit would touch a field that
// stays (a damaged or hostile block whose fields overlap).
bool StripExif(QByteArray& segment) {
    const qsizetype header = ExifSegmentName.size();
    if (segment.size() < header + 8) return false;
    const QByteArray original = segment;
    const auto* bytes = reinterpret_cast<const unsigned char*>(original.constData()) + header;
    ExifByteOrder order = EXIF_BYTE_ORDER_INTEL;
    if (std::memcmp(bytes, "MM\0*", 4) == 0)
        order = EXIF_BYTE_ORDER_MOTOROLA;
    else if (std::memcmp(bytes, "II*\0", 4) != 0)
        return false;
    const TiffData was{bytes, original.size() - header, order};
    const std::optional<ExifLayout> before = ReadLayout(was);
    if (!before) return false;

    unsigned char* tiff = reinterpret_cast<unsigned char*>(segment.data()) + header; // a copy of its own
    const TiffData is{tiff, was.size, order};
    for (const Ifd& gps : before->gps) {
        for (const IfdEntry& e : gps.entries)
            if (e.valueAt != e.at + 8) Wipe(tiff, is.size, e.valueAt, e.valueSize);
        Wipe(tiff, is.size, gps.at, gps.end() - gps.at);
    }
    for (const Ifd& ifd : before->kept)
        for (const IfdEntry& e : ifd.entries)
            if (IsStrippedTag(e.tag) && e.tag != EXIF_TAG_GPS_INFO_IFD_POINTER && e.valueAt != e.at + 8)
                Wipe(tiff, is.size, e.valueAt, e.valueSize);
    for (const Ifd& ifd : before->kept) {
        Ifd shrinking = ifd;
        for (std::size_t i = ifd.entries.size(); i-- > 0;) {
            if (!IsStrippedTag(ifd.entries[i].tag)) continue;
            RemoveEntry(tiff, order, shrinking, i);
            shrinking.entries.erase(shrinking.entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // A value that claims the header's place must not take the header with it.
    if (std::memcmp(tiff, bytes, 8) != 0) return false;
    const std::optional<ExifLayout> after = ReadLayout(is);
    return after && KeptAsTheyWere(was, *before, is, *after);
}

// ---- XMP: the private properties are cut out of the packet's text, the rest stays as it was written.

bool IsStripped(XmpProperty kind) {
    return kind != XmpProperty::Other;
}

bool IsXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where the attribute named qualifiedName lies in a start tag's text, the white space before it included.
std::optional<std::pair<qsizetype, qsizetype>> AttributeSpan(QStringView tag, QStringView qualifiedName) {
    qsizetype i = 1; // after "<"
    const auto skipSpace = [&] {
        while (i < tag.size() && IsXmlSpace(tag[i]))
            ++i;
    };
    while (i < tag.size() && !IsXmlSpace(tag[i]) && tag[i] != u'/' && tag[i] != u'>')
        ++i;
    for (;;) {
        const qsizetype from = i;
        skipSpace();
        if (i >= tag.size() || tag[i] == u'/' || tag[i] == u'>') return std::nullopt;
        const qsizetype nameFrom = i;
        while (i < tag.size() && !IsXmlSpace(tag[i]) && tag[i] != u'=')
            ++i;
        const QStringView name = tag.sliced(nameFrom, i - nameFrom);
        skipSpace();
        if (i >= tag.size() || tag[i] != u'=') return std::nullopt;
        ++i;
        skipSpace();
        if (i >= tag.size() || (tag[i] != u'"' && tag[i] != u'\'')) return std::nullopt;
        const qsizetype close = tag.indexOf(tag[i], i + 1);
        if (close < 0) return std::nullopt;
        i = close + 1;
        if (name == qualifiedName) return std::pair{from, i};
    }
}

// The packet's text ranges to cut; nothing when the packet is not well-formed. The reader's offsets
// run ahead of a token's start but stop right after a tag's ">", and a tag opens at the last "<" before
// that (an attribute value holds no "<").
std::optional<std::vector<std::pair<qsizetype, qsizetype>>> PrivateXmpSpans(const QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    QXmlStreamReader xml(text);
    const auto tagEnd = [&]() -> qsizetype {
        const qsizetype end = static_cast<qsizetype>(xml.characterOffset());
        return end > 0 && end <= text.size() && text[end - 1] == u'>' ? end : -1;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError()) return std::nullopt;
        if (!xml.isStartElement()) continue;
        const qsizetype end = tagEnd();
        const qsizetype start = end < 0 ? -1 : text.lastIndexOf(u'<', end - 1);
        if (start < 0) return std::nullopt;
        if (IsStripped(KindOfXmpProperty(xml.namespaceUri(), xml.name()))) {
            xml.skipCurrentElement();
            const qsizetype elementEnd = tagEnd();
            if (xml.hasError() || elementEnd < end) return std::nullopt;
            // The line's indentation goes with the element.
            qsizetype from = start;
            while (from > 0 && (text[from - 1] == u' ' || text[from - 1] == u'\t'))
                --from;
            if (from > 0 && text[from - 1] == u'\n') --from;
            cuts.emplace_back(from, elementEnd);
            continue;
        }
        const QStringView tag = QStringView(text).sliced(start, end - start);
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute& a : attributes) {
            if (!IsStripped(KindOfXmpProperty(a.namespaceUri(), a.name()))) continue;
            const auto span = AttributeSpan(tag, a.qualifiedName());
            if (!span) return std::nullopt;
            cuts.emplace_back(start + span->first, start + span->second);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// The packet without its GPS and serial number properties, byte for byte the same when it has none;
// nothing when they cannot be taken out safely.
std::optional<QByteArray> XmpWithoutPrivate(QByteArrayView packet) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(packet);
    const std::optional<std::vector<std::pair<qsizetype, qsizetype>>> cuts =
        utf8.hasError() ? std::nullopt : PrivateXmpSpans(text);
    if (!cuts) {
        // Not something this can edit: fine as long as it holds nothing to remove.
        if (packet.indexOf("GPS") >= 0 || packet.indexOf("SerialNumber") >= 0) return std::nullopt;
        return packet.toByteArray();
    }
    if (cuts->empty()) return packet.toByteArray();
    QString kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    for (const auto& [at, end] : *cuts) {
        if (at < from) return std::nullopt;
        kept += QStringView(text).sliced(from, at - from);
        from = end;
    }
    kept += QStringView(text).sliced(from);
    const std::optional<std::vector<std::pair<qsizetype, qsizetype>>> left = PrivateXmpSpans(kept);
    if (!left || !left->empty()) return std::nullopt;
    return kept.toUtf8();
}

QByteArray App1(QByteArrayView body) {
    QByteArray segment("\xFF\xE1", 2);
    segment += static_cast<char>((body.size() + 2) >> 8);
    segment += static_cast<char>((body.size() + 2) & 0xFF);
    segment += body;
    return segment;
}

// ---- HEIF: the EXIF and XMP items are edited where they lie in the file, at their own sizes, so no
// box or offset of the file changes.

// An EXIF item's TIFF data in the block form the EXIF reader and editor take; nothing when the item's
// offset field does not lead to it.
std::optional<QByteArray> ExifBlockOfItem(const HeifMetadataItem& item) {
    const qsizetype tiff = HeifExifTiffStart(item.bytes);
    if (tiff < 0) return std::nullopt;
    return ExifSegmentName + item.bytes.sliced(tiff);
}

void AddHeifMarks(const std::vector<HeifMetadataItem>& items, PrivacyMarks& marks) {
    for (const HeifMetadataItem& item : items) {
        if (item.type == HeifMetadataItem::Xmp) {
            AddXmpMarks(item.bytes, marks);
        } else if (const std::optional<QByteArray> block = ExifBlockOfItem(item)) {
            AddExifMarks(*block, marks);
        }
    }
}

// The packet brought back to size characters with white space where XMP keeps its padding: before the
// closing processing instruction, else after the root element. Terminating zeros stay at the end.
QByteArray PaddedXmp(QByteArray packet, qsizetype size, qsizetype zeros) {
    const qsizetype trailer = packet.lastIndexOf("<?xpacket end=");
    const QByteArray padding(size - zeros - packet.size(), ' ');
    if (trailer >= 0)
        packet.insert(trailer, padding);
    else
        packet += padding;
    return packet + QByteArray(zeros, '\0');
}

// An item's bytes without the private fields, at the same size; nothing when they cannot be taken out.
std::optional<QByteArray> CleanedItem(const HeifMetadataItem& item) {
    if (item.type == HeifMetadataItem::Exif) {
        const qsizetype tiff = HeifExifTiffStart(item.bytes);
        if (tiff < 0) return std::nullopt;
        QByteArray block = ExifSegmentName + item.bytes.sliced(tiff);
        if (!StripExif(block)) return std::nullopt;
        return item.bytes.left(tiff) + block.sliced(ExifSegmentName.size());
    }
    qsizetype zeros = 0;
    while (zeros < item.bytes.size() && item.bytes[item.bytes.size() - 1 - zeros] == '\0')
        ++zeros;
    const std::optional<QByteArray> packet = XmpWithoutPrivate(item.bytes.chopped(zeros));
    if (!packet || packet->size() > item.bytes.size() - zeros) return std::nullopt;
    return PaddedXmp(*packet, item.bytes.size(), zeros);
}

// Where bytes occur in the data, overlapping occurrences included; no more than most + 1 of them.
std::vector<qsizetype> Occurrences(QByteArrayView data, QByteArrayView bytes, qsizetype most) {
    std::vector<qsizetype> at;
    for (qsizetype i = data.indexOf(bytes); i >= 0 && static_cast<qsizetype>(at.size()) <= most;
         i = data.indexOf(bytes, i + 1))
        at.push_back(i);
    return at;
}

std::optional<QByteArray> StripHeifPrivacy(const QByteArray& file) {
    const std::optional<std::vector<HeifMetadataItem>> items = HeifMetadataItems(file, true);
    if (!items) return std::nullopt;
    QByteArray out = file;
    std::vector<QByteArray> cleaned;
    for (const HeifMetadataItem& item : *items) {
        std::optional<QByteArray> bytes = CleanedItem(item);
        if (!bytes || bytes->size() != item.bytes.size()) return std::nullopt;
        cleaned.push_back(*bytes);
        if (*bytes == item.bytes || item.bytes.isEmpty()) continue;
        // libheif gives an item's bytes, not where they lie: they are found in the file, and edited only
        // where they lie whole (one extent) as many times as items hold them.
        const auto holders = std::count_if(items->begin(), items->end(),
                                           [&](const HeifMetadataItem& i) { return i.bytes == item.bytes; });
        const std::vector<qsizetype> at = Occurrences(file, item.bytes, holders);
        if (at.empty() || static_cast<qsizetype>(at.size()) != holders) return std::nullopt;
        for (const qsizetype a : at)
            std::memcpy(out.data() + a, bytes->constData(), static_cast<std::size_t>(bytes->size()));
    }
    // The copy must read as edited: the same items, each holding what was meant for it.
    const std::optional<std::vector<HeifMetadataItem>> after = HeifMetadataItems(out, true);
    if (!after || after->size() != items->size()) return std::nullopt;
    for (std::size_t i = 0; i < items->size(); ++i)
        if ((*after)[i].id != (*items)[i].id || (*after)[i].bytes != cleaned[i]) return std::nullopt;
    PrivacyMarks left;
    AddHeifMarks(*after, left);
    if (left.any()) return std::nullopt;
    return out;
}

} // namespace

bool MayCarryPrivacyMarks(const QString& name) {
    for (const char* ext : {".jpg", ".jpeg", ".heic", ".heif", ".avif"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

PrivacyMarks PrivacyMarksOf(const QByteArray& file) {
    PrivacyMarks marks;
    if (IsHeifData(file)) {
        if (const std::optional<std::vector<HeifMetadataItem>> items = HeifMetadataItems(file, true))
            AddHeifMarks(*items, marks);
        return marks;
    }
    WalkJpegSegments(file, [&](const JpegSegment& s) {
        if (s.marker != 0xE1) return true;
        if (s.body.startsWith(ExifSegmentName))
            AddExifMarks(s.body, marks);
        else if (s.body.startsWith(XmpSegmentName))
            AddXmpMarks(s.body.sliced(XmpSegmentName.size()), marks);
        else if (s.body.startsWith(XmpExtensionSegmentName))
            AddXmpExtensionMarks(s.body, marks);
        return true;
    });
    return marks;
}

PrivacyMarks ReadPrivacyMarks(const QString& path) {
    const std::optional<QByteArray> bytes = ReadMetadataBytes(path);
    return bytes ? PrivacyMarksOf(*bytes) : PrivacyMarks{};
}

std::optional<QByteArray> StripPrivacy(const QByteArray& jpeg) {
    if (IsHeifData(jpeg)) return StripHeifPrivacy(jpeg);
    // Built as it goes, segment by segment: never more than the input's size.
    QByteArray out;
    out.reserve(jpeg.size());
    qsizetype copied = 0;
    const auto replace = [&](const JpegSegment& s, QByteArrayView body) {
        out.append(jpeg.constData() + copied, s.at - copied);
        out += App1(body);
        copied = s.end();
    };
    bool ok = true;
    const qsizetype pictureData = WalkJpegSegments(jpeg, [&](const JpegSegment& s) {
        if (s.marker != 0xE1) return true;
        if (s.body.startsWith(ExifSegmentName)) {
            QByteArray body = s.body.toByteArray();
            ok = StripExif(body);
            if (ok && body != s.body) replace(s, body);
        } else if (s.body.startsWith(XmpSegmentName)) {
            const std::optional<QByteArray> packet = XmpWithoutPrivate(s.body.sliced(XmpSegmentName.size()));
            ok = packet.has_value();
            if (ok && *packet != s.body.sliced(XmpSegmentName.size())) replace(s, XmpSegmentName + *packet);
        } else if (s.body.startsWith(XmpExtensionSegmentName)) {
            PrivacyMarks marks;
            AddXmpExtensionMarks(s.body, marks);
            ok = !marks.any();
        }
        return ok;
    });
    // Only a file whose segments all lie whole before its picture data is known to be what it seems.
    if (!ok || pictureData <= 0 || pictureData + 2 > jpeg.size() ||
        static_cast<unsigned char>(jpeg[pictureData + 1]) != 0xDA)
        return std::nullopt;
    out.append(jpeg.constData() + copied, jpeg.size() - copied);
    if (PrivacyMarksOf(out).any()) return std::nullopt;
    return out;
}

} // namespace pictora
