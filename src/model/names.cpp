/*
 * Works out the file names and page references of an album's pictures, thumbnails and reduced
 * copies. Most of them build on ShownPictureName, which keeps the files of two pictures apart:
 * page and thumbnail names put numbers before it, copy names put endings after it. The copy
 * references also look at the disk, so they name the original until the copy has been written, and
 * may change afterwards.
 */
#include "model/names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pictora {
namespace {

// The numbered names of the pictures before k on a page, as worked out last on this thread: every
// name lookup of a pass asks for the next picture, so only what changed is worked out again.
struct ShownNames {
    // The three lists run in step, the first picture at index 0.
    std::vector<QString> names;
    std::vector<uint8_t> kinds;
    std::vector<QString> shown; // the name each picture's files are made from
    QSet<QString> taken;        // their case-folded keys
};

// The extension is blanked because thumbnails and pages replace it: "Beach.JPG" and "beach.png" of
// one kind would otherwise share their files.
QString FileKey(uint8_t kind, const QString& name) {
    return (QString::number(kind) + QLatin1Char('_') + ChangeExt(name, QString())).toCaseFolded();
}

// Strings that share their data are equal without a look at the characters, which keeps the scan
// over the cached names cheap.
bool SameName(const QString& x, const QString& y) {
    return (x.constData() == y.constData() && x.size() == y.size()) || x == y;
}

} // namespace

QString TakeShownName(QSet<QString>& taken, int kind, const QString& name) {
    QString shown = name;
    // The later of two names that differ only in letter case would share files with the earlier
    // one on a case-insensitive disk or server: it takes the first free number before its extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Each try starts from the original name, so numbers do not pile up: after "a.jpg", "A.JPG"
    // becomes "A~2.JPG", and a further "a.jpg" becomes "a~3.jpg".
    for (int n = 2; taken.contains(FileKey(static_cast<uint8_t>(kind), shown)); ++n)
        shown = dot < 0 ? name + QLatin1Char('~') + QString::number(n)
                        : name.left(dot) + QLatin1Char('~') + QString::number(n) + name.mid(dot);
    taken.insert(FileKey(static_cast<uint8_t>(kind), shown));
    return shown;
}

QString ShownPictureName(const Album& a, int k) {
    // ImageNames counts from 0 and ImageKinds from 1: picture k has name k - 1 and kind k.
    if (k <= 0 || k > static_cast<int>(std::min(a.ImageNames.size(), a.ImageKinds.size() - 1))) return {};
    thread_local ShownNames cache;
    const auto count = static_cast<std::size_t>(k);
    std::size_t valid = 0;
    // Counts the leading pictures that still match the cache. Names and kinds are compared
    // themselves, so a call for another album needs no reset.
    while (valid < count && valid < cache.names.size() && SameName(cache.names[valid], a.ImageNames[valid]) &&
           cache.kinds[valid] == a.ImageKinds[valid + 1])
        ++valid;
    // The cache may reach beyond k; that does not matter, as a shown name depends only on the
    // pictures before it.
    if (valid == count) return cache.shown[count - 1];
    // With five names cached and the third changed, two stay valid. The taken keys are rebuilt
    // from those two, or the dropped names would still block theirs.
    if (valid < cache.names.size()) { // an earlier name changed: what follows it is worked out again
        cache.names.resize(valid);
        cache.kinds.resize(valid);
        cache.shown.resize(valid);
        cache.taken.clear();
        for (std::size_t j = 0; j < valid; ++j)
            cache.taken.insert(FileKey(cache.kinds[j], cache.shown[j]));
    }
    for (std::size_t j = valid; j < count; ++j) {
        const QString& name = a.ImageNames[j];
        const uint8_t kind = a.ImageKinds[j + 1];
        const QString shown = TakeShownName(cache.taken, kind, name);
        cache.names.push_back(name);
        cache.kinds.push_back(kind);
        cache.shown.push_back(shown);
    }
    return cache.shown[count - 1];
}

namespace {

// Page 2, kind 1 and "beach.jpg" give "2_1_beach.jpg". k must lie within ImageKinds, which is
// indexed here directly.
QString PageKindName(const Album& a, int p, int k) {
    return QString::number(p) + QLatin1Char('_') +
           QString::number(a.ImageKinds[static_cast<std::size_t>(k)]) + QLatin1Char('_') +
           ShownPictureName(a, k);
}

} // namespace

QString JoinPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString ThumbFolder(const QString& imageDir, bool smallFolder) {
    // An empty folder stays empty; joining would turn it into "/small" at the root.
    if (!smallFolder || imageDir.isEmpty()) return imageDir;
    return imageDir == QLatin1String("/") ? QStringLiteral("/small")
                                          : JoinPath(imageDir, QStringLiteral("small"));
}

const QStringList& FirstPageFileNames() {
    static const QStringList names{QStringLiteral("index.htm"), QStringLiteral("index.html"),
                                   QStringLiteral("photo.htm")};
    return names;
}

// The comparison is exact, letter case included; anything not listed becomes "index.htm".
QString CheckedFirstPageFile(const QString& stored) {
    return FirstPageFileNames().contains(stored) ? stored : FirstPageFileNames().first();
}

QString AnchoredFolder(const QString& folder, const QString& albumFileFolder) {
    // Empty means no folder chosen and must stay so; joined, it would become the album file's own
    // folder.
    if (folder.isEmpty()) return folder;
    return QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : JoinPath(albumFileFolder, folder));
}

namespace {

// A thumbnail file's name with the given start ("s_", "s_1x_"): the picture's page and kind names
// with the extension replaced by "jpg".
QString ThumbNameStarting(const Album& a, const char* start, int p, int k) {
    // For "beach.png" on page 2 with kind 1, "s_" gives "s_2_1_beach.jpg".
    return ChangeExt(QString::fromLatin1(start) + PageKindName(a, p, k), QStringLiteral("jpg"));
}

// This must name the same subfolder as ThumbFolder.
QString ThumbFolderReference(const Album& a) {
    return a.SmallFolder ? QStringLiteral("small/") : QString();
}

} // namespace

QString ThumbFileName(const Album& a, int p, int k) {
    return JoinPath(a.ThumbDir, ThumbNameStarting(a, "s_", p, k));
}

QString ThumbReference(const Album& a, int p, int k) {
    return ThumbFolderReference(a) + ThumbNameStarting(a, "s_", p, k);
}

QString SingleDensityThumbFileName(const Album& a, int p, int k) {
    return JoinPath(a.ThumbDir, ThumbNameStarting(a, "s_1x_", p, k));
}

QString SingleDensityThumbReference(const Album& a, int p, int k) {
    return ThumbFolderReference(a) + ThumbNameStarting(a, "s_1x_", p, k);
}

QString ImagePageFile(const Album& a, int p, int k) {
    return ChangeExt(PageKindName(a, p, k), QStringLiteral("htm"));
}

bool IsContainedName(const QString& name) {
    if (name.isEmpty() || name.size() > 4096) return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\')) return false;
    // Subfolders are allowed, as in "trips/a.jpg"; a leading or doubled slash leaves an empty
    // segment and fails. Only the text is judged here, links are not followed.
    for (const QStringView seg : QStringView(name).split(QLatin1Char('/')))
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String("..")) return false;
    return true;
}

bool ResolvesInsideReal(const QString& root, const QString& path) {
    // Links are resolved, and a path that does not exist gives an empty result and so false. root
    // is compared as it stands, so it must already be canonical.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty()) return false;
    // The added slash keeps "/pics2/a.jpg" out of "/pics".
    return real == root || real.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// SizedCopyName and WebpTwinName cut the last four characters off again, so this ending must stay
// four long.
QString WebCopyFileName(const QString& shownName) {
    return shownName + QStringLiteral(".jpg");
}

QString WebCopyName(const Album& a, const QString& pictureName) {
    const auto count = std::min(a.ImageNames.size(), static_cast<std::size_t>(std::max(a.ImageCount, 0)));
    const auto end = a.ImageNames.begin() + static_cast<std::ptrdiff_t>(count);
    const auto it = std::find(a.ImageNames.begin(), end, pictureName);
    // A name outside the first ImageCount pictures keeps its own spelling; of equal names the
    // first one counts.
    const QString shown =
        it == end ? QString() : ShownPictureName(a, static_cast<int>(it - a.ImageNames.begin()) + 1);
    return WebCopyFileName(shown.isEmpty() ? pictureName : shown);
}

// "clip.mov" passes through "clip.mov.jpg" and ends as "clip.mov.mp4".
QString ClipCopyName(const Album& a, const QString& clipName) {
    return ChangeExt(WebCopyName(a, clipName), QStringLiteral("mp4"));
}

QString WebCopyReference(const Album& a, const QString& pictureName) {
    return QString::fromLatin1(WebCopyFolder) + QLatin1Char('/') + WebCopyName(a, pictureName);
}

QString WebCopyDir(const Album& a) {
    return JoinPath(a.ImageDir, QString::fromLatin1(WebCopyFolder));
}

bool WebCopyFolderIsOurs(const Album& a) {
    const QString dir = WebCopyDir(a);
    const QFileInfo folder(dir);
    // Links go first, since the later tests follow them and a broken link would count as absent.
    if (folder.isSymLink()) return false;
    if (!folder.exists()) return true;
    if (!folder.isDir()) return false;
    const QFileInfo record(JoinPath(dir, QString::fromLatin1(WebCopyIndexName)));
    if (record.isFile() && !record.isSymLink()) return true;
    // Hidden entries count too: without the index file, only a truly empty folder may be taken
    // over.
    return QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool ShownThroughCopy(const QString& pictureName) {
    return pictureName.endsWith(QLatin1String(".heic"), Qt::CaseInsensitive) ||
           pictureName.endsWith(QLatin1String(".heif"), Qt::CaseInsensitive);
}

QString OriginalFormatName(const QString& pictureName) {
    // A name without a dot comes back whole, in capitals.
    return pictureName.section(QLatin1Char('.'), -1).toUpper();
}

bool HasWebCopy(const Album& a, const QString& pictureName) {
    // A copy left from an earlier setting is ignored once the option is off, unless the format
    // needs one.
    if ((a.Options.webCopySize() <= 0 && !ShownThroughCopy(pictureName)) || !WebCopyFolderIsOurs(a))
        return false;
    const QFileInfo copy(WebCopyPath(a, pictureName));
    return copy.isFile() && !copy.isSymLink();
}

QString ShownFileReference(const Album& a, const QString& pictureName) {
    return HasWebCopy(a, pictureName) ? WebCopyReference(a, pictureName) : pictureName;
}

QString PictureReference(const Album& a, const QString& pictureName) {
    return a.Options.NoOriginals ? ShownFileReference(a, pictureName) : pictureName;
}

QString CopyBesideFullSize(const Album& a, const QString& pictureName) {
    const QString shown = ShownFileReference(a, pictureName);
    // With NoOriginals set both references are equal, so the result is empty; it is also empty
    // when there is no copy.
    return shown != PictureReference(a, pictureName) ? shown : QString();
}

std::vector<int> SizedCopyLongSides(const Album& a) {
    std::vector<int> sides;
    if (!a.Options.ModernPages) return sides;
    // A size must be smaller than the web copy: 1600 leaves only 800, while no web copy size
    // leaves both.
    for (const int side : {800, 1600})
        if (a.Options.webCopySize() <= 0 || side < a.Options.webCopySize()) sides.push_back(side);
    return sides;
}

QString SizedCopyName(const Album& a, const QString& pictureName, int longSide) {
    // "beach.heic" at 800 becomes "beach.heic.800.jpg".
    return WebCopyName(a, pictureName).chopped(4) + QLatin1Char('.') + QString::number(longSide) +
           QStringLiteral(".jpg");
}

bool HasSizedCopy(const Album& a, const QString& pictureName, int longSide) {
    if (!WebCopyFolderIsOurs(a)) return false;
    const QFileInfo copy(WebCopyFilePath(a, SizedCopyName(a, pictureName, longSide)));
    return copy.isFile() && !copy.isSymLink();
}

QString WebpTwinName(const QString& copyFileName) {
    return copyFileName.chopped(4) + QStringLiteral(".webp");
}

bool IsWebpCopy(const QString& copyFileName) {
    return copyFileName.endsWith(QLatin1String(".webp"));
}

QString WebCopyPath(const Album& a, const QString& pictureName) {
    return WebCopyFilePath(a, WebCopyName(a, pictureName));
}

QString WebCopyFilePath(const Album& a, const QString& copyFileName) {
    return JoinPath(WebCopyDir(a), copyFileName);
}

QString CheckedSiteUrl(const QString& url) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[A-Za-z0-9._~!$()*+,;=:@%/-]*)?")));
    // The whole text must fit the pattern, so a query, a fragment, a quote or a blank makes the
    // result null.
    if (url.size() > 1000 || !form.match(url).hasMatch()) return {};
    QString kept = url;
    // The pattern demands a host, so the loop stops there at the latest.
    while (kept.endsWith(QLatin1Char('/')))
        kept.chop(1);
    return kept;
}

} // namespace pictora
