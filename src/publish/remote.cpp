#include "publish/remote.h"

#include "model/names.h"
#include "publish/curl_session.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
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
    }
    return {};
}

QString Encode(const QString& segment) {
    // Every byte of the UTF-8 name but the unreserved ones as %HH: libcurl decodes each segment
    // back to exactly these bytes, which the server gets as the name.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace

bool StopsUpload(Failure f) {
    switch (f) {
    case Failure::Login:
    case Failure::Connect:
    case Failure::Security:
    case Failure::Denied:
    case Failure::NoFolder:
    case Failure::Full:
    case Failure::Refused:
        return true;
    default:
        return false;
    }
}

Failure ClassifyFailure(int curlCode, long reply) {
    const auto code = static_cast<CURLcode>(curlCode);
    // What an FTP server said last outweighs libcurl's summary of it.
    if (reply == 530 || reply == 332) return Failure::Login;
    if (reply == 452 || reply == 552) return Failure::Full; // storage or quota exhausted
    if (reply >= 400 && reply < 500) return Failure::Lost;  // "not now": worth another try
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return Failure::Login;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Failure::Connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::Security;
    case CURLE_ABORTED_BY_CALLBACK:
        return Failure::Cancelled;
    case CURLE_REMOTE_DISK_FULL:
        return Failure::Full;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return Failure::NotFound;
    case CURLE_REMOTE_ACCESS_DENIED:
        // FTP: a folder that could neither be entered nor made; SFTP: permission denied.
        return reply >= 500 ? Failure::NoFolder : Failure::Denied;
    case CURLE_READ_ERROR:
        return Failure::Local;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_AGAIN:
        return Failure::Lost;
    case CURLE_SSH:
        return Failure::Lost;
    default:
        break;
    }
    if (reply == 553 || reply == 550) return Failure::Denied; // cannot create, no access
    return Failure::Refused;
}

namespace {

// A path inside an SFTP quote command, in double quotes with its quotes and backslashes escaped.
QString SftpQuoted(const QString& path) {
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// An FTP server's replies: the last one is kept, for its own words on what went wrong.
size_t KeepReply(char* data, size_t size, size_t count, void* user) {
    QByteArray line(data, static_cast<qsizetype>(std::min<size_t>(size * count, 512)));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.size() >= 3 && line[0] >= '1' && line[0] <= '5') *static_cast<QByteArray*>(user) = line;
    return size * count;
}

int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, enum curl_khmatch match, void*) {
    // Only a key the known hosts list holds for this server is good enough to send a password to.
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

} // namespace

QString Target::display() const {
    QString s = SchemeOf(protocol) + QStringLiteral("://") + host;
    if (port) s += QLatin1Char(':') + QString::number(port);
    s += QLatin1Char('/');
    if (absolute && (protocol == Protocol::Ftp || protocol == Protocol::Ftps)) s += QLatin1Char('/');
    return s + folder.join(QLatin1Char('/'));
}

namespace {

// The parts of an address: scheme, user information (without its "@"), host and port, path.
struct AddressParts {
    QString scheme, userinfo, hostPort, path;
    bool hasUserinfo = false;
};

std::optional<AddressParts> SplitAddress(const QString& address) {
    const QString a = address.trimmed();
    const qsizetype schemeEnd = a.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0) return std::nullopt;
    AddressParts p;
    p.scheme = a.left(schemeEnd);
    const QString rest = a.mid(schemeEnd + 3);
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

} // namespace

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
    const std::optional<AddressParts> parts = SplitAddress(address);
    if (!parts) return std::nullopt;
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
        const qsizetype colon = parts->userinfo.indexOf(QLatin1Char(':'));
        t.user = QUrl::fromPercentEncoding(parts->userinfo.left(colon).toUtf8());
        if (colon >= 0) t.password = QUrl::fromPercentEncoding(parts->userinfo.mid(colon + 1).toUtf8());
    }
    t.host = m.captured(1);
    if (!m.captured(2).isEmpty()) {
        t.port = m.captured(2).toInt();
        if (t.port < 1 || t.port > 65535) return std::nullopt;
    }
    const QString path = parts->path;
    const bool ftp = t.protocol == Protocol::Ftp || t.protocol == Protocol::Ftps;
    if (ftp &&
        (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("/%2F"), Qt::CaseInsensitive)))
        t.absolute = true;
    for (const QString& raw : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString seg = QUrl::fromPercentEncoding(raw.toUtf8());
        for (const QString& part : seg.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (!IsContainedName(part)) return std::nullopt;
            t.folder << part;
        }
    }
    // "~" means the home folder only where it leads an SFTP path.
    if (t.folder.indexOf(QStringLiteral("~"), t.protocol == Protocol::Sftp ? 1 : 0) >= 0) return std::nullopt;
    // A bucket's name is a host name's kind of word, without a port or login of its own.
    static const QRegularExpression bucket(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    if (t.protocol == Protocol::S3 && (t.port || !bucket.match(t.host).hasMatch())) return std::nullopt;
    return t;
}

Listing ParseListing(const QByteArray& text, const QString& folder) {
    // type+permissions, links, owner, group, size, month, day, time or year, one blank, the name.
    static const QRegularExpression line(
        QStringLiteral("^([-dlbcps])\\S{9}\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\d{1,2}\\s+(?:"
                       "\\d{1,2}:\\d{2}|\\d{4})\\s(.+)$"));
    Listing out;
    for (const QByteArray& raw : text.split('\n')) {
        QString l = QString::fromUtf8(raw);
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        const auto m = line.match(l);
        if (!m.hasMatch() || m.captured(1) != QLatin1String("-")) continue;
        // Only a plain name of this folder; a server's line cannot lead anywhere else.
        const QString name = m.captured(3);
        bool sized = false;
        const qint64 size = m.captured(2).toLongLong(&sized);
        if (!sized || !IsContainedName(name) || name.contains(QLatin1Char('/'))) continue;
        out.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name, size);
    }
    return out;
}

namespace {

// FTP, FTPS and SFTP.
class FileTransferFolder final : public RemoteFolder {
public:
    FileTransferFolder(const Target& t, const Connection& c) : target(t), connection(c) {}
    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override;
    std::optional<QByteArray> download(const QString& name, qint64 maxBytes) override;
    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) override {
        send(source, name, progress, sink);
    }
    void remove(const QString& name) override;

private:
    Target target;
    Connection connection;
    CurlSession session;
    CURL* curl = session.curl;
    QByteArray reply; // the FTP server's last reply line
    bool announcedUtf8 = false;
    QString home; // SFTP: the login's home folder, once a path needs it

    QString base() const {
        QString s =
            (target.protocol == Protocol::Sftp ? QStringLiteral("sftp://") : QStringLiteral("ftp://")) +
            target.host;
        if (target.port) s += QLatin1Char(':') + QString::number(target.port);
        s += QLatin1Char('/');
        if (target.absolute && target.protocol != Protocol::Sftp) s += QStringLiteral("%2F");
        for (const QString& seg : target.folder)
            s += (seg == QLatin1String("~") ? seg : Encode(seg)) + QLatin1Char('/');
        return s;
    }
    QString urlOf(const QString& name) const {
        QStringList segs;
        for (const QString& seg : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            segs << Encode(seg);
        return base() + segs.join(QLatin1Char('/'));
    }
    // The full server path of a name, for SFTP commands, which know nothing of "~": a leading "~" is
    // the home folder the server named at login.
    QString sftpPath(const QString& name) {
        QStringList segs = target.folder;
        QString p = QStringLiteral("/");
        if (!segs.isEmpty() && segs.first() == QLatin1String("~")) {
            segs.removeFirst();
            p = resolveHome();
            if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
        }
        for (const QString& seg : segs)
            p += seg + QLatin1Char('/');
        return p + name;
    }
    QString resolveHome() {
        if (!home.isEmpty()) return home;
        // A request that transfers nothing logs in; libcurl then knows the folder the login starts in.
        QString url = QStringLiteral("sftp://") + target.host;
        if (target.port) url += QLatin1Char(':') + QString::number(target.port);
        prepare(url + QStringLiteral("/~/"));
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        perform(QStringLiteral("~"));
        char* entry = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
            home = QString::fromUtf8(entry);
        if (home.isEmpty() || !home.startsWith(QLatin1Char('/')))
            throw TransferError(Failure::NoFolder, 0,
                                QStringLiteral("the server did not name the home folder"),
                                QStringLiteral("~"));
        return home;
    }
    static QString baseName(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

    static void checkName(const QString& name) {
        if (!IsContainedName(name))
            throw TransferError(Failure::Local, 0, QStringLiteral("a name outside the album folder"), name);
    }

    void prepare(const QString& url) {
        session.prepare(url, connection);
        reply.clear();
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepReply);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(connection.stallTimeout));
        if (!target.user.isEmpty())
            curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.toUtf8().constData());
        if (!target.password.isEmpty())
            curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.toUtf8().constData());
        if (target.protocol == Protocol::Ftps) {
            curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            if (!connection.caFile.isEmpty())
                curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(connection.caFile).constData());
        }
        if (target.protocol == Protocol::Sftp) {
            long auth = 0;
            if (!connection.privateKey.isEmpty()) {
                auth |= CURLSSH_AUTH_PUBLICKEY;
                curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE,
                                 QFile::encodeName(connection.privateKey).constData());
                curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");
            }
            if (!target.password.isEmpty() || connection.privateKey.isEmpty())
                auth |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, auth);
            const QString known = connection.knownHosts.isEmpty()
                                      ? QDir::homePath() + QStringLiteral("/.ssh/known_hosts")
                                      : connection.knownHosts;
            curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(known).constData());
            curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, CheckHostKey);
        }
    }

    void perform(const QString& what) {
        const CURLcode rc = session.run();
        if (rc == CURLE_OK) return;
        announcedUtf8 = false; // a new connection will need it again
        long code = 0;
        if (target.protocol != Protocol::Sftp) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        // The server's own words where it gave any: they say best what is wrong.
        const QString detail =
            code >= 400 && !reply.isEmpty() ? QString::fromUtf8(reply).trimmed() : session.errorText(rc);
        Failure failure = ClassifyFailure(rc, code);
        // SFTP says it in words only.
        if (target.protocol == Protocol::Sftp && (rc == CURLE_QUOTE_ERROR || rc == CURLE_UPLOAD_FAILED ||
                                                  rc == CURLE_SSH || rc == CURLE_REMOTE_ACCESS_DENIED)) {
            const QString lower = detail.toLower();
            if (lower.contains(QLatin1String("permission denied")))
                failure = Failure::Denied;
            else if (lower.contains(QLatin1String("no space")) || lower.contains(QLatin1String("quota")))
                failure = Failure::Full;
        }
        throw TransferError(failure, static_cast<int>(rc), detail, what);
    }

    void announceUtf8(CurlList& quote) {
        // Servers that keep names in another code page switch to UTF-8 on this; the others ignore it.
        if (target.protocol == Protocol::Sftp || announcedUtf8) return;
        quote.add(QStringLiteral("*OPTS UTF8 ON"));
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote.list);
        announcedUtf8 = true;
    }

    // Downloads url into a bounded buffer; nullopt when the server has no such file or folder.
    std::optional<QByteArray> fetch(const QString& url, const QString& what, qint64 maxBytes) {
        Collected got;
        got.limit = maxBytes;
        prepare(url);
        CurlList quote;
        announceUtf8(quote);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        try {
            perform(what);
        } catch (const TransferError& e) {
            if (got.overflow)
                throw TransferError(Failure::TooLarge, e.code(),
                                    QStringLiteral("more than %1 bytes").arg(maxBytes), what);
            // Not there (yet): FTP answers 550 to changing into a missing folder or fetching a missing file.
            if (e.failure() == Failure::NotFound || e.code() == CURLE_REMOTE_ACCESS_DENIED)
                return std::nullopt;
            throw;
        }
        return std::move(got.bytes);
    }

    void send(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) {
        checkName(name);
        const QString part = name + QLatin1String(PartSuffix);
        CurlList after;
        if (target.protocol == Protocol::Sftp) {
            // The SFTP servers of the field refuse to rename onto an existing file: the old one goes first.
            const QString path = sftpPath(name);
            after.add(QStringLiteral("*rm ") + SftpQuoted(path));
            after.add(QStringLiteral("rename ") + SftpQuoted(sftpPath(part)) + QLatin1Char(' ') +
                      SftpQuoted(path));
        } else {
            // Sent in the file's own folder, where the upload left the session.
            after.add(QStringLiteral("RNFR ") + baseName(part));
            after.add(QStringLiteral("RNTO ") + baseName(name));
        }
        prepare(urlOf(part));
        Source src{&source, &sink};
        CurlList quote;
        announceUtf8(quote);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadSource);
        curl_easy_setopt(curl, CURLOPT_READDATA, &src);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
        perform(name);
    }
};

} // namespace

std::optional<Listing> FileTransferFolder::list(const QString& folder, qint64 maxBytes) {
    if (!folder.isEmpty()) checkName(folder);
    QString url = urlOf(folder);
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    const std::optional<QByteArray> text =
        fetch(url, folder.isEmpty() ? QStringLiteral("/") : folder, maxBytes);
    if (!text) return std::nullopt;
    return ParseListing(*text, folder);
}

std::optional<QByteArray> FileTransferFolder::download(const QString& name, qint64 maxBytes) {
    checkName(name);
    return fetch(urlOf(name), name, maxBytes);
}

void FileTransferFolder::remove(const QString& name) {
    checkName(name);
    CurlList after;
    if (target.protocol == Protocol::Sftp) {
        after.add(QStringLiteral("rm ") + SftpQuoted(sftpPath(name)));
        prepare(base());
    } else {
        // A bodiless request for the file itself leaves the session in its folder.
        prepare(urlOf(name));
        after.add(QStringLiteral("DELE ") + baseName(name));
    }
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
    perform(name);
}

void RemoteFolder::uploadBytes(const QByteArray& bytes, const QString& name) {
    UploadBytesThrough(*this, bytes, name);
}

std::unique_ptr<RemoteFolder> OpenFileTransfer(const Target& target, const Connection& connection) {
    return std::make_unique<FileTransferFolder>(target, connection);
}

} // namespace pictora::publish
