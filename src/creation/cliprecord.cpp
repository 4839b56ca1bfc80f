/*
 * Moves a map of clip name to size, time and facts to and from one binary file. Load and save must
 * stream the same fields in the same order and widths, under the same stream version. A change to
 * that layout, ClipFacts included, needs a new FormatVersion, so that older files load as an empty
 * record.
 */
#include "creation/cliprecord.h"

#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/safefile.h"

#include <QDataStream>
#include <QIODevice>

namespace pictora {
namespace {

constexpr quint32 Magic = 0x50434c50; // "PCLP"
constexpr quint32 FormatVersion = 1;

} // namespace

ClipRecord ClipRecord::Load(const QString& thumbDir) {
    ClipRecord record;
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(
        JoinPath(thumbDir, QString::fromLatin1(ClipRecordName)), std::int64_t{16} << 20, error);
    if (!bytes) return record;
    QDataStream in(*bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    qint32 maker = 0;
    in >> magic >> format >> maker >> count;
    if (magic != Magic || format != FormatVersion || maker != ThumbnailMakerVersion) return record;
    // The count comes from the file, so the status check in each round ends the loop when it
    // promises more entries than the bytes hold.
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        Entry e;
        qint64 size = 0, modified = 0;
        in >> name >> size >> modified >> e.facts;
        if (in.status() != QDataStream::Ok) return {}; // damaged: trust none
        e.size = size;
        e.modified = modified;
        record.entries_[name] = e;
    }
    return record;
}

bool ClipRecord::save(const QString& thumbDir) const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // Load reads these back as qint32 and quint32; another width here would shift every field
    // after it.
    out << Magic << FormatVersion << qint32{ThumbnailMakerVersion} << static_cast<quint32>(entries_.size());
    for (const auto& [name, e] : entries_)
        out << name << qint64{e.size} << qint64{e.modified} << e.facts;
    return WriteFileReplacing(JoinPath(thumbDir, QString::fromLatin1(ClipRecordName)), bytes,
                              Durability::Renamed) == 0;
}

std::optional<ClipFacts> ClipRecord::find(const QString& name, std::int64_t size,
                                          std::int64_t modified) const {
    // Size and time must both match exactly: an entry put with (500, 20) is not found for (500,
    // 21).
    const auto it = entries_.find(name);
    if (it == entries_.end() || it->second.size != size || it->second.modified != modified)
        return std::nullopt;
    return it->second.facts;
}

void ClipRecord::put(const QString& name, std::int64_t size, std::int64_t modified, const ClipFacts& facts) {
    // Replaces an earlier entry of that name.
    entries_[name] = {size, modified, facts};
}

} // namespace pictora
