// Where an album goes and how it is reached: the parsed address, the connection's settings, and the
// one place that turns them into the addresses libcurl is given.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pictora::publish {

class RetryPolicy;

enum class Protocol { Ftp, Ftps, Sftp, Dav, Davs, S3, Local };

// Where the album goes. The address's user name and password (if any) are taken out of it at once:
// what is ever shown of a target is its address without them.
struct Target {
    Protocol protocol = Protocol::Ftp;
    QString host;          // as written in the address (a bracketed IPv6 address keeps its brackets);
                           // S3: the bucket
    int port = 0;          // 0: the protocol's own
    QStringList folder;    // the remote folder's path segments, decoded (for SFTP "~" stands for home;
                           // a local folder: its absolute path's)
    bool absolute = false; // FTP: the path starts at the server's root rather than the login folder
    QString user;          // S3: the access key's id
    QString password;      // S3: the secret access key

    QString display() const; // scheme://host[:port]/folder, no user information
};

// Parses ftp://, ftps:// (explicit TLS), sftp://, dav:// (WebDAV over HTTP), davs:// (over HTTPS) and
// s3://BUCKET/PREFIX addresses, and a folder on this machine (file:///path or a plain absolute path);
// nullopt for anything else, a port outside 1..65535 included. The user part ends at the last "@"
// before the path, so a password may hold "@".
std::optional<Target> ParseTarget(const QString& address);

// An address as typed, with its user part (and any password in it) taken out, for messages about an
// address that could not be parsed.
QString AddressWithoutLogin(const QString& address);

struct Connection {
    QString caFile;          // FTPS, DAVS, S3 over https: certificates to trust besides the system's
    QString knownHosts;      // SFTP: the known host keys (default ~/.ssh/known_hosts)
    QString privateKey;      // SFTP: a key to log in with instead of (or before) the password
    int connectTimeout = 20; // seconds
    // A request that moves fewer than minRate bytes a second on average over the last stallTimeout
    // seconds is given up: a server that trickles cannot keep us waiting.
    int stallTimeout = 30; // seconds
    int minRate = 1024;    // bytes a second
    // The most a listing (all its pages) or the manifest's download may take, however fast it moves.
    int readTimeout = 90; // seconds
    // S3: where the store is (empty: AWS in the region), its region, whether the bucket goes into
    // the path rather than the host name, and the session token of temporary credentials.
    QString endpoint;
    QString region = QStringLiteral("us-east-1");
    bool pathStyle = false;
    QString sessionToken;
    // S3: the Cache-Control of every object (empty: pages a short while, everything else long).
    QString cacheControl;
    // S3: connections that send the parts of one large file side by side (the upload's --jobs).
    int partJobs = 1;
    // When and how often a failed request is tried again; shared by every connection of an upload.
    // None: every request is tried once.
    std::shared_ptr<RetryPolicy> retry;
};

// A text percent-encoded whole: every byte of its UTF-8 but the unreserved ones as %HH, "/" included.
QString Encoded(const QString& text);

// A name's segments, each percent-encoded: every byte of the UTF-8 name but the unreserved ones as
// %HH, which libcurl and HTTP servers decode back to exactly these bytes.
QString EncodedPath(const QString& name);

// The server's top: scheme://host[:port]/ (S3: the bucket's address, path style or by host name).
QString ServerRoot(const Target& target, const Connection& connection);

// The address of a name of the album folder ("" for the folder itself, then ending in "/"; a name
// ending in "/" is a folder and keeps it).
QString ServerUrl(const Target& target, const Connection& connection, const QString& name);

// S3: the key of a name of the album folder (the prefix's segments, then the name; the folder
// itself: the prefix with its "/").
QString StoreKey(const Target& target, const QString& name);

} // namespace pictora::publish
