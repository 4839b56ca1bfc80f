// What WebDAV and S3 share: requests over libcurl's HTTP on one kept-open connection, their replies
// bounded, and XML replies read with a bound on their depth.
#pragma once

#include "publish/curl_session.h"
#include "publish/remote.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <chrono>

namespace pictora::publish {

// What an error reply may say of itself; more is not kept.
inline constexpr qint64 MaxReplyBytes = 64 * 1024;

// An XML reply read token by token, never deeper than MaxDepth elements: a reply nested deeper than
// any real one (WebDAV's go six deep, S3's three) is given up before it costs anything.
class BoundedXml {
public:
    static constexpr int MaxDepth = 32;
    explicit BoundedXml(const QByteArray& xml) : reader(xml) {}
    // Reads the next token; false at the end, on an error, or past MaxDepth.
    bool next();
    // The text of the element just started, which it reads to its end.
    QString text();
    // Throws for a reply that could not be read whole (Failure::TooDeep or Failure::Refused), naming
    // what it listed.
    void check(const QString& what) const;

    QXmlStreamReader reader;

private:
    int depth_ = 0;
    bool tooDeep_ = false;
};

// The text of an element of an XML error reply (S3's <Code>, <Message>); empty when it has none.
QString XmlField(const QByteArray& xml, const QString& element);

// Shared by WebDAV and S3: one request at a time on one kept-open connection.
class HttpFolder : public RemoteFolder {
public:
    HttpFolder(const Target& t, const Connection& c) : target(t), connection(c) {}

    std::optional<QByteArray> download(const QString& name, qint64 maxBytes) override;
    void remove(const QString& name) override;

protected:
    struct Reply {
        long status = 0;
        QByteArray body;
        int retryAfter = 0; // seconds, as the server asked
        QByteArray etag;    // the ETag header, as sent (quotes and all)
    };
    struct Request {
        QString method = QStringLiteral("GET");
        QString url;
        QStringList headers;
        QString what; // the name the request is about, for messages
        qint64 maxBytes = MaxReplyBytes;
        std::chrono::milliseconds deadline{}; // zero: as long as it keeps moving
        QByteArray body;                      // sent (from memory) when there is no source
        QIODevice* source = nullptr;          // sent as the request's body
        const Progress* progress = nullptr;
        const Sink* sink = nullptr;
    };

    QString urlOf(const QString& name) const { return ServerUrl(target, connection, name); }
    // Sets the login of a request.
    virtual void authenticate(CurlList& headers) = 0;
    // Whether a reply says there is no such file (rather than that something else is wrong).
    virtual bool isMissing(const Reply& r) const { return r.status == 404; }
    // The failure an unsuccessful reply means.
    virtual Failure failureOf(const Reply& r) const { return ClassifyHttpStatus(r.status); }

    // Runs a request; a connection that fails throws, any HTTP status is returned.
    Reply perform(const Request& q);
    [[noreturn]] void fail(const Reply& r, const QString& what) const;
    static bool ok(const Reply& r) { return r.status >= 200 && r.status < 300; }

    Target target;
    Connection connection;
    CurlSession session;
};

} // namespace pictora::publish
