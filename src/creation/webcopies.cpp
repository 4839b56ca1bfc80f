#include "creation/webcopies.h"

#include "imaging/thumbnail.h"
#include "model/names.h"
#include "model/safefile.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <set>

namespace pictora {
namespace {

constexpr quint32 Magic = 0x50574543; // "PWEC"
constexpr quint32 FormatVersion = 1;

QString IndexPath(const Album& a) {
    return JoinPath(WebCopyDir(a), QString::fromLatin1(WebCopyIndexName));
}

std::int64_t FileBytes(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() ? info.size() : -1;
}

} // namespace

WebCopyIndex WebCopyIndex::Load(const Album& a) {
    WebCopyIndex index;
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(IndexPath(a), std::int64_t{16} << 20, error);
    if (!bytes) return index;
    QDataStream in(*bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    qint32 maker = 0;
    in >> magic >> format >> maker >> count;
    if (magic != Magic || format != FormatVersion || maker != ThumbnailMakerVersion) return index;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        qint64 size = 0, modified = 0, copyBytes = 0;
        qint32 longSide = 0;
        in >> name >> size >> modified >> longSide >> copyBytes;
        if (in.status() != QDataStream::Ok) return {}; // damaged: nothing of it is trusted
        index.entries_[name] = {size, modified, longSide, copyBytes};
    }
    return index;
}

bool WebCopyIndex::save(const Album& a) const {
    if (!QDir().mkpath(WebCopyDir(a))) return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << FormatVersion << qint32{ThumbnailMakerVersion} << static_cast<quint32>(entries_.size());
    for (const auto& [name, e] : entries_)
        out << name << qint64{e.size} << qint64{e.modified} << qint32{e.longSide} << qint64{e.copyBytes};
    try {
        WriteFileReplacing(IndexPath(a), bytes, Durability::Renamed);
    } catch (...) {
        return false;
    }
    return true;
}

bool WebCopyIndex::upToDate(const Album& a, const QString& pictureName,
                            const std::optional<ThumbnailKey>& picture, int longSide) const {
    const auto it = entries_.find(pictureName);
    if (it == entries_.end() || it->second.longSide != longSide) return false;
    if (!picture || picture->size != it->second.size || picture->modified != it->second.modified)
        return false;
    const std::int64_t copy = FileBytes(WebCopyPath(a, pictureName));
    return it->second.copyBytes == 0 ? copy < 0 : copy == it->second.copyBytes;
}

void WebCopyIndex::record(const QString& pictureName, const ThumbnailKey& picture, int longSide,
                          std::int64_t copyBytes) {
    entries_[pictureName] = {picture.size, picture.modified, longSide, copyBytes};
}

void WebCopyIndex::keep(const QString& pictureName, const WebCopyIndex& from) {
    const auto it = from.entries_.find(pictureName);
    if (it != from.entries_.end()) entries_[pictureName] = it->second;
}

void PruneWebCopies(const Album& a) {
    const QString dir = WebCopyDir(a);
    if (!QFileInfo(dir).isDir() || !WebCopyFolderIsOurs(a)) return;
    std::set<QString> shown;
    if (a.Options.WebSize > 0) {
        const int pages = std::min(a.PageCount, static_cast<int>(a.Pages.size()) - 1);
        for (int p = 1; p <= pages; ++p) {
            const TPg& page = a.Pages[static_cast<std::size_t>(p)];
            for (int r = 1; r <= page.Rows; ++r)
                for (int c = 1; c <= page.Cols; ++c) {
                    const int k = page.Cells(r, c);
                    if (k > 0 && k <= std::min(a.ImageCount, MaxImages))
                        shown.insert(WebCopyName(a.ImageNames[static_cast<std::size_t>(k - 1)]));
                }
        }
    }
    QDir folder(dir);
    const QStringList copies =
        folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files | QDir::Hidden);
    for (const QString& name : copies)
        if (!shown.count(name) && !QFileInfo(folder.filePath(name)).isSymLink()) folder.remove(name);
    if (a.Options.WebSize <= 0) {
        folder.remove(QString::fromLatin1(WebCopyIndexName));
        QDir().rmdir(dir); // only when nothing else is in it
    }
}

} // namespace pictora
