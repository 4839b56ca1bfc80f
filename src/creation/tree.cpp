#include "creation/tree.h"

#include "buildsettings.h"

#include "creation/downloadzip.h"
#include "creation/pageownership.h"
#include "creation/start_sequence.h"
#include "html/index_page.h"
#include "html/pagetext.h"
#include "imaging/thumbnailstore.h"
#include "model/error.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace pictora {
namespace {

const QString& AlbumKind() {
    static const QString kind = QStringLiteral("album");
    return kind;
}

QString FirstPage() {
    return FirstPageFileNames().first();
}

// One folder as the tree sees it: its pictures and the sub-folders that may hold albums, in order.
struct TreeFolder {
    QStringList pictures;
    QStringList everyKind; // the pictures in every format, whatever the album takes: what it is made from
    QStringList subfolders;
    QSet<QString> names; // every entry, to tell what is there without asking the file system again
};

QSet<QString> EntryNames(const std::vector<FolderEntry>& entries) {
    QSet<QString> names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (const FolderEntry& e : entries)
        names.insert(e.name);
    return names;
}

TreeFolder ReadTreeFolder(const QString& folder, bool newerFormats, bool videos = false) {
    TreeFolder f;
    const std::vector<FolderEntry> entries = ListFolder(folder);
    f.pictures = PictureFileNames(entries, newerFormats, videos);
    f.everyKind = newerFormats ? f.pictures : PictureFileNames(entries, true, videos);
    f.names = EntryNames(entries);
    for (const FolderEntry& e : entries)
        if (IsTreeFolder(folder, e, !f.pictures.isEmpty())) f.subfolders << e.name;
    SortNaturally(f.subfolders);
    return f;
}

// A finished album (or page of covers) as its parent shows it; addresses relative to its own folder.
struct Summary {
    QString title;
    QString firstPage;
    QString thumb;
    std::int64_t pictures = 0;
};

// The cover thumbnail relative to the album folder: that of the picture the folder's cover file
// names, wherever it is placed, else that of the first picture placed on the first index page.
QString CoverThumb(const Album& a) {
    int error = 0;
    const std::optional<QByteArray> named =
        ReadRegularFileStart(JoinPath(a.ImageDir, QLatin1String(TreeCoverFile)), 4096, error);
    const QString wanted = named ? QString::fromUtf8(*named).trimmed() : QString();
    QString first;
    for (int p = 1; p <= a.PageCount; ++p) {
        const TPg& page = a.Pages[static_cast<std::size_t>(p)];
        for (int r = 1; r <= page.Rows; ++r)
            for (int c = 1; c <= page.Cols; ++c) {
                const int k = page.Cells(r, c);
                if (k <= 0 || k > a.ImageCount) continue;
                if (!wanted.isEmpty() && a.ImageNames[static_cast<std::size_t>(k - 1)] == wanted)
                    return ThumbReference(a, p, k);
                if (p == 1 && first.isEmpty()) first = ThumbReference(a, 1, k);
            }
        if (wanted.isEmpty() && !first.isEmpty()) break;
    }
    return first;
}

// Bumped whenever what a tree writes changes within one version of the program.
constexpr int TreeStateFormat = 1;

void AddStat(QCryptographicHash& h, const QString& path, bool withSize) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        h.addData(QByteArrayView("-"));
        return;
    }
    const qint64 fields[] = {withSize ? qint64{st.st_size} : 0, qint64{st.st_mtim.tv_sec},
                             qint64{st.st_mtim.tv_nsec}};
    h.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
}

void AddText(QCryptographicHash& h, const QString& text) {
    const QByteArray b = text.toUtf8();
    const qint64 n = b.size();
    h.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
    h.addData(b);
}

// What the album of folder was made from, as a digest of what can be seen without reading a file: the
// program and the run's settings, the folder's place and its album file, each picture's size and time,
// the thumbnail folder's time (a thumbnail taken away changes it). Nothing when a page the record holds
// is gone: the album must then be made again.
std::optional<QString> MadeFrom(const QString& folder, const QStringList& pictures, const TreePlace& place,
                                bool smallFolder, const QByteArray& settings, const FolderRecord& record,
                                const QSet<QString>& there) {
    for (const QString& page : record.names(QStringLiteral("page")))
        if (!there.contains(page)) return std::nullopt;
    // So is the ZIP of all its pictures ("<digest> <name>").
    for (const QString& zip : record.names(QLatin1String(DownloadZipKind)))
        if (!there.contains(zip.section(QLatin1Char(' '), 1))) return std::nullopt;
    QCryptographicHash h(QCryptographicHash::Sha1);
    AddText(h, QString::fromLatin1(build::Version) + QLatin1Char(' ') + QString::number(TreeStateFormat));
    h.addData(settings);
    AddText(h, folder);
    AddText(h, place.title);
    for (const TreeLink& c : place.crumbs) {
        AddText(h, c.title);
        AddText(h, c.href);
    }
    for (const TreeCover& c : place.covers) {
        AddText(h, c.album.title);
        AddText(h, c.album.href);
        AddText(h, c.thumb);
        AddText(h, QString::number(c.pictures));
    }
    AddStat(h, JoinPath(folder, QLatin1String(TreeAlbumFileName)), true);
    AddStat(h, JoinPath(folder, QLatin1String(TreeCoverFile)), true);
    if (smallFolder) AddStat(h, ThumbFolder(folder, true), false);
    for (const QString& p : pictures) {
        AddText(h, p);
        AddStat(h, JoinPath(folder, p), true);
    }
    return QString::fromLatin1(h.result().toHex());
}

const QString& StateKind() {
    static const QString kind = QStringLiteral("tree-state");
    return kind;
}
const QString& CoverKind() {
    static const QString kind = QStringLiteral("tree-cover");
    return kind;
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

class Walk {
public:
    Walk(TreeAlbums& albums, const TreeRunOptions& o, TreeOutcome& out, TreeTotals total)
        : albums_(albums), o_(o), out_(out), total_(total), lang_(o.lang) {}

    std::optional<Summary> visit(const QString& folder, const QString& name,
                                 const std::vector<TreeLink>& crumbs) {
        if (stopped()) return std::nullopt;
        const TreeFolder f = ReadTreeFolder(folder, o_.newerFormats, o_.videos);
        const QString albumFile = JoinPath(folder, QLatin1String(TreeAlbumFileName));
        const bool hasFile = f.names.contains(QLatin1String(TreeAlbumFileName)) &&
                             QFileInfo(albumFile).isFile() && !QFileInfo(albumFile).isSymLink();
        const FolderRecord record = hasFile ? FolderRecord::Read(folder) : FolderRecord();
        const bool ours = !hasFile || record.holds(AlbumKind(), QLatin1String(TreeAlbumFileName));
        TreeAlbums::Head head;
        if (!f.pictures.isEmpty() && hasFile && ours) {
            try {
                head = albums_.head(folder, albumFile);
            } catch (const Error& e) {
                fail(folder, e.text());
                return std::nullopt;
            }
        } else if (!f.pictures.isEmpty()) {
            head = albums_.head(folder, QString());
        }
        // A folder's name is shown as text, never read as markup; a header is the author's HTML.
        const QString title = head.header.trimmed().isEmpty() ? NameAsComment(name) : head.header;
        const QString firstPage =
            f.pictures.isEmpty() || head.firstPage.isEmpty() ? FirstPage() : head.firstPage;

        std::vector<TreeLink> below;
        below.reserve(crumbs.size() + 1);
        for (const TreeLink& c : crumbs)
            below.push_back({c.title, QStringLiteral("../") + c.href});
        below.push_back({title, QStringLiteral("../") + firstPage});
        std::vector<TreeCover> covers;
        for (const QString& sub : f.subfolders) {
            const std::optional<Summary> s = visit(JoinPath(folder, sub), sub, below);
            if (!s) continue;
            const QString prefix = sub + QLatin1Char('/');
            covers.push_back({{s->title, prefix + s->firstPage},
                              s->thumb.isEmpty() ? QString() : prefix + s->thumb,
                              static_cast<int32_t>(s->pictures)});
        }
        // A stopped run leaves the folders above as they were: their covers would lack the rest.
        if (stopped()) return std::nullopt;

        TreePlace place{crumbs, title, std::move(covers), false};
        if (!f.pictures.isEmpty()) {
            if (!ours) {
                fail(folder, Msg(TreeAlbumFileNotOurs, lang_).arg(Shown(albumFile)));
                return std::nullopt;
            }
            return album(folder, albumFile, hasFile, record, head, f, std::move(place));
        }
        if (place.covers.empty()) return std::nullopt;
        return coversPage(folder, std::move(place));
    }

private:
    bool stopped() {
        if (!out_.stopped && albums_.stopRequested()) out_.stopped = true;
        return out_.stopped;
    }

    void fail(const QString& folder, const QString& text) {
        ++out_.failedFolders;
        albums_.folderFailed(folder, text);
    }

    static void writeRecord(const FolderRecord& record, const QString& folder, int lang) {
        if (const int error = record.write(folder))
            throw Error(FileErrorText(Message::WriteFailed, JoinPath(folder, QLatin1String(FolderRecordName)),
                                      error, lang));
    }

    void count(std::int64_t pictures) {
        ++out_.done.folders;
        out_.done.pictures += pictures;
        albums_.progress(out_.done, total_);
    }

    // The plan of one album: its pictures new, changed and gone since its last run.
    void plan(const QString& folder, bool hasFile, const TreeAlbums::Head& head,
              const QStringList& pictures) {
        if (!hasFile) {
            albums_.say(Msg(TreePlanNew, o_.lang).arg(Shown(folder)).arg(pictures.size()));
            return;
        }
        const QSet<QString> before(head.pictures.begin(), head.pictures.end());
        const QSet<QString> now(pictures.begin(), pictures.end());
        const std::map<QString, ThumbnailStamp> stamps =
            ThumbnailStoreStamps(ThumbFolder(folder, head.smallFolder));
        int added = 0, changed = 0, gone = 0;
        for (const QString& p : pictures) {
            if (!before.contains(p)) {
                ++added;
                continue;
            }
            const auto stamp = stamps.find(p);
            const std::optional<ThumbnailKey> key = KeyForFile(JoinPath(folder, p), 0);
            if (stamp == stamps.end() || !key || key->size != stamp->second.size ||
                key->modified != stamp->second.modified)
                ++changed;
        }
        for (const QString& p : head.pictures)
            if (!now.contains(p)) ++gone;
        albums_.say(Msg(TreePlanChanged, o_.lang)
                        .arg(Shown(folder))
                        .arg(pictures.size())
                        .arg(added)
                        .arg(changed)
                        .arg(gone));
    }

    // The summary of an album whose record says it was made from exactly what the folder holds now.
    std::optional<Summary> upToDate(const QString& folder, const FolderRecord& record,
                                    const TreeAlbums::Head& head, const TreeFolder& f,
                                    const TreePlace& place) {
        if (o_.pass.rebuild) return std::nullopt;
        const QStringList state = record.names(StateKind());
        const QStringList cover = record.names(CoverKind());
        if (state.size() != 1 || cover.size() != 1) return std::nullopt;
        const std::optional<QString> now =
            MadeFrom(folder, f.everyKind, place, head.smallFolder, o_.settings, record, f.names);
        if (!now || *now != state.front()) return std::nullopt;
        bool ok = false;
        const std::int64_t pictures = cover.front().section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
        if (!ok) return std::nullopt;
        return Summary{place.title, head.firstPage.isEmpty() ? FirstPage() : head.firstPage,
                       cover.front().section(QLatin1Char(' '), 1), pictures};
    }

    std::optional<Summary> album(const QString& folder, const QString& albumFile, bool hasFile,
                                 const FolderRecord& before, const TreeAlbums::Head& head,
                                 const TreeFolder& f, TreePlace place) {
        const QStringList& pictures = f.pictures;
        if (hasFile) {
            if (std::optional<Summary> same = upToDate(folder, before, head, f, place)) {
                if (o_.dryRun) albums_.say(Msg(TreePlanUpToDate, o_.lang).arg(Shown(folder)));
                count(same->pictures);
                return same;
            }
        }
        if (o_.dryRun) {
            plan(folder, hasFile, head, pictures);
            count(pictures.size());
            return Summary{
                place.title, head.firstPage.isEmpty() ? FirstPage() : head.firstPage, {}, pictures.size()};
        }
        try {
            Album a;
            AlbumDialogs& d = albums_.ready(a, folder, hasFile ? albumFile : QString());
            lang_ = a.Lang;
            if (hasFile) {
                // The album is this folder's, whatever folder its file names: the tree may have been
                // moved, or the folder renamed, since the file was written.
                a.ImageDir = folder;
                a.ThumbDir = ThumbFolder(folder, a.SmallFolder);
            }
            a.Tree = std::move(place);
            Button1Click(a, d, o_.pass);
            if (a.Cancelled) {
                if (!stopped()) fail(folder, QString());
                return std::nullopt;
            }
            // Recorded before it is written: a file of ours is never taken for the user's.
            FolderRecord record = FolderRecord::Read(folder);
            record.add(AlbumKind(), QLatin1String(TreeAlbumFileName));
            writeRecord(record, folder, a.Lang);
            albums_.save(a, albumFile);
            const Summary s{a.Tree.title, a.PageFiles[1], CoverThumb(a), a.ImageCount};
            // What it was made from, last, so that the next run can tell it unchanged by looking alone.
            record = FolderRecord::Read(folder);
            if (const std::optional<QString> state =
                    MadeFrom(folder, f.everyKind, a.Tree, a.SmallFolder, o_.settings, record,
                             EntryNames(ListFolder(folder)))) {
                record.setOnly(StateKind(), *state);
                record.setOnly(CoverKind(), QString::number(s.pictures) + QLatin1Char(' ') + s.thumb);
                writeRecord(record, folder, a.Lang);
            }
            count(a.ImageCount);
            return s;
        } catch (const Error& e) {
            fail(folder, e.text());
            return std::nullopt;
        }
    }

    std::optional<Summary> coversPage(const QString& folder, TreePlace place) {
        std::int64_t pictures = 0;
        for (const TreeCover& c : place.covers)
            pictures += c.pictures;
        const QString thumb = place.covers.front().thumb;
        if (o_.dryRun) {
            albums_.say(Msg(TreePlanCovers, o_.lang).arg(Shown(folder)).arg(place.covers.size()));
            return Summary{place.title, FirstPage(), thumb, pictures};
        }
        try {
            Album a;
            AlbumDialogs& d = albums_.readyDesign(a, folder);
            lang_ = a.Lang;
            a.ImageDir = folder;
            a.ThumbDir = ThumbFolder(folder, a.SmallFolder);
            a.PageCount = 1;
            a.CurPage = 1;
            a.PageFiles[1] = FirstPage();
            a.LoadCurrentSettings(a.Pages[1]);
            a.CurHeadText = place.title;
            // One page, no pictures: no selector, no viewer.
            a.PageSelectForm = false;
            a.Options.Viewer = false;
            place.coversOnly = true;
            a.Tree = std::move(place);
            ClaimPageFiles(a, d, {a.PageFiles[1]});
            WriteIndexPage(a);
            return Summary{a.Tree.title, a.PageFiles[1], thumb, pictures};
        } catch (const Error& e) {
            fail(folder, e.text());
            return std::nullopt;
        }
    }

    TreeAlbums& albums_;
    const TreeRunOptions& o_;
    TreeOutcome& out_;
    TreeTotals total_;
    int lang_;
};

void CountFolder(const QString& folder, bool newerFormats, TreeTotals& totals) {
    const TreeFolder f = ReadTreeFolder(folder, newerFormats);
    if (!f.pictures.isEmpty()) {
        ++totals.folders;
        totals.pictures += f.pictures.size();
    }
    for (const QString& sub : f.subfolders)
        CountFolder(JoinPath(folder, sub), newerFormats, totals);
}

} // namespace

bool IsTreeFolder(const QString& parent, const FolderEntry& e, bool parentHoldsPictures) {
    if (!e.isDir || !e.decodable || e.name.startsWith(QLatin1Char('.'))) return false;
    if (e.name == QLatin1String(WebCopyFolder)) return false;
    if (parentHoldsPictures && e.name == QLatin1String("small")) return false;
    const QString path = JoinPath(parent, e.name);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return !QFileInfo::exists(JoinPath(path, QLatin1String(TreeSkipMarker)));
}

namespace {

// Compares runs of digits by their value and everything else letter case aside; ties by the exact
// text, so the order is total and the same on every machine whatever its locale.
int NaturalCompare(const QString& x, const QString& y) {
    qsizetype i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (x[i].isDigit() && y[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < x.size() && x[ei].isDigit())
                ++ei;
            while (ej < y.size() && y[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && x[si] == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && y[sj] == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            if (const int c = QStringView(x).mid(si, ei - si).compare(QStringView(y).mid(sj, ej - sj)))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar a = x[i].toCaseFolded(), b = y[j].toCaseFolded();
        if (a != b) return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size() || j < y.size()) return i < x.size() ? 1 : -1;
    return x.compare(y);
}

} // namespace

void SortNaturally(QStringList& names) {
    std::sort(names.begin(), names.end(),
              [](const QString& x, const QString& y) { return NaturalCompare(x, y) < 0; });
}

TreeTotals CountTree(const QString& root, bool newerFormats) {
    TreeTotals totals;
    CountFolder(root, newerFormats, totals);
    return totals;
}

TreeOutcome RunTree(const QString& root, TreeAlbums& albums, const TreeRunOptions& options) {
    // "Photos/" names the folder Photos: the root's title is its name.
    const QString folder = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    TreeOutcome out;
    if (!QFileInfo(folder).isDir()) throw Error(Msg(Message::FolderNotFound, options.lang) + Shown(folder));
    const TreeTotals total = options.countFirst ? CountTree(folder, options.newerFormats) : TreeTotals{};
    Walk walk(albums, options, out, total);
    if (const std::optional<Summary> s = walk.visit(folder, QFileInfo(folder).fileName(), {}))
        out.rootPage = JoinPath(folder, s->firstPage);
    return out;
}

} // namespace pictora
