#include "creation/thumbnailpass.h"

#include "creation/cliprecord.h"
#include "creation/folderlisting.h"
#include "creation/orderedworkers.h"
#include "creation/webcopies.h"
#include "imaging/filebytes.h"
#include "imaging/jpegcodec.h"
#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/rendering.h"
#include "imaging/thumbnail.h"
#include "imaging/thumbnailstore.h"
#include "imaging/videoreader.h"
#include "model/limits.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace pictora {
namespace {

struct PassItem {
    QString name;
    int kind = 0;
    bool thumbnailName = false; // "s_...": one of our own thumbnails, never a picture
    int badName = 0;            // the text that says why the name cannot be used, or 0
    std::optional<ThumbnailKey> key;
    std::optional<Thumbnail> cached;
    bool needsCopy = false;        // its web-sized copy must be made (again)
    QString copyFile;              // the name of its web-sized copy
    std::optional<ClipFacts> clip; // a video clip's facts as recorded by an earlier run
    std::size_t job = 0;
};

// The longest file name the file systems take, in bytes.
constexpr qsizetype MaxFileNameBytes = 255;

// Why a picture's name cannot be used, or 0: a name that is not valid UTF-8 does not name the file
// any more, and a name whose thumbnail or picture page (on the album's last page, whose number is
// the longest) would exceed the file name limit cannot be written. Checked alike on every page, so
// the numbering is the same on all of them.
int BadName(const Album& a, const FolderEntry& e, int kind) {
    if (!e.decodable) return TextNameNotUtf8;
    const int lastPage = std::max({a.PageCount, a.CurPage, 1});
    const QString stem = QStringLiteral("%1_%2_%3").arg(lastPage).arg(kind).arg(e.name);
    const QString longest = ChangeExt(QStringLiteral("s_") + stem, QStringLiteral("jpg"));
    return QFile::encodeName(longest).size() > MaxFileNameBytes ? TextNameTooLong : 0;
}

// The entries of every kind pattern in turn, each in the order the folder is listed (by name).
std::vector<PassItem> PassItems(const Album& a) {
    const QString& imageDir = a.ImageDir;
    const std::vector<FolderEntry> entries = ListFolder(imageDir);
    std::vector<PassItem> items;
    for (const int k : KindsInPassOrder(a.Options.NewerFormats, a.Options.Videos)) {
        for (const FolderEntry& e : entries) {
            if (!IsPictureCandidate(e, KindPattern(k))) continue;
            PassItem item;
            item.name = e.name;
            item.kind = k;
            item.thumbnailName = e.name.startsWith(QLatin1String("s_"));
            if (!item.thumbnailName) item.badName = BadName(a, e, k);
            items.push_back(std::move(item));
        }
    }
    return items;
}

// The picture just numbered n takes over the comment and the cells of its namesake in the album as it
// was opened; cells land in PagesScratch, which the finish copies into the pages.
void CarryOver(Album& a, int n) {
    const QString& name = a.ImageNames[static_cast<std::size_t>(n - 1)];
    const int saved = std::clamp(a.SavedImageCount, 0, MaxImages);
    const int pages = std::min(a.PageCount, static_cast<int>(a.Pages.size()) - 1);
    for (int j = 1; j <= saved; ++j) {
        if (a.SavedImageNames[static_cast<std::size_t>(j - 1)] != name) continue;
        a.Comments[static_cast<std::size_t>(n - 1)] = a.SavedComments[static_cast<std::size_t>(j - 1)];
        for (int i = 1; i <= pages; ++i) {
            const TPg& page = a.Pages[static_cast<std::size_t>(i)];
            CellMatrix& scratch = a.PagesScratch[static_cast<std::size_t>(i)].Cells;
            const int rows = std::clamp(page.Rows, 0, CellStorage),
                      cols = std::clamp(page.Cols, 0, CellStorage);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= cols; ++c)
                    if (page.Cells(r, c) == j) scratch(r, c) = n;
        }
    }
}

// Writes one thumbnail through a temporary file renamed over the older one, so a failed write leaves
// the older thumbnail whole; a file that already holds these bytes is left untouched. On failure:
// message 106, the file and the system's reason.
std::optional<QString> WriteThumbnail(const QString& path, const QByteArray& bytes, int lang) {
    const int error = WriteFileReplacing(path, bytes, Durability::Renamed);
    if (error == 0) return std::nullopt;
    return FileErrorText(Message::FileError, QDir::toNativeSeparators(path), error, lang);
}

// The thumbnail at the page's own size, made from the one for screens of twice the density: pages for
// today's browsers offer it to screens of ordinary density, which then fetch a quarter of the pixels.
std::optional<QString> WriteSingleDensityThumbnail(const QString& path, const Thumbnail& twice, int shownBox,
                                                   int lang) {
    const ThumbnailPicture single = DecodeJpegThumbnail(twice.jpeg, shownBox);
    if (single.status != ThumbnailStatus::Made) return std::nullopt; // the page then offers the one it has
    return WriteThumbnail(path, EncodeJpeg(single.image), lang);
}

// The boxes of the album's pages: the thumbnails worth keeping for a later run.
std::set<int> AlbumBoxes(const Album& a) {
    std::set<int> boxes;
    const int pages = std::min(a.PageCount, static_cast<int>(a.Pages.size()) - 1);
    for (int i = 1; i <= pages; ++i)
        boxes.insert(ThumbnailFileBox(a, ThumbnailBox(a.Pages[static_cast<std::size_t>(i)])));
    if (a.CurPage >= 1 && a.CurPage < static_cast<int>(a.Pages.size()))
        boxes.insert(ThumbnailFileBox(a, ThumbnailBox(a.Pages[static_cast<std::size_t>(a.CurPage)])));
    return boxes;
}

} // namespace

void MakeThumbnails(Album& a, Dialogs& dialogs, ThumbnailCache& cache, const ThumbnailPassOptions& options) {
    const int p = a.CurPage;
    const int shownBox = ThumbnailBox(a.Pages[static_cast<std::size_t>(p)]);
    // For screens of twice the density the files hold twice the pixels; pages show them at shownBox.
    const int box = ThumbnailFileBox(a, shownBox);
    // Copies go only into a folder of our own; a link there would lead them (and their clean-up)
    // elsewhere, and a folder of the user's is theirs: pages then show the originals.
    const bool copyFolderOurs = WebCopyFolderIsOurs(a);
    const int webSize = copyFolderOurs ? a.Options.webCopySize() : 0;
    if (a.Options.webCopySize() > 0 && !copyFolderOurs &&
        cache.firstVisit(WebCopyDir(a) + QStringLiteral(" (not ours)")))
        dialogs.showError(Msg(WebFolderNotOurs, a.Lang).arg(QDir::toNativeSeparators(WebCopyDir(a))));
    const WebCopyIndex oldCopies = webSize > 0 ? WebCopyIndex::Load(a) : WebCopyIndex();
    // Remaking everything remakes each copy once a run: later pages find them made by the first.
    const bool remakeCopies = webSize > 0 && options.rebuild && cache.firstVisit(WebCopyDir(a));
    WebCopyIndex copies;
    const int lang = a.Lang;
    const bool carry = a.HasFileName && p == 1;
    a.PagesScratch.assign(static_cast<std::size_t>(std::max(a.PageCount, 0)) + 1, TPg{});
    const std::set<int> boxes = AlbumBoxes(a);
    if (!options.rebuild && cache.firstVisit(a.ThumbDir))
        LoadThumbnailStore(a.ThumbDir, a.ImageDir, boxes, cache);

    std::vector<PassItem> items = PassItems(a);
    // Clips whose file is as an earlier run found it are not opened again.
    const ClipRecord oldClips = a.Options.Videos ? ClipRecord::Load(a.ThumbDir) : ClipRecord();
    const ClipRecord& clips = oldClips;
    ClipRecord newClips;
    std::vector<std::size_t> jobItems;
    // The names copies go by follow the numbering below, which the workers cannot wait for: worked
    // out here by the same rule over the pictures that will be numbered.
    QSet<QString> takenNames;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PassItem& item = items[i];
        if (item.thumbnailName || item.badName) continue;
        if (webSize > 0) item.copyFile = WebCopyFileName(TakeShownName(takenNames, item.kind, item.name));
        item.key = KeyForFile(JoinPath(a.ImageDir, item.name), box);
        if (item.key) item.cached = cache.find(*item.key);
        if (IsVideoKind(item.kind) && item.key)
            item.clip = clips.find(item.name, item.key->size, item.key->modified);
        // Pictures shown through a copy get theirs when their page is written: the pass makes only
        // thumbnails of them, from their embedded thumbnail where they carry one.
        item.needsCopy =
            webSize > 0 && KindHasWebCopies(item.kind) && !ShownThroughCopy(a, item.name, item.kind) &&
            (remakeCopies || !oldCopies.upToDate(a, item.name, item.copyFile, item.key, webSize));
        if (item.cached && !item.needsCopy && (!IsVideoKind(item.kind) || item.clip)) continue;
        item.job = jobItems.size();
        jobItems.push_back(i);
    }
    const int threads = OrderedWorkers<Thumbnail>::Threads(options.threads, jobItems.size());
    MemoryBudget budget(options.memoryBudget > 0 ? options.memoryBudget : PassMemoryBudget);
    // Web-sized copies come from the decoding that makes the thumbnail, and are written by the worker
    // (each to its own file); what became of each is read in order.
    std::vector<CopyOutcome> copyOutcomes(jobItems.size());
    // A clip's facts come from the reading that makes its poster, each job its own slot.
    std::vector<std::optional<ClipFacts>> clipFacts(jobItems.size());
    bool copyFailureShown = false;
    if (webSize > 0) QDir().mkpath(WebCopyDir(a));
    OrderedWorkers<Thumbnail> workers(
        [&](std::size_t job) {
            const PassItem& item = items[jobItems[job]];
            const QString path = JoinPath(a.ImageDir, item.name);
            if (IsVideoKind(item.kind)) {
                VideoPoster poster = ReadVideoPoster(path, &budget);
                if (poster.image.isNull())
                    return EncodeThumbnail(DecodeFailed(poster.failure.error, poster.failure.detail));
                clipFacts[job] = poster.facts;
                return EncodeThumbnail(ScaleOntoWhite(poster.image, box));
            }
            if (!item.needsCopy) return MakeThumbnail(path, item.kind, box, &budget);
            ThumbnailPicture picture = RenderThumbnail(path, item.kind, box, &budget, webSize);
            if (picture.status == ThumbnailStatus::Made)
                copyOutcomes[job] = WriteWebCopy(a, item.copyFile, picture.copy, oldCopies);
            return EncodeThumbnail(picture);
        },
        // A picture that could not be made fails like a broken file, saying why.
        [](std::exception_ptr e) {
            Thumbnail t;
            t.failure = FailureOf(e);
            return t;
        },
        jobItems.size(), threads);

    const int maximum = std::max(a.ScanTotal - 1, 0);
    auto progress = [&](int position) { dialogs.progress(std::clamp(position, 0, maximum), maximum); };

    int n = 0;
    bool ended = false;    // a thumbnail could not be written, or a stop was asked for
    bool listFull = false; // the picture lists hold MaxImages entries
    std::size_t next = 0;
    for (const int k : KindsInPassOrder(a.Options.NewerFormats, a.Options.Videos)) {
        if (ended) break;
        for (; next < items.size() && items[next].kind == k; ++next) {
            // A stop request is honoured between entries, once the first one has been handled.
            if (next > 0 && options.cancel && options.cancel->load()) {
                a.Cancelled = true;
                ended = true;
                workers.stop();
                break;
            }
            PassItem& item = items[next];
            a.ImageCount = ++n;
            progress(n);
            if (item.thumbnailName || listFull) {
                a.ImageCount = --n;
                continue;
            }
            if (item.badName) {
                // Like a picture that cannot be read, but without a number: its files could not exist.
                a.ImageCount = --n;
                dialogs.showError(Msg(item.badName, lang) + item.name);
                continue;
            }
            if (n > MaxImages) {
                // More pictures than the lists hold (the folder grew after it was checked).
                a.ImageCount = --n;
                listFull = true;
                workers.stop();
                dialogs.showError(Msg(Message::TooManyFiles, lang) + a.ImageDir);
                continue;
            }
            a.ImageNames[static_cast<std::size_t>(n - 1)] = item.name;
            a.ImageKinds[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(k);

            Thumbnail t = item.cached ? *item.cached : Thumbnail{};
            if (!item.cached || item.needsCopy || (IsVideoKind(item.kind) && !item.clip)) {
                const Thumbnail made = workers.take(item.job);
                if (!item.cached) t = made;
                if (IsVideoKind(item.kind) && !item.clip) item.clip = clipFacts[item.job];
            }
            if (item.clip && item.key) {
                a.Clips[item.name] = *item.clip;
                newClips.put(item.name, item.key->size, item.key->modified, *item.clip);
            }
            if (webSize > 0 && KindHasWebCopies(item.kind)) {
                // Its smaller copies are made with its page; they stay on record whatever became of this.
                if (!item.needsCopy)
                    copies.keep(item.name, oldCopies);
                else
                    copies.keepSized(item.name, oldCopies);
                if (item.needsCopy && item.key && copyOutcomes[item.job].bytes >= 0)
                    copies.record(item.name, item.copyFile, *item.key, webSize, copyOutcomes[item.job].bytes);
                else if (item.needsCopy && copyOutcomes[item.job].error && !copyFailureShown) {
                    // Once a pass: a full disk would otherwise ask for every picture.
                    copyFailureShown = true;
                    dialogs.showError(FileErrorText(WebCopyNotWritten, WebCopyFilePath(a, item.copyFile),
                                                    copyOutcomes[item.job].error, lang));
                }
            }
            if (item.key && !item.cached && t.status != ThumbnailStatus::DecodeFailed)
                cache.insert(*item.key, t);

            // A thumbnail made for twice the box may still be too small to show at the page's size.
            if (t.status == ThumbnailStatus::TooSmall ||
                (t.status == ThumbnailStatus::Made && box != shownBox &&
                 ThumbnailSize(t.width, t.height, shownBox).isEmpty())) {
                dialogs.showError(Msg(Message::PictureTooSmall, lang) + item.name);
                a.ImageCount = --n; // the next picture takes this number
                continue;
            }
            // A clip that cannot be read is left out of the album: there is nothing of it to show.
            if (IsVideoKind(item.kind) && t.status == ThumbnailStatus::DecodeFailed) {
                dialogs.showError(DecodeFailureText(item.name, t.failure, lang));
                a.Clips.erase(item.name);
                a.ImageCount = --n;
                continue;
            }
            // Only a picture that keeps its number takes over comments and cells.
            if (carry) CarryOver(a, n);
            if (t.status == ThumbnailStatus::DecodeFailed) {
                dialogs.showError(DecodeFailureText(item.name, t.failure, lang));
                continue;
            }
            a.ThumbWidth = t.width;
            a.ThumbHeight = t.height;
            std::optional<QString> error = WriteThumbnail(ThumbFileName(a, p, n), t.jpeg, lang);
            if (!error && a.Options.ModernPages && box != shownBox)
                error = WriteSingleDensityThumbnail(SingleDensityThumbFileName(a, p, n), t, shownBox, lang);
            if (error) {
                a.Cancelled = true;
                ended = true;
                workers.stop();
                dialogs.showError(*error);
                break;
            }
        }
        if (!ended) progress(n);
    }
    workers.stop();
    if (!ended) progress(maximum);
    // Kept for the next run; a store that cannot be written only means more work then.
    if (cache.changed() && SaveThumbnailStore(a.ThumbDir, a.ImageDir, boxes, cache)) cache.markSaved();
    if (a.Options.Videos && !ended && newClips != oldClips) newClips.save(a.ThumbDir);
    if (webSize > 0 && !ended && copies != oldCopies) {
        // Copies of pictures gone or renamed, and copies under an older name, are ours to remove.
        for (const QString& stale : oldCopies.filesNotIn(copies)) {
            const QString path = JoinPath(WebCopyDir(a), stale);
            if (!QFileInfo(path).isSymLink() && !copies.owns(stale)) QFile::remove(path);
        }
        copies.save(a);
    }

    // The finish, as the thumbnail maker closes.
    if (carry) {
        const int pages = std::min(a.PageCount, static_cast<int>(a.Pages.size()) - 1);
        for (int i = 1; i <= pages; ++i)
            a.Pages[static_cast<std::size_t>(i)].Cells = a.PagesScratch[static_cast<std::size_t>(i)].Cells;
    }
    a.PagesScratch.clear();
    a.PagesScratch.shrink_to_fit();
    if (a.ImageCount <= 0) {
        a.Cancelled = true;
        a.NoImages = true;
    }
}

} // namespace pictora
