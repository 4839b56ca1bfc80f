// One remote album folder reached over FTP, FTP with explicit TLS or SFTP, through libcurl.
#pragma once

#include "publish/manifest.h"

#include <QByteArray>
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

// Parses ftp://, ftps:// (explicit TLS) and sftp:// addresses; nullopt for anything else.
std::optional<Target> ParseTarget(const QString& address);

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
    Lost,      // the connection broke during a transfer: try again
    File,      // this file could not be stored: try again, then go on with the next
    NotFound,  // no such remote file or folder
    Cancelled, // the user cancelled
};

class TransferError : public std::runtime_error {
public:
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

    // The files of a sub-folder ("" for the album folder), name -> size; nullopt when it does not exist.
    std::optional<Listing> list(const QString& folder);
    // A remote file's contents; nullopt when it does not exist.
    std::optional<QByteArray> download(const QString& name);
    // Sends a local file (or bytes) under name: to name + PartSuffix, renamed into place when whole.
    // Missing folders are created.
    void upload(const QString& localPath, const QString& name, const Progress& progress);
    void uploadBytes(const QByteArray& bytes, const QString& name);
    void remove(const QString& name);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The listing lines of a remote folder ("ls -l" form, as FTP servers and SFTP give them) as files.
Listing ParseListing(const QByteArray& text, const QString& folder);

} // namespace pictora::publish
