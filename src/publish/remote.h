// One remote album folder reached over FTP, FTP with explicit TLS or SFTP, through libcurl.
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

enum class Protocol { Ftp, Ftps, Sftp };

// Where the album goes. The address's user name and password (if any) are taken out of it at once:
// what is ever shown of a target is its address without them.
struct Target {
    Protocol protocol = Protocol::Ftp;
    QString host;          // as written in the address (a bracketed IPv6 address keeps its brackets)
    int port = 0;          // 0: the protocol's own
    QStringList folder;    // the remote folder's path segments, decoded (for SFTP "~" stands for home)
    bool absolute = false; // FTP: the path starts at the server's root rather than the login folder
    QString user;
    QString password;

    QString display() const; // scheme://host[:port]/folder, no user information
};

// Parses ftp://, ftps:// (explicit TLS) and sftp:// addresses; nullopt for anything else. The user
// part ends at the last "@" before the path, so a password may hold "@".
std::optional<Target> ParseTarget(const QString& address);

// An address as typed, with its user part (and any password in it) taken out, for messages about an
// address that could not be parsed.
QString AddressWithoutLogin(const QString& address);

struct Connection {
    QString caFile;          // FTPS: certificates to trust besides the system's
    QString knownHosts;      // SFTP: the known host keys (default ~/.ssh/known_hosts)
    QString privateKey;      // SFTP: a key to log in with instead of (or before) the password
    int connectTimeout = 20; // seconds
    int stallTimeout = 30;   // seconds without a byte moving before a transfer is given up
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

class RemoteFolder {
public:
    RemoteFolder(const Target& target, const Connection& connection);
    ~RemoteFolder();
    RemoteFolder(const RemoteFolder&) = delete;
    RemoteFolder& operator=(const RemoteFolder&) = delete;

    // Every name below is relative to the album folder and must pass IsContainedName; any other is
    // refused (Failure::Local) before anything reaches the server.

    // The files of a sub-folder ("" for the album folder), name -> size; nullopt when it does not exist.
    // A listing of more than maxBytes fails with Failure::TooLarge.
    std::optional<Listing> list(const QString& folder, qint64 maxBytes = MaxListingBytes);
    // A remote file's contents; nullopt when it does not exist. More than maxBytes: Failure::TooLarge,
    // having held no more than that.
    std::optional<QByteArray> download(const QString& name, qint64 maxBytes);
    // Sends a local file (or bytes) under name: to name + PartSuffix, renamed into place when whole.
    // Missing folders are created. Every byte that goes out passes through sink first, when given.
    using Sink = std::function<void(const char* data, qint64 size)>;
    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink = {});
    void uploadBytes(const QByteArray& bytes, const QString& name);
    void remove(const QString& name);

    static constexpr qint64 MaxListingBytes = qint64{32} << 20;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The listing lines of a remote folder ("ls -l" form, as FTP servers and SFTP give them) as files.
Listing ParseListing(const QByteArray& text, const QString& folder);

} // namespace pictora::publish
