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

void LoadThumbnailStore(const QString& thumbDir, const QString& imageDir, const std::set<int>& boxes,
                        ThumbnailCache& cache) {
    QFile file(StorePath(thumbDir));
    if (!file.open(QIODevice::ReadOnly)) return;
    const qsizetype hashSize = QCryptographicHash::hashLength(Digest);
    // Never more than the cache could hold, twice over for the encoding.
    if (file.size() < hashSize || file.size() > 2 * static_cast<qint64>(64u << 20)) return;
    const QByteArray bytes = file.readAll();
    const QByteArrayView body(bytes.constData(), bytes.size() - hashSize);
    if (QCryptographicHash::hash(body, Digest) != bytes.right(hashSize)) return; // damaged

    QDataStream in(body.toByteArray());
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    qint32 maker = 0;
    in >> magic >> format >> maker >> count;
    if (magic != Magic || format != FormatVersion || maker != ThumbnailMakerVersion) return;
    bool dropped = false;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        qint64 size = 0, modified = 0;
        qint32 box = 0, status = 0, width = 0, height = 0;
        Thumbnail t;
        in >> name >> size >> modified >> box >> status >> width >> height >> t.jpeg;
        if (in.status() != QDataStream::Ok) break;
        t.status = static_cast<ThumbnailStatus>(status);
        t.width = width;
        t.height = height;
        const bool sound = (t.status == ThumbnailStatus::Made && !t.jpeg.isEmpty() && width > 0 &&
                            height > 0 && width <= box && height <= box) ||
                           (t.status == ThumbnailStatus::TooSmall && t.jpeg.isEmpty());
        const std::optional<ThumbnailKey> key = sound && !name.contains(QLatin1Char('/'))
                                                    ? KeyForFile(JoinPath(imageDir, name), box)
                                                    : std::nullopt;
        if (!key || !boxes.count(box) || key->size != size || key->modified != modified) {
            dropped = true; // the picture changed or went, or the box is no longer used
            continue;
        }
        cache.insert(*key, t);
    }
    // The store holds exactly what was loaded only when nothing was dropped.
    if (dropped)
        cache.markChanged();
    else
        cache.markSaved();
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
    return WriteFileSafely(StorePath(thumbDir), body);
}

} // namespace pictora
