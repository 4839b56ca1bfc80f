#include "imaging/privacy.h"

#include "imaging/filebytes.h"
#include "imaging/jpegsegments.h"
#include "imaging/photometadata.h"
#include "imaging/picturelimits.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <libexif/exif-data.h>
#include <libexif/exif-mnote-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <tuple>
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

// The EXIF fields a copy keeps, in IFD0 and the EXIF and interoperability directories: how to show the
// picture (orientation, resolution, colour), what describes it (title, description, author, rights) and
// the pointers that hold them together. Everything else goes: a field nobody vetted may name a place or
// a device (maker notes, serial numbers, lens and body names, owner names, dates and times included).
bool IsKeptTag(unsigned tag) {
    switch (tag) {
    case 0x0001: // InteroperabilityIndex: "R03" says Adobe RGB
    case 0x0002: // InteroperabilityVersion
    case EXIF_TAG_IMAGE_DESCRIPTION:
    case EXIF_TAG_ORIENTATION:
    case EXIF_TAG_X_RESOLUTION:
    case EXIF_TAG_Y_RESOLUTION:
    case EXIF_TAG_RESOLUTION_UNIT:
    case EXIF_TAG_TRANSFER_FUNCTION:
    case EXIF_TAG_ARTIST:
    case EXIF_TAG_WHITE_POINT:
    case EXIF_TAG_PRIMARY_CHROMATICITIES:
    case EXIF_TAG_YCBCR_COEFFICIENTS:
    case EXIF_TAG_YCBCR_POSITIONING:
    case EXIF_TAG_REFERENCE_BLACK_WHITE:
    case EXIF_TAG_COPYRIGHT:
    case EXIF_TAG_EXIF_IFD_POINTER:
    case EXIF_TAG_EXIF_VERSION:
    case EXIF_TAG_COMPONENTS_CONFIGURATION:
    case EXIF_TAG_USER_COMMENT:
    case EXIF_TAG_XP_TITLE:
    case EXIF_TAG_XP_COMMENT:
    case EXIF_TAG_XP_AUTHOR:
    case EXIF_TAG_XP_KEYWORDS:
    case EXIF_TAG_XP_SUBJECT:
    case EXIF_TAG_FLASH_PIX_VERSION:
    case EXIF_TAG_COLOR_SPACE:
    case EXIF_TAG_PIXEL_X_DIMENSION:
    case EXIF_TAG_PIXEL_Y_DIMENSION:
    case EXIF_TAG_INTEROPERABILITY_IFD_POINTER:
    case EXIF_TAG_GAMMA:
    case 0xA436: // ImageTitle
    case 0xA437: // Photographer
        return true;
    default:
        return false;
    }
}

bool IsStrippedTag(unsigned tag) {
    return !IsKeptTag(tag);
}

// The XMP properties a copy keeps, by namespace and name; every other property goes.
bool IsKeptXmpProperty(QStringView ns, QStringView name) {
    static const struct {
        const char16_t* ns;
        std::initializer_list<const char16_t*> names;
    } kept[] = {
        {u"http://purl.org/dc/elements/1.1/", {u"title", u"description", u"creator", u"rights"}},
        {u"http://ns.adobe.com/tiff/1.0/", {u"Orientation"}},
        {u"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", {u"AltTextAccessibility", u"ExtDescrAccessibility"}},
        {u"http://ns.adobe.com/xap/1.0/rights/", {u"Marked", u"UsageTerms", u"WebStatement"}},
    };
    for (const auto& k : kept)
        if (ns == QStringView(k.ns))
            return std::any_of(k.names.begin(), k.names.end(), [&](const char16_t* n) { return name == n; });
    return false;
}

const QString RdfNs = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString XmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString XmpMetaNs = QStringLiteral("adobe:ns:meta/");

// What a property's name gives away, in any vocabulary: cameras, phones and drones each write their
// position and serial numbers under names of their own (GPSLatitude, GpsLongitude, Longtitude...).
enum class XmpProperty { Other, Position, OtherGps, Serial };

XmpProperty KindOfXmpProperty(QStringView /*ns*/, QStringView name) {
    const auto has = [&](QStringView part) { return name.contains(part, Qt::CaseInsensitive); };
    if (has(u"Latitude") || has(u"Longitude") || has(u"Longtitude")) return XmpProperty::Position;
    if (has(u"GPS")) return XmpProperty::OtherGps;
    if (has(u"SerialNumber")) return XmpProperty::Serial;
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
    const QByteArray lower = segment.toByteArray().toLower();
    if (lower.contains("latitude") || lower.contains("longitude") || lower.contains("longtitude"))
        marks.location = true;
    if (lower.contains("serialnumber")) marks.serial = true;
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

// The directories of a block: IFD0 and the EXIF and interoperability ones it points at, and apart from
// them those that go whole, the GPS one and the thumbnail's IFD1 (a second picture, which may show what
// the photo was cropped to hide). Nothing for a block whose directories lie outside it, share their
// place (a loop) or are pointed at twice (which also bounds the work on a hostile block).
struct ExifLayout {
    std::vector<Ifd> kept;
    std::vector<Ifd> dropped;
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
    if (!add(t.U32(layout.kept[0].end() - 4), layout.dropped)) return std::nullopt;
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
            if (!add(t.U32(e.at + 8), e.tag == EXIF_TAG_GPS_INFO_IFD_POINTER ? layout.dropped : layout.kept))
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
    if (!after.dropped.empty() || after.kept.size() != before.kept.size()) return false;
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

// Keeps only the fields IsKeptTag allows in an EXIF segment's body ("Exif\0\0" and the TIFF data): the
// GPS directory and the thumbnail go whole, their bytes and those of every removed value overwritten.
// False when the block cannot be read whole, or the edit would touch a field that stays (a damaged or
// hostile block whose fields overlap).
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
    for (const Ifd& gone : before->dropped) {
        qint64 thumbnailAt = -1, thumbnailSize = 0;
        for (const IfdEntry& e : gone.entries) {
            if (e.valueAt != e.at + 8) Wipe(tiff, is.size, e.valueAt, e.valueSize);
            if (e.tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT) thumbnailAt = was.U32(e.at + 8);
            if (e.tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH) thumbnailSize = was.U32(e.at + 8);
        }
        Wipe(tiff, is.size, thumbnailAt, thumbnailSize);
        Wipe(tiff, is.size, gone.at, gone.end() - gone.at);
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
        // No directory leads on: the thumbnail's is gone, and what others chain to is nobody's.
        exif_set_long(tiff + shrinking.end() - 4, order, 0);
    }

    // A value that claims the header's place must not take the header with it.
    if (std::memcmp(tiff, bytes, 8) != 0) return false;
    const std::optional<ExifLayout> after = ReadLayout(is);
    return after && KeptAsTheyWere(was, *before, is, *after);
}

// ---- XMP: what is not allowed is cut out of the packet's text, the rest stays as it was written.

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

// The packet's text ranges to cut; nothing when the packet is not well-formed. Kept are the wrappers
// (x:xmpmeta, rdf:RDF, rdf:Description with rdf:about) and the allowed properties, as long as what they
// hold is plain RDF (languages, lists, their items); anything else in them takes the property with it.
// The reader's offsets run ahead of a token's start but stop right after a tag's ">", and a tag opens at
// the last "<" before that (an attribute value holds no "<").
// kept counts the properties that stay.
std::optional<std::vector<std::pair<qsizetype, qsizetype>>> UnsafeXmpSpans(const QString& text, int& kept) {
    kept = 0;
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    QXmlStreamReader xml(text);
    const auto tagEnd = [&]() -> qsizetype {
        const qsizetype end = static_cast<qsizetype>(xml.characterOffset());
        return end > 0 && end <= text.size() && text[end - 1] == u'>' ? end : -1;
    };
    // An element's line goes with it: the indentation before and the line end.
    const auto lineStart = [&](qsizetype from) {
        while (from > 0 && (text[from - 1] == u' ' || text[from - 1] == u'\t'))
            --from;
        if (from > 0 && text[from - 1] == u'\n') --from;
        return from;
    };
    enum class Role { Wrapper, Description, Property, InProperty };
    struct Open {
        Role role;
        qsizetype from = 0; // a property's start
        bool plain = true;  // a property holds nothing but plain RDF
    };
    std::vector<Open> open;
    const auto isRdf = [&](QStringView name) { return xml.namespaceUri() == RdfNs && xml.name() == name; };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError()) return std::nullopt;
        if (xml.isEndElement()) {
            if (open.empty()) return std::nullopt;
            const Open closed = open.back();
            open.pop_back();
            if (closed.role == Role::Property && !closed.plain) {
                const qsizetype end = tagEnd();
                if (end < 0) return std::nullopt;
                cuts.emplace_back(closed.from, end);
            } else if (closed.role == Role::Property) {
                ++kept;
            }
            continue;
        }
        if (!xml.isStartElement()) continue;
        const qsizetype end = tagEnd();
        const qsizetype start = end < 0 ? -1 : text.lastIndexOf(u'<', end - 1);
        if (start < 0) return std::nullopt;
        const QStringView tag = QStringView(text).sliced(start, end - start);
        const QXmlStreamAttributes attributes = xml.attributes();
        const Role parent = open.empty() ? Role::Wrapper : open.back().role;
        const bool topLevel = open.empty() || (open.size() == 1 && xml.namespaceUri() == RdfNs);
        if (parent == Role::Property || parent == Role::InProperty) {
            // Inside a kept property: RDF's own structure and languages, nothing of another vocabulary.
            bool plain = xml.namespaceUri() == RdfNs;
            for (const QXmlStreamAttribute& a : attributes)
                plain = plain && (a.namespaceUri() == RdfNs || a.namespaceUri() == XmlNs);
            if (!plain)
                for (Open& o : open)
                    if (o.role == Role::Property) o.plain = false;
            open.push_back({Role::InProperty});
            continue;
        }
        Role role = Role::Property;
        if (parent == Role::Wrapper && topLevel &&
            ((xml.namespaceUri() == XmpMetaNs && xml.name() == u"xmpmeta") || isRdf(u"RDF")))
            role = Role::Wrapper;
        else if (parent == Role::Wrapper && isRdf(u"Description"))
            role = Role::Description;
        const bool keep = role != Role::Property ||
                          (parent == Role::Description && IsKeptXmpProperty(xml.namespaceUri(), xml.name()));
        if (!keep) {
            xml.skipCurrentElement();
            const qsizetype elementEnd = tagEnd();
            if (xml.hasError() || elementEnd < end) return std::nullopt;
            cuts.emplace_back(lineStart(start), elementEnd);
            continue;
        }
        if (role == Role::Description) {
            // Its attributes are properties too, rdf:about and xml:lang apart.
            for (const QXmlStreamAttribute& a : attributes) {
                if (a.namespaceUri() == RdfNs || a.namespaceUri() == XmlNs) continue;
                if (IsKeptXmpProperty(a.namespaceUri(), a.name())) {
                    ++kept;
                    continue;
                }
                const auto span = AttributeSpan(tag, a.qualifiedName());
                if (!span) return std::nullopt;
                cuts.emplace_back(start + span->first, start + span->second);
            }
        }
        open.push_back({role, lineStart(start)});
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// The packet with only the allowed properties, byte for byte the same when it has nothing else; empty
// when it cannot be read (nothing in it is known to be safe) or nothing in it stays.
QByteArray XmpAllowed(QByteArrayView packet) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(packet);
    int properties = 0;
    const std::optional<std::vector<std::pair<qsizetype, qsizetype>>> cuts =
        utf8.hasError() ? std::nullopt : UnsafeXmpSpans(text, properties);
    if (!cuts || properties == 0) return {};
    if (cuts->empty()) return packet.toByteArray();
    QString kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    for (const auto& [at, end] : *cuts) {
        if (at < from) return {};
        kept += QStringView(text).sliced(from, at - from);
        from = end;
    }
    kept += QStringView(text).sliced(from);
    const std::optional<std::vector<std::pair<qsizetype, qsizetype>>> left = UnsafeXmpSpans(kept, properties);
    if (!left || !left->empty() || properties == 0) return {};
    return kept.toUtf8();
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
    const QByteArray packet = XmpAllowed(item.bytes.chopped(zeros));
    if (packet.size() > item.bytes.size() - zeros) return std::nullopt;
    return PaddedXmp(packet, item.bytes.size(), zeros);
}

// Where bytes occur in the data, overlapping occurrences included; no more than most + 1 of them.
std::vector<qsizetype> Occurrences(QByteArrayView data, QByteArrayView bytes, qsizetype most) {
    std::vector<qsizetype> at;
    for (qsizetype i = data.indexOf(bytes); i >= 0 && static_cast<qsizetype>(at.size()) <= most;
         i = data.indexOf(bytes, i + 1))
        at.push_back(i);
    return at;
}

// ---- HEIF items as the file lists them, linked or not: libheif hands out only what an image links to,
// and an EXIF or XMP item nobody links to is still in the file for anyone to read.

struct HeifItemPlace {
    std::uint32_t id = 0;
    HeifMetadataItem::Type type = HeifMetadataItem::Exif;
    qint64 at = -1; // where its bytes lie whole in the file; -1 when elsewhere or in pieces
    qint64 size = 0;
};

// Big-endian fields of a box, every read checked against its end.
struct BoxData {
    QByteArrayView data;
    qint64 at = 0;
    qint64 end = 0;
    bool ok = true;

    quint64 Read(int bytes) {
        if (bytes < 0 || bytes > 8 || at + bytes > end) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<unsigned char>(data[at + i]);
        at += bytes;
        return v;
    }
    QByteArrayView Text() { // up to its terminating zero
        const qsizetype zero = data.sliced(0, end).indexOf('\0', at);
        if (zero < 0) {
            ok = false;
            return {};
        }
        const QByteArrayView t = data.sliced(at, zero - at);
        at = zero + 1;
        return t;
    }
};

// Calls visit(type, content start, box end) for each whole box from at to end; false when one is cut.
template <class Visit> bool ForEachBox(QByteArrayView data, qint64 at, qint64 end, Visit visit) {
    while (at < end) {
        BoxData b{data, at, end};
        quint64 size = b.Read(4);
        const qint64 typeAt = b.at;
        b.Read(4);
        if (!b.ok) return false;
        const QByteArrayView type = data.sliced(typeAt, 4);
        if (size == 1) size = b.Read(8);
        if (size == 0) size = static_cast<quint64>(end - at);
        if (!b.ok || size < static_cast<quint64>(b.at - at) || size > static_cast<quint64>(end - at))
            return false;
        const qint64 boxEnd = at + static_cast<qint64>(size);
        visit(type, b.at, boxEnd);
        at = boxEnd;
    }
    return true;
}

// The EXIF and XMP items of the file's meta box and where they lie; nothing when the box cannot be read.
std::optional<std::vector<HeifItemPlace>> HeifMetadataPlaces(QByteArrayView file) {
    qint64 metaAt = -1, metaEnd = -1;
    // Boxes after the meta box (the picture data) may be cut: the items are told by the meta box alone.
    ForEachBox(file, 0, file.size(), [&](QByteArrayView type, qint64 at, qint64 end) {
        if (type == "meta" && metaAt < 0) metaAt = at + 4, metaEnd = end; // a full box
    });
    if (metaAt < 0 || metaAt > metaEnd) return std::nullopt;
    std::vector<HeifItemPlace> items;
    std::vector<std::tuple<std::uint32_t, qint64, qint64>> located; // id, at, size
    bool ok = true;
    ok = ForEachBox(file, metaAt, metaEnd,
                    [&](QByteArrayView type, qint64 at, qint64 end) {
                        BoxData b{file, at, end};
                        if (type == "iinf") {
                            const int version = static_cast<int>(b.Read(1));
                            b.Read(3);
                            b.Read(version == 0 ? 2 : 4);
                            ok = ok && b.ok &&
                                 ForEachBox(file, b.at, end, [&](QByteArrayView t, qint64 from, qint64 to) {
                                     if (t != "infe") return;
                                     BoxData e{file, from, to};
                                     const int v = static_cast<int>(e.Read(1));
                                     e.Read(3);
                                     HeifItemPlace item;
                                     item.id = static_cast<std::uint32_t>(e.Read(v >= 3 ? 4 : 2));
                                     e.Read(2); // protection
                                     QByteArrayView kind = "mime";
                                     if (v >= 2) {
                                         kind =
                                             file.sliced(std::min(e.at, e.end),
                                                         std::min<qint64>(4, e.end - std::min(e.at, e.end)));
                                         e.Read(4);
                                     }
                                     e.Text(); // name
                                     const QByteArrayView content =
                                         kind == "mime" ? e.Text() : QByteArrayView();
                                     if (!e.ok) return;
                                     if (kind == "Exif")
                                         items.push_back(item);
                                     else if (kind == "mime" && content.startsWith("application/rdf+xml")) {
                                         item.type = HeifMetadataItem::Xmp;
                                         items.push_back(item);
                                     }
                                 });
                        } else if (type == "iloc") {
                            const int version = static_cast<int>(b.Read(1));
                            b.Read(3);
                            const int sizes = static_cast<int>(b.Read(1)), more = static_cast<int>(b.Read(1));
                            const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
                            const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
                            const quint64 count = b.Read(version < 2 ? 2 : 4);
                            for (quint64 i = 0; i < count && b.ok; ++i) {
                                const auto id = static_cast<std::uint32_t>(b.Read(version < 2 ? 2 : 4));
                                const int method =
                                    version == 1 || version == 2 ? static_cast<int>(b.Read(2) & 15) : 0;
                                b.Read(2); // data reference
                                const quint64 base = b.Read(baseSize);
                                const quint64 extents = b.Read(2);
                                // Extents of no bytes at all would let a small box cost billions of steps.
                                if (extents > 1 && indexSize + offsetSize + lengthSize == 0) b.ok = false;
                                qint64 placeAt = -1, placeSize = 0;
                                for (quint64 x = 0; x < extents && b.ok; ++x) {
                                    b.Read(indexSize);
                                    const quint64 offset = b.Read(offsetSize), length = b.Read(lengthSize);
                                    if (extents == 1 && method == 0 && length > 0 &&
                                        base + offset <= quint64(file.size()) &&
                                        length <= quint64(file.size()) - (base + offset))
                                        placeAt = static_cast<qint64>(base + offset),
                                        placeSize = static_cast<qint64>(length);
                                }
                                located.emplace_back(id, placeAt, placeSize);
                            }
                            ok = ok && b.ok;
                        }
                    }) &&
         ok;
    if (!ok) return std::nullopt;
    for (HeifItemPlace& item : items)
        for (const auto& [id, at, size] : located)
            if (id == item.id) item.at = at, item.size = size;
    return items;
}

bool IsLinked(const std::vector<HeifMetadataItem>& items, std::uint32_t id) {
    return std::any_of(items.begin(), items.end(), [&](const HeifMetadataItem& i) { return i.id == id; });
}

void AddHeifPlaceMarks(QByteArrayView file, PrivacyMarks& marks) {
    const std::optional<std::vector<HeifItemPlace>> places = HeifMetadataPlaces(file);
    if (!places) return;
    std::vector<HeifMetadataItem> items;
    for (const HeifItemPlace& p : *places)
        if (p.at >= 0) items.push_back({p.type, p.id, file.sliced(p.at, p.size).toByteArray()});
    AddHeifMarks(items, marks);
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
    // Items no image links to are nobody's picture data: they go blank whole.
    const std::optional<std::vector<HeifItemPlace>> places = HeifMetadataPlaces(file);
    if (!places) return std::nullopt;
    for (const HeifItemPlace& place : *places) {
        if (IsLinked(*items, place.id)) continue;
        if (place.at < 0) return std::nullopt;
        std::memset(out.data() + place.at, 0, static_cast<std::size_t>(place.size));
    }
    if (PrivacyMarksOf(out).any()) return std::nullopt;
    return out;
}

// ---- JPEG: rebuilt segment by segment from those known to be safe; the picture data byte for byte.

unsigned U16At(QByteArrayView data, qsizetype at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 8) |
           static_cast<unsigned char>(data[at + 1]);
}

bool IsAppOrComment(unsigned char marker) {
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// The scans of a JPEG from its first start-of-scan marker at: where the picture ends (after its
// end-of-image marker; the data's end when it is cut), and the metadata segments between its scans.
// end is -1 when what follows a segment is neither a marker nor scan data.
struct Scans {
    qsizetype end = -1;
    std::vector<std::pair<qsizetype, qsizetype>> metadata;
};

Scans WalkScans(QByteArrayView jpeg, qsizetype at) {
    Scans s;
    const qsizetype n = jpeg.size();
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    for (;;) {
        if (at + 2 > n) return s.end = n, s;
        if (byte(at) != 0xFF) return s; // damaged
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) return s.end = at + 2, s;
        if (at + 4 > n) return s.end = n, s;
        const qsizetype segmentEnd = at + 2 + U16At(jpeg, at + 2);
        if (segmentEnd < at + 4 || segmentEnd > n) return s.end = n, s;
        if (IsAppOrComment(marker)) s.metadata.emplace_back(at, segmentEnd);
        at = segmentEnd;
        if (marker != 0xDA) continue;
        // Coded data: a 0xFF in it is followed by a stuffed zero, a restart marker or the next marker.
        for (;; ++at) {
            if (at + 1 >= n) return s.end = n, s;
            if (byte(at) != 0xFF) continue;
            const unsigned char next = byte(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                ++at;
                continue;
            }
            if (next != 0xFF) break;
        }
    }
}

// The EXIF block of an APP1 body that opens as EXIF does, also with a byte other than zero after
// "Exif\0" (readers take that for EXIF as well).
std::optional<QByteArray> ExifBlockOfSegment(QByteArrayView body) {
    if (!body.startsWith(QByteArrayView("Exif\0", 5)) || body.size() < ExifSegmentName.size())
        return std::nullopt;
    return ExifSegmentName + body.sliced(ExifSegmentName.size()).toByteArray();
}

void AddJpegSegmentMarks(QByteArrayView jpeg, PrivacyMarks& marks) {
    WalkJpegSegments(jpeg, [&](const JpegSegment& s) {
        if (s.marker != 0xE1) return true;
        if (const std::optional<QByteArray> block = ExifBlockOfSegment(s.body))
            AddExifMarks(*block, marks);
        else if (s.body.startsWith(XmpSegmentName))
            AddXmpMarks(s.body.sliced(XmpSegmentName.size()), marks);
        else if (s.body.startsWith(XmpExtensionSegmentName))
            AddXmpExtensionMarks(s.body, marks);
        return true;
    });
}

bool HasMpfSegment(QByteArrayView jpeg) {
    bool found = false;
    WalkJpegSegments(jpeg, [&](const JpegSegment& s) {
        found = s.marker == 0xE2 && s.body.startsWith(QByteArrayView("MPF\0", 4));
        return !found;
    });
    return found;
}

// The most pictures looked for after the first: cameras store one or two.
constexpr int MostTrailingPictures = 16;

void AddJpegMarks(QByteArrayView jpeg, PrivacyMarks& marks) {
    AddJpegSegmentMarks(jpeg, marks);
    // Pictures stored after the end of the first (MPF's, and those phones append) have metadata too.
    const qsizetype data = WalkJpegSegments(jpeg, [](const JpegSegment&) { return true; });
    if (data <= 0 || data + 2 > jpeg.size() || static_cast<unsigned char>(jpeg[data + 1]) != 0xDA) return;
    const qsizetype end = WalkScans(jpeg, data).end;
    if (end < 0) return;
    int found = 0;
    for (qsizetype at = jpeg.indexOf("\xFF\xD8\xFF", end); at >= 0 && found < MostTrailingPictures;
         at = jpeg.indexOf("\xFF\xD8\xFF", at + 1), ++found)
        AddJpegSegmentMarks(jpeg.sliced(at), marks);
}

QByteArray Segment(unsigned char marker, QByteArrayView body) {
    QByteArray segment(1, '\xFF');
    segment += static_cast<char>(marker);
    segment += static_cast<char>((body.size() + 2) >> 8);
    segment += static_cast<char>((body.size() + 2) & 0xFF);
    segment += body;
    return segment;
}

std::optional<QByteArray> StripJpeg(const QByteArray& jpeg) {
    QByteArray out("\xFF\xD8", 2);
    out.reserve(jpeg.size());
    bool ok = true, exif = false, xmp = false;
    const qsizetype pictureData = WalkJpegSegments(jpeg, [&](const JpegSegment& s) {
        const QByteArrayView whole = QByteArrayView(jpeg).sliced(s.at, s.end() - s.at);
        if (!IsAppOrComment(s.marker)) {
            out += whole; // tables and the frame: the picture itself
        } else if (s.marker == 0xE0 && s.body.startsWith(QByteArrayView("JFIF\0", 5)) &&
                   s.body.size() >= 14) {
            // Its own thumbnail goes: no thumbnail size, no thumbnail.
            out += Segment(0xE0, s.body.first(12).toByteArray() + QByteArray(2, '\0'));
        } else if (s.marker == 0xE1 && ExifBlockOfSegment(s.body) && !exif) {
            // The header is written right: a reader that insists on it must not lose the orientation.
            exif = true;
            QByteArray body = *ExifBlockOfSegment(s.body);
            ok = StripExif(body);
            out += Segment(0xE1, body);
        } else if (s.marker == 0xE1 && s.body.startsWith(XmpSegmentName) && !xmp) {
            xmp = true;
            const QByteArray packet = XmpAllowed(s.body.sliced(XmpSegmentName.size()));
            if (!packet.isEmpty()) out += Segment(0xE1, XmpSegmentName + packet);
        } else if ((s.marker == 0xE2 && s.body.startsWith(QByteArrayView("ICC_PROFILE\0", 12))) ||
                   (s.marker == 0xEE && s.body.startsWith("Adobe"))) {
            out += whole; // the colour profile, and how the colours are coded
        }
        // Everything else goes: comments, second pictures' index (MPF), maker segments, IPTC records.
        return ok;
    });
    // Only a file whose segments all lie whole before its picture data is known to be what it seems.
    if (!ok || pictureData <= 0 || pictureData + 2 > jpeg.size() ||
        static_cast<unsigned char>(jpeg[pictureData + 1]) != 0xDA)
        return std::nullopt;
    const Scans scans = WalkScans(jpeg, pictureData);
    if (scans.end < 0) return std::nullopt;
    qsizetype from = pictureData;
    for (const auto& [at, end] : scans.metadata) {
        out.append(jpeg.constData() + from, at - from);
        from = end;
    }
    out.append(jpeg.constData() + from, scans.end - from); // what follows the picture goes
    if (PrivacyMarksOf(out).any()) return std::nullopt;
    return out;
}

// ---- PNG: chunks known to be safe are kept; eXIf and XMP cleaned, their CRCs made anew.

const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);
const QByteArray PngXmpKeyword("XML:com.adobe.xmp");

quint32 Crc32(QByteArrayView data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : data)
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray BigEndian32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

QByteArray PngChunk(QByteArrayView type, QByteArrayView data) {
    QByteArray chunk =
        BigEndian32(static_cast<quint32>(data.size())) + type.toByteArray() + data.toByteArray();
    return chunk + BigEndian32(Crc32(QByteArrayView(chunk).sliced(4)));
}

// Calls visit(type, data) for each chunk until visit returns false or IEND has been seen; false when a
// chunk is cut or the data is no PNG.
template <class Visit> bool ForEachPngChunk(QByteArrayView png, Visit visit) {
    if (!png.startsWith(PngSignature)) return false;
    for (qsizetype at = PngSignature.size();;) {
        if (at + 12 > png.size()) return false;
        const quint64 length = (quint64{U16At(png, at)} << 16) | U16At(png, at + 2);
        if (length > quint64(png.size() - at - 12)) return false;
        const QByteArrayView type = png.sliced(at + 4, 4);
        if (!visit(type, png.sliced(at + 8, static_cast<qsizetype>(length)))) return true;
        if (type == "IEND") return true;
        at += 12 + static_cast<qsizetype>(length);
    }
}

// A text chunk's keyword, and for iTXt where its uncompressed text starts (-1 when compressed).
std::pair<QByteArrayView, qsizetype> PngText(QByteArrayView type, QByteArrayView data) {
    const qsizetype zero = data.indexOf('\0');
    if (zero < 0) return {{}, -1};
    if (type == "tEXt") return {data.first(zero), zero + 1};
    if (type != "iTXt" || zero + 3 > data.size() || data[zero + 1] != '\0') return {data.first(zero), -1};
    const qsizetype language = data.indexOf('\0', zero + 3);
    const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
    return {data.first(zero), translated < 0 ? -1 : translated + 1};
}

void AddPngMarks(QByteArrayView png, PrivacyMarks& marks) {
    ForEachPngChunk(png, [&](QByteArrayView type, QByteArrayView data) {
        if (type == "eXIf") AddExifMarks(ExifSegmentName + data.toByteArray(), marks);
        const auto [keyword, text] = PngText(type, data);
        if (keyword == PngXmpKeyword && text >= 0) AddXmpMarks(data.sliced(text), marks);
        return true;
    });
}

bool IsDescriptiveKeyword(QByteArrayView keyword) {
    return keyword == "Title" || keyword == "Author" || keyword == "Description" || keyword == "Copyright";
}

std::optional<QByteArray> StripPng(QByteArrayView png) {
    static const char* const kept[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM",
                                       "gAMA", "iCCP", "sBIT", "sRGB", "cICP", "mDCv",
                                       "cLLi", "bKGD", "pHYs", "acTL", "fcTL", "fdAT"};
    QByteArray out = PngSignature;
    bool ok = true, exif = false, xmp = false, ended = false;
    const bool whole = ForEachPngChunk(png, [&](QByteArrayView type, QByteArrayView data) {
        const auto [keyword, text] = PngText(type, data);
        if (std::any_of(std::begin(kept), std::end(kept), [&](const char* k) { return type == k; })) {
            out += PngChunk(type, data);
            ended = type == "IEND";
        } else if (type == "eXIf" && !exif) {
            exif = true;
            QByteArray block = ExifSegmentName + data.toByteArray();
            ok = StripExif(block);
            out += PngChunk(type, QByteArrayView(block).sliced(ExifSegmentName.size()));
        } else if (keyword == PngXmpKeyword && text >= 0 && !xmp) {
            xmp = true;
            const QByteArray packet = XmpAllowed(data.sliced(text));
            if (!packet.isEmpty()) out += PngChunk(type, data.first(text).toByteArray() + packet);
        } else if (IsDescriptiveKeyword(keyword) && text >= 0) {
            out += PngChunk(type, data);
        } else if (type.size() == 4 && type[0] >= 'A' && type[0] <= 'Z') {
            ok = false; // a chunk a decoder must understand, and this does not
        }
        return ok;
    });
    if (!whole || !ok || !ended) return std::nullopt;
    return out;
}

// ---- WebP: the RIFF chunks of the picture and its colour profile; EXIF and XMP cleaned, the sizes
// and the extended header's flags made to tell what is left.

quint32 Little32(QByteArrayView data, qsizetype at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
}

QByteArray LittleEndian32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

bool IsWebP(QByteArrayView data) {
    return data.size() >= 12 && data.startsWith("RIFF") && data.sliced(8, 4) == "WEBP";
}

// Calls visit(fourcc, data) for each chunk inside the RIFF's own size; false when one is cut.
template <class Visit> bool ForEachWebPChunk(QByteArrayView webp, Visit visit) {
    if (!IsWebP(webp)) return false;
    const qint64 riffEnd = std::min<qint64>(webp.size(), qint64{Little32(webp, 4)} + 8);
    for (qint64 at = 12; at < riffEnd;) {
        if (at + 8 > riffEnd) return false;
        const qint64 size = Little32(webp, at + 4);
        if (size > riffEnd - at - 8) return false;
        visit(webp.sliced(at, 4), webp.sliced(at + 8, size));
        at += 8 + size + (size & 1);
    }
    return true;
}

// A WebP EXIF chunk holds the TIFF data, some writers put "Exif\0\0" before it.
QByteArray WebPExifBlock(QByteArrayView data) {
    return data.startsWith(ExifSegmentName) ? data.toByteArray() : ExifSegmentName + data.toByteArray();
}

void AddWebPMarks(QByteArrayView webp, PrivacyMarks& marks) {
    ForEachWebPChunk(webp, [&](QByteArrayView type, QByteArrayView data) {
        if (type == "EXIF") AddExifMarks(WebPExifBlock(data), marks);
        if (type == "XMP ") AddXmpMarks(data, marks);
    });
}

QByteArray WebPChunk(QByteArrayView type, QByteArrayView data) {
    QByteArray chunk =
        type.toByteArray() + LittleEndian32(static_cast<quint32>(data.size())) + data.toByteArray();
    if (data.size() & 1) chunk += '\0';
    return chunk;
}

std::optional<QByteArray> StripWebP(QByteArrayView webp) {
    constexpr char ExifFlag = 0x08, XmpFlag = 0x04;
    QByteArray body;
    qsizetype header = -1; // where the VP8X chunk's flags lie in body
    bool ok = true, exif = false, xmp = false;
    const bool whole = ForEachWebPChunk(webp, [&](QByteArrayView type, QByteArrayView data) {
        if (type == "VP8X" && header < 0 && data.size() >= 10) {
            header = body.size() + 8;
            body += WebPChunk(type, data);
        } else if (type == "VP8 " || type == "VP8L" || type == "ALPH" || type == "ANIM" || type == "ANMF" ||
                   type == "ICCP") {
            body += WebPChunk(type, data);
        } else if (type == "EXIF" && header >= 0 && !exif) {
            QByteArray block = WebPExifBlock(data);
            ok = ok && StripExif(block);
            exif = true;
            body += WebPChunk(type, data.startsWith(ExifSegmentName)
                                        ? QByteArrayView(block)
                                        : QByteArrayView(block).sliced(ExifSegmentName.size()));
        } else if (type == "XMP " && header >= 0 && !xmp) {
            const QByteArray packet = XmpAllowed(data);
            xmp = !packet.isEmpty();
            if (xmp) body += WebPChunk(type, packet);
        }
    });
    if (!whole || !ok) return std::nullopt;
    if (header >= 0)
        body[header] = static_cast<char>((body[header] & ~(ExifFlag | XmpFlag)) | (exif ? ExifFlag : 0) |
                                         (xmp ? XmpFlag : 0));
    return "RIFF" + LittleEndian32(static_cast<quint32>(body.size() + 4)) + "WEBP" + body;
}

// ---- GIF: the frames and how they are shown; comments and application blocks other than looping
// and the colour profile go, and so does anything after the trailer.

// Where the sub-blocks starting at at end (after their terminating zero); -1 when they are cut.
qsizetype SubBlocksEnd(QByteArrayView gif, qsizetype at) {
    while (at < gif.size()) {
        const int size = static_cast<unsigned char>(gif[at]);
        if (size == 0) return at + 1;
        at += 1 + size;
    }
    return -1;
}

// Calls visit(start, end, application) for each block after the header; application is the name of an
// application extension, empty for others. False when the data is no whole GIF.
template <class Visit> bool ForEachGifBlock(QByteArrayView gif, Visit visit) {
    if (gif.size() < 13 || (!gif.startsWith("GIF87a") && !gif.startsWith("GIF89a"))) return false;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(gif[i]); };
    qsizetype at = 13;
    if (byte(10) & 0x80) at += 3 << ((byte(10) & 7) + 1);
    while (at < gif.size()) {
        const qsizetype start = at;
        QByteArrayView application;
        if (byte(at) == 0x3B) return visit(start, at + 1, application), true;
        if (byte(at) == 0x21) {
            if (at + 2 > gif.size()) return false;
            if (byte(at + 1) == 0xFF && at + 14 <= gif.size() && byte(at + 2) == 11)
                application = gif.sliced(at + 3, 11);
            at = SubBlocksEnd(gif, at + 2);
        } else if (byte(at) == 0x2C) {
            if (at + 11 > gif.size()) return false;
            at += 10;
            if (byte(at - 1) & 0x80) at += 3 << ((byte(at - 1) & 7) + 1);
            at = at < gif.size() ? SubBlocksEnd(gif, at + 1) : -1; // after the LZW code size
        } else {
            return false;
        }
        if (at < 0) return false;
        visit(start, at, application);
    }
    return false; // no trailer
}

// The packet as a GIF application block: raw, and the "magic trailer" whose bytes, read as sub-block
// sizes, lead any reader past it to the block's end.
QByteArray GifXmpBlock(const QByteArray& packet) {
    QByteArray block = QByteArray("\x21\xFF\x0B", 3) + "XMP DataXMP" + packet + '\x01';
    for (int i = 0xFF; i >= 0; --i)
        block += static_cast<char>(i);
    return block + '\0';
}

QByteArrayView GifXmpPacket(QByteArrayView gif, qsizetype start, qsizetype end) {
    const QByteArrayView packet = gif.sliced(start + 14, end - start - 14);
    const qsizetype trailer = packet.indexOf("\x01\xFF\xFE");
    return trailer < 0 ? packet : packet.first(trailer);
}

void AddGifMarks(QByteArrayView gif, PrivacyMarks& marks) {
    ForEachGifBlock(gif, [&](qsizetype start, qsizetype end, QByteArrayView application) {
        // XMP is written raw, its sub-block sizes made up by the text and a "magic trailer" after it.
        if (application == "XMP DataXMP") AddXmpMarks(GifXmpPacket(gif, start, end), marks);
    });
}

std::optional<QByteArray> StripGif(QByteArrayView gif) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(gif[i]); };
    qsizetype header = 13;
    if (gif.size() >= 13 && (byte(10) & 0x80)) header += 3 << ((byte(10) & 7) + 1);
    QByteArray out = gif.first(std::min(header, gif.size())).toByteArray();
    bool xmp = false;
    const bool whole = ForEachGifBlock(gif, [&](qsizetype start, qsizetype end, QByteArrayView application) {
        const bool kept = byte(start) != 0x21 || byte(start + 1) == 0xF9 || byte(start + 1) == 0x01 ||
                          application == "NETSCAPE2.0" || application == "ANIMEXTS1.0" ||
                          application == "ICCRGBG1012";
        if (kept) {
            out += gif.sliced(start, end - start);
        } else if (application == "XMP DataXMP" && !xmp) {
            xmp = true;
            const QByteArray packet = XmpAllowed(GifXmpPacket(gif, start, end));
            // A zero byte would end the block where the trailer does not expect it.
            if (!packet.isEmpty() && !packet.contains('\0')) out += GifXmpBlock(packet);
        }
    });
    if (!whole) return std::nullopt;
    return out;
}

// ---- Icons: each image cleaned as its kind is (PNG images carry chunks of their own), the directory
// made anew for the new sizes.

bool IsIco(QByteArrayView data) {
    return data.size() >= 6 && data.startsWith(QByteArrayView("\0\0\1\0", 4));
}

// The images of an icon, each its bytes; nothing when one lies outside the file.
std::optional<std::vector<QByteArrayView>> IcoImages(QByteArrayView ico) {
    const int count = static_cast<unsigned char>(ico[4]) | (static_cast<unsigned char>(ico[5]) << 8);
    if (6 + 16 * qsizetype{count} > ico.size()) return std::nullopt;
    std::vector<QByteArrayView> images;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * qsizetype{i};
        const quint32 size = Little32(ico, entry + 8), offset = Little32(ico, entry + 12);
        if (offset > quint64(ico.size()) || size > quint64(ico.size()) - offset) return std::nullopt;
        images.push_back(ico.sliced(offset, size));
    }
    return images;
}

void AddIcoMarks(QByteArrayView ico, PrivacyMarks& marks) {
    if (const std::optional<std::vector<QByteArrayView>> images = IcoImages(ico))
        for (const QByteArrayView image : *images)
            AddPngMarks(image, marks);
}

std::optional<QByteArray> StripIco(QByteArrayView ico) {
    const std::optional<std::vector<QByteArrayView>> images = IcoImages(ico);
    if (!images) return std::nullopt;
    QByteArray directory = ico.first(6 + 16 * static_cast<qsizetype>(images->size())).toByteArray();
    QByteArray data;
    for (std::size_t i = 0; i < images->size(); ++i) {
        QByteArray image = (*images)[i].toByteArray();
        if (image.startsWith(PngSignature)) {
            const std::optional<QByteArray> clean = StripPng(image);
            if (!clean) return std::nullopt;
            image = *clean;
        }
        const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
        directory.replace(entry + 8, 4, LittleEndian32(static_cast<quint32>(image.size())));
        // Offsets count from the start of the file, the directory first.
        directory.replace(entry + 12, 4,
                          LittleEndian32(static_cast<quint32>(directory.size() + data.size())));
        data += image;
    }
    return directory + data;
}

} // namespace

bool MayCarryPrivacyMarks(const QString& name) {
    for (const char* ext :
         {".jpg", ".jpeg", ".jpe", ".heic", ".heif", ".avif", ".png", ".webp", ".gif", ".bmp", ".ico"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

PrivacyMarks PrivacyMarksOf(const QByteArray& file) {
    PrivacyMarks marks;
    if (IsHeifData(file)) {
        if (const std::optional<std::vector<HeifMetadataItem>> items = HeifMetadataItems(file, true))
            AddHeifMarks(*items, marks);
        AddHeifPlaceMarks(file, marks);
    } else if (file.startsWith(PngSignature)) {
        AddPngMarks(file, marks);
    } else if (IsWebP(file)) {
        AddWebPMarks(file, marks);
    } else if (file.startsWith("GIF8")) {
        AddGifMarks(file, marks);
    } else if (IsIco(file)) {
        AddIcoMarks(file, marks);
    } else {
        AddJpegMarks(file, marks);
    }
    return marks;
}

PrivacyMarks ReadPrivacyMarks(const QString& path) {
    const std::optional<QByteArray> start = ReadMetadataBytes(path);
    if (!start) return {};
    // A JPEG says it all in its first segments unless it declares pictures after its own; a HEIF file
    // comes whole; the others keep their metadata anywhere, after the picture data too.
    const bool jpeg = start->startsWith("\xFF\xD8");
    if (IsHeifData(*start) || (jpeg && !HasMpfSegment(*start)) || start->startsWith("BM"))
        return PrivacyMarksOf(*start);
    const std::optional<QByteArray> whole = ReadPictureFile(path, MaxHeifFileBytes);
    return whole ? PrivacyMarksOf(*whole) : PrivacyMarks{};
}

std::optional<QByteArray> StripPrivacy(const QByteArray& picture) {
    if (IsHeifData(picture)) return StripHeifPrivacy(picture);
    if (picture.startsWith("\xFF\xD8")) return StripJpeg(picture);
    if (picture.startsWith(PngSignature)) return StripPng(picture);
    if (IsWebP(picture)) return StripWebP(picture);
    if (picture.startsWith("GIF8")) return StripGif(picture);
    if (IsIco(picture)) return StripIco(picture);
    // A bitmap has no place for metadata beyond its colour profile.
    if (picture.startsWith("BM") && picture.size() >= 26) return picture;
    return std::nullopt;
}

} // namespace pictora
