#include "creation/downloadzip.h"

#include "creation/zipwriter.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace pictora {
namespace {

// Bumped whenever what goes into the ZIP changes for the same pictures.
constexpr int ZipFormat = 1;

const QString& Kind() {
    static const QString kind = QString::fromLatin1(DownloadZipKind);
    return kind;
}

struct Recorded {
    QString digest;
    QString name;
};

std::vector<Recorded> RecordedZips(const FolderRecord& record) {
    std::vector<Recorded> out;
    for (const QString& entry : record.names(Kind())) {
        const qsizetype blank = entry.indexOf(QLatin1Char(' '));
        const QString name = entry.mid(blank + 1);
        // A name from the record is one file of the folder, never a path out of it.
        if (blank > 0 && IsContainedName(name) && !name.contains(QLatin1Char('/')))
            out.push_back({entry.left(blank), name});
    }
    return out;
}

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the ZIP is made from, seen without reading a picture: each name, size and time.
QString Digest(const Album& a, const QStringList& pictures) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(ZipFormat));
    for (const QString& name : pictures) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(JoinPath(a.ImageDir, name));
        const qint64 fields[] = {::stat(path.constData(), &st) == 0 ? qint64{st.st_size} : -1,
                                 qint64{st.st_mtim.tv_sec}, qint64{st.st_mtim.tv_nsec}, name.size()};
        h.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
        h.addData(name.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

int WriteZip(const Album& a, const QStringList& pictures, const QString& path,
             const std::atomic<bool>* stop) {
    QTemporaryFile temp(JoinPath(a.ImageDir, QStringLiteral(".pictora-zip-XXXXXX")));
    if (!temp.open()) return errno ? errno : EACCES;
    // As readable as any file the user makes there: the archive is for sharing.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temp.handle(), 0666 & ~mask);
    ZipWriter zip(temp.handle());
    for (const QString& name : pictures)
        if (const int error = zip.addFile(name, JoinPath(a.ImageDir, name), stop)) return error;
    if (const int error = zip.finish()) return error;
    temp.close();
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return errno;
    temp.setAutoRemove(false);
    return 0;
}

// False after saying why the record could not be written.
bool Save(const FolderRecord& record, const Album& a, Dialogs& dialogs) {
    const int error = record.write(a.ImageDir);
    if (error)
        dialogs.showError(FileErrorText(
            Message::WriteFailed, JoinPath(a.ImageDir, QLatin1String(FolderRecordName)), error, a.Lang));
    return error == 0;
}

} // namespace

QString DownloadZipFileName(const Album& a) {
    const QString folder = QFileInfo(a.ImageDir).fileName();
    return (folder.isEmpty() ? QStringLiteral("pictures") : folder) + QStringLiteral(".zip");
}

QStringList DownloadZipPictures(const Album& a) {
    QStringList out;
    QSet<QString> seen;
    const int pages = std::min(a.PageCount, static_cast<int>(a.Pages.size()) - 1);
    for (int p = 1; p <= pages; ++p) {
        const TPg& page = a.Pages[static_cast<std::size_t>(p)];
        for (int r = 1; r <= std::clamp(page.Rows, 0, CellStorage); ++r)
            for (int c = 1; c <= std::clamp(page.Cols, 0, CellStorage); ++c) {
                const int k = page.Cells(r, c);
                if (k <= 0 || k > std::min(a.ImageCount, MaxImages)) continue;
                const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
                if (!seen.contains(name)) {
                    seen.insert(name);
                    out << name;
                }
            }
    }
    return out;
}

void ClaimDownloadZip(Album& a, Dialogs& dialogs) {
    a.DownloadZipName.clear();
    // The ZIP holds the originals, which an album without them does not give away.
    if (!a.Options.DownloadZip || a.Options.NoOriginals) return;
    const QString name = DownloadZipFileName(a);
    const QString path = JoinPath(a.ImageDir, name);
    const QFileInfo there(path);
    bool ours = false;
    for (const Recorded& r : RecordedZips(FolderRecord::Read(a.ImageDir)))
        ours = ours || r.name == name;
    if (there.exists() || there.isSymLink()) {
        if (!ours || !IsRegularFile(path)) {
            dialogs.showMessage(Msg(DownloadZipNotOurs, a.Lang).arg(QDir::toNativeSeparators(path)));
            return;
        }
    }
    a.DownloadZipName = name;
}

void UpdateDownloadZip(const Album& a, Dialogs& dialogs, const std::atomic<bool>* stop) {
    FolderRecord record = FolderRecord::Read(a.ImageDir);
    const std::vector<Recorded> before = RecordedZips(record);
    if (before.empty() && a.DownloadZipName.isEmpty()) return;
    const QString& name = a.DownloadZipName;
    const QString path = JoinPath(a.ImageDir, name);
    bool changed = false;
    if (!name.isEmpty()) {
        const QStringList pictures = DownloadZipPictures(a);
        const QString digest = Digest(a, pictures);
        const auto same = std::find_if(before.begin(), before.end(), [&](const Recorded& r) {
            return r.digest == digest && IsRegularFile(JoinPath(a.ImageDir, r.name));
        });
        if (same == before.end() || same->name != name) {
            // Recorded before it is written, so a ZIP cut short by a crash is still known as ours.
            for (const Recorded& r : before)
                if (r.name == name) record.remove(Kind(), r.digest + QLatin1Char(' ') + r.name);
            record.add(Kind(), QStringLiteral("- ") + name);
            // A ZIP that is not recorded as ours would be the user's from then on: none is written.
            if (!Save(record, a, dialogs)) return;
            int error = 0;
            if (same != before.end()) {
                // The folder was renamed: the same pictures' ZIP takes the new name, nothing is read.
                if (::rename(QFile::encodeName(JoinPath(a.ImageDir, same->name)).constData(),
                             QFile::encodeName(path).constData()) != 0)
                    error = errno;
            } else {
                error = WriteZip(a, pictures, path, stop);
            }
            if (error == ECANCELED) return;
            if (error) {
                dialogs.showError(FileErrorText(DownloadZipFailed, path, error, a.Lang));
                return;
            }
            record.remove(Kind(), QStringLiteral("- ") + name);
            record.add(Kind(), digest + QLatin1Char(' ') + name);
            changed = true;
        }
    }
    // The ZIPs of ours the album links to no more: an earlier name, or the option switched off.
    for (const Recorded& r : before) {
        if (r.name == name) continue;
        const QString old = JoinPath(a.ImageDir, r.name);
        if (IsRegularFile(old)) QFile::remove(old);
        record.remove(Kind(), r.digest + QLatin1Char(' ') + r.name);
        changed = true;
    }
    if (changed) Save(record, a, dialogs);
}

} // namespace pictora
