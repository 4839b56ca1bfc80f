#include "creation/folderlisting.h"

#include <QFile>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace pictora {

namespace {

struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
};
// An open directory, closed however the listing ends (an allocation can fail midway).
using DirHandle = std::unique_ptr<DIR, CloseDir>;

} // namespace

std::vector<FolderEntry> ListFolder(const QString& dir) {
    std::vector<FolderEntry> entries;
    const QByteArray encoded = QFile::encodeName(dir);
    const DirHandle d(::opendir(encoded.constData()));
    if (!d) return entries;
    while (const dirent* e = ::readdir(d.get())) {
        FolderEntry entry;
        entry.name = QFile::decodeName(e->d_name);
        // Bytes that are not UTF-8 decode to U+FFFD and no longer name the file.
        entry.decodable = QFile::encodeName(entry.name) == QByteArrayView(e->d_name);
        if (e->d_type == DT_DIR) {
            entry.isDir = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            const QByteArray full = encoded + '/' + e->d_name;
            entry.isDir = ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    // The order a folder lists its entries in decides the pictures' numbering. Linux file systems
    // hand them out in hash order, which means nothing to the user; listed by name, as the desktop
    // file systems this program's users know do, the numbering follows the names.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& x, const FolderEntry& y) {
        const int folded = x.name.compare(y.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : x.name < y.name;
    });
    return entries;
}

bool MatchesPattern(const QString& name, const char* pattern) {
    const QLatin1StringView p(pattern);
    if (!p.startsWith(QLatin1Char('*'))) return name.compare(p, Qt::CaseInsensitive) == 0;
    return name.endsWith(p.mid(1), Qt::CaseInsensitive);
}

int CountNewerFormatFiles(const std::vector<FolderEntry>& entries) {
    int count = 0;
    for (const FolderEntry& e : entries) {
        if (e.name.startsWith(QLatin1String("s_"))) continue;
        for (int k = LastClassicKind + 1; k <= LastKind; ++k)
            if (IsPictureCandidate(e, KindPatterns[static_cast<std::size_t>(k - 1)])) ++count;
    }
    return count;
}

std::vector<int> KindsInPassOrder(bool newerFormats, bool videos) {
    std::vector<int> kinds;
    for (int k = 1; k <= KindsTaken(newerFormats); ++k)
        kinds.push_back(k);
    if (videos)
        for (int k = FirstVideoKind; k <= LastVideoKind; ++k)
            kinds.push_back(k);
    return kinds;
}

int CountVideoFiles(const std::vector<FolderEntry>& entries) {
    int count = 0;
    for (const FolderEntry& e : entries)
        for (const char* pattern : VideoKindPatterns)
            if (IsPictureCandidate(e, pattern)) ++count;
    return count;
}

QStringList PictureFileNames(const std::vector<FolderEntry>& entries, bool newerFormats, bool videos) {
    QStringList names;
    for (const int k : KindsInPassOrder(newerFormats, videos))
        for (const FolderEntry& e : entries)
            if (IsPictureCandidate(e, KindPattern(k)) && !e.name.startsWith(QLatin1String("s_")))
                names << e.name;
    return names;
}

int CountFolderEntries(const QString& dir) {
    const auto n = static_cast<int>(ListFolder(dir).size());
    return n > 0 ? n : 1;
}

} // namespace pictora
