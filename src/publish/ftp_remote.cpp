// The album folder over FTP, FTP with explicit TLS, or SFTP.
#include "model/names.h"
#include "publish/curl_session.h"
#include "publish/remote.h"
#include "publish/remote_names.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace pictora::publish {

Listing ParseListing(const QByteArray& text, const QString& folder) {
    // "ls -l": type+permissions, links, owner, group, size, month, day, time or year, one blank, the name.
    static const QRegularExpression unixLine(
        QStringLiteral("^([-dlbcps])\\S{9}\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\d{1,2}\\s+(?:"
                       "\\d{1,2}:\\d{2}|\\d{4})\\s(.+)$"));
    // DOS style: date, time (12- or 24-hour), "<DIR>" or the size, the name.
    static const QRegularExpression dosLine(QStringLiteral(
        "^\\d{1,2}-\\d{1,2}-\\d{2,4}\\s+\\d{1,2}:\\d{2}(?:[AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+(.+)$"));
    // MLSD: "fact=value;" facts, one blank, the name.
    static const QRegularExpression mlsdLine(QStringLiteral("^((?:[^;= ]+=[^;]*;)+) (.+)$"));
    Listing out;
    for (const QByteArray& raw : text.split('\n')) {
        QString l = QString::fromUtf8(raw);
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        // Only a plain name of this folder; a server's line cannot lead anywhere else.
        if (const auto m = unixLine.match(l); m.hasMatch()) {
            if (m.captured(1) == QLatin1String("-")) AddListed(out, folder, m.captured(3), m.captured(2));
        } else if (const auto d = dosLine.match(l); d.hasMatch()) {
            if (d.captured(1) != QLatin1String("<DIR>")) AddListed(out, folder, d.captured(2), d.captured(1));
        } else if (const auto f = mlsdLine.match(l); f.hasMatch()) {
            QString type, size;
            for (const QString& fact : f.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype eq = fact.indexOf(QLatin1Char('='));
                const QString key = fact.left(eq).toLower();
                if (key == QLatin1String("type")) type = fact.mid(eq + 1).toLower();
                if (key == QLatin1String("size")) size = fact.mid(eq + 1);
            }
            if (type == QLatin1String("file")) AddListed(out, folder, f.captured(2), size);
        }
    }
    return out;
}

bool OffersMlsd(const QByteArray& featReply) {
    for (const QByteArray& line : featReply.split('\n'))
        if (line.trimmed().toUpper().startsWith("MLST")) return true;
    return false;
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

// What an FTP server said during a request: its last reply line, for its own words on what went
// wrong, and (when asked) every line, bounded.
struct Replies {
    QByteArray last;
    QByteArray all;
    bool keepAll = false;
};

size_t KeepReply(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Replies*>(user);
    QByteArray line(data, static_cast<qsizetype>(std::min<size_t>(size * count, 512)));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (r->keepAll && r->all.size() < 64 * 1024) r->all += line + '\n';
    if (line.size() >= 3 && line[0] >= '1' && line[0] <= '5') r->last = line;
    return size * count;
}

int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, enum curl_khmatch match, void*) {
    // Only a key the known hosts list holds for this server is good enough to send a password to.
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

QString BaseName(const QString& name) {
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

class FileTransferFolder final : public RemoteFolder {
public:
    FileTransferFolder(const Target& t, const Connection& c) : target(t), connection(c) {}
    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override;
    std::optional<QByteArray> download(const QString& name, qint64 maxBytes) override;
    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) override;
    void remove(const QString& name) override;

private:
    bool sftp() const { return target.protocol == Protocol::Sftp; }
    QString urlOf(const QString& name) const { return ServerUrl(target, connection, name); }

    // The full server path of a name, for SFTP commands, which know nothing of "~": a leading "~" is
    // the home folder the server named at login.
    QString sftpPath(const QString& name);
    QString resolveHome();

    void prepare(const QString& url, std::chrono::milliseconds deadline = std::chrono::milliseconds::zero());
    // Servers that keep names in another code page switch to UTF-8 on this; the others ignore it.
    // It holds for the connection it is sent on, and libcurl may have opened a new one since the last
    // request: every request that reads names or sends one beyond ASCII says it again.
    void announceUtf8(CurlList& quote, bool needed);
    void perform(const QString& what, const Progress* progress = nullptr);
    // Whether the server lists folders in MLSD's form, which says sizes and types plainly; asked once.
    bool mlsd();
    // Downloads url into a bounded buffer within the read deadline; nullopt when the server has no
    // such file or folder.
    std::optional<QByteArray> fetch(const QString& url, const QString& what, qint64 maxBytes, bool listing);

    Target target;
    Connection connection;
    CurlSession session;
    CURL* curl = session.curl;
    Replies replies;
    QString home; // SFTP: the login's home folder, once a path needs it
    std::optional<bool> mlsd_;
};

QString FileTransferFolder::sftpPath(const QString& name) {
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

QString FileTransferFolder::resolveHome() {
    if (!home.isEmpty()) return home;
    // A request that transfers nothing logs in; libcurl then knows the folder the login starts in.
    prepare(ServerRoot(target, connection) + QStringLiteral("~/"));
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    perform(QStringLiteral("~"));
    char* entry = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
        home = QString::fromUtf8(entry);
    if (home.isEmpty() || !home.startsWith(QLatin1Char('/')))
        throw TransferError(Failure::NoFolder, 0, QStringLiteral("the server did not name the home folder"),
                            QStringLiteral("~"));
    return home;
}

void FileTransferFolder::prepare(const QString& url, std::chrono::milliseconds deadline) {
    session.prepare(url, connection, deadline);
    replies = Replies{};
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(connection.stallTimeout));
    if (!target.user.isEmpty()) curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.toUtf8().constData());
    if (!target.password.isEmpty())
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.toUtf8().constData());
    if (target.protocol == Protocol::Ftps) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!connection.caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(connection.caFile).constData());
    }
    if (sftp()) {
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

void FileTransferFolder::announceUtf8(CurlList& quote, bool needed) {
    if (sftp() || !needed) return;
    quote.add(QStringLiteral("*OPTS UTF8 ON"));
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote.list);
}

void FileTransferFolder::perform(const QString& what, const Progress* progress) {
    const CURLcode rc = session.run(progress);
    if (rc == CURLE_OK) return;
    long code = 0;
    if (!sftp()) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // The server's own words where it gave any: they say best what is wrong.
    const QString detail = code >= 400 && !replies.last.isEmpty() && !session.timedOut()
                               ? QString::fromUtf8(replies.last).trimmed()
                               : session.errorText(rc);
    Failure failure = session.failureOf(rc, code);
    // SFTP says it in words only.
    if (sftp() && (rc == CURLE_QUOTE_ERROR || rc == CURLE_UPLOAD_FAILED || rc == CURLE_SSH ||
                   rc == CURLE_REMOTE_ACCESS_DENIED)) {
        const QString lower = detail.toLower();
        if (lower.contains(QLatin1String("permission denied")))
            failure = Failure::Denied;
        else if (lower.contains(QLatin1String("no space")) || lower.contains(QLatin1String("quota")))
            failure = Failure::Full;
    }
    throw TransferError(failure, static_cast<int>(rc), detail, what);
}

bool FileTransferFolder::mlsd() {
    if (sftp()) return false;
    if (mlsd_) return *mlsd_;
    // A request that transfers nothing, at the login folder (the album's may not be there yet).
    prepare(ServerRoot(target, connection), std::chrono::seconds(connection.readTimeout));
    replies.keepAll = true;
    CurlList quote;
    quote.add(QStringLiteral("*FEAT"));
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote.list);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    perform(QStringLiteral("/"));
    mlsd_ = OffersMlsd(replies.all);
    return *mlsd_;
}

std::optional<QByteArray> FileTransferFolder::fetch(const QString& url, const QString& what, qint64 maxBytes,
                                                    bool listing) {
    const bool byMlsd = listing && mlsd();
    Collected got;
    got.limit = maxBytes;
    prepare(url, std::chrono::seconds(connection.readTimeout));
    CurlList quote;
    announceUtf8(quote, listing || !IsAsciiName(what) || !IsAsciiName(target.folder.join(QLatin1Char('/'))));
    if (byMlsd) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    try {
        perform(what);
    } catch (const TransferError& e) {
        if (got.overflow)
            throw TransferError(Failure::TooLarge, e.code(),
                                QStringLiteral("more than %1 bytes").arg(maxBytes), what);
        if (MeansMissing(target.protocol, e.code(), replies.last)) return std::nullopt;
        throw;
    }
    return std::move(got.bytes);
}

std::optional<Listing> FileTransferFolder::list(const QString& folder, qint64 maxBytes) {
    if (!folder.isEmpty()) CheckName(folder);
    QString url = urlOf(folder);
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    const std::optional<QByteArray> text =
        fetch(url, folder.isEmpty() ? QStringLiteral("/") : folder, maxBytes, true);
    if (!text) return std::nullopt;
    return ParseListing(*text, folder);
}

std::optional<QByteArray> FileTransferFolder::download(const QString& name, qint64 maxBytes) {
    CheckName(name);
    return fetch(urlOf(name), name, maxBytes, false);
}

void FileTransferFolder::upload(QIODevice& source, const QString& name, const Progress& progress,
                                const Sink& sink) {
    CheckName(name);
    const QString part = name + QLatin1String(PartSuffix);
    CurlList after;
    if (sftp()) {
        // The SFTP servers of the field refuse to rename onto an existing file: the old one goes first.
        const QString path = sftpPath(name);
        after.add(QStringLiteral("*rm ") + SftpQuoted(path));
        after.add(QStringLiteral("rename ") + SftpQuoted(sftpPath(part)) + QLatin1Char(' ') +
                  SftpQuoted(path));
    } else {
        // Sent in the file's own folder, where the upload left the session.
        after.add(QStringLiteral("RNFR ") + BaseName(part));
        after.add(QStringLiteral("RNTO ") + BaseName(name));
    }
    prepare(urlOf(part), UploadDeadline(connection, source.size()));
    Source src{&source, &sink};
    CurlList quote;
    announceUtf8(quote, !IsAsciiName(name) || !IsAsciiName(target.folder.join(QLatin1Char('/'))));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadSource);
    curl_easy_setopt(curl, CURLOPT_READDATA, &src);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
    perform(name, &progress);
}

void FileTransferFolder::remove(const QString& name) {
    CheckName(name);
    CurlList after;
    CurlList quote;
    if (sftp()) {
        after.add(QStringLiteral("rm ") + SftpQuoted(sftpPath(name)));
        prepare(urlOf({}));
    } else {
        // A bodiless request for the file itself leaves the session in its folder.
        prepare(urlOf(name));
        announceUtf8(quote, !IsAsciiName(name) || !IsAsciiName(target.folder.join(QLatin1Char('/'))));
        after.add(QStringLiteral("DELE ") + BaseName(name));
    }
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
    perform(name);
}

} // namespace

std::unique_ptr<RemoteFolder> OpenFileTransfer(const Target& target, const Connection& connection) {
    return std::make_unique<FileTransferFolder>(target, connection);
}

} // namespace pictora::publish
