#include "imaging/motionphoto.h"

#include "imaging/filebytes.h"

#include <QFile>
#include <QXmlStreamReader>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace pictora {
namespace {

const QString GCameraNs = QStringLiteral("http://ns.google.com/photos/1.0/camera/");
const QString ContainerNs = QStringLiteral("http://ns.google.com/photos/1.0/container/");
const QString ItemNs = QStringLiteral("http://ns.google.com/photos/1.0/container/item/");
const QLatin1String AppleNsStart("http://ns.apple.com/");
const QByteArray ContentIdentifierKey("com.apple.quicktime.content.identifier");

// Enough of a clip's start to hold its ftyp box: brands beyond a few hundred are no real file's.
constexpr qint64 FtypReadBytes = 4096;
// Items of a Container directory, boxes at one level, keys of a metadata table: real files have a
// handful; a file that claims more is not read further.
constexpr int MaxDirectoryItems = 64;
constexpr int MaxBoxes = 4096;

quint32 U32(QByteArrayView d, qsizetype at) {
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return (quint32{b[0]} << 24) | (quint32{b[1]} << 16) | (quint32{b[2]} << 8) | b[3];
}

quint64 U64(QByteArrayView d, qsizetype at) {
    return (quint64{U32(d, at)} << 32) | U32(d, at + 4);
}

quint16 U16(QByteArrayView d, qsizetype at, bool bigEndian) {
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return bigEndian ? static_cast<quint16>((b[0] << 8) | b[1]) : static_cast<quint16>((b[1] << 8) | b[0]);
}

quint32 U32(QByteArrayView d, qsizetype at, bool bigEndian) {
    if (bigEndian) return U32(d, at);
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return (quint32{b[3]} << 24) | (quint32{b[2]} << 16) | (quint32{b[1]} << 8) | b[0];
}

// An ISO media box header at the start of data, whose whole box must fit within room bytes: the
// header's size and the box's; nothing for a header that is cut or a size that does not fit.
struct BoxHeader {
    QByteArrayView type;
    qint64 header = 8;
    qint64 size = 0;
};
std::optional<BoxHeader> ReadBoxHeader(QByteArrayView data, qint64 room) {
    if (data.size() < 8) return std::nullopt;
    BoxHeader h{data.sliced(4, 4), 8, U32(data, 0)};
    if (h.size == 1) {
        if (data.size() < 16) return std::nullopt;
        const quint64 large = U64(data, 8);
        if (large > quint64{0x7fffffffffffffff}) return std::nullopt;
        h.size = static_cast<qint64>(large);
        h.header = 16;
    } else if (h.size == 0) {
        h.size = room; // to the end
    }
    if (h.size < h.header || h.size > room) return std::nullopt;
    return h;
}

// Calls visit(type, body) for the boxes that follow one another in data, until visit returns false
// or a box does not fit.
template <class Visit> void ForEachBox(QByteArrayView data, Visit visit) {
    qsizetype at = 0;
    for (int n = 0; n < MaxBoxes; ++n) {
        const std::optional<BoxHeader> h = ReadBoxHeader(data.sliced(at), data.size() - at);
        if (!h) return;
        if (!visit(h->type, data.sliced(at + h->header, h->size - h->header))) return;
        at += h->size;
    }
}

// Reads up to count bytes at offset (fewer at the end, none on an error).
using ReadAt = std::function<QByteArray(qint64 offset, qint64 count)>;

// The body of the top-level box of the given type, found by reading box headers only.
std::optional<ByteRange> FindTopLevelBox(const ReadAt& read, qint64 fileSize, QByteArrayView type) {
    qint64 at = 0;
    for (int n = 0; n < MaxBoxes && at < fileSize; ++n) {
        const QByteArray head = read(at, 16);
        const std::optional<BoxHeader> h = ReadBoxHeader(head, fileSize - at);
        if (!h) return std::nullopt;
        if (h->type == type) return ByteRange{at + h->header, h->size - h->header};
        at += h->size;
    }
    return std::nullopt;
}

// An identifier as files carry it (a UUID, padded with zeros or spaces); empty for anything that is
// no such identifier, so that no two damaged files are taken for a pair.
QString CleanIdentifier(QByteArrayView bytes) {
    while (!bytes.isEmpty() && (bytes.back() == '\0' || bytes.back() == ' '))
        bytes.chop(1);
    if (bytes.size() < 8 || bytes.size() > 128) return {};
    for (const char c : bytes)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
              c == '_' || c == '.'))
            return {};
    return QString::fromLatin1(bytes).toUpper();
}

std::optional<qint64> Count(QStringView text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

// What the XMP of a Motion Photo says of its clip.
struct MotionTags {
    struct Item {
        QString mime, semantic;
        std::optional<qint64> length;
    };
    bool flagged = false;              // GCamera:MotionPhoto or GCamera:MicroVideo is 1
    std::optional<qint64> microOffset; // GCamera:MicroVideoOffset
    std::vector<Item> items;           // the Container directory, in its order
    bool tooManyItems = false;

    void takeCamera(QStringView name, QStringView value) {
        if ((name == QLatin1String("MotionPhoto") || name == QLatin1String("MicroVideo")) &&
            value.trimmed() == QLatin1String("1"))
            flagged = true;
        else if (name == QLatin1String("MicroVideoOffset"))
            microOffset = Count(value);
    }
    void takeItem(QStringView name, QStringView value) {
        Item& item = items.back();
        if (name == QLatin1String("Mime"))
            item.mime = value.trimmed().toString();
        else if (name == QLatin1String("Semantic"))
            item.semantic = value.trimmed().toString();
        else if (name == QLatin1String("Length"))
            item.length = Count(value);
    }
};

// The tags may be attributes of rdf:Description or elements of their own; a Container:Item's fields
// likewise.
MotionTags ReadMotionTags(QByteArrayView xmp) {
    MotionTags tags;
    QXmlStreamReader xml(xmp.toByteArray());
    bool inItem = false;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement() && xml.namespaceUri() == ContainerNs && xml.name() == QLatin1String("Item")) {
            inItem = false;
            continue;
        }
        if (!xml.isStartElement()) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.namespaceUri() == ContainerNs && xml.name() == QLatin1String("Item")) {
            if (tags.items.size() >= MaxDirectoryItems) {
                tags.tooManyItems = true;
                break;
            }
            tags.items.emplace_back();
            inItem = true;
            for (const QXmlStreamAttribute& a : attributes)
                if (a.namespaceUri() == ItemNs) tags.takeItem(a.name(), a.value());
            continue;
        }
        for (const QXmlStreamAttribute& a : attributes)
            if (a.namespaceUri() == GCameraNs) tags.takeCamera(a.name(), a.value());
        if (xml.namespaceUri() == GCameraNs) {
            const QString name = xml.name().toString();
            tags.takeCamera(name, xml.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (inItem && xml.namespaceUri() == ItemNs) {
            const QString name = xml.name().toString();
            tags.takeItem(name, xml.readElementText(QXmlStreamReader::SkipChildElements));
        }
    }
    return tags;
}

// Apple's maker note: "Apple iOS\0", a version, the byte order, then one IFD whose offsets count from
// the note's start. Tag 17 holds the content identifier.
QString AppleMakerNoteIdentifier(QByteArrayView note) {
    if (note.size() < 16 || !note.startsWith(QByteArrayView("Apple iOS\0", 10))) return {};
    const QByteArrayView order = note.sliced(12, 2);
    if (order != "MM" && order != "II") return {};
    const bool big = order == "MM";
    const int count = U16(note, 14, big);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 16 + qsizetype{12} * i;
        if (at + 12 > note.size()) break;
        if (U16(note, at, big) != 17 || U16(note, at + 2, big) != 2) continue; // ASCII
        const qint64 n = U32(note, at + 4, big);
        if (n <= 4) return CleanIdentifier(note.sliced(at + 8, n));
        const qint64 offset = U32(note, at + 8, big);
        if (offset > note.size() || n > note.size() - offset) return {};
        return CleanIdentifier(note.sliced(offset, n));
    }
    return {};
}

QString XmpAppleIdentifier(QByteArrayView xmp) {
    QXmlStreamReader xml(xmp.toByteArray());
    const QLatin1String name("ContentIdentifier");
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement()) continue;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == name && a.namespaceUri().startsWith(AppleNsStart))
                return CleanIdentifier(a.value().toLatin1());
        if (xml.name() == name && xml.namespaceUri().startsWith(AppleNsStart))
            return CleanIdentifier(xml.readElementText(QXmlStreamReader::SkipChildElements).toLatin1());
    }
    return {};
}

// A metadata box (QuickTime's is a plain box, ISO's a full box with version and flags) of the mdta
// kind: its keys, and the ilst value of the content identifier's key.
QString IdentifierInMeta(QByteArrayView meta) {
    if (meta.size() >= 4 && U32(meta, 0) == 0) meta = meta.sliced(4);
    bool mdta = false;
    std::vector<QByteArrayView> keys;
    QByteArrayView ilst;
    ForEachBox(meta, [&](QByteArrayView type, QByteArrayView body) {
        if (type == "hdlr") {
            mdta = body.size() >= 12 && body.sliced(8, 4) == "mdta";
        } else if (type == "keys" && body.size() >= 8) {
            const quint32 count = U32(body, 4);
            qsizetype at = 8;
            for (quint32 k = 0; k < count && k < MaxBoxes; ++k) {
                if (at + 8 > body.size()) break;
                const qint64 size = U32(body, at);
                if (size < 8 || size > body.size() - at) break;
                keys.push_back(body.sliced(at + 8, size - 8)); // after its size and namespace
                at += size;
            }
        } else if (type == "ilst") {
            ilst = body;
        }
        return true;
    });
    if (!mdta) return {};
    QString found;
    ForEachBox(ilst, [&](QByteArrayView type, QByteArrayView item) {
        const quint32 index = U32(type, 0); // the key's number, from 1
        if (index == 0 || index > keys.size() || keys[index - 1] != ContentIdentifierKey) return true;
        ForEachBox(item, [&](QByteArrayView t, QByteArrayView data) {
            // A type indicator (1: UTF-8 text) and a locale, then the value.
            if (t != "data" || data.size() < 8 || (U32(data, 0) & 0xffffff) != 1) return true;
            found = CleanIdentifier(data.sliced(8));
            return false;
        });
        return false;
    });
    return found;
}

QString IdentifierInMoov(QByteArrayView moov) {
    QString found;
    ForEachBox(moov, [&](QByteArrayView type, QByteArrayView body) {
        if (type == "meta")
            found = IdentifierInMeta(body);
        else if (type == "udta")
            ForEachBox(body, [&](QByteArrayView t, QByteArrayView b) {
                if (t == "meta") found = IdentifierInMeta(b);
                return found.isEmpty();
            });
        return found.isEmpty();
    });
    return found;
}

QString IdentifierOfMovie(const ReadAt& read, qint64 fileSize) {
    const std::optional<ByteRange> moov = FindTopLevelBox(read, fileSize, "moov");
    if (!moov || moov->length > MaxMoovBytes) return {};
    const QByteArray body = read(moov->offset, moov->length);
    if (body.size() != moov->length) return {};
    return IdentifierInMoov(body);
}

// The regular file at path, open for reading, and its size; nothing for anything else.
struct OpenedFile {
    UniqueFd fd;
    qint64 size = 0;
    QByteArray readAt(qint64 offset, qint64 count) const {
        QByteArray bytes(std::max<qint64>(0, std::min(count, size - offset)), Qt::Uninitialized);
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = pread(fd.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got),
                                    static_cast<off_t>(offset + got));
            if (n <= 0) break;
            got += n;
        }
        bytes.truncate(got);
        return bytes;
    }
};
std::optional<OpenedFile> OpenFile(const QString& path) {
    OpenedFile f{OpenPictureFile(path), 0};
    struct stat st {};
    if (!f.fd.valid() || fstat(f.fd.get(), &st) != 0) return std::nullopt;
    f.size = st.st_size;
    return f;
}

} // namespace

std::optional<ByteRange> ClaimedMotionClip(QByteArrayView xmp, qint64 fileSize) {
    if (xmp.isEmpty() || fileSize <= 0) return std::nullopt;
    const MotionTags tags = ReadMotionTags(xmp);
    if (!tags.flagged || tags.tooManyItems) return std::nullopt;
    for (std::size_t k = 0; k < tags.items.size(); ++k) {
        const MotionTags::Item& video = tags.items[k];
        if (video.semantic != QLatin1String("MotionPhoto") && !video.mime.startsWith(QLatin1String("video/")))
            continue;
        // The clip and every item after it lie at the file's end, in order.
        qint64 tail = 0;
        for (std::size_t i = k; i < tags.items.size(); ++i) {
            const std::optional<qint64> length = tags.items[i].length;
            if (!length || *length <= 0 || *length >= fileSize - tail) return std::nullopt;
            tail += *length;
        }
        return ByteRange{fileSize - tail, *video.length};
    }
    if (tags.microOffset && *tags.microOffset > 0 && *tags.microOffset < fileSize)
        return ByteRange{fileSize - *tags.microOffset, *tags.microOffset};
    return std::nullopt;
}

bool OpensWithFtyp(QByteArrayView data, qint64 length) {
    if (data.size() < 16 || data.sliced(4, 4) != "ftyp") return false;
    const qint64 size = U32(data, 0);
    if (size < 16 || size > length || size > data.size() || (size - 16) % 4 != 0) return false;
    for (const char c : data.sliced(8, 4))
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::optional<ByteRange> MotionPhotoClip(const QByteArray& file) {
    const std::optional<ByteRange> clip = ClaimedMotionClip(PhotoMetadataOf(file).xmp, file.size());
    if (!clip) return std::nullopt;
    const QByteArrayView start =
        QByteArrayView(file).sliced(clip->offset, std::min(clip->length, FtypReadBytes));
    return OpensWithFtyp(start, clip->length) ? clip : std::nullopt;
}

std::optional<ByteRange> ReadMotionPhotoClip(const QString& path) {
    const std::optional<OpenedFile> f = OpenFile(path);
    if (!f) return std::nullopt;
    // A HEIF Motion Photo keeps its clip in a top-level mpvd box, so that it stays a file HEIF readers
    // take: a HEIF file without one is not read whole for its XMP.
    const ReadAt read = [&](qint64 offset, qint64 count) { return f->readAt(offset, count); };
    if (IsHeifData(f->readAt(0, 16)) && !FindTopLevelBox(read, f->size, "mpvd")) return std::nullopt;
    const std::optional<QByteArray> metadata = ReadMetadataBytes(path);
    if (!metadata) return std::nullopt;
    const std::optional<ByteRange> clip = ClaimedMotionClip(PhotoMetadataOf(*metadata).xmp, f->size);
    if (!clip) return std::nullopt;
    return OpensWithFtyp(f->readAt(clip->offset, std::min(clip->length, FtypReadBytes)), clip->length)
               ? clip
               : std::nullopt;
}

QString StillContentIdentifier(const PhotoMetadata& metadata) {
    if (const ExifDataPtr d = LoadExif(metadata.exif)) {
        if (ExifEntry* e = exif_content_get_entry(d->ifd[EXIF_IFD_EXIF], EXIF_TAG_MAKER_NOTE); e && e->data) {
            const QString id = AppleMakerNoteIdentifier(
                QByteArrayView(reinterpret_cast<const char*>(e->data), static_cast<qsizetype>(e->size)));
            if (!id.isEmpty()) return id;
        }
    }
    return XmpAppleIdentifier(metadata.xmp);
}

QString ReadStillContentIdentifier(const QString& path) {
    const std::optional<QByteArray> metadata = ReadMetadataBytes(path);
    return metadata ? StillContentIdentifier(PhotoMetadataOf(*metadata)) : QString();
}

QString MovieContentIdentifier(QByteArrayView file) {
    return IdentifierOfMovie(
        [file](qint64 offset, qint64 count) {
            if (offset < 0 || offset >= file.size()) return QByteArray();
            return file.sliced(offset, std::min<qint64>(count, file.size() - offset)).toByteArray();
        },
        file.size());
}

QString ReadMovieContentIdentifier(const QString& path) {
    const std::optional<OpenedFile> f = OpenFile(path);
    if (!f) return {};
    return IdentifierOfMovie([&](qint64 offset, qint64 count) { return f->readAt(offset, count); }, f->size);
}

} // namespace pictora
