// One remote album folder, reached through libcurl: over FTP, FTP with explicit TLS or SFTP, WebDAV
// over HTTP or HTTPS, or in an S3-compatible object store.
#pragma once

#include "publish/manifest.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pictora::publish {

enum class Protocol { Ftp, Ftps, Sftp, Dav, Davs, S3 };

// Where the album goes. The address's user name and password (if any) are taken out of it at once:
// what is ever shown of a target is its address without them.
struct Target {
    Protocol protocol = Protocol::Ftp;
    QString host;          // as written in the address (a bracketed IPv6 address keeps its brackets);
                           // S3: the bucket
    int port = 0;          // 0: the protocol's own
    QStringList folder;    // the remote folder's path segments, decoded (for SFTP "~" stands for home)
    bool absolute = false; // FTP: the path starts at the server's root rather than the login folder
    QString user;          // S3: the access key's id
    QString password;      // S3: the secret access key

    QString display() const; // scheme://host[:port]/folder, no user information
};

// Parses ftp://, ftps:// (explicit TLS), sftp://, dav:// (WebDAV over HTTP), davs:// (over HTTPS) and
// s3://BUCKET/PREFIX addresses; nullopt for anything else. The user
// part ends at the last "@" before the path, so a password may hold "@".
std::optional<Target> ParseTarget(const QString& address);

// An address as typed, with its user part (and any password in it) taken out, for messages about an
// address that could not be parsed.
QString AddressWithoutLogin(const QString& address);

struct Connection {
    QString caFile;          // FTPS, DAVS, S3 over https: certificates to trust besides the system's
    QString knownHosts;      // SFTP: the known host keys (default ~/.ssh/known_hosts)
    QString privateKey;      // SFTP: a key to log in with instead of (or before) the password
    int connectTimeout = 20; // seconds
    int stallTimeout = 30;   // seconds without a byte moving before a transfer is given up
    // S3: where the store is (empty: AWS in the region), its region, whether the bucket goes into
    // the path rather than the host name, and the session token of temporary credentials.
    QString endpoint;
    QString region = QStringLiteral("us-east-1");
    bool pathStyle = false;
    QString sessionToken;
    // S3: the Cache-Control of every object (empty: pages a short while, everything else long).
    QString cacheControl;
};

// What went wrong, as far as what to do next is concerned.
enum class Failure {
    Login,     // the server refused the credentials: stop
    Connect,   // the server cannot be reached: stop
    Security,  // TLS or host key: stop
    Lost,      // the connection broke, timed out, or the server said "not now" (4xx): try again
    Denied,    // permission denied: stop, no other file will fare better
    NoFolder,  // a folder is missing and cannot be made: stop
    Full,      // the server's disk or the account's quota is full: stop
    Refused,   // any other lasting refusal (5xx): stop
    Local,     // this file, on our side (unreadable, a name we will not send): go on with the next
    NotFound,  // no such remote file or folder
    TooLarge,  // a download or listing beyond its bound
    Cancelled, // the user cancelled
};

// Whether a failure may go away when the same thing is tried again.
inline bool IsTransient(Failure f) {
    return f == Failure::Lost;
}
// Whether a failure ends the whole upload at once.
bool StopsUpload(Failure f);

// The failure a libcurl result means; for FTP with the server's last reply code (0 when none).
Failure ClassifyFailure(int curlCode, long replyCode);
// The failure an HTTP status (of a request libcurl completed) means.
Failure ClassifyHttpStatus(long status);

class TransferError : public std::runtime_error {
public:
    // detail: the server's own words where it gave any, else libcurl's.
    TransferError(Failure failure, int code, const QString& detail, const QString& name = {})
        : std::runtime_error(detail.toStdString()), failure_(failure), code_(code), detail_(detail),
          name_(name) {}
    Failure failure() const { return failure_; }
    int code() const { return code_; }
    const QString& detail() const { return detail_; }
    const QString& name() const { return name_; } // the remote file or folder it happened to

private:
    Failure failure_;
    int code_;
    QString detail_;
    QString name_;
};

// Bytes sent of the current file; returns false to cancel.
using Progress = std::function<bool(qint64 sent)>;

// The album's folder on the server, whatever the kind of server. One object holds one connection and
// is used by one thread at a time.
class RemoteFolder {
public:
    virtual ~RemoteFolder() = default;

    // Every name below is relative to the album folder and must pass IsContainedName; any other is
    // refused (Failure::Local) before anything reaches the server.

    // The files of a sub-folder ("" for the album folder), name -> size; nullopt when it does not exist.
    // A listing of more than maxBytes fails with Failure::TooLarge.
    virtual std::optional<Listing> list(const QString& folder, qint64 maxBytes = MaxListingBytes) = 0;
    // A remote file's contents; nullopt when it does not exist. More than maxBytes: Failure::TooLarge,
    // having held no more than that.
    virtual std::optional<QByteArray> download(const QString& name, qint64 maxBytes) = 0;
    // Sends a local file (or bytes) under name, so that nobody ever sees a part of it there: to
    // name + PartSuffix renamed into place when whole, or (object stores) in one atomic PUT. Missing
    // folders are created. Every byte that goes out passes through sink first, when given.
    using Sink = std::function<void(const char* data, qint64 size)>;
    virtual void upload(QIODevice& source, const QString& name, const Progress& progress,
                        const Sink& sink = {}) = 0;
    void uploadBytes(const QByteArray& bytes, const QString& name);
    virtual void remove(const QString& name) = 0;

    static constexpr qint64 MaxListingBytes = qint64{32} << 20;
};

// The folder for a target, over its own kind of connection (nothing is sent before the first call).
std::unique_ptr<RemoteFolder> OpenRemote(const Target& target, const Connection& connection);

// The Content-Type a file of the album is served with (pages in the code page they are written in).
QString ContentTypeOf(const QString& name);

// A WebDAV PROPFIND reply (depth 1) on folder (the album's sub-folder, "" for itself) whose decoded
// path on the server is folderPath: the files right in it, their names checked like every other.
Listing ParseDavListing(const QByteArray& xml, const QString& folderPath, const QString& folder);

// The listing lines of a remote folder ("ls -l" form, as FTP servers and SFTP give them) as files.
Listing ParseListing(const QByteArray& text, const QString& folder);

} // namespace pictora::publish
