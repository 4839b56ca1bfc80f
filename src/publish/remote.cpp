#include "publish/remote.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace pictora::publish {
namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString SchemeOf(Protocol p) {
    switch (p) {
    case Protocol::Ftp:
        return QStringLiteral("ftp");
    case Protocol::Ftps:
        return QStringLiteral("ftps");
    case Protocol::Sftp:
        return QStringLiteral("sftp");
    }
    return {};
}

QString Encode(const QString& segment) {
    // Every byte of the UTF-8 name but the unreserved ones as %HH: libcurl decodes each segment
    // back to exactly these bytes, which the server gets as the name.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

Failure Classify(CURLcode code) {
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
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return Failure::NotFound;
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
    case CURLE_SSH:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_AGAIN:
        return Failure::Lost;
    default:
        return Failure::File;
    }
}

// A path inside an SFTP quote command, in double quotes with its quotes and backslashes escaped.
QString SftpQuoted(const QString& path) {
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

size_t CollectBytes(char* data, size_t size, size_t count, void* user) {
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct Source {
    QIODevice* device = nullptr;
};

size_t ReadSource(char* buffer, size_t size, size_t count, void* user) {
    const qint64 n = static_cast<Source*>(user)->device->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    const Progress* p = static_cast<const Progress*>(user);
    return (*p && !(*p)(static_cast<qint64>(ulnow))) ? 1 : 0;
}

int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, enum curl_khmatch match, void*) {
    // Only a key the known hosts list holds for this server is good enough to send a password to.
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const QString& s) { list = curl_slist_append(list, s.toUtf8().constData()); }
};

} // namespace

QString Target::display() const {
    QString s = SchemeOf(protocol) + QStringLiteral("://") + host;
    if (port) s += QLatin1Char(':') + QString::number(port);
    s += QLatin1Char('/');
    if (absolute && protocol != Protocol::Sftp) s += QLatin1Char('/');
    return s + folder.join(QLatin1Char('/'));
}

std::optional<Target> ParseTarget(const QString& address) {
    static const QRegularExpression re(
        QStringLiteral(
            "^(ftp|ftps|sftp)://(?:([^@/]*)@)?(\\[[^\\]]+\\]|[^:/\\[\\]]+)(?::(\\d{1,5}))?(/.*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(address.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    Target t;
    const QString scheme = m.captured(1).toLower();
    t.protocol = scheme == QLatin1String("ftp")    ? Protocol::Ftp
                 : scheme == QLatin1String("ftps") ? Protocol::Ftps
                                                   : Protocol::Sftp;
    const QString userinfo = m.captured(2);
    if (!userinfo.isEmpty()) {
        const qsizetype colon = userinfo.indexOf(QLatin1Char(':'));
        t.user = QUrl::fromPercentEncoding(userinfo.left(colon).toUtf8());
        if (colon >= 0) t.password = QUrl::fromPercentEncoding(userinfo.mid(colon + 1).toUtf8());
    }
    t.host = m.captured(3);
    if (!m.captured(4).isEmpty()) {
        t.port = m.captured(4).toInt();
        if (t.port < 1 || t.port > 65535) return std::nullopt;
    }
    const QString path = m.captured(5);
    if (t.protocol != Protocol::Sftp &&
        (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("/%2F"), Qt::CaseInsensitive)))
        t.absolute = true;
    for (const QString& raw : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString seg = QUrl::fromPercentEncoding(raw.toUtf8());
        for (const QString& part : seg.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
            t.folder << part;
        }
    }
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
        const QString name = m.captured(3);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        out.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name, m.captured(2).toLongLong());
    }
    return out;
}

struct RemoteFolder::Impl {
    Target target;
    Connection connection;
    CURL* curl = nullptr;
    char errors[CURL_ERROR_SIZE] = {};
    bool announcedUtf8 = false;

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
    // The full server path of a name, for SFTP commands ("/~/" is the home folder to libcurl).
    QString sftpPath(const QString& name) const {
        QString p = QStringLiteral("/") + target.folder.join(QLatin1Char('/'));
        if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
        return p + name;
    }
    static QString baseName(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

    void prepare(const QString& url) {
        curl_easy_reset(curl); // keeps the open connection
        errors[0] = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L); // its trace would show the login
        // libcurl's default is standard output, which belongs to the caller.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Discard);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connection.connectTimeout));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(connection.stallTimeout));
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
        const CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_OK) return;
        announcedUtf8 = false; // a new connection will need it again
        QString detail = QString::fromUtf8(errors).trimmed();
        if (detail.isEmpty()) detail = QString::fromUtf8(curl_easy_strerror(rc));
        throw TransferError(Classify(rc), static_cast<int>(rc), detail, what);
    }

    void announceUtf8(CurlList& quote) {
        // Servers that keep names in another code page switch to UTF-8 on this; the others ignore it.
        if (target.protocol == Protocol::Sftp || announcedUtf8) return;
        quote.add(QStringLiteral("*OPTS UTF8 ON"));
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote.list);
        announcedUtf8 = true;
    }

    void send(QIODevice& source, const QString& name, const Progress& progress) {
        if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
            throw TransferError(Failure::File, 0, QStringLiteral("line break in the name"), name);
        const QString part = name + QLatin1String(PartSuffix);
        prepare(urlOf(part));
        Source src{&source};
        CurlList quote;
        CurlList after;
        announceUtf8(quote);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadSource);
        curl_easy_setopt(curl, CURLOPT_READDATA, &src);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
        if (target.protocol == Protocol::Sftp) {
            // The SFTP servers of the field refuse to rename onto an existing file: the old one goes first.
            after.add(QStringLiteral("*rm ") + SftpQuoted(sftpPath(name)));
            after.add(QStringLiteral("rename ") + SftpQuoted(sftpPath(part)) + QLatin1Char(' ') +
                      SftpQuoted(sftpPath(name)));
        } else {
            // Sent in the file's own folder, where the upload left the session.
            after.add(QStringLiteral("RNFR ") + baseName(part));
            after.add(QStringLiteral("RNTO ") + baseName(name));
        }
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
        perform(name);
    }
};

RemoteFolder::RemoteFolder(const Target& target, const Connection& connection) : d(new Impl) {
    GlobalInit();
    d->target = target;
    d->connection = connection;
    d->curl = curl_easy_init();
}

RemoteFolder::~RemoteFolder() {
    curl_easy_cleanup(d->curl);
}

std::optional<Listing> RemoteFolder::list(const QString& folder) {
    QByteArray text;
    QString url = d->urlOf(folder);
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    d->prepare(url);
    CurlList quote;
    d->announceUtf8(quote);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, CollectBytes);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &text);
    try {
        d->perform(folder.isEmpty() ? QStringLiteral("/") : folder);
    } catch (const TransferError& e) {
        // A folder that is not there yet (FTP answers 550 to changing into it).
        if (e.failure() == Failure::NotFound || e.code() == CURLE_REMOTE_ACCESS_DENIED) return std::nullopt;
        throw;
    }
    return ParseListing(text, folder);
}

std::optional<QByteArray> RemoteFolder::download(const QString& name) {
    QByteArray bytes;
    d->prepare(d->urlOf(name));
    CurlList quote;
    d->announceUtf8(quote);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, CollectBytes);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &bytes);
    try {
        d->perform(name);
    } catch (const TransferError& e) {
        if (e.failure() == Failure::NotFound || e.code() == CURLE_REMOTE_ACCESS_DENIED) return std::nullopt;
        throw;
    }
    return bytes;
}

void RemoteFolder::upload(const QString& localPath, const QString& name, const Progress& progress) {
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(Failure::File, 0,
                            QDir::toNativeSeparators(localPath) + QStringLiteral(": ") + file.errorString(),
                            name);
    d->send(file, name, progress);
}

void RemoteFolder::uploadBytes(const QByteArray& bytes, const QString& name) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    d->send(buffer, name, Progress());
}

void RemoteFolder::remove(const QString& name) {
    CurlList after;
    if (d->target.protocol == Protocol::Sftp) {
        d->prepare(d->base());
        after.add(QStringLiteral("rm ") + SftpQuoted(d->sftpPath(name)));
    } else {
        // A bodiless request for the file itself leaves the session in its folder.
        d->prepare(d->urlOf(name));
        after.add(QStringLiteral("DELE ") + Impl::baseName(name));
    }
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, after.list);
    d->perform(name);
}

} // namespace pictora::publish
