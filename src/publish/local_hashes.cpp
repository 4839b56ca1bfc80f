/*
 * Keeps hashes of an album's files in a record in the user's cache folder, so that a file whose
 * size and modification time still match need not be hashed again. Load reads the record, find
 * answers from it for a stamp taken with StampOf, put enters new results and save writes them
 * back. A record that is absent or unreadable just means starting empty.
 */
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
constexpr quint32 FormatVersion = 2;
constexpr qint64 MaxRecordBytes = qint64{64} << 20;

// The canonical path makes a symlink and its target share one record. A folder that does not exist
// has none.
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
    // Nanoseconds in one number: 5 s and 250 ns give 5000000250. The cast comes before the
    // multiplication to keep it in 64 bits.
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
    // count comes from the file, but a wrong one does no harm: the first read past the end sets
    // the status and ends the loop.
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        Entry e;
        qint32 marks = -1;
        in >> key >> e.stamp.size >> e.stamp.modified >> e.known.sha256 >> e.known.size >> marks;
        e.known.marks = marks;
        if (in.status() != QDataStream::Ok || (!e.known.sha256.isEmpty() && e.known.sha256.size() != 64)) {
            h.entries_.clear(); // damaged: trust none of it
            return h;
        }
        h.entries_.insert(key, e);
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
        out << it.key() << it->stamp.size << it->stamp.modified << it->known.sha256 << it->known.size
            << qint32{it->known.marks};
    return WriteFileReplacing(path_, bytes, Durability::Renamed) == 0;
}

// The form's number is part of the saved key ("a.jpg", newline, "1"), so renumbering SentForm
// calls for a new FormatVersion.
QString LocalHashes::keyOf(const QString& name, SentForm form) {
    return name + QLatin1Char('\n') + QString::number(static_cast<int>(form));
}

// A default Known means either not recorded or changed since.
LocalHashes::Known LocalHashes::find(const QString& name, SentForm form, const LocalStamp& stamp) const {
    const auto it = entries_.constFind(keyOf(name, form));
    if (it == entries_.cend() || it->stamp != stamp) return {};
    return it->known;
}

void LocalHashes::put(const QString& name, SentForm form, const LocalStamp& stamp, const Known& known) {
    Entry& e = entries_[keyOf(name, form)];
    // Entering the same result again leaves changed_ alone.
    if (e.stamp == stamp && e.known == known) return;
    e = Entry{stamp, known};
    changed_ = true;
}

} // namespace pictora::publish
