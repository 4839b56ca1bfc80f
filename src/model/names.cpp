#include "model/names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace pictora {
namespace {

QString PageKindName(const Album& a, int p, int k) {
    return QString::number(p) + QLatin1Char('_') +
           QString::number(a.ImageKinds[static_cast<std::size_t>(k)]) + QLatin1Char('_') +
           a.ImageNames[static_cast<std::size_t>(k - 1)];
}

} // namespace

QString JoinPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString ThumbFolder(const QString& imageDir, bool smallFolder) {
    if (!smallFolder || imageDir.isEmpty()) return imageDir;
    return imageDir == QLatin1String("/") ? QStringLiteral("/small")
                                          : JoinPath(imageDir, QStringLiteral("small"));
}

const QStringList& FirstPageFileNames() {
    static const QStringList names{QStringLiteral("index.htm"), QStringLiteral("index.html"),
                                   QStringLiteral("photo.htm")};
    return names;
}

QString CheckedFirstPageFile(const QString& stored) {
    return FirstPageFileNames().contains(stored) ? stored : FirstPageFileNames().first();
}

QString AnchoredFolder(const QString& folder, const QString& albumFileFolder) {
    if (folder.isEmpty()) return folder;
    return QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : JoinPath(albumFileFolder, folder));
}

QString ThumbFileName(const Album& a, int p, int k) {
    return ChangeExt(JoinPath(a.ThumbDir, QStringLiteral("s_") + PageKindName(a, p, k)),
                     QStringLiteral("jpg"));
}

QString ThumbReference(const Album& a, int p, int k) {
    return ChangeExt((a.SmallFolder ? QStringLiteral("small/s_") : QStringLiteral("s_")) +
                         PageKindName(a, p, k),
                     QStringLiteral("jpg"));
}

QString ImagePageFile(const Album& a, int p, int k) {
    return ChangeExt(PageKindName(a, p, k), QStringLiteral("htm"));
}

bool IsContainedName(const QString& name) {
    if (name.isEmpty() || name.size() > 4096) return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\')) return false;
    for (const QStringView seg : QStringView(name).split(QLatin1Char('/')))
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String("..")) return false;
    return true;
}

bool ResolvesInsideReal(const QString& root, const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty()) return false;
    return real == root || real.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString WebCopyName(const QString& pictureName) {
    return pictureName + QStringLiteral(".jpg");
}

QString WebCopyReference(const QString& pictureName) {
    return QString::fromLatin1(WebCopyFolder) + QLatin1Char('/') + WebCopyName(pictureName);
}

QString WebCopyDir(const Album& a) {
    return JoinPath(a.ImageDir, QString::fromLatin1(WebCopyFolder));
}

bool WebCopyFolderIsOurs(const Album& a) {
    const QString dir = WebCopyDir(a);
    const QFileInfo folder(dir);
    if (folder.isSymLink()) return false;
    if (!folder.exists()) return true;
    if (!folder.isDir()) return false;
    const QFileInfo record(JoinPath(dir, QString::fromLatin1(WebCopyIndexName)));
    if (record.isFile() && !record.isSymLink()) return true;
    return QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool ShownThroughCopy(const QString& pictureName) {
    return pictureName.endsWith(QLatin1String(".heic"), Qt::CaseInsensitive) ||
           pictureName.endsWith(QLatin1String(".heif"), Qt::CaseInsensitive);
}

QString OriginalFormatName(const QString& pictureName) {
    return pictureName.section(QLatin1Char('.'), -1).toUpper();
}

bool HasWebCopy(const Album& a, const QString& pictureName) {
    if ((a.Options.WebSize <= 0 && !ShownThroughCopy(pictureName)) || !WebCopyFolderIsOurs(a)) return false;
    const QFileInfo copy(WebCopyPath(a, pictureName));
    return copy.isFile() && !copy.isSymLink();
}

QString WebCopyPath(const Album& a, const QString& pictureName) {
    return JoinPath(WebCopyDir(a), WebCopyName(pictureName));
}

QString CheckedSiteUrl(const QString& url) {
    static const QRegularExpression form(
        QStringLiteral("^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[A-Za-z0-9._~!$()*+,;=:@%/-]*)?$"));
    if (url.size() > 1000 || !form.match(url).hasMatch()) return {};
    QString kept = url;
    while (kept.endsWith(QLatin1Char('/')))
        kept.chop(1);
    return kept;
}

} // namespace pictora
