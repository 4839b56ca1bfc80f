/*
 * Gathers a store's key id, secret and optional session token, either from environment variables
 * or from one section of an INI-style credentials file. Both readers give nullopt unless key id
 * and secret are both non-empty, so a caller can try one and fall back to the other. The last two
 * functions supply the profile and path to pass to the file reader.
 */
#include "publish/store_keys.h"

#include <QDir>
#include <QFile>

namespace pictora::publish {

std::optional<StoreKeys> StoreKeysFromEnvironment() {
    StoreKeys k{qEnvironmentVariable("AWS_ACCESS_KEY_ID"), qEnvironmentVariable("AWS_SECRET_ACCESS_KEY"),
                qEnvironmentVariable("AWS_SESSION_TOKEN")};
    if (k.keyId.isEmpty() || k.secret.isEmpty()) return std::nullopt;
    return k;
}

std::optional<StoreKeys> ReadStoreKeys(const QString& path, const QString& profile) {
    QFile f(path);
    // A credentials file is a few lines; anything far larger is not one.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) return std::nullopt;
    StoreKeys k;
    bool inProfile = false;
    // Later lines win: a key given twice, or a section that appears twice, ends with the last
    // value read.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Each header switches collecting on or off, so keys before the first header are
            // skipped. The profile name is compared case-sensitively, unlike key names.
            inProfile = line.mid(1, line.size() - 2).trimmed() == profile;
            continue;
        }
        // Only the first "=" separates, so a value such as "ab=c==" stays whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inProfile || eq < 0) continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("aws_access_key_id"))
            k.keyId = value;
        else if (name == QLatin1String("aws_secret_access_key"))
            k.secret = value;
        else if (name == QLatin1String("aws_session_token"))
            k.sessionToken = value;
    }
    if (k.keyId.isEmpty() || k.secret.isEmpty()) return std::nullopt;
    return k;
}

QString StoreProfile() {
    const QString p = qEnvironmentVariable("AWS_PROFILE");
    return p.isEmpty() ? QStringLiteral("default") : p;
}

QString DefaultStoreKeysFile() {
    const QString f = qEnvironmentVariable("AWS_SHARED_CREDENTIALS_FILE");
    return f.isEmpty() ? QDir::homePath() + QStringLiteral("/.aws/credentials") : f;
}

} // namespace pictora::publish
