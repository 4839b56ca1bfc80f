#include "publish/local_hashes.h"

#include "model/safefile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace pictora::publish {
namespace {

constexpr quint32 Magic = 0x50504853; // "PPHS"
constexpr quint32 FormatVersion = 1;
constexpr qint64 MaxRecordBytes = qint64{64} << 20;

QString RecordPath(const QString& albumFolder) {
    const QString real = QFileInfo(albumFolder).canonicalFilePath();
    if (real.isEmpty()) return {};
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return {};
    const QByteArray id = QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha1).toHex();
    return cache + QStringLiteral("/pictora/publish/") + QString::fromLatin1(id);
}

} // namespace

std::optional<LocalStamp> StampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return LocalStamp{static_cast<qint64>(st.st_size),
                      static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

LocalHashes LocalHashes::Load(const QString& albumFolder) {
    LocalHashes h;
    h.path_ = RecordPath(albumFolder);
    if (h.path_.isEmpty()) return h;
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(h.path_, MaxRecordBytes, error);
    if (!bytes) return h;
    QDataStream in(*bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    in >> magic >> format >> count;
    if (magic != Magic || format != FormatVersion) return h;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        qint64 size = 0, modified = 0;
        qint32 variant = 0;
        QByteArray hash;
        in >> name >> size >> modified >> variant >> hash;
        if (in.status() != QDataStream::Ok || hash.size() != 64) {
            h.entries_.clear(); // damaged: trust none of it
            return h;
        }
        h.entries_.insert(name, Entry{{size, modified}, variant, hash});
    }
    return h;
}

bool LocalHashes::save() const {
    if (path_.isEmpty() || !QDir().mkpath(QFileInfo(path_).path())) return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << FormatVersion << static_cast<quint32>(entries_.size());
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        out << it.key() << it->stamp.size << it->stamp.modified << qint32{it->variant} << it->sha256;
    return WriteFileReplacing(path_, bytes, Durability::Renamed) == 0;
}

std::optional<QByteArray> LocalHashes::find(const QString& name, const LocalStamp& stamp, int variant) const {
    const auto it = entries_.constFind(name);
    if (it == entries_.cend() || it->stamp != stamp || it->variant != variant) return std::nullopt;
    return it->sha256;
}

void LocalHashes::put(const QString& name, const LocalStamp& stamp, int variant, const QByteArray& sha256) {
    const auto it = entries_.constFind(name);
    if (it != entries_.cend() && it->stamp == stamp && it->variant == variant && it->sha256 == sha256) return;
    entries_.insert(name, Entry{stamp, variant, sha256});
    changed_ = true;
}

} // namespace pictora::publish
