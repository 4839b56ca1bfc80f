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

QString WebCopyName(const QString& pictureName) {
    const QString lower = pictureName.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) return pictureName;
    return pictureName + QStringLiteral(".jpg");
}

QString WebCopyReference(const QString& pictureName) {
    return QString::fromLatin1(WebCopyFolder) + QLatin1Char('/') + WebCopyName(pictureName);
}

QString WebCopyDir(const Album& a) {
    return JoinPath(a.ImageDir, QString::fromLatin1(WebCopyFolder));
}

bool WebCopyFolderIsOurs(const Album& a) {
    const QFileInfo folder(WebCopyDir(a));
    return !folder.isSymLink() && (!folder.exists() || folder.isDir());
}

bool HasWebCopy(const Album& a, const QString& pictureName) {
    if (a.Options.WebSize <= 0 || !WebCopyFolderIsOurs(a)) return false;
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
