#include "publish/private_album.h"

#include "model/error.h"
#include "model/safefile.h"
#include "private_script.h"
#include "publish/manifest.h"
#include "publish/publish_texts.h"
#include "publish/remote.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace pictora::publish {
namespace {

// The form of a sealed file's bytes: "PCT" and a version, then the nonce, the ciphertext and the tag.
constexpr char Magic[] = {'P', 'C', 'T', '\x01'};
constexpr int MagicBytes = 4;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
constexpr int KeyBytes = 32;
// The call our script answers; the opaque name goes with it, so a file cannot pass for another.
constexpr char FileCall[] = "pictoraFile(\"";
constexpr char KeyCall[] = "pictoraKey(";
constexpr int OpaqueChars = 32; // 128 bits of the name's HMAC, in hexadecimal

QByteArray Hmac(const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), out, &n);
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(n));
}

QByteArray Random(int n) {
    QByteArray b(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1) throw std::bad_alloc();
    return b;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Header, fresh nonce, ciphertext and tag; the header and aad are authenticated with it.
QByteArray Seal(const QByteArray& key, const QByteArray& clear, const QByteArray& aad) {
    QByteArray out;
    out.reserve(MagicBytes + NonceBytes + clear.size() + TagBytes);
    out.append(Magic, MagicBytes);
    const QByteArray nonce = Random(NonceBytes);
    out.append(nonce);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    const QByteArray header = out.left(MagicBytes) + aad;
    out.resize(MagicBytes + NonceBytes + clear.size() + TagBytes);
    auto* u = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(header.constData()),
                          static_cast<int>(header.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), u + MagicBytes + NonceBytes, &n,
                          reinterpret_cast<const unsigned char*>(clear.constData()),
                          static_cast<int>(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), u + MagicBytes + NonceBytes + n, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, u + out.size() - TagBytes) != 1)
        throw std::bad_alloc();
    return out;
}

std::optional<QByteArray> Open(const QByteArray& key, const QByteArray& sealed, const QByteArray& aad) {
    if (sealed.size() < MagicBytes + NonceBytes + TagBytes ||
        !sealed.startsWith(QByteArray(Magic, MagicBytes)))
        return std::nullopt;
    const qsizetype clearSize = sealed.size() - MagicBytes - NonceBytes - TagBytes;
    QByteArray clear(clearSize, Qt::Uninitialized);
    const QByteArray header = sealed.left(MagicBytes) + aad;
    const auto* s = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray tag = sealed.right(TagBytes);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), s + MagicBytes) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(header.constData()),
                          static_cast<int>(header.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &n,
                          s + MagicBytes + NonceBytes, static_cast<int>(clearSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()) + n, &n) != 1)
        return std::nullopt;
    return clear;
}

QByteArray PasswordKey(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(KeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(pw.constData(), static_cast<int>(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), KeyBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::bad_alloc();
    return out;
}

// What the key file authenticates besides the album key: its kind and version.
const QByteArray KeyFileLabel("pictora album key 1");

std::optional<QJsonObject> KeyFileObject(const QByteArray& keyFile) {
    QByteArray body = keyFile.trimmed();
    if (!body.startsWith(KeyCall) || !body.endsWith(");")) return std::nullopt;
    body = body.mid(qsizetype(sizeof KeyCall) - 1);
    body.chop(2);
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || doc.object().value(QStringLiteral("v")).toInt() != 1) return std::nullopt;
    return doc.object();
}

QByteArray Base64Of(const QJsonObject& o, const char* field) {
    return QByteArray::fromBase64(o.value(QLatin1String(field)).toString().toLatin1());
}

QString RecordPath(const QString& albumFolder, const QString& target) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    const QByteArray id = QCryptographicHash::hash(
        (QDir::cleanPath(albumFolder) + QLatin1Char('\n') + target).toUtf8(), QCryptographicHash::Sha256);
    return data + QStringLiteral("/pictora/private/") + QString::fromLatin1(id.toHex()) +
           QStringLiteral(".key");
}

// A colour of the first page (a CSS or an attribute colour), or the fallback.
QByteArray ColourOf(const QByteArray& page, const char* pattern, const char* fallback) {
    const QRegularExpression re(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(page));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray(fallback);
}

// Text of ours in ASCII alone, whatever code page a server names for it: a page's other letters as
// character references, a script's as escapes (they stand only inside its strings).
QByteArray AsciiOnly(const char* utf8, bool script) {
    QByteArray out;
    for (const QChar c : QString::fromUtf8(utf8)) {
        if (c.unicode() < 0x80)
            out += static_cast<char>(c.unicode());
        else if (script)
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        else
            out += "&#" + QByteArray::number(c.unicode()) + ';';
    }
    return out;
}

} // namespace

AlbumKey::AlbumKey(const QByteArray& key)
    : key_(key), files_(Hmac(key, "pictora files")), names_(Hmac(key, "pictora names")),
      stamps_(Hmac(key, "pictora stamps")) {}

AlbumKey AlbumKey::Fresh() {
    return AlbumKey(Random(KeyBytes));
}

std::optional<AlbumKey> AlbumKey::FromRaw(const QByteArray& key) {
    if (key.size() != KeyBytes) return std::nullopt;
    return AlbumKey(key);
}

QString AlbumKey::opaqueName(const QString& clearName) const {
    return QString::fromLatin1(Hmac(names_, clearName.toUtf8()).toHex().left(OpaqueChars)) +
           QStringLiteral(".js");
}

QString AlbumKey::listName() const {
    // No file of the album has an empty name, so the list's cannot be any file's.
    return opaqueName(QString());
}

bool IsOpaqueName(const QString& name) {
    static const QRegularExpression opaque(QStringLiteral("^[0-9a-f]{%1}\\.js$").arg(OpaqueChars));
    return opaque.match(name).hasMatch();
}

qint64 SealedFileSize(qint64 clearSize) {
    const qint64 sealed = MagicBytes + NonceBytes + clearSize + TagBytes;
    return qint64(sizeof FileCall) - 1 + OpaqueChars + 3 + 4 * ((sealed + 2) / 3) + 4;
}

QByteArray AlbumKey::sealedFile(const QByteArray& clear, const QString& opaqueName) const {
    const QByteArray id = opaqueName.left(OpaqueChars).toLatin1();
    QByteArray out;
    out.reserve(SealedFileSize(clear.size()));
    out.append(FileCall).append(id).append("\",\"");
    out.append(Seal(files_, clear, id).toBase64());
    out.append("\");\n");
    return out;
}

std::optional<QByteArray> AlbumKey::openFile(const QByteArray& sealed, const QString& opaqueName) const {
    const QByteArray id = opaqueName.left(OpaqueChars).toLatin1();
    const QByteArray start = QByteArray(FileCall) + id + "\",\"";
    if (!sealed.startsWith(start) || !sealed.endsWith("\");\n")) return std::nullopt;
    const QByteArray body = sealed.mid(start.size(), sealed.size() - start.size() - 4);
    return Open(files_, QByteArray::fromBase64(body), id);
}

QByteArray AlbumKey::recordedHash(const QByteArray& clearSha256Hex) const {
    return Hmac(stamps_, clearSha256Hex).toHex();
}

QByteArray AlbumKey::check() const {
    return Hmac(key_, "pictora check").toHex().left(16);
}

QByteArray WriteKeyFile(const AlbumKey& key, const QString& password, int iterations) {
    const QByteArray salt = Random(SaltBytes);
    const QByteArray wrapped = Seal(PasswordKey(password, salt, iterations), key.raw(), KeyFileLabel);
    QJsonObject o;
    o.insert(QStringLiteral("v"), 1);
    o.insert(QStringLiteral("kdf"), QStringLiteral("PBKDF2-SHA256"));
    o.insert(QStringLiteral("iterations"), iterations);
    o.insert(QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
    o.insert(QStringLiteral("key"), QString::fromLatin1(wrapped.toBase64()));
    o.insert(QStringLiteral("check"), QString::fromLatin1(key.check()));
    return KeyCall + QJsonDocument(o).toJson(QJsonDocument::Compact) + ");\n";
}

std::optional<AlbumKey> OpenKeyFile(const QByteArray& keyFile, const QString& password) {
    const std::optional<QJsonObject> o = KeyFileObject(keyFile);
    if (!o) return std::nullopt;
    const int iterations = o->value(QStringLiteral("iterations")).toInt();
    const QByteArray salt = Base64Of(*o, "salt");
    // A key file of ours never asks for less, and one asking for far more would hold the run.
    if (iterations < KeyIterations || iterations > 100 * KeyIterations || salt.size() != SaltBytes)
        return std::nullopt;
    const std::optional<QByteArray> raw =
        Open(PasswordKey(password, salt, iterations), Base64Of(*o, "key"), KeyFileLabel);
    return raw ? AlbumKey::FromRaw(*raw) : std::nullopt;
}

QByteArray KeyFileCheck(const QByteArray& keyFile) {
    const std::optional<QJsonObject> o = KeyFileObject(keyFile);
    return o ? o->value(QStringLiteral("check")).toString().toLatin1() : QByteArray();
}

std::optional<AlbumKey> RememberedAlbumKey(const QString& albumFolder, const QString& target) {
    const QString path = RecordPath(albumFolder, target);
    if (path.isEmpty()) return std::nullopt;
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, 1024, error);
    return bytes ? AlbumKey::FromRaw(QByteArray::fromBase64(bytes->trimmed())) : std::nullopt;
}

bool RememberAlbumKey(const QString& albumFolder, const QString& target, const AlbumKey& key) {
    const QString path = RecordPath(albumFolder, target);
    const QString folder = QFileInfo(path).path();
    if (path.isEmpty() || !QDir().mkpath(folder)) return false;
    // The folder is the user's alone, so the key is never readable by others, not even for a moment.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (WriteFileReplacing(path, key.raw().toBase64() + '\n') != 0) return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

PrivateAlbum::PrivateAlbum(const AlbumContents& clear, const std::optional<QByteArray>& keyFileOnServer,
                           const QString& password, const QString& target, int lang)
    : made_(std::make_unique<QTemporaryDir>()) {
    if (password.isEmpty()) throw Error(Text(Say::AlbumPasswordEmpty, lang));
    if (!made_->isValid()) throw Error(Text(Say::FileFailed, lang) + made_->errorString());
    const std::optional<AlbumKey> remembered = RememberedAlbumKey(clear.folder, target);
    QByteArray keyFile;
    if (keyFileOnServer && !KeyFileCheck(*keyFileOnServer).isEmpty()) {
        key_ = OpenKeyFile(*keyFileOnServer, password);
        if (key_) {
            keyFile = *keyFileOnServer; // as it is: nothing to send
        } else if (remembered && remembered->check() == KeyFileCheck(*keyFileOnServer)) {
            key_ = remembered; // a new password for the same album
        } else {
            throw Error(Text(Say::AlbumPasswordWrong, lang) + target);
        }
    } else {
        key_ = remembered ? *remembered : AlbumKey::Fresh();
    }
    if (keyFile.isEmpty()) {
        keyFile = WriteKeyFile(*key_, password);
        keyFileChanged_ = true;
    }
    if (!remembered || remembered->raw() != key_->raw()) RememberAlbumKey(clear.folder, target, *key_);

    contents_ = clear;
    contents_.files.clear();
    clearFolders_ = FoldersOf(clear.files);

    auto make = [&](const QString& name, const QByteArray& bytes) {
        const QString path = made_->filePath(QString::number(contents_.files.size()));
        if (WriteFileReplacing(path, bytes, Durability::Renamed) != 0)
            throw Error(Text(Say::FileFailed, lang) + QDir::toNativeSeparators(path));
        AlbumFile made;
        made.name = name;
        made.path = path;
        made.size = bytes.size();
        return made;
    };
    // The list: every file's clear name, its opaque name, size and type, for our script.
    QJsonObject files;
    QString firstPage;
    for (const AlbumFile& f : clear.files) {
        const QString opaque = key_->opaqueName(f.name);
        files.insert(f.name, QJsonObject{{QStringLiteral("n"), opaque.left(OpaqueChars)},
                                         {QStringLiteral("s"), f.size},
                                         {QStringLiteral("t"), ContentTypeOf(f.name)}});
        // Its clear size and time: the publisher works out what goes from them.
        AlbumFile sealedFile = f;
        sealedFile.name = opaque;
        contents_.files.push_back(sealedFile);
        sealedNames_ << opaque;
        clearNames_.insert(opaque, f.name);
        if (f.name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
            f.name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            firstPage = f.name; // the first index page comes last
    }
    if (firstPage.isEmpty()) firstPage = QStringLiteral("index.htm");
    const QByteArray list = QJsonDocument(QJsonObject{{QStringLiteral("v"), 1},
                                                      {QStringLiteral("first"), firstPage},
                                                      {QStringLiteral("files"), files}})
                                .toJson(QJsonDocument::Compact);
    contents_.files.push_back(make(key_->listName(), list));
    clearNames_.insert(key_->listName(), QLatin1String(ListShownName));
    sealedNames_ << key_->listName();
    contents_.files.push_back(make(QLatin1String(PrivateScriptName), PrivateScript()));
    contents_.files.push_back(make(QLatin1String(KeyFileName), keyFile));
    // The unlock page last, under the first page's name, in its colours.
    int error = 0;
    const QByteArray page =
        ReadRegularFile(clear.folder + QLatin1Char('/') + firstPage, MaxKeyFileBytes * 16, error)
            .value_or(QByteArray());
    contents_.files.push_back(make(firstPage, UnlockPage(page)));
}

PrivateAlbum::~PrivateAlbum() = default;

bool PrivateAlbum::sealed(const QString& name) const {
    return sealedNames_.contains(name);
}

SendStep PrivateAlbum::step() const {
    return [this](Outgoing& out) {
        if (!sealed(out.file.name)) return;
        QByteArray clear = out.data->readAll();
        if (auto* file = qobject_cast<QFile*>(out.data.get()); file && file->error() != QFile::NoError)
            throw Error(file->errorString() + QStringLiteral(": ") + QDir::toNativeSeparators(out.file.path));
        Sha256 hash;
        hash.add(clear.constData(), clear.size());
        out.clearSha256 = hash.hex();
        out.recordedSha256 = key_->recordedHash(out.clearSha256);
        auto sealedData = std::make_unique<QBuffer>();
        sealedData->setData(key_->sealedFile(clear, out.file.name));
        sealedData->open(QIODevice::ReadOnly);
        out.data = std::move(sealedData);
    };
}

QByteArray UnlockPage(const QByteArray& firstPage) {
    const QByteArray background =
        ColourOf(firstPage, "<body[^>]*bgcolor\\s*=\\s*\"?(#[0-9a-f]{6})", "#FFFFFF");
    const QByteArray text = ColourOf(firstPage, "\\btd\\s*\\{[^}]*color:\\s*(#[0-9a-f]{6})", "#000080");
    const QByteArray heading = ColourOf(firstPage, "\\bH1\\s*\\{[^}]*color:\\s*(#[0-9a-f]{6})", "#800000");
    QByteArray page = AsciiOnly(PrivateUnlockPageSource, false);
    page.replace("@BACKGROUND@", background).replace("@TEXT@", text).replace("@HEADING@", heading);
    return page;
}

QByteArray PrivateScript() {
    return AsciiOnly(PrivateScriptSource, true);
}

} // namespace pictora::publish
