// The album folder on a WebDAV share or in an S3-compatible object store, over libcurl's HTTP.
#include "model/names.h"
#include "publish/curl_session.h"
#include "publish/remote.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

namespace pictora::publish {
namespace {

// What an error reply may say of itself; more is not kept.
constexpr qint64 MaxReplyBytes = 64 * 1024;
// The largest object one S3 PUT may carry.
constexpr qint64 MaxSinglePut = qint64{5} << 30;

QString Encode(const QString& segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// The "/"-separated name with every segment encoded.
QString EncodedPath(const QString& name) {
    QStringList segs;
    for (const QString& seg : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segs << Encode(seg);
    return segs.join(QLatin1Char('/'));
}

bool IsPage(const QString& name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

void CheckName(const QString& name) {
    if (!IsContainedName(name))
        throw TransferError(Failure::Local, 0, QStringLiteral("a name outside the album folder"), name);
}

// The text of an element of an XML error reply (S3's <Code>, <Message>).
QString XmlField(const QByteArray& xml, const QString& element) {
    QXmlStreamReader r(xml);
    while (r.readNextStartElement() || !r.atEnd()) {
        if (r.isStartElement() && r.name() == element) return r.readElementText().trimmed();
        if (r.hasError()) break;
        if (!r.isStartElement()) r.readNext();
    }
    return {};
}

// Adds a file a server listed right in folder, when its name is a plain one of ours and its size a
// size; a server's listing cannot lead anywhere else.
void AddListed(Listing& out, const QString& folder, const QString& name, const QString& sizeText) {
    bool sized = false;
    const qint64 size = sizeText.toLongLong(&sized);
    if (!sized || size < 0 || name.contains(QLatin1Char('/')) || !IsContainedName(name)) return;
    out.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name, size);
}

// Shared by WebDAV and S3: one request at a time on one kept-open connection.
class HttpFolder : public RemoteFolder {
public:
    HttpFolder(const Target& t, const Connection& c) : target(t), connection(c) {}

    std::optional<QByteArray> download(const QString& name, qint64 maxBytes) override {
        CheckName(name);
        Request q;
        q.url = urlOf(name);
        q.what = name;
        q.maxBytes = maxBytes;
        const Reply r = perform(q);
        if (isMissing(r)) return std::nullopt;
        if (!ok(r)) fail(r, name);
        return r.body;
    }

    void remove(const QString& name) override {
        CheckName(name);
        Request q;
        q.method = QStringLiteral("DELETE");
        q.url = urlOf(name);
        q.what = name;
        const Reply r = perform(q);
        if (!ok(r)) fail(r, name);
    }

protected:
    struct Reply {
        long status = 0;
        QByteArray body;
    };
    struct Request {
        QString method = QStringLiteral("GET");
        QString url;
        QStringList headers;
        QString what; // the name the request is about, for messages
        qint64 maxBytes = MaxReplyBytes;
        QByteArray body;             // sent (from memory) when there is no source
        QIODevice* source = nullptr; // sent as the request's body
        const Progress* progress = nullptr;
        const Sink* sink = nullptr;
    };

    // The address of a file of the album folder.
    virtual QString urlOf(const QString& name) const = 0;
    // Sets the login of a request.
    virtual void authenticate(CurlList& headers) = 0;
    // Whether a reply says there is no such file (rather than that something else is wrong).
    virtual bool isMissing(const Reply& r) const { return r.status == 404; }
    // The failure an unsuccessful reply means.
    virtual Failure failureOf(const Reply& r) const { return ClassifyHttpStatus(r.status); }

    // Runs a request; a connection that fails throws, any HTTP status is returned.
    Reply perform(const Request& q) {
        session.prepare(q.url, connection);
        CURL* curl = session.curl;
        if (!connection.caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(connection.caFile).constData());
        CurlList headers;
        for (const QString& h : q.headers)
            headers.add(h);
        authenticate(headers);
        Collected got;
        got.limit = q.maxBytes;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        QIODevice* source = q.source;
        Source src{source, q.sink};
        if (q.method == QLatin1String("HEAD")) {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (source) {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadSource);
            curl_easy_setopt(curl, CURLOPT_READDATA, &src);
            curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, SeekSource);
            curl_easy_setopt(curl, CURLOPT_SEEKDATA, &src);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source->size()));
            // The server's answer to the headers is as good as to the body: no waiting for "100".
            headers.add(QStringLiteral("Expect:"));
        } else if (!q.body.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(q.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, q.body.constData());
        }
        if (q.method != QLatin1String("GET") && q.method != QLatin1String("HEAD") &&
            !(source && q.method == QLatin1String("PUT")))
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, q.method.toLatin1().constData());
        if (q.progress) {
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, q.progress);
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
        const CURLcode rc = session.run();
        if (rc != CURLE_OK) {
            if (got.overflow)
                throw TransferError(Failure::TooLarge, rc,
                                    QStringLiteral("more than %1 bytes").arg(q.maxBytes), q.what);
            throw TransferError(ClassifyFailure(rc, 0), rc, session.errorText(rc), q.what);
        }
        Reply r;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        r.body = std::move(got.bytes);
        return r;
    }

    [[noreturn]] void fail(const Reply& r, const QString& what) const {
        QString detail = QStringLiteral("HTTP %1").arg(r.status);
        const QString code = XmlField(r.body, QStringLiteral("Code"));
        const QString message = XmlField(r.body, QStringLiteral("Message"));
        if (!code.isEmpty()) detail += QLatin1Char(' ') + code;
        if (!message.isEmpty()) detail += QStringLiteral(": ") + message.left(300);
        throw TransferError(failureOf(r), 0, detail, what);
    }

    static bool ok(const Reply& r) { return r.status >= 200 && r.status < 300; }

    Target target;
    Connection connection;
    CurlSession session;
};

// --- WebDAV --------------------------------------------------------------------------------------

class DavFolder final : public HttpFolder {
public:
    using HttpFolder::HttpFolder;

    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override {
        if (!folder.isEmpty()) CheckName(folder);
        Request q;
        q.method = QStringLiteral("PROPFIND");
        q.url = urlOf(folder);
        if (!q.url.endsWith(QLatin1Char('/'))) q.url += QLatin1Char('/');
        q.headers = {QStringLiteral("Depth: 1"), QStringLiteral("Content-Type: application/xml")};
        q.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                 "<D:resourcetype/><D:getcontentlength/></D:prop></D:propfind>";
        q.what = folder.isEmpty() ? QStringLiteral("/") : folder;
        q.maxBytes = maxBytes;
        const Reply r = perform(q);
        if (r.status == 404) return std::nullopt;
        if (r.status != 207) fail(r, q.what);
        return ParseDavListing(r.body, QUrl(q.url).path(QUrl::FullyDecoded), folder);
    }

    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) override {
        CheckName(name);
        makeFolders(name);
        const QString part = name + QLatin1String(PartSuffix);
        Request put;
        put.method = QStringLiteral("PUT");
        put.url = urlOf(part);
        put.what = name;
        put.source = &source;
        put.progress = &progress;
        put.sink = &sink;
        const Reply sent = perform(put);
        if (!ok(sent)) fail(sent, name);
        Request move;
        move.method = QStringLiteral("MOVE");
        move.url = urlOf(part);
        move.what = name;
        move.headers = {QStringLiteral("Destination: ") + urlOf(name), QStringLiteral("Overwrite: T")};
        const Reply moved = perform(move);
        if (!ok(moved)) fail(moved, name);
    }

private:
    QString base() const {
        QString s =
            (target.protocol == Protocol::Davs ? QStringLiteral("https://") : QStringLiteral("http://")) +
            target.host;
        if (target.port) s += QLatin1Char(':') + QString::number(target.port);
        s += QLatin1Char('/');
        for (const QString& seg : target.folder)
            s += Encode(seg) + QLatin1Char('/');
        return s;
    }
    QString urlOf(const QString& name) const override { return base() + EncodedPath(name); }

    void authenticate(CurlList&) override {
        if (target.user.isEmpty() && target.password.isEmpty()) return;
        CURL* curl = session.curl;
        curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.toUtf8().constData());
        // Once the server has asked for Basic, it gets it at once; before that, and for Digest,
        // libcurl asks first, so a server that never asked never sees the password.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                         basicAsked ? CURLAUTH_BASIC : CURLAUTH_BASIC | CURLAUTH_DIGEST);
    }

    Reply perform(const Request& q) {
        Reply r = HttpFolder::perform(q);
        if (!basicAsked && ok(r)) {
            long used = 0;
            if (curl_easy_getinfo(session.curl, CURLINFO_HTTPAUTH_AVAIL, &used) == CURLE_OK &&
                used == CURLAUTH_BASIC)
                basicAsked = true;
        }
        return r;
    }

    Failure failureOf(const Reply& r) const override {
        // A folder on the way is missing or is a file.
        if (r.status == 409) return Failure::NoFolder;
        return HttpFolder::failureOf(r);
    }

    // Makes the folders name lies in, from the share's top down, once per connection.
    void makeFolders(const QString& name) {
        QStringList path = target.folder;
        const QStringList inner = name.split(QLatin1Char('/'));
        path << inner.mid(0, inner.size() - 1);
        QString url =
            (target.protocol == Protocol::Davs ? QStringLiteral("https://") : QStringLiteral("http://")) +
            target.host + (target.port ? QLatin1Char(':') + QString::number(target.port) : QString()) +
            QLatin1Char('/');
        QString done;
        for (const QString& seg : path) {
            url += Encode(seg) + QLatin1Char('/');
            done += seg + QLatin1Char('/');
            if (made.contains(url)) continue;
            Request q;
            q.method = QStringLiteral("MKCOL");
            q.url = url;
            q.what = done;
            const Reply r = perform(q);
            // 405: it is there already (or is a file, which the PUT then tells). Another connection
            // may have made it a moment before, which some servers answer with a refusal: a folder
            // that is there now will do.
            if (!ok(r) && r.status != 405 && !isFolder(url)) fail(r, name);
            made.insert(url);
        }
    }

    bool isFolder(const QString& url) {
        Request q;
        q.method = QStringLiteral("PROPFIND");
        q.url = url;
        q.headers = {QStringLiteral("Depth: 0")};
        q.what = url;
        const Reply r = perform(q);
        return r.status == 207 && r.body.contains("collection");
    }

    QSet<QString> made;
    bool basicAsked = false;
};

// --- S3 ------------------------------------------------------------------------------------------

class S3Folder final : public HttpFolder {
public:
    using HttpFolder::HttpFolder;

    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override {
        if (!folder.isEmpty()) CheckName(folder);
        const QString prefix = keyOf(folder.isEmpty() ? QString() : folder + QLatin1Char('/'));
        Listing out;
        QString token;
        qint64 read = 0;
        do {
            // The query's names in their sorted order, as the signature has them.
            QString query;
            if (!token.isEmpty())
                query += QStringLiteral("continuation-token=") + Encode(token) + QLatin1Char('&');
            query += QStringLiteral("delimiter=%2F&list-type=2&prefix=") + Encode(prefix);
            Request q;
            q.url = bucketUrl() + QLatin1Char('?') + query;
            q.what = folder.isEmpty() ? QStringLiteral("/") : folder;
            q.maxBytes = maxBytes - read;
            const Reply r = perform(q);
            if (!ok(r)) fail(r, q.what);
            read += r.body.size();
            token.clear();
            ParseListPage(r.body, prefix, folder, out, token);
        } while (!token.isEmpty());
        return out;
    }

    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) override {
        CheckName(name);
        if (source.size() > MaxSinglePut)
            throw TransferError(Failure::Local, 0,
                                QStringLiteral("larger than one upload to the store may be (5 GiB)"), name);
        // One PUT is atomic: nobody sees a part of the object, so no temporary name is needed.
        Request q;
        q.method = QStringLiteral("PUT");
        q.url = urlOf(name);
        q.what = name;
        q.source = &source;
        q.progress = &progress;
        q.sink = &sink;
        q.headers = {QStringLiteral("Content-Type: ") + ContentTypeOf(name),
                     QStringLiteral("Cache-Control: ") + cacheControlOf(name)};
        const Reply r = perform(q);
        if (!ok(r)) fail(r, name);
    }

private:
    QString endpoint() const {
        QString e = connection.endpoint.isEmpty()
                        ? QStringLiteral("https://s3.%1.amazonaws.com").arg(connection.region)
                        : connection.endpoint;
        while (e.endsWith(QLatin1Char('/')))
            e.chop(1);
        return e;
    }
    QString bucketUrl() const {
        const QString e = endpoint();
        if (connection.pathStyle) return e + QLatin1Char('/') + target.host + QLatin1Char('/');
        const qsizetype hostStart = e.indexOf(QLatin1String("://")) + 3;
        return e.left(hostStart) + target.host + QLatin1Char('.') + e.mid(hostStart) + QLatin1Char('/');
    }
    // The key of an album name: the prefix's segments, then the name.
    QString keyOf(const QString& name) const {
        QStringList segs = target.folder;
        if (!name.isEmpty()) segs << name;
        QString key = segs.join(QLatin1Char('/'));
        if (name.isEmpty() && !key.isEmpty()) key += QLatin1Char('/');
        return key;
    }
    QString urlOf(const QString& name) const override { return bucketUrl() + EncodedPath(keyOf(name)); }

    QString cacheControlOf(const QString& name) const {
        if (!connection.cacheControl.isEmpty()) return connection.cacheControl;
        if (name == QLatin1String(ManifestName)) return QStringLiteral("no-cache");
        return IsPage(name) ? QStringLiteral("max-age=300") : QStringLiteral("max-age=86400");
    }

    void authenticate(CurlList& headers) override {
        // What is sent is not hashed ahead (a file is read once, as it goes): the signature says so.
        headers.add(QStringLiteral("x-amz-content-sha256: UNSIGNED-PAYLOAD"));
        if (!connection.sessionToken.isEmpty())
            headers.add(QStringLiteral("x-amz-security-token: ") + connection.sessionToken);
        if (target.user.isEmpty()) return; // a public bucket, read only
        CURL* curl = session.curl;
        curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.toUtf8().constData());
        curl_easy_setopt(
            curl, CURLOPT_AWS_SIGV4,
            (QStringLiteral("aws:amz:") + connection.region + QStringLiteral(":s3")).toUtf8().constData());
    }

    bool isMissing(const Reply& r) const override {
        return r.status == 404 && XmlField(r.body, QStringLiteral("Code")) != QLatin1String("NoSuchBucket");
    }

    Failure failureOf(const Reply& r) const override {
        const QString code = XmlField(r.body, QStringLiteral("Code"));
        if (code == QLatin1String("InvalidAccessKeyId") || code == QLatin1String("SignatureDoesNotMatch") ||
            code == QLatin1String("ExpiredToken") || code == QLatin1String("InvalidToken"))
            return Failure::Login;
        if (code == QLatin1String("NoSuchBucket")) return Failure::NoFolder;
        if (code == QLatin1String("SlowDown") || code == QLatin1String("RequestTimeout"))
            return Failure::Lost;
        return HttpFolder::failureOf(r);
    }

    // One page of a ListObjectsV2 reply: the objects right in the folder (keys below prefix without
    // a further "/"), and the token of the next page when there is one.
    static void ParseListPage(const QByteArray& xml, const QString& prefix, const QString& folder,
                              Listing& out, QString& next) {
        QXmlStreamReader r(xml);
        QString key, size;
        bool truncated = false;
        bool inContents = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (r.name() == QLatin1String("Contents")) {
                    inContents = true;
                    key.clear();
                    size.clear();
                } else if (inContents && r.name() == QLatin1String("Key")) {
                    key = r.readElementText();
                } else if (inContents && r.name() == QLatin1String("Size")) {
                    size = r.readElementText();
                } else if (r.name() == QLatin1String("IsTruncated")) {
                    truncated = r.readElementText() == QLatin1String("true");
                } else if (r.name() == QLatin1String("NextContinuationToken")) {
                    next = r.readElementText();
                }
            } else if (r.isEndElement() && r.name() == QLatin1String("Contents")) {
                inContents = false;
                if (!key.startsWith(prefix)) continue;
                AddListed(out, folder, key.mid(prefix.size()), size);
            }
        }
        if (r.hasError())
            throw TransferError(Failure::Refused, 0,
                                QStringLiteral("an unreadable listing: ") + r.errorString(), folder);
        if (!truncated) next.clear();
    }
};

} // namespace

Listing ParseDavListing(const QByteArray& xml, const QString& folderPath, const QString& folder) {
    Listing out;
    QString dir = folderPath;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    QXmlStreamReader r(xml);
    QString href, length;
    bool collection = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto n = r.name();
            if (n == QLatin1String("response")) {
                href.clear();
                length.clear();
                collection = false;
            } else if (n == QLatin1String("href")) {
                href = r.readElementText().trimmed();
            } else if (n == QLatin1String("getcontentlength")) {
                length = r.readElementText().trimmed();
            } else if (n == QLatin1String("collection")) {
                collection = true;
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("response")) {
            if (collection) continue;
            // A full address or a path; either way its decoded path must lie right in the folder.
            const QString path = QUrl(href).path(QUrl::FullyDecoded);
            if (!path.startsWith(dir)) continue;
            AddListed(out, folder, path.mid(dir.size()), length);
        }
    }
    if (r.hasError())
        throw TransferError(Failure::Refused, 0, QStringLiteral("an unreadable listing: ") + r.errorString(),
                            folder.isEmpty() ? QStringLiteral("/") : folder);
    return out;
}

Failure ClassifyHttpStatus(long status) {
    if (status == 401) return Failure::Login;
    if (status == 403) return Failure::Denied;
    if (status == 404) return Failure::NotFound;
    if (status == 507) return Failure::Full;
    if (status >= 500) return Failure::Lost;
    // A request that took too long or came too often: later it will do.
    if (status == 408 || status == 429) return Failure::Lost;
    return Failure::Refused;
}

QString ContentTypeOf(const QString& name) {
    static const QHash<QString, QString> types{
        // Our pages are written in Windows-1251; the header says so, whatever the store guesses.
        {QStringLiteral("htm"), QStringLiteral("text/html; charset=windows-1251")},
        {QStringLiteral("html"), QStringLiteral("text/html; charset=windows-1251")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("avif"), QStringLiteral("image/avif")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("wmf"), QStringLiteral("image/wmf")},
        {QStringLiteral("emf"), QStringLiteral("image/emf")},
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash) return QStringLiteral("application/octet-stream");
    return types.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

std::unique_ptr<RemoteFolder> OpenRemote(const Target& target, const Connection& connection) {
    switch (target.protocol) {
    case Protocol::Dav:
    case Protocol::Davs:
        return std::make_unique<DavFolder>(target, connection);
    case Protocol::S3:
        return std::make_unique<S3Folder>(target, connection);
    case Protocol::Ftp:
    case Protocol::Ftps:
    case Protocol::Sftp:
        break;
    }
    return OpenFileTransfer(target, connection);
}

} // namespace pictora::publish
