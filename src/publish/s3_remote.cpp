// The album folder in an S3-compatible object store.
#include "publish/http_remote.h"
#include "publish/manifest.h"
#include "publish/remote_names.h"

#include <QSet>
#include <QUrl>

namespace pictora::publish {
namespace {

// The largest object one S3 PUT may carry.
constexpr qint64 MaxSinglePut = qint64{5} << 30;

bool IsPage(const QString& name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// One page of a ListObjectsV2 reply: the objects right in the folder (keys below prefix without
// a further "/"), and the token of the next page when there is one.
void ParseListPage(const QByteArray& xml, const QString& prefix, const QString& folder, Listing& out,
                   QString& next) {
    BoundedXml x(xml);
    QXmlStreamReader& r = x.reader;
    QString key, size;
    bool truncated = false;
    bool inContents = false;
    while (x.next()) {
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("Contents")) {
                inContents = true;
                key.clear();
                size.clear();
            } else if (inContents && r.name() == QLatin1String("Key")) {
                key = x.text();
            } else if (inContents && r.name() == QLatin1String("Size")) {
                size = x.text();
            } else if (r.name() == QLatin1String("IsTruncated")) {
                truncated = x.text() == QLatin1String("true");
            } else if (r.name() == QLatin1String("NextContinuationToken")) {
                next = x.text();
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("Contents")) {
            inContents = false;
            if (!key.startsWith(prefix)) continue;
            AddListed(out, folder, key.mid(prefix.size()), size);
        }
    }
    x.check(folder.isEmpty() ? QStringLiteral("/") : folder);
    if (!truncated) next.clear();
}

class S3Folder final : public HttpFolder {
public:
    using HttpFolder::HttpFolder;

    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override {
        if (!folder.isEmpty()) CheckName(folder);
        const QString prefix = StoreKey(target, folder.isEmpty() ? QString() : folder + QLatin1Char('/'));
        const QString what = folder.isEmpty() ? QStringLiteral("/") : folder;
        // One deadline for all the pages: a store that answers each quickly still cannot go on for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(connection.readTimeout);
        Listing out;
        QString token;
        QSet<QString> seen;
        qint64 read = 0;
        for (int page = 1;; ++page) {
            // The query's names in their sorted order, as the signature has them.
            QString query;
            if (!token.isEmpty())
                query += QStringLiteral("continuation-token=") + Encoded(token) + QLatin1Char('&');
            query += QStringLiteral("delimiter=%2F&list-type=2&prefix=") + Encoded(prefix);
            Request q;
            q.url = ServerRoot(target, connection) + QLatin1Char('?') + query;
            q.what = what;
            q.maxBytes = maxBytes - read;
            q.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (q.deadline <= std::chrono::milliseconds::zero())
                throw TransferError(Failure::Slow, 0, QStringLiteral("> %1 s").arg(connection.readTimeout),
                                    what);
            const Reply r = perform(q);
            if (!ok(r)) fail(r, what);
            read += r.body.size();
            token.clear();
            ParseListPage(r.body, prefix, folder, out, token);
            if (token.isEmpty()) break;
            // A token that comes round again would lead round for ever; so would pages without end.
            if (seen.contains(token))
                throw TransferError(Failure::Endless, 0, QStringLiteral("page %1").arg(page + 1), what);
            if (page >= MaxListingPages)
                throw TransferError(Failure::Endless, 0, QStringLiteral("> %1").arg(MaxListingPages), what);
            seen.insert(token);
        }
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
        // A page's start says its character set; peeking leaves the source where it was.
        q.headers = {QStringLiteral("Content-Type: ") + ContentTypeOf(name, source.peek(512)),
                     QStringLiteral("Cache-Control: ") + cacheControlOf(name)};
        const Reply r = perform(q);
        if (!ok(r)) fail(r, name);
    }

private:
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
};

} // namespace

std::unique_ptr<RemoteFolder> OpenStore(const Target& target, const Connection& connection) {
    return std::make_unique<S3Folder>(target, connection);
}

} // namespace pictora::publish
