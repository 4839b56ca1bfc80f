// The album folder in an S3-compatible object store.
#include "publish/http_remote.h"
#include "publish/manifest.h"
#include "publish/remote_names.h"
#include "publish/retry_policy.h"
#include "publish/store_parts.h"

#include <QSet>
#include <QUrl>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pictora::publish {
namespace {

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
        Listing out;
        readPages(
            folder.isEmpty() ? QStringLiteral("/") : folder, maxBytes,
            [&](const QString& token) {
                // The query's names in their sorted order, as the signature has them.
                QString query;
                if (!token.isEmpty())
                    query += QStringLiteral("continuation-token=") + Encoded(token) + QLatin1Char('&');
                return query + QStringLiteral("delimiter=%2F&list-type=2&prefix=") + Encoded(prefix);
            },
            [&](const QByteArray& page) {
                QString token;
                ParseListPage(page, prefix, folder, out, token);
                return token;
            });
        return out;
    }

    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) override {
        CheckName(name);
        if (source.size() > MaxObjectSize)
            throw TransferError(Failure::Local, 0, QStringLiteral("larger than the store takes (5 TiB)"),
                                name);
        // A page's start says its character set; peeking leaves the source where it was.
        const QStringList headers = {QStringLiteral("Content-Type: ") + ContentTypeOf(name, source.peek(512)),
                                     QStringLiteral("Cache-Control: ") + cacheControlOf(name)};
        if (const std::optional<PartLayout> layout = PartsOf(source.size())) {
            uploadInParts(source, name, *layout, headers, progress, sink);
            return;
        }
        // One PUT is atomic: nobody sees a part of the object, so no temporary name is needed.
        Request q;
        q.method = QStringLiteral("PUT");
        q.url = urlOf(name);
        q.what = name;
        q.source = &source;
        q.progress = &progress;
        q.sink = &sink;
        q.headers = headers;
        const Reply r = perform(q);
        if (!ok(r)) fail(r, name);
    }

    void abortUnfinished(const QStringList& names) override {
        const QString prefix = StoreKey(target, QString());
        const QSet<QString> ours(names.cbegin(), names.cend());
        std::vector<std::pair<QString, QString>> found; // name, upload id
        QString keyMarker, idMarker;
        readPages(
            QStringLiteral("/"), MaxListingBytes,
            [&](const QString&) {
                // The query's names in their sorted order, as the signature has them.
                QString query;
                if (!keyMarker.isEmpty())
                    query += QStringLiteral("key-marker=") + Encoded(keyMarker) + QLatin1Char('&');
                query += QStringLiteral("prefix=") + Encoded(prefix);
                if (!idMarker.isEmpty()) query += QStringLiteral("&upload-id-marker=") + Encoded(idMarker);
                return query + QStringLiteral("&uploads=");
            },
            [&](const QByteArray& page) {
                bool truncated = false;
                ParseUploadsPage(page, prefix, ours, found, truncated, keyMarker, idMarker);
                return truncated ? keyMarker + QLatin1Char('\n') + idMarker : QString();
            });
        for (const auto& [name, id] : found)
            abortParts(name, id);
    }

private:
    // A listing read page by page: queryOf(token) is the query of the page a token starts ("" for
    // the first), readPage(body) reads one and gives the next page's token ("" at the end). One
    // deadline and one bound on the bytes for all the pages: a store that answers each quickly still
    // cannot go on for ever; nor can a token that comes round again, or pages without end.
    template <class Query, class Read>
    void readPages(const QString& what, qint64 maxBytes, Query queryOf, Read readPage) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(connection.readTimeout);
        QString token;
        QSet<QString> seen;
        qint64 read = 0;
        for (int page = 1;; ++page) {
            Request q;
            q.url = ServerRoot(target, connection) + QLatin1Char('?') + queryOf(token);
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
            token = readPage(r.body);
            if (token.isEmpty()) return;
            if (seen.contains(token))
                throw TransferError(Failure::Endless, 0, QStringLiteral("page %1").arg(page + 1), what);
            if (page >= MaxListingPages)
                throw TransferError(Failure::Endless, 0, QStringLiteral("> %1").arg(MaxListingPages), what);
            seen.insert(token);
        }
    }

    // One page of a ListMultipartUploads reply: the unfinished uploads of our names, and where the
    // next page starts.
    static void ParseUploadsPage(const QByteArray& xml, const QString& prefix, const QSet<QString>& ours,
                                 std::vector<std::pair<QString, QString>>& found, bool& truncated,
                                 QString& keyMarker, QString& idMarker) {
        BoundedXml x(xml);
        QXmlStreamReader& r = x.reader;
        QString key, id;
        while (x.next()) {
            if (r.isStartElement()) {
                if (r.name() == QLatin1String("Upload")) {
                    key.clear();
                    id.clear();
                } else if (r.name() == QLatin1String("Key")) {
                    key = x.text();
                } else if (r.name() == QLatin1String("UploadId")) {
                    id = x.text();
                } else if (r.name() == QLatin1String("IsTruncated")) {
                    truncated = x.text() == QLatin1String("true");
                } else if (r.name() == QLatin1String("NextKeyMarker")) {
                    keyMarker = x.text();
                } else if (r.name() == QLatin1String("NextUploadIdMarker")) {
                    idMarker = x.text();
                }
            } else if (r.isEndElement() && r.name() == QLatin1String("Upload")) {
                // Only the album's own names: another upload under the prefix may be someone's.
                if (id.isEmpty() || !key.startsWith(prefix)) continue;
                const QString name = key.mid(prefix.size());
                if (ours.contains(name)) found.emplace_back(name, id);
            }
        }
        x.check(QStringLiteral("/"));
    }

    // The parts of a large file on their way: shared by the connections that send them.
    struct PartRun {
        PartRun(const PartLayout& l, int jobs) : layout(l), etags(l.count), inFlight(jobs, 0) {}
        const PartLayout layout;
        std::mutex reading; // the source's: one read at a time, each at its own place
        std::mutex mutex;   // the rest
        int next = 0;
        std::vector<QByteArray> etags;
        std::vector<qint64> inFlight; // bytes of the part each connection sends now
        qint64 done = 0;              // bytes of the parts that arrived
        std::exception_ptr error;     // the first thing that went wrong
        std::atomic<bool> stop{false};

        void failWith(std::exception_ptr e) {
            std::lock_guard lock(mutex);
            if (!error) error = std::move(e);
            stop = true;
        }
    };

    // Like one PUT, the object appears whole or not at all: the store joins the parts only when told
    // to, and an upload given up is aborted, so no part of it stays (nor is paid for) on the store.
    void uploadInParts(QIODevice& source, const QString& name, const PartLayout& layout,
                       const QStringList& headers, const Progress& progress, const Sink& sink) {
        const QString uploadId = startParts(name, headers);
        try {
            const std::vector<QByteArray> etags = sendParts(source, name, uploadId, layout, progress, sink);
            finishParts(name, uploadId, etags);
        } catch (...) {
            abortParts(name, uploadId);
            throw;
        }
    }

    QString partsUrl(const QString& name, const QString& uploadId) const {
        return urlOf(name) + QStringLiteral("?uploadId=") + Encoded(uploadId);
    }

    QString startParts(const QString& name, const QStringList& headers) {
        Request q;
        q.method = QStringLiteral("POST");
        // "uploads=" rather than "uploads": the signature's canonical query has the "=".
        q.url = urlOf(name) + QStringLiteral("?uploads=");
        q.what = name;
        q.headers = headers;
        q.headers << QStringLiteral("Content-Length: 0");
        const Reply r = perform(q);
        if (!ok(r)) fail(r, name);
        const QString id = XmlField(r.body, QStringLiteral("UploadId"));
        if (id.isEmpty())
            throw TransferError(Failure::Refused, 0, QStringLiteral("no UploadId in the store's reply"),
                                name);
        return id;
    }

    // Sends every part over up to connection.partJobs connections (this one and more of its own),
    // each part tried again as the retry policy allows; the parts' ETags in order. The sink has the
    // whole file in order meanwhile, read beside the parts.
    std::vector<QByteArray> sendParts(QIODevice& source, const QString& name, const QString& uploadId,
                                      const PartLayout& layout, const Progress& progress, const Sink& sink) {
        const qint64 total = source.size();
        const int jobs = std::clamp(connection.partJobs, 1, layout.count);
        PartRun run(layout, jobs);
        {
            std::vector<std::jthread> connections;
            connections.reserve(static_cast<std::size_t>(jobs));
            for (int j = 0; j < jobs; ++j)
                connections.emplace_back([&, j] {
                    try {
                        std::unique_ptr<S3Folder> own;
                        if (j > 0) own = std::make_unique<S3Folder>(target, connection);
                        sendPartsOn(j == 0 ? *this : *own, j, run, source, name, uploadId, total, progress);
                    } catch (...) {
                        run.failWith(std::current_exception());
                    }
                });
            if (sink) {
                DeviceWindow whole(source, run.reading, 0, total);
                QByteArray block(UploadBlock, Qt::Uninitialized);
                for (qint64 n; !run.stop && (n = whole.read(block.data(), block.size())) > 0;)
                    sink(block.constData(), n);
            }
        }
        if (run.error) std::rethrow_exception(run.error);
        return std::move(run.etags);
    }

    // One connection's share of the parts: takes parts from run until none is left or it stops.
    void sendPartsOn(S3Folder& folder, int job, PartRun& run, QIODevice& source, const QString& name,
                     const QString& uploadId, qint64 total, const Progress& progress) {
        // The file's progress is every part's, told one at a time; false from it, or another
        // connection's failure, stops this part too.
        const Progress partProgress = [&](qint64 sent) {
            std::lock_guard lock(run.mutex);
            run.inFlight[static_cast<std::size_t>(job)] = sent;
            qint64 all = run.done;
            for (qint64 b : run.inFlight)
                all += b;
            if (progress && !progress(std::min(all, total))) run.stop = true;
            return !run.stop.load();
        };
        for (;;) {
            int index = 0;
            {
                std::lock_guard lock(run.mutex);
                if (run.stop || run.next >= run.layout.count) return;
                index = run.next++;
            }
            const qint64 size = run.layout.sizeOf(index, total);
            for (int attempt = 1;; ++attempt) {
                try {
                    DeviceWindow part(source, run.reading, run.layout.startOf(index), size);
                    Request q;
                    q.method = QStringLiteral("PUT");
                    // The query's names in their sorted order, as the signature has them.
                    q.url = urlOf(name) + QStringLiteral("?partNumber=%1&uploadId=").arg(index + 1) +
                            Encoded(uploadId);
                    q.what = name;
                    q.source = &part;
                    q.progress = &partProgress;
                    const Reply r = folder.perform(q);
                    if (!ok(r)) folder.fail(r, name);
                    if (r.etag.isEmpty())
                        throw TransferError(Failure::Refused, 0, QStringLiteral("a part without its ETag"),
                                            name);
                    std::lock_guard lock(run.mutex);
                    run.etags[static_cast<std::size_t>(index)] = r.etag;
                    run.done += size;
                    run.inFlight[static_cast<std::size_t>(job)] = 0;
                    break;
                } catch (const TransferError& e) {
                    if (run.stop) {
                        // Cancelled, or stopped by another part's failure (which is the one told).
                        run.failWith(std::make_exception_ptr(
                            TransferError(Failure::Cancelled, e.code(), e.detail(), name)));
                        return;
                    }
                    if (!connection.retry || !connection.retry->retries(attempt, e)) throw;
                    std::lock_guard lock(run.mutex);
                    run.inFlight[static_cast<std::size_t>(job)] = 0;
                }
            }
        }
    }

    void finishParts(const QString& name, const QString& uploadId, const std::vector<QByteArray>& etags) {
        QByteArray xml = "<CompleteMultipartUpload>";
        for (std::size_t i = 0; i < etags.size(); ++i)
            xml += "<Part><PartNumber>" + QByteArray::number(static_cast<qulonglong>(i + 1)) +
                   "</PartNumber><ETag>" + QString::fromLatin1(etags[i]).toHtmlEscaped().toUtf8() +
                   "</ETag></Part>";
        xml += "</CompleteMultipartUpload>";
        Request q;
        q.method = QStringLiteral("POST");
        q.url = partsUrl(name, uploadId);
        q.what = name;
        q.body = xml;
        q.headers = {QStringLiteral("Content-Type: application/xml")};
        const Reply r = perform(q);
        // The store may answer 200 and only then find it cannot join the parts: the body says so.
        if (!ok(r) || !XmlField(r.body, QStringLiteral("Code")).isEmpty()) fail(r, name);
    }

    // Best effort: a store that cannot be reached now keeps the parts until its own clean-up rule.
    void abortParts(const QString& name, const QString& uploadId) noexcept {
        try {
            Request q;
            q.method = QStringLiteral("DELETE");
            q.url = partsUrl(name, uploadId);
            q.what = name;
            q.deadline = std::chrono::seconds(connection.readTimeout);
            for (int attempt = 1;; ++attempt) {
                try {
                    const Reply r = perform(q);
                    // Gone already (404 NoSuchUpload) is as good as aborted.
                    if (ok(r) || r.status == 404) return;
                    fail(r, name);
                } catch (const TransferError& e) {
                    if (!connection.retry || !connection.retry->retries(attempt, e)) return;
                }
            }
        } catch (...) {
        }
    }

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
