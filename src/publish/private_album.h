// A private album: the album as it is published when nobody but the holders of its password may see
// any of it. Every page, thumbnail, picture and the list of the album's files goes encrypted with
// AES-256-GCM under opaque names; beside them lie only an unlock page, our script that opens the album
// in the browser, and the key file, in which a random album key is wrapped by a key derived from the
// password (PBKDF2-SHA256). The album folder on disk is never changed: files are encrypted as they go.
#pragma once

#include "publish/album_contents.h"
#include "publish/publisher.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <future>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace pictora::publish {

// The names beside the opaque files.
inline constexpr const char* PrivateScriptName = "pictora-private.js";
inline constexpr const char* KeyFileName = "pictora-key.js";
// What the list of the album's files is called in progress and reports (it has no name of its own).
inline constexpr const char* ListShownName = "[album list]";
// What the key derivation costs a guesser per password (and the owner once per unlock).
inline constexpr int KeyIterations = 600000;
inline constexpr int SaltBytes = 16;
// The most of a key file that is ever read.
inline constexpr qint64 MaxKeyFileBytes = 64 * 1024;

// The album's secret and the keys derived from it: one for the files, one for their names, one for
// what the manifest records of them. Safe to use from several threads at once.
class AlbumKey {
public:
    static AlbumKey Fresh();
    // nullopt unless key is 32 bytes.
    static std::optional<AlbumKey> FromRaw(const QByteArray& key);

    const QByteArray& raw() const { return key_; }
    // The opaque name a file of the album goes under (stable for as long as the key is).
    QString opaqueName(const QString& clearName) const;
    // The opaque name of the album's list of files.
    QString listName() const;
    // A file's bytes as they go to the server: a script that hands our script the encrypted bytes, so
    // that a page opened from file:// (where nothing may be fetched) reads it too.
    QByteArray sealedFile(const QByteArray& clear, const QString& opaqueName) const;
    // The clear bytes of a sealed file; nullopt when it is damaged, not of this key, or not of that name.
    std::optional<QByteArray> openFile(const QByteArray& sealed, const QString& opaqueName) const;
    // What the manifest records of a file: a hash of its clear bytes' hash under the album key, so the
    // manifest says nothing of the clear file and a fresh nonce does not make the file look changed.
    QByteArray recordedHash(const QByteArray& clearSha256Hex) const;
    // Names this key without giving it away (a key file says which key it wraps).
    QByteArray check() const;

private:
    explicit AlbumKey(const QByteArray& key);
    QByteArray key_, files_, names_, stamps_;
};

// Whether a name is one a private album's files go under.
bool IsOpaqueName(const QString& name);

// The size of a sealed file for clear bytes of clearSize.
qint64 SealedFileSize(qint64 clearSize);

// The key a password gives with that salt: PBKDF2-HMAC-SHA256, 32 bytes.
QByteArray PasswordKey(const QString& password, const QByteArray& salt, int iterations);

// The key file: the album key wrapped under the password, with a fresh salt and nonce.
QByteArray WriteKeyFile(const AlbumKey& key, const QString& password, int iterations = KeyIterations);
// The album key from a key file; nullopt for a wrong password or a file that is not a key file of ours.
std::optional<AlbumKey> OpenKeyFile(const QByteArray& keyFile, const QString& password);
// Which key a key file wraps (AlbumKey::check); empty when it is no key file of ours.
QByteArray KeyFileCheck(const QByteArray& keyFile);

// The album keys this machine has published, one for each album folder and target, kept in the user's
// data folder readable by the user alone: a change of password then wraps the same key again, and the
// names (hence the manifest) stay as they are.
std::optional<AlbumKey> RememberedAlbumKey(const QString& albumFolder, const QString& target);
bool RememberAlbumKey(const QString& albumFolder, const QString& target, const AlbumKey& key);

// The album in its private form, ready for the publisher.
class PrivateAlbum {
public:
    // keyFileOnServer: the key file the target holds, if any. Throws Error (in lang) for an empty
    // password, or a password that does not open the album the target already holds when this machine
    // does not know its key.
    PrivateAlbum(const AlbumContents& clear, const std::optional<QByteArray>& keyFileOnServer,
                 const QString& password, const QString& target, int lang);
    ~PrivateAlbum();

    // What goes: the opaque files, the list, the unlock page, the script and the key file, each with
    // the size of its clear bytes (the publisher knows what encrypting makes of it).
    const AlbumContents& contents() const { return contents_; }
    // The step that encrypts every file that goes under an opaque name.
    SendStep step() const;
    // Whether the file of that name goes encrypted.
    bool sealed(const QString& name) const;
    // The album's own name of a file that goes under an opaque name (any other name as it is).
    QString clearName(const QString& name) const { return clearNames_.value(name, name); }
    // The folders the album's own files lie in (FoldersOf), where a public upload of it put them.
    const QStringList& clearFolders() const { return clearFolders_; }
    // The key file is new for this run: the password changed (or the album is new there).
    bool keyFileChanged() const { return keyFileChanged_; }
    const AlbumKey& key() const { return *key_; }

private:
    std::unique_ptr<QTemporaryDir> made_; // the files made for this run, never inside the album folder
    std::optional<AlbumKey> key_;
    AlbumContents contents_;
    QSet<QString> sealedNames_;
    QHash<QString, QString> clearNames_; // opaque -> the album's own
    QStringList clearFolders_;
    bool keyFileChanged_ = false;
    std::shared_future<QByteArray> keyFileMade_; // a new key file, while its key is being derived
};

// The unlock page, in both languages, in the colours of the album's first page.
QByteArray UnlockPage(const QByteArray& firstPage);

// The script of ours that opens a private album in the browser.
QByteArray PrivateScript();

} // namespace pictora::publish
