// The album folder on a WebDAV share.
#include "publish/http_remote.h"
#include "publish/remote_names.h"

#include <QSet>
#include <QUrl>

namespace pictora::publish {

Listing ParseDavListing(const QByteArray& xml, const QString& folderPath, const QString& folder) {
    Listing out;
    QString dir = folderPath;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    BoundedXml x(xml);
    QXmlStreamReader& r = x.reader;
    QString href, length;
    bool collection = false;
    while (x.next()) {
        if (r.isStartElement()) {
            const auto n = r.name();
            if (n == QLatin1String("response")) {
                href.clear();
                length.clear();
                collection = false;
            } else if (n == QLatin1String("href")) {
                href = x.text().trimmed();
            } else if (n == QLatin1String("getcontentlength")) {
                length = x.text().trimmed();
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
    x.check(folder.isEmpty() ? QStringLiteral("/") : folder);
    return out;
}

namespace {

class DavFolder final : public HttpFolder {
public:
    using HttpFolder::HttpFolder;

    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override {
        if (!folder.isEmpty()) CheckName(folder);
        Request q;
        q.method = QStringLiteral("PROPFIND");
        q.url = urlOf(folder.isEmpty() ? folder : folder + QLatin1Char('/'));
        q.headers = {QStringLiteral("Depth: 1"), QStringLiteral("Content-Type: application/xml")};
        q.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                 "<D:resourcetype/><D:getcontentlength/></D:prop></D:propfind>";
        q.what = folder.isEmpty() ? QStringLiteral("/") : folder;
        q.maxBytes = maxBytes;
        q.deadline = std::chrono::seconds(connection.readTimeout);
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
        QString url = ServerRoot(target, connection);
        QString done;
        for (const QString& seg : path) {
            url += EncodedPath(seg) + QLatin1Char('/');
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

} // namespace

std::unique_ptr<RemoteFolder> OpenDav(const Target& target, const Connection& connection) {
    return std::make_unique<DavFolder>(target, connection);
}

} // namespace pictora::publish
