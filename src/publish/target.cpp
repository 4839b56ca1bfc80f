/*
 * Turns a typed publishing address into a Target and builds from it the URLs and object keys that
 * requests use. Parsing tries a local folder first, then splits off scheme, login, host and path,
 * and stores the folder as decoded segments. Building goes the other way: the root comes from
 * protocol, host and connection settings, and the segments are encoded again. Decoding once on the
 * way in and encoding once on the way out keeps names from being escaped twice.
 */
#include "publish/target.h"

#include "model/names.h"

#include <QRegularExpression>
#include <QUrl>

namespace pictora::publish {
namespace {

QString SchemeOf(Protocol p) {
    switch (p) {
    case Protocol::Ftp:
        return QStringLiteral("ftp");
    case Protocol::Ftps:
        return QStringLiteral("ftps");
    case Protocol::Sftp:
        return QStringLiteral("sftp");
    case Protocol::Dav:
        return QStringLiteral("dav");
    case Protocol::Davs:
        return QStringLiteral("davs");
    case Protocol::S3:
        return QStringLiteral("s3");
    case Protocol::Local:
        return QStringLiteral("file");
    }
    return {};
}

bool IsFtp(Protocol p) {
    return p == Protocol::Ftp || p == Protocol::Ftps;
}

// The parts of an address: scheme, user information (without its "@"), host and port, path.
struct AddressParts {
    QString scheme, userinfo, hostPort, path;
    bool hasUserinfo = false;
};

std::optional<AddressParts> SplitAddress(const QString& address) {
    const QString a = address.trimmed();
    const qsizetype schemeEnd = a.indexOf(QLatin1String("://"));
    // Refuses a missing "://" as well as an address that begins with it, which has no scheme.
    if (schemeEnd <= 0) return std::nullopt;
    AddressParts p;
    p.scheme = a.left(schemeEnd);
    const QString rest = a.mid(schemeEnd + 3);
    // The first slash ends the authority, so an "@" further along in the path is never taken for
    // the end of a login. The path keeps its leading slash, which lets ParseTarget recognize "//"
    // at its start.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    p.path = slash < 0 ? QString() : rest.mid(slash);
    // The last "@" ends the user part: a password may hold one, a host never does.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    p.hasUserinfo = at >= 0;
    p.userinfo = at < 0 ? QString() : authority.left(at);
    p.hostPort = authority.mid(at + 1);
    return p;
}

// A folder on this machine: file:///path (an empty host or "localhost") or a plain absolute path.
std::optional<Target> ParseLocalTarget(const QString& address) {
    const QString a = address.trimmed();
    QString path;
    if (a.startsWith(QLatin1Char('/'))) {
        path = a;
    } else if (a.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString rest = a.mid(7);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString host = slash < 0 ? rest : rest.left(slash);
        if (slash < 0 ||
            !(host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0))
            return std::nullopt;
        // Decoded before the split, so an encoded slash separates folders too and the name check
        // sees the real names.
        path = QUrl::fromPercentEncoding(rest.mid(slash).toUtf8());
    } else {
        return std::nullopt;
    }
    Target t;
    t.protocol = Protocol::Local;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!IsContainedName(part)) return std::nullopt;
        t.folder << part;
    }
    return t;
}

} // namespace

// The login is left out. Segments appear decoded, so this is text for people; ServerUrl builds the
// address for requests.
QString Target::display() const {
    if (protocol == Protocol::Local) return QStringLiteral("file:///") + folder.join(QLatin1Char('/'));
    QString s = SchemeOf(protocol) + QStringLiteral("://") + host;
    if (port) s += QLatin1Char(':') + QString::number(port);
    s += QLatin1Char('/');
    // The second slash marks a path from the server's root, the same sign ParseTarget reads.
    if (absolute && IsFtp(protocol)) s += QLatin1Char('/');
    return s + folder.join(QLatin1Char('/'));
}

// Works on any text, including addresses ParseTarget would refuse, since it needs only a scheme to
// find the login.
QString AddressWithoutLogin(const QString& address) {
    const std::optional<AddressParts> p = SplitAddress(address);
    if (!p) {
        // Not even a scheme: whatever precedes a last "@" may be a password.
        const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
        return at < 0 ? address.trimmed() : address.mid(at + 1).trimmed();
    }
    return p->scheme + QStringLiteral("://") + p->hostPort + p->path;
}

std::optional<Target> ParseTarget(const QString& address) {
    // A file address refused here, for instance for naming another host, is refused below as well,
    // because "file" is not among the schemes accepted there.
    if (std::optional<Target> local = ParseLocalTarget(address)) return local;
    const std::optional<AddressParts> parts = SplitAddress(address);
    if (!parts) return std::nullopt;
    // The host is either a bracketed literal, whose colons are then not mistaken for a port, or a
    // name without colons, slashes, brackets or "@". An empty host does not match.
    static const QRegularExpression hostPort(
        QStringLiteral("^(\\[[^\\]]+\\]|[^:/\\[\\]@]+)(?::(\\d{1,5}))?$"));
    const auto m = hostPort.match(parts->hostPort);
    if (!m.hasMatch()) return std::nullopt;
    Target t;
    const QString scheme = parts->scheme.toLower();
    if (scheme == QLatin1String("ftp"))
        t.protocol = Protocol::Ftp;
    else if (scheme == QLatin1String("ftps"))
        t.protocol = Protocol::Ftps;
    else if (scheme == QLatin1String("sftp"))
        t.protocol = Protocol::Sftp;
    else if (scheme == QLatin1String("dav"))
        t.protocol = Protocol::Dav;
    else if (scheme == QLatin1String("davs"))
        t.protocol = Protocol::Davs;
    else if (scheme == QLatin1String("s3"))
        t.protocol = Protocol::S3;
    else
        return std::nullopt;
    if (!parts->userinfo.isEmpty()) {
        // Split at the first colon and decoded only afterwards: "a%3Ab:c:d" gives user "a:b" and
        // password "c:d". Without a colon the index is -1, and left(-1) returns the whole text as
        // the user.
        const qsizetype colon = parts->userinfo.indexOf(QLatin1Char(':'));
        t.user = QUrl::fromPercentEncoding(parts->userinfo.left(colon).toUtf8());
        if (colon >= 0) t.password = QUrl::fromPercentEncoding(parts->userinfo.mid(colon + 1).toUtf8());
    }
    t.host = m.captured(1);
    if (!m.captured(2).isEmpty()) {
        // A port is a TCP port: 0 is none, and five digits may say more than there are.
        t.port = m.captured(2).toInt();
        if (t.port < 1 || t.port > 65535) return std::nullopt;
    }
    const QString path = parts->path;
    // Must look at the raw path, since the split below drops empty parts and decodes "%2F",
    // leaving no trace of the root marker.
    if (IsFtp(t.protocol) &&
        (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("/%2F"), Qt::CaseInsensitive)))
        t.absolute = true;
    for (const QString& raw : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString seg = QUrl::fromPercentEncoding(raw.toUtf8());
        // A decoded segment may itself contain slashes, so it is split again: "/a%2Fb/c" becomes
        // a, b, c. Each piece is checked after decoding, so an escaped name gets the same check as
        // a plain one.
        for (const QString& part : seg.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (!IsContainedName(part)) return std::nullopt;
            t.folder << part;
        }
    }
    // "~" means the home folder only where it leads an SFTP path.
    if (t.folder.indexOf(QStringLiteral("~"), t.protocol == Protocol::Sftp ? 1 : 0) >= 0) return std::nullopt;
    // A bucket's name is a host name's kind of word, without a port or login of its own.
    static const QRegularExpression bucket(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    // The pattern admits 3 to 63 characters: one at each end and 1 to 61 between.
    if (t.protocol == Protocol::S3 && (t.port || !bucket.match(t.host).hasMatch())) return std::nullopt;
    return t;
}

QString Encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Encodes segment by segment because encoding the whole would turn the separators into "%2F".
// Empty segments vanish, so "a//b c/" becomes "a/b%20c"; a caller that needs the trailing slash
// must add it back.
QString EncodedPath(const QString& name) {
    QStringList segs;
    for (const QString& seg : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segs << Encoded(seg);
    return segs.join(QLatin1Char('/'));
}

// The result ends in a slash in every branch, so callers append a path without one in front.
QString ServerRoot(const Target& target, const Connection& connection) {
    if (target.protocol == Protocol::S3) {
        QString e = connection.endpoint.isEmpty()
                        ? QStringLiteral("https://s3.%1.amazonaws.com").arg(connection.region)
                        : connection.endpoint;
        // Trailing slashes go first, or the bucket would follow a doubled slash.
        while (e.endsWith(QLatin1Char('/')))
            e.chop(1);
        if (connection.pathStyle) return e + QLatin1Char('/') + target.host + QLatin1Char('/');
        // Puts the bucket in front of the endpoint's host: bucket "pics" on host "h" becomes
        // "pics.h". This relies on the endpoint carrying its scheme.
        const qsizetype hostStart = e.indexOf(QLatin1String("://")) + 3;
        return e.left(hostStart) + target.host + QLatin1Char('.') + e.mid(hostStart) + QLatin1Char('/');
    }
    QString scheme;
    switch (target.protocol) {
    case Protocol::Ftp:
    case Protocol::Ftps: // explicit TLS: the same address, libcurl asked to require it
        scheme = QStringLiteral("ftp://");
        break;
    case Protocol::Sftp:
        scheme = QStringLiteral("sftp://");
        break;
    case Protocol::Dav:
        scheme = QStringLiteral("http://");
        break;
    case Protocol::Davs:
    // S3 has already returned above; the case is here to keep the switch complete.
    case Protocol::S3:
        scheme = QStringLiteral("https://");
        break;
    case Protocol::Local:
        scheme = QStringLiteral("file://");
        break;
    }
    QString s = scheme + target.host;
    if (target.port) s += QLatin1Char(':') + QString::number(target.port);
    return s + QLatin1Char('/');
}

// Keys have no leading slash. Folder a, b with name "c.jpg" gives "a/b/c.jpg"; an empty name gives
// the prefix "a/b/", or an empty key at the bucket's root.
QString StoreKey(const Target& target, const QString& name) {
    QStringList segs = target.folder;
    if (!name.isEmpty()) segs << name;
    QString key = segs.join(QLatin1Char('/'));
    if (name.isEmpty() && !key.isEmpty()) key += QLatin1Char('/');
    return key;
}

QString ServerUrl(const Target& target, const Connection& connection, const QString& name) {
    QString url = ServerRoot(target, connection);
    QString path;
    if (target.protocol == Protocol::S3) {
        path = EncodedPath(StoreKey(target, name));
    } else {
        // FTP: "%2F" makes libcurl start at the server's root rather than the login folder.
        if (target.absolute && IsFtp(target.protocol)) url += QStringLiteral("%2F");
        QStringList segs;
        for (const QString& seg : target.folder)
            // SFTP: a leading "~" is libcurl's word for the home folder.
            segs << (seg == QLatin1String("~") ? seg : EncodedPath(seg));
        if (!name.isEmpty()) segs << EncodedPath(name);
        path = segs.join(QLatin1Char('/'));
    }
    url += path;
    const bool folder = name.isEmpty() || name.endsWith(QLatin1Char('/'));
    // EncodedPath has dropped any trailing slash, so a folder's is restored here. With an empty
    // path the URL is already the root and gets nothing more.
    if (folder && !path.isEmpty() && !url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    return url;
}

} // namespace pictora::publish
