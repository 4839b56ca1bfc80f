// One remote album folder, reached through libcurl: over FTP, FTP with explicit TLS or SFTP, WebDAV
// over HTTP or HTTPS, or in an S3-compatible object store; or a folder on this machine.
#pragma once

#include "publish/failures.h"
#include "publish/manifest.h"
#include "publish/target.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pictora::publish {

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
    // A listing of more than maxBytes fails with Failure::TooLarge, one that takes longer than the
    // connection's readTimeout (all its pages) with Failure::Slow, one of more than MaxListingPages
    // pages or whose next-page token comes round again with Failure::Endless.
    virtual std::optional<Listing> list(const QString& folder, qint64 maxBytes = MaxListingBytes) = 0;
    // A remote file's contents; nullopt when it does not exist (and only then: a refusal throws).
    // More than maxBytes: Failure::TooLarge, having held no more than that; longer than the
    // connection's readTimeout: Failure::Slow.
    virtual std::optional<QByteArray> download(const QString& name, qint64 maxBytes) = 0;
    // Sends a local file (or bytes) under name, so that nobody ever sees a part of it there: to
    // name + PartSuffix renamed into place when whole, or (object stores) in one atomic PUT. Missing
    // folders are created. Every byte that goes out passes through sink first, when given.
    using Sink = std::function<void(const char* data, qint64 size)>;
    virtual void upload(QIODevice& source, const QString& name, const Progress& progress,
                        const Sink& sink = {}) = 0;
    void uploadBytes(const QByteArray& bytes, const QString& name);
    virtual void remove(const QString& name) = 0;
    // Gives up what an upload broken off (the program killed, the line gone for good) left unfinished
    // under any of the names: an object store's multipart uploads, whose parts would otherwise stay,
    // unseen and paid for. Throws TransferError when the server cannot say what it holds.
    virtual void abortUnfinished(const QStringList& /*names*/) {}

    static constexpr qint64 MaxListingBytes = qint64{32} << 20;
    // Pages of one folder's listing: a million objects at the stores' thousand a page.
    static constexpr int MaxListingPages = 1000;
};

// The folder for a target, over its own kind of connection (nothing is sent before the first call).
std::unique_ptr<RemoteFolder> OpenRemote(const Target& target, const Connection& connection);
// Each kind of remote, in its own file.
std::unique_ptr<RemoteFolder> OpenFileTransfer(const Target& target,
                                               const Connection& connection); // FTP, FTPS, SFTP
std::unique_ptr<RemoteFolder> OpenDav(const Target& target, const Connection& connection);
std::unique_ptr<RemoteFolder> OpenStore(const Target& target, const Connection& connection); // S3
std::unique_ptr<RemoteFolder> OpenLocalFolder(const Target& target); // a folder on this machine

// The Content-Type a file of the album is served with (pages in the code page they are written in, by
// what the start of the file says: see PageIsUtf8).
QString ContentTypeOf(const QString& name, const QByteArray& start = {});

// A WebDAV PROPFIND reply (depth 1) on folder (the album's sub-folder, "" for itself) whose decoded
// path on the server is folderPath: the files right in it, their names checked like every other.
// Throws TransferError for a reply that cannot be read or is nested deeper than any real one.
Listing ParseDavListing(const QByteArray& xml, const QString& folderPath, const QString& folder);

// The listing of a remote folder as files: "ls -l" lines (as most FTP servers and SFTP give them),
// DOS-style lines ("12-18-26  02:15PM  12345 name", as IIS gives them) and MLSD lines
// ("type=file;size=12345; name"), mixed as they come.
Listing ParseListing(const QByteArray& text, const QString& folder);

// Whether an FTP server's reply to FEAT offers MLSD (it names MLST, whose listing form MLSD is).
bool OffersMlsd(const QByteArray& featReply);

} // namespace pictora::publish
