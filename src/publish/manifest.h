// The list the uploader keeps on the server beside the album: the size and content hash of every
// file it put there, so that a later upload sends only what changed.
#pragma once

#include "publish/album_contents.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pictora::publish {

// The manifest's name in the remote album folder.
inline constexpr const char* ManifestName = ".pictora-manifest.json";
// What a file is called on the server while it is on its way.
inline constexpr const char* PartSuffix = ".pictora-part";

struct FileStamp {
    qint64 size = 0;
    QByteArray sha256; // hexadecimal
    bool operator==(const FileStamp&) const = default;
};

using Manifest = QHash<QString, FileStamp>;

// The most of a manifest that is ever read: an album of 2000 pictures needs well under 1 MiB.
inline constexpr qint64 MaxManifestBytes = qint64{8} << 20;

QByteArray WriteManifest(const Manifest& manifest);
// nullopt for bytes that are not a manifest of ours. Entries whose name fails the containment rule,
// or whose size or hash is not one we could have written, are dropped; ignored counts them.
std::optional<Manifest> ReadManifest(const QByteArray& bytes, int* ignored = nullptr);

// How many folders (the album folder itself included) the names lie in.
int FolderCount(const QStringList& names);

// SHA-256 as the manifest records it, computed by OpenSSL: an album is hashed as it goes out, and a
// portable implementation would take longer than the sending on a fast line.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const char* data, qint64 size);
    QByteArray hex(); // the digest in hexadecimal; ends the hashing

private:
    void* ctx_;
};

// The SHA-256 of a file's contents (hexadecimal); empty when it cannot be read, or when cancelled
// (asked between blocks) says yes.
QByteArray HashFile(const QString& path, const std::function<bool()>& cancelled = {});

// The remote folders' files that an upload found, by name relative to the album folder.
using Listing = QHash<QString, qint64>; // name -> size

struct UploadPlan {
    std::vector<std::size_t> send;      // indices into the album's files
    std::vector<std::size_t> unchanged; // already on the server, same size and hash
    QStringList remove;                 // old files of ours to delete (only when asked)
    QStringList leftovers;              // parts of an interrupted upload
    qint64 bytesToSend = 0;
};

// A file is left out only when the manifest knows it with its size and hash and the listing shows
// it on the server with that size; without a manifest everything is sent. Only files the manifest
// records (that is, files this uploader sent) and the listing shows are ever removed, and only when
// deleteOld is set. A stamp without a hash means "not known yet": such a file is sent.
UploadPlan PlanUpload(const std::vector<AlbumFile>& files, const std::vector<FileStamp>& stamps,
                      const std::optional<Manifest>& manifest, const Listing& listing, bool deleteOld);

// The folders (relative, "" for the album folder itself) that hold the album's files.
QStringList FoldersOf(const std::vector<AlbumFile>& files);
// The same of any relative names (a manifest's), each folder once, in the order first named.
QStringList FoldersOf(const QStringList& names);

} // namespace pictora::publish
