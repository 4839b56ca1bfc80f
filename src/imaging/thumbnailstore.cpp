#include "imaging/thumbnailstore.h"

#include "model/names.h"
#include "model/safefile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pictora {
namespace {

constexpr quint32 Magic = 0x50544853; // "PTHS"
constexpr quint32 FormatVersion = 1;
constexpr auto Digest = QCryptographicHash::Sha1;

QString StorePath(const QString& thumbDir) {
    return JoinPath(thumbDir, QString::fromLatin1(ThumbnailStoreName));
}

// The folder part of a cache key, compared as the keys hold it (absolute).
QString Folder(const QString& dir) {
    return QFileInfo(dir).absoluteFilePath();
}

} // namespace

namespace {

struct StoreEntry {
    QString name;
    qint64 size = 0, modified = 0;
    qint32 box = 0;
    Thumbnail thumbnail;
    bool sound = false; // a thumbnail as the maker makes them, of a picture of the folder
};

// Reads every entry of the store in thumbDir into f; false (and nothing read) when the store is
// missing, damaged or written by another version of the thumbnail maker.
template <typename F> bool ReadStore(const QString& thumbDir, F&& f) {
    QFile file(StorePath(thumbDir));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qsizetype hashSize = QCryptographicHash::hashLength(Digest);
    // Never more than the cache could hold, twice over for the encoding.
    if (file.size() < hashSize || file.size() > 2 * static_cast<qint64>(64u << 20)) return false;
    const QByteArray bytes = file.readAll();
    const QByteArrayView body(bytes.constData(), bytes.size() - hashSize);
    if (QCryptographicHash::hash(body, Digest) != bytes.right(hashSize)) return false; // damaged

    QDataStream in(body.toByteArray());
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    qint32 maker = 0;
    in >> magic >> format >> maker >> count;
    if (magic != Magic || format != FormatVersion || maker != ThumbnailMakerVersion) return false;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        StoreEntry e;
        qint32 status = 0, width = 0, height = 0;
        Thumbnail& t = e.thumbnail;
        in >> e.name >> e.size >> e.modified >> e.box >> status >> width >> height >> t.jpeg;
        if (in.status() != QDataStream::Ok) break;
        t.status = static_cast<ThumbnailStatus>(status);
        t.width = width;
        t.height = height;
        e.sound = ((t.status == ThumbnailStatus::Made && !t.jpeg.isEmpty() && width > 0 && height > 0 &&
                    width <= e.box && height <= e.box) ||
                   (t.status == ThumbnailStatus::TooSmall && t.jpeg.isEmpty())) &&
                  !e.name.contains(QLatin1Char('/'));
        f(e);
    }
    return true;
}

} // namespace

void LoadThumbnailStore(const QString& thumbDir, const QString& imageDir, const std::set<int>& boxes,
                        ThumbnailCache& cache) {
    bool dropped = false;
    const bool read = ReadStore(thumbDir, [&](const StoreEntry& e) {
        const std::optional<ThumbnailKey> key =
            e.sound ? KeyForFile(JoinPath(imageDir, e.name), e.box) : std::nullopt;
        if (!key || !boxes.count(e.box) || key->size != e.size || key->modified != e.modified) {
            dropped = true; // the picture changed or went, or the box is no longer used
            return;
        }
        cache.insert(*key, e.thumbnail);
    });
    if (!read) return;
    // The store holds exactly what was loaded only when nothing was dropped.
    if (dropped)
        cache.markChanged();
    else
        cache.markSaved();
}

std::map<QString, ThumbnailStamp> ThumbnailStoreStamps(const QString& thumbDir) {
    std::map<QString, ThumbnailStamp> stamps;
    ReadStore(thumbDir, [&](const StoreEntry& e) {
        if (e.sound) stamps[e.name] = {e.size, e.modified};
    });
    return stamps;
}

bool SaveThumbnailStore(const QString& thumbDir, const QString& imageDir, const std::set<int>& boxes,
                        const ThumbnailCache& cache) {
    const QString folder = Folder(imageDir);
    QByteArray body;
    {
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        out.setVersion(QDataStream::Qt_6_0);
        quint32 count = 0;
        cache.forEach([&](const ThumbnailKey& key, const Thumbnail&) {
            if (QFileInfo(key.path).absolutePath() == folder && boxes.count(key.box)) ++count;
        });
        out << Magic << FormatVersion << qint32{ThumbnailMakerVersion} << count;
        cache.forEach([&](const ThumbnailKey& key, const Thumbnail& t) {
            if (QFileInfo(key.path).absolutePath() != folder || !boxes.count(key.box)) return;
            out << QFileInfo(key.path).fileName() << qint64{key.size} << qint64{key.modified}
                << qint32{key.box} << static_cast<qint32>(t.status) << qint32{t.width} << qint32{t.height}
                << t.jpeg;
        });
    }
    body += QCryptographicHash::hash(body, Digest);
    return WriteFileReplacing(StorePath(thumbDir), body, Durability::Renamed) == 0;
}

} // namespace pictora
