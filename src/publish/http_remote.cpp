/*
 * Carries out HTTP requests on a shared libcurl session and turns their outcome into bytes, a
 * missing-file answer or a TransferError. An operation checks the name, fills a Request and hands
 * it to perform, which throws when the transfer breaks but returns whatever status the server
 * gave. The operation then judges that status, and fail picks the server's own words out of the
 * reply through XmlField and BoundedXml. The session is reused, so one request must finish before
 * the next begins.
 */
#include "publish/http_remote.h"

#include "publish/album_contents.h"
#include "publish/remote_names.h"

#include <QFile>
#include <QHash>

namespace pictora::publish {

// Depth goes up on a start tag and down on an end tag, so siblings do not add up; the 33rd open
// element stops the reading. tooDeep_ then stays set, though the reader itself has no error, and
// check tells this from a normal end.
bool BoundedXml::next() {
    if (tooDeep_ || reader.atEnd()) return false;
    reader.readNext();
    if (reader.isStartElement() && ++depth_ > MaxDepth) {
        tooDeep_ = true;
        return false;
    }
    if (reader.isEndElement()) --depth_;
    return !reader.hasError() && !reader.atEnd();
}

// readElementText stops on the matching end tag, which next() then does not see. Without the
// decrement a flat list would gain one level per text read and run into MaxDepth.
QString BoundedXml::text() {
    QString t = reader.readElementText();
    --depth_; // its end is read too
    return t;
}

void BoundedXml::check(const QString& what) const {
    // Tested first, because giving up on depth leaves the reader without an error. A reply cut off
    // in the middle is a reader error and ends as Refused.
    if (tooDeep_) throw TransferError(Failure::TooDeep, 0, QStringLiteral("> %1").arg(MaxDepth), what);
    if (reader.hasError())
        throw TransferError(Failure::Refused, 0,
                            QStringLiteral("an unreadable listing: ") + reader.errorString(), what);
}

// The first match wins. check is not called, so a body that is not XML gives an empty string, not
// an exception that would hide the HTTP status.
QString XmlField(const QByteArray& xml, const QString& element) {
    BoundedXml x(xml);
    while (x.next())
        if (x.reader.isStartElement() && x.reader.name() == element) return x.text().trimmed();
    return {};
}

std::optional<QByteArray> HttpFolder::download(const QString& name, qint64 maxBytes) {
    CheckName(name);
    Request q;
    q.url = urlOf(name);
    q.what = name;
    q.maxBytes = maxBytes;
    q.deadline = std::chrono::seconds(connection.readTimeout);
    const Reply r = perform(q);
    if (isMissing(r)) return std::nullopt;
    if (!ok(r)) fail(r, name);
    return r.body;
}

// With no deadline set, perform takes the one UploadDeadline gives for zero bytes. Unlike in
// download, a 404 goes to fail.
void HttpFolder::remove(const QString& name) {
    CheckName(name);
    Request q;
    q.method = QStringLiteral("DELETE");
    q.url = urlOf(name);
    q.what = name;
    const Reply r = perform(q);
    if (!ok(r)) fail(r, name);
}

namespace {
// Keeps the ETag header of a reply (an object store names a sent part by it); the rest are not needed.
size_t KeepEtag(char* data, size_t size, size_t count, void* user) {
    // The array borrows libcurl's buffer, which is valid only during the call; mid past the colon
    // makes the copy that is kept. A later ETag line replaces an earlier one.
    const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(size * count));
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare("etag", Qt::CaseInsensitive) == 0)
        *static_cast<QByteArray*>(user) = line.mid(colon + 1).trimmed().left(256);
    return size * count;
}
} // namespace

// libcurl keeps bare pointers to got, etag, src and the request's body, so these must live until
// session.run returns. It copies option strings such as the CA path, so temporaries will do there.
HttpFolder::Reply HttpFolder::perform(const Request& q) {
    const qint64 sending = q.source ? q.source->size() : q.body.size();
    session.prepare(q.url, connection,
                    q.deadline > std::chrono::milliseconds::zero() ? q.deadline
                                                                   : UploadDeadline(connection, sending));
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
    QByteArray etag;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepEtag);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &etag);
    QIODevice* source = q.source;
    Source src{source, q.sink};
    // These branches settle the verb libcurl picks by itself: NOBODY gives HEAD, UPLOAD gives PUT,
    // POSTFIELDS gives POST, none of them GET.
    if (q.method == QLatin1String("HEAD")) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (source) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadSource);
        curl_easy_setopt(curl, CURLOPT_READDATA, &src);
        // Lets libcurl rewind the source when it must send the body again, as after a reused
        // connection proves closed.
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, SeekSource);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &src);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source->size()));
        // The server's answer to the headers is as good as to the body: no waiting for "100".
        headers.add(QStringLiteral("Expect:"));
    } else if (!q.body.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(q.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, q.body.constData());
    }
    // Names the verb where libcurl's own would be wrong: remove's DELETE would go out as GET, a
    // PUT with its body in memory as POST.
    if (q.method != QLatin1String("GET") && q.method != QLatin1String("HEAD") &&
        !(source && q.method == QLatin1String("PUT")))
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, q.method.toLatin1().constData());
    if (q.progress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, q.progress);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    const CURLcode rc = session.run(q.progress);
    if (rc != CURLE_OK) {
        if (got.overflow)
            throw TransferError(Failure::TooLarge, rc, QStringLiteral("more than %1 bytes").arg(q.maxBytes),
                                q.what);
        throw TransferError(session.failureOf(rc, 0), rc, session.errorText(rc), q.what);
    }
    Reply r;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    // Capped at a day: 120 seconds stay 120, 200000 become 86400.
    curl_off_t wait = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0)
        r.retryAfter = static_cast<int>(std::min<curl_off_t>(wait, 24 * 3600));
    r.body = std::move(got.bytes);
    r.etag = std::move(etag);
    return r;
}

// A 403 with Code AccessDenied and Message Denied reads "HTTP 403 AccessDenied: Denied"; without
// these elements it is just "HTTP 403".
void HttpFolder::fail(const Reply& r, const QString& what) const {
    QString detail = QStringLiteral("HTTP %1").arg(r.status);
    const QString code = XmlField(r.body, QStringLiteral("Code"));
    const QString message = XmlField(r.body, QStringLiteral("Message"));
    if (!code.isEmpty()) detail += QLatin1Char(' ') + code;
    if (!message.isEmpty()) detail += QStringLiteral(": ") + message.left(300);
    throw TransferError(failureOf(r), 0, detail, what, r.retryAfter);
}

QString ContentTypeOf(const QString& name, const QByteArray& start) {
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
        // Clips and their web copies: a browser plays a video only when it is served as one.
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("m4v"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("mts"), QStringLiteral("video/mp2t")},
        {QStringLiteral("m2ts"), QStringLiteral("video/mp2t")},
        {QStringLiteral("3gp"), QStringLiteral("video/3gpp")},
        {QStringLiteral("wmv"), QStringLiteral("video/x-ms-wmv")},
        {QStringLiteral("mpg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // Covers a name without a dot (-1 <= -1) and a dot that belongs to a folder: in a.b/file the
    // dot is at 1, the slash at 3.
    if (dot <= slash) return QStringLiteral("application/octet-stream");
    const QString type = types.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
    // A charset in the header outranks the page's own declaration, so a UTF-8 page must not go out
    // under the table's windows-1251.
    if (type.startsWith(QLatin1String("text/html")) && PageIsUtf8(start))
        return QStringLiteral("text/html; charset=utf-8");
    return type;
}

} // namespace pictora::publish
