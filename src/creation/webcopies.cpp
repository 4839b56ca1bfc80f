#include "creation/webcopies.h"

#include "creation/orderedworkers.h"
#include "html/videopage.h"
#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/rendering.h"
#include "imaging/thumbnail.h"
#include "imaging/videoreader.h"
#include "imaging/webpreader.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

namespace pictora {
namespace {

constexpr quint32 Magic = 0x50574543; // "PWEC"
// 1: no file names (a JPEG's copy had the picture's own name, other kinds ".jpg" added);
// 2: each entry names its copy file and the maker version.
constexpr quint32 FormatVersion = 2;

QString IndexPath(const Album& a) {
    return JoinPath(WebCopyDir(a), QString::fromLatin1(WebCopyIndexName));
}

std::int64_t FileBytes(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() ? info.size() : -1;
}

// What a copy was called in records of the first version.
QString FirstVersionCopyName(const QString& pictureName) {
    const QString lower = pictureName.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) return pictureName;
    return pictureName + QStringLiteral(".jpg");
}

// A file name the record may hold: one name inside the folder, never a path out of it.
bool IsCopyFileName(const QString& name) {
    return name.isEmpty() || (IsContainedName(name) && !name.contains(QLatin1Char('/')));
}

// The record's entry of a clip's playable copy: never a file name, so it stands beside its poster's.
QString ClipCopyKey(const QString& clipName) {
    return clipName + QStringLiteral("/clip");
}

// The pictures placed on the current page (its cells in EditCells), each once, in cell order.
std::vector<std::pair<int, QString>> PlacedOnCurrentPage(const Album& a) {
    const TPg& page = a.Pages[static_cast<std::size_t>(a.CurPage)];
    std::vector<std::pair<int, QString>> placed;
    std::set<QString> seen;
    for (int r = 1; r <= std::clamp(page.Rows, 0, CellStorage); ++r)
        for (int c = 1; c <= std::clamp(page.Cols, 0, CellStorage); ++c) {
            const int k = a.EditCells(r, c);
            if (k <= 0 || k > std::min(a.ImageCount, MaxImages)) continue;
            const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
            if (seen.insert(name).second) placed.emplace_back(k, name);
        }
    return placed;
}

// Whether a copy file may be written at path: there is none, or it is ours.
bool MayReplace(const QString& path, const QString& copyFile, const WebCopyIndex& ours) {
    const QFileInfo there(path);
    return !there.exists() || there.isSymLink() || ours.owns(copyFile);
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
    if (magic != Magic || (format != 1 && format != FormatVersion)) return index;
    for (quint32 i = 0; i < count; ++i) {
        QString name, file;
        qint64 size = 0, modified = 0, copyBytes = 0;
        qint32 longSide = 0, entryMaker = maker;
        in >> name;
        if (format >= 2) in >> file;
        in >> size >> modified >> longSide >> copyBytes;
        if (format >= 2)
            in >> entryMaker;
        else
            file = copyBytes > 0 ? FirstVersionCopyName(name) : QString();
        if (in.status() != QDataStream::Ok || !IsCopyFileName(file)) return {}; // damaged: trust none
        index.entries_[name] = {size, modified, longSide, copyBytes, file, entryMaker};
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
        out << name << e.file << qint64{e.size} << qint64{e.modified} << qint32{e.longSide}
            << qint64{e.copyBytes} << qint32{e.maker};
    return WriteFileReplacing(IndexPath(a), bytes, Durability::Renamed) == 0;
}

bool WebCopyIndex::upToDate(const Album& a, const QString& pictureName, const QString& copyFile,
                            const std::optional<ThumbnailKey>& picture, int longSide) const {
    const auto it = entries_.find(pictureName);
    if (it == entries_.end() || it->second.longSide != longSide || it->second.maker != ThumbnailMakerVersion)
        return false;
    if (!picture || picture->size != it->second.size || picture->modified != it->second.modified)
        return false;
    const std::int64_t copy = FileBytes(WebCopyFilePath(a, copyFile));
    if (it->second.copyBytes == 0) return copy < 0;
    return it->second.file == copyFile && copy == it->second.copyBytes;
}

bool WebCopyIndex::owns(const QString& fileName) const {
    for (const auto& [name, e] : entries_)
        if (!e.file.isEmpty() && e.file == fileName) return true;
    return false;
}

std::set<QString> WebCopyIndex::filesNotIn(const WebCopyIndex& other) const {
    std::set<QString> files;
    for (const auto& [name, e] : entries_)
        if (!e.file.isEmpty()) files.insert(e.file);
    for (const auto& [name, e] : other.entries_)
        files.erase(e.file);
    return files;
}

void WebCopyIndex::record(const QString& pictureName, const QString& copyFile, const ThumbnailKey& picture,
                          int longSide, std::int64_t copyBytes) {
    entries_[pictureName] = {
        picture.size,         picture.modified, longSide, copyBytes, copyBytes > 0 ? copyFile : QString(),
        ThumbnailMakerVersion};
}

void WebCopyIndex::keep(const QString& pictureName, const WebCopyIndex& from) {
    const auto it = from.entries_.find(pictureName);
    if (it != from.entries_.end()) entries_[pictureName] = it->second;
    keepSized(pictureName, from);
}

void WebCopyIndex::keepSized(const QString& pictureName, const WebCopyIndex& from) {
    const QString sized = SizedCopyKey(pictureName, QString());
    for (auto s = from.entries_.lower_bound(sized); s != from.entries_.end() && s->first.startsWith(sized);
         ++s)
        entries_[s->first] = s->second;
}

QString SizedCopyKey(const QString& pictureName, const QString& copyFile) {
    // No picture name holds a "/", so these keys never meet a picture's own.
    return pictureName + QLatin1Char('/') + copyFile;
}

CopyOutcome WriteWebCopy(const Album& a, const QString& copyFile, const QImage& copy,
                         const WebCopyIndex& ours) {
    const QString path = WebCopyFilePath(a, copyFile);
    const QFileInfo there(path);
    const bool mayReplace = MayReplace(path, copyFile, ours);
    if (copy.isNull()) {
        if (there.isFile() && !there.isSymLink() && mayReplace) QFile::remove(path);
        return {QFileInfo::exists(path) ? -1 : 0, 0};
    }
    if (!mayReplace) return {-1, EEXIST};
    const QByteArray bytes = IsWebpCopy(copyFile) ? EncodeWebp(copy, WebpCopyQuality)
                                                  : EncodeJpeg(copy, WebCopyQuality, WebCopySampling);
    if (bytes.isEmpty()) return {-1, FileNotOurs};
    if (const int error = WriteFileReplacing(path, bytes, Durability::Renamed)) return {-1, error};
    return {bytes.size(), 0};
}

bool ShownThroughCopy(const Album& a, const QString& pictureName, int kind) {
    return ShownThroughCopy(pictureName) || (a.Options.NoOriginals && KindHasWebCopies(kind));
}

int BrowserCopyLongSide(const Album& a) {
    return a.Options.webCopySize() > 0 ? a.Options.webCopySize() : FullSizeCopy;
}

namespace {

// What a worker made of one picture: its copy in full (when it is shown through one) and its smaller
// copies, in the order asked for.
struct CopiesMade {
    CopyOutcome copy;
    std::vector<CopyOutcome> sized;
};

// The copies pages for today's browsers offer of a picture besides the web copy, largest first: the web
// copy's WebP twin (at the web copy's long side, for pictures that have one), then for each smaller
// side its JPEG and its WebP. None without those pages, or for a picture of a kind without copies.
std::vector<std::pair<int, QString>> OfferedCopies(const Album& a, const QString& name, int kind) {
    std::vector<std::pair<int, QString>> copies;
    if (!a.Options.ModernPages || !KindHasWebCopies(kind)) return copies;
    if (a.Options.webCopySize() > 0 || ShownThroughCopy(name))
        copies.emplace_back(BrowserCopyLongSide(a), WebpTwinName(WebCopyName(a, name)));
    std::vector<int> sides = SizedCopyLongSides(a);
    std::sort(sides.rbegin(), sides.rend());
    for (const int side : sides) {
        copies.emplace_back(side, SizedCopyName(a, name, side));
        copies.emplace_back(side, WebpTwinName(SizedCopyName(a, name, side)));
    }
    return copies;
}

// Those copies, each brought down from the largest one before it (or, for the first, decoded from the
// picture), so the picture is decoded once however many it gets. A picture no larger than a side
// needs no copy for it: its outcome is then 0 bytes.
std::vector<CopyOutcome> WriteSizedCopies(const Album& a, const QString& path, int kind,
                                          const std::vector<std::pair<int, QString>>& copies,
                                          const WebCopyIndex& ours, MemoryBudget& budget) {
    constexpr int Box = 64; // the thumbnail that comes with the decoding is not used
    std::vector<CopyOutcome> outcomes;
    QImage larger;
    int largerSide = 0;
    for (const auto& [side, file] : copies) {
        QImage copy;
        if (!larger.isNull() && side == largerSide) {
            copy = larger;
        } else if (!larger.isNull()) {
            // No copy as large as what it would come from: a picture shown at its own size is no larger.
            if (std::max(larger.width(), larger.height()) > side) copy = ScaleOntoWhite(larger, side).image;
        } else {
            ThumbnailPicture picture = RenderThumbnail(path, kind, Box, &budget, side);
            // A picture shown through a copy of its own size gets its twin at that size.
            if (picture.status == ThumbnailStatus::Made && picture.copy.isNull() && IsWebpCopy(file) &&
                ShownThroughCopy(a, path, kind) && side != FullSizeCopy)
                picture = RenderThumbnail(path, kind, Box, &budget, FullSizeCopy);
            if (picture.status != ThumbnailStatus::Made) {
                outcomes.push_back({-1, picture.failure.error});
                continue;
            }
            copy = picture.copy;
        }
        outcomes.push_back(WriteWebCopy(a, file, copy, ours));
        if (!copy.isNull()) {
            larger = copy;
            largerSide = side;
        }
    }
    return outcomes;
}

} // namespace

bool MakeBrowserCopies(Album& a, Dialogs& dialogs, int threads) {
    if (!WebCopyFolderIsOurs(a) || a.CurPage < 1 || a.CurPage >= static_cast<int>(a.Pages.size()))
        return false;
    const int longSide = BrowserCopyLongSide(a);
    WebCopyIndex index = WebCopyIndex::Load(a);
    struct Job {
        int k = 0;
        QString name;
        QString copyFile;                           // empty: its copy in full is up to date or not needed
        std::vector<std::pair<int, QString>> sized; // the offered copies to make (OfferedCopies)
        ThumbnailKey key;
        CopiesMade made;
    };
    std::vector<Job> jobs;
    for (const auto& [k, name] : PlacedOnCurrentPage(a)) {
        const int kind = a.ImageKinds[static_cast<std::size_t>(k)];
        const bool throughCopy = ShownThroughCopy(a, name, kind);
        const std::vector<std::pair<int, QString>> offered = OfferedCopies(a, name, kind);
        if (!throughCopy && offered.empty()) continue;
        const std::optional<ThumbnailKey> key = KeyForFile(JoinPath(a.ImageDir, name), 1);
        if (!key) continue;
        Job job{k, name, {}, {}, *key, {}};
        const QString copyFile = WebCopyName(a, name);
        // A copy recorded as not needed (the picture was shown as it is, before its originals were left
        // out) is needed now.
        if (throughCopy && (!index.upToDate(a, name, copyFile, key, longSide) || !HasWebCopy(a, name)))
            job.copyFile = copyFile;
        // Any one stale makes them all again: each comes from the larger one before it.
        for (const auto& [side, file] : offered)
            if (!job.copyFile.isEmpty() || !index.upToDate(a, SizedCopyKey(name, file), file, key, side))
                job.sized = offered;
        if (!job.copyFile.isEmpty() || !job.sized.empty()) jobs.push_back(std::move(job));
    }
    if (jobs.empty()) return false;
    if (!QDir().mkpath(WebCopyDir(a))) return false;

    MemoryBudget budget(PassMemoryBudget);
    OrderedWorkers<CopiesMade> workers(
        [&](std::size_t i) {
            const Job& job = jobs[i];
            const QString path = JoinPath(a.ImageDir, job.name);
            const int kind = a.ImageKinds[static_cast<std::size_t>(job.k)];
            CopiesMade made;
            made.sized = WriteSizedCopies(a, path, kind, job.sized, index, budget);
            if (job.copyFile.isEmpty()) return made;
            // The thumbnail that comes with the copy is small, but not so small that a thin picture's
            // would have no pixels.
            constexpr int Box = 256;
            ThumbnailPicture picture = RenderThumbnail(path, kind, Box, &budget, longSide);
            // A picture no larger than the web size is shown through a copy of its own size.
            if (picture.status == ThumbnailStatus::Made && picture.copy.isNull() && longSide != FullSizeCopy)
                picture = RenderThumbnail(path, kind, Box, &budget, FullSizeCopy);
            if (picture.status == ThumbnailStatus::Made && !picture.copy.isNull())
                made.copy = WriteWebCopy(a, job.copyFile, picture.copy, index);
            return made;
        },
        // Said like a copy that could not be written; the page shows the original.
        [](std::exception_ptr e) {
            CopiesMade made;
            made.copy = CopyOutcome{-1, FailureOf(e).error};
            return made;
        },
        jobs.size(), OrderedWorkers<CopiesMade>::Threads(threads, jobs.size()));
    for (std::size_t i = 0; i < jobs.size(); ++i)
        jobs[i].made = workers.take(i);

    bool written = false, recorded = false, failureShown = false;
    const auto failed = [&](const QString& file, int error) {
        if (!error || failureShown) return;
        failureShown = true; // once: a full disk would otherwise speak for every picture
        dialogs.showError(FileErrorText(WebCopyNotWritten, WebCopyFilePath(a, file), error, a.Lang));
    };
    for (const Job& job : jobs) {
        if (!job.copyFile.isEmpty()) {
            if (job.made.copy.bytes > 0) {
                index.record(job.name, job.copyFile, job.key, longSide, job.made.copy.bytes);
                written = recorded = true;
            } else {
                failed(job.copyFile, job.made.copy.error);
            }
        }
        for (std::size_t s = 0; s < job.sized.size(); ++s) {
            const auto& [side, file] = job.sized[s];
            const CopyOutcome outcome = s < job.made.sized.size() ? job.made.sized[s] : CopyOutcome{};
            if (outcome.bytes >= 0) {
                index.record(SizedCopyKey(job.name, file), file, job.key, side, outcome.bytes);
                recorded = true;
                written = written || outcome.bytes > 0;
            } else {
                failed(file, outcome.error);
            }
        }
    }
    if (recorded) index.save(a);
    return written;
}

bool MakeClipCopies(Album& a, Dialogs& dialogs, int threads) {
    if (!a.Options.Videos || !WebCopyFolderIsOurs(a) || a.CurPage < 1 ||
        a.CurPage >= static_cast<int>(a.Pages.size()))
        return false;
    const int posterLong = BrowserCopyLongSide(a);
    const int clipLong = ClipCopyLongSideOf(a);
    WebCopyIndex index = WebCopyIndex::Load(a);
    struct Job {
        QString name, posterFile, clipFile;
        ThumbnailKey key;
        ClipPlayback playback = ClipPlayback::AsIs;
        ClipFacts facts;
        bool poster = false, clip = false; // which of the two is to be made
        CopyOutcome posterOutcome, clipOutcome;
        DecodeFailure failure;
    };
    std::vector<Job> jobs;
    for (const auto& [k, name] : PlacedOnCurrentPage(a)) {
        const auto facts = a.Clips.find(name);
        if (!IsVideoKind(a.ImageKinds[static_cast<std::size_t>(k)]) || facts == a.Clips.end()) continue;
        const std::optional<ThumbnailKey> key = KeyForFile(JoinPath(a.ImageDir, name), 1);
        if (!key) continue;
        Job job;
        job.name = name;
        job.posterFile = WebCopyName(a, name);
        job.clipFile = ClipCopyName(a, name);
        job.key = *key;
        job.facts = facts->second;
        job.playback = PlaybackOf(name, job.facts);
        job.poster = !index.upToDate(a, name, job.posterFile, key, posterLong);
        job.clip = job.playback != ClipPlayback::AsIs &&
                   !index.upToDate(a, ClipCopyKey(name), job.clipFile, key, clipLong);
        if (job.poster || job.clip) jobs.push_back(std::move(job));
    }
    if (jobs.empty()) return false;
    if (!QDir().mkpath(WebCopyDir(a))) return false;

    MemoryBudget budget(PassMemoryBudget);
    OrderedWorkers<bool> workers(
        [&](std::size_t i) {
            Job& job = jobs[i];
            const QString path = JoinPath(a.ImageDir, job.name);
            if (job.poster) {
                // The poster is shown at its own size, at most a full-HD screen's.
                const ThumbnailPicture picture = RenderVideoThumbnail(path, 256, &budget, FullSizeCopy);
                if (picture.status == ThumbnailStatus::Made && !picture.copy.isNull())
                    job.posterOutcome = WriteWebCopy(a, job.posterFile, picture.copy, index);
            }
            if (job.clip) {
                const QString target = WebCopyFilePath(a, job.clipFile);
                if (!MayReplace(target, job.clipFile, index)) {
                    job.clipOutcome = {-1, EEXIST};
                    return true;
                }
                // Made beside it and renamed over it: a page never plays half a copy.
                const QString part =
                    WebCopyFilePath(a, QStringLiteral(".") + job.clipFile + QStringLiteral(".part"));
                QFile::remove(part);
                job.failure = WriteClipCopy(path, part, job.playback, clipLong, &budget, &job.facts);
                if (job.failure.error == 0 && job.failure.detail.isEmpty() &&
                    ::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
                    job.clipOutcome = {QFileInfo(target).size(), 0};
                else
                    QFile::remove(part);
            }
            return true;
        },
        [](std::exception_ptr) { return false; }, jobs.size(),
        OrderedWorkers<bool>::Threads(threads, jobs.size()));
    for (std::size_t i = 0; i < jobs.size(); ++i)
        workers.take(i);

    bool written = false, failureShown = false;
    for (const Job& job : jobs) {
        if (job.posterOutcome.bytes > 0) {
            index.record(job.name, job.posterFile, job.key, posterLong, job.posterOutcome.bytes);
            written = true;
        }
        if (job.clipOutcome.bytes > 0) {
            index.record(ClipCopyKey(job.name), job.clipFile, job.key, clipLong, job.clipOutcome.bytes);
            written = true;
        } else if (job.clip && !failureShown) {
            failureShown = true; // once: a full disk would otherwise speak for every clip
            dialogs.showError(job.clipOutcome.error
                                  ? FileErrorText(WebCopyNotWritten, WebCopyFilePath(a, job.clipFile),
                                                  job.clipOutcome.error, a.Lang)
                                  : DecodeFailureText(job.name, job.failure, a.Lang));
        }
    }
    if (written) index.save(a);
    return written;
}

void PruneWebCopies(const Album& a) {
    const QString dir = WebCopyDir(a);
    if (!QFileInfo(dir).isDir() || !WebCopyFolderIsOurs(a)) return;
    const WebCopyIndex index = WebCopyIndex::Load(a);
    std::set<QString> shown;
    const int pages = std::min(a.PageCount, static_cast<int>(a.Pages.size()) - 1);
    for (int p = 1; p <= pages; ++p) {
        const TPg& page = a.Pages[static_cast<std::size_t>(p)];
        for (int r = 1; r <= page.Rows; ++r)
            for (int c = 1; c <= page.Cols; ++c) {
                const int k = page.Cells(r, c);
                if (k <= 0 || k > std::min(a.ImageCount, MaxImages)) continue;
                const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
                for (const auto& [side, file] :
                     OfferedCopies(a, name, a.ImageKinds[static_cast<std::size_t>(k)]))
                    shown.insert(file);
                const bool clip = IsVideoKind(a.ImageKinds[static_cast<std::size_t>(k)]);
                if (a.Options.webCopySize() > 0 || ShownThroughCopy(name) || clip)
                    shown.insert(WebCopyName(a, name));
                if (clip) shown.insert(ClipCopyName(a, name));
            }
    }
    QDir folder(dir);
    const QStringList copies = folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                                 QStringLiteral("*.webp"), QStringLiteral("*.mp4")},
                                                QDir::Files | QDir::Hidden);
    for (const QString& name : copies)
        if (!shown.count(name) && index.owns(name) && !QFileInfo(folder.filePath(name)).isSymLink())
            folder.remove(name);
    // Without copies the folder goes too, when it is the one we made and nothing else is in it.
    if (a.Options.webCopySize() <= 0 && shown.empty() && folder.remove(QString::fromLatin1(WebCopyIndexName)))
        QDir().rmdir(dir);
}

} // namespace pictora
