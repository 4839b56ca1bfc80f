#include "model/names.h"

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

} // namespace pictora
