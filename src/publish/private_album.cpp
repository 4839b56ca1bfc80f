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
#include <openssl/sha.h>

#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>
#include <future>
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

// AES-256-GCM over a fresh nonce, fed in pieces; the header and aad are authenticated with it.
class GcmSealer {
public:
    GcmSealer(const QByteArray& key, const QByteArray& aad)
        : nonce_(Random(NonceBytes)), ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
        const QByteArray header = QByteArray(Magic, MagicBytes) + aad;
        int n = 0;
        if (!ctx_ || EVP_EncryptInit_ex(ctx_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1 ||
            EVP_EncryptInit_ex(ctx_.get(), nullptr, nullptr,
                               reinterpret_cast<const unsigned char*>(key.constData()),
                               reinterpret_cast<const unsigned char*>(nonce_.constData())) != 1 ||
            EVP_EncryptUpdate(ctx_.get(), nullptr, &n,
                              reinterpret_cast<const unsigned char*>(header.constData()),
                              static_cast<int>(header.size())) != 1)
            throw std::bad_alloc();
    }
    // What goes before the ciphertext.
    QByteArray head() const { return QByteArray(Magic, MagicBytes) + nonce_; }
    // Encrypts n bytes into out (n bytes too).
    void add(const char* in, int n, char* out) {
        int done = 0;
        if (EVP_EncryptUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(out), &done,
                              reinterpret_cast<const unsigned char*>(in), n) != 1 ||
            done != n)
            throw std::bad_alloc();
    }
    // The tag, after the last piece.
    QByteArray tag() {
        QByteArray tag(TagBytes, Qt::Uninitialized);
        unsigned char rest[16];
        int n = 0;
        if (EVP_EncryptFinal_ex(ctx_.get(), rest, &n) != 1 || n != 0 ||
            EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) != 1)
            throw std::bad_alloc();
        return tag;
    }

private:
    QByteArray nonce_;
    CipherContext ctx_;
};

// Header, fresh nonce, ciphertext and tag.
QByteArray Seal(const QByteArray& key, const QByteArray& clear, const QByteArray& aad) {
    GcmSealer sealer(key, aad);
    QByteArray out = sealer.head();
    const qsizetype start = out.size();
    out.resize(start + clear.size());
    sealer.add(clear.constData(), static_cast<int>(clear.size()), out.data() + start);
    return out + sealer.tag();
}

// Base64 (standard, padded) appended to a byte array that has room reserved, fed in pieces of any
// size: the sealed bytes go straight into the file's text without a copy of them in between.
// Base64 of n bytes, n a multiple of three, into n / 3 * 4 letters at o.
// Groups of three bytes: two lookups of twelve bits each give their four letters.
void EncodeGroupsPlain(const unsigned char* p, qsizetype n, char* o) {
    static const auto pairs = [] {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::array<std::array<char, 2>, 4096> t{};
        for (int i = 0; i < 4096; ++i)
            t[static_cast<std::size_t>(i)] = {letters[i >> 6], letters[i & 63]};
        return t;
    }();
    for (qsizetype i = 0; i < n; i += 3, o += 4) {
        const unsigned v = unsigned(p[i]) << 16 | unsigned(p[i + 1]) << 8 | p[i + 2];
        std::memcpy(o, pairs[v >> 12].data(), 2);
        std::memcpy(o + 2, pairs[v & 0xfff].data(), 2);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Twenty-four bytes a step with AVX2: each 128-bit half takes twelve bytes, spreads their sixteen
// six-bit values one a byte, and turns each into its letter by adding the offset of its range.
// The table is the plain code's, in vector form, and the text is the same to the letter.
__attribute__((target("avx2"))) qsizetype EncodeGroupsAvx2(const unsigned char* p, qsizetype n, char* o) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0, //
                         71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    qsizetype i = 0;
    // Each step reads sixteen bytes from i + 12 on, so it stops four bytes short of the end.
    for (; i + 28 <= n; i += 24, o += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12));
        __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        in = _mm256_shuffle_epi8(in, spread);
        const __m256i a = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)),
                                             _mm256_set1_epi32(0x04000040));
        const __m256i b = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)),
                                             _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(a, b);
        // 0-25 -> 13 (A-Z), 26-51 -> 0 (a-z), 52-61 -> 1-10 (digits), 62 -> 11 (+), 63 -> 12 (/).
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i letters = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), letters);
    }
    return i;
}
#endif

void EncodeGroups(const unsigned char* p, qsizetype n, char* o) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        const qsizetype done = EncodeGroupsAvx2(p, n, o);
        p += done;
        o += done / 3 * 4;
        n -= done;
    }
#endif
    EncodeGroupsPlain(p, n, o);
}

class Base64Writer {
public:
    explicit Base64Writer(QByteArray& out) : out_(out) {}
    void add(const char* data, qsizetype n) {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        while (carried_ > 0 && carried_ < 3 && n > 0) {
            carry_[carried_++] = *p++;
            --n;
        }
        if (carried_ == 3) {
            put(carry_, 3);
            carried_ = 0;
        }
        const qsizetype whole = n - n % 3;
        put(p, whole);
        p += whole;
        for (n -= whole; n > 0; --n)
            carry_[carried_++] = *p++;
    }
    void finish() {
        if (carried_ == 0) return;
        const unsigned char last[3] = {carry_[0], carried_ > 1 ? carry_[1] : static_cast<unsigned char>(0),
                                       0};
        put(last, 3);
        out_[out_.size() - 1] = '=';
        if (carried_ == 1) out_[out_.size() - 2] = '=';
        carried_ = 0;
    }

private:
    void put(const unsigned char* p, qsizetype n) {
        const qsizetype at = out_.size();
        out_.resize(at + n / 3 * 4);
        EncodeGroups(p, n, out_.data() + at);
    }

    QByteArray& out_;
    unsigned char carry_[3] = {};
    int carried_ = 0;
};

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
    // Encrypted a piece at a time into a small buffer, and written out as text from there.
    GcmSealer sealer(files_, id);
    Base64Writer text(out);
    text.add(sealer.head().constData(), MagicBytes + NonceBytes);
    constexpr qsizetype Piece = 48 * 1024;
    char sealed[Piece];
    for (qsizetype at = 0; at < clear.size(); at += Piece) {
        const int n = static_cast<int>(std::min(Piece, clear.size() - at));
        sealer.add(clear.constData() + at, n, sealed);
        text.add(sealed, n);
    }
    text.add(sealer.tag().constData(), TagBytes);
    text.finish();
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

// PBKDF2-HMAC-SHA256 for one block, as RFC 8018 has it. OpenSSL's own spends two thirds of its time
// on setting up and clearing contexts at every round; here the keyed inner and outer states are made
// once and copied, so a round costs its two compressions and little more. The derivation is meant to
// be slow for a guesser, not for the owner, who pays it at every upload.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
QByteArray PasswordKey(const QString& password, const QByteArray& salt, int iterations) {
    constexpr int Block = 64, Digest = 32;
    QByteArray key = password.toUtf8();
    if (key.size() > Block) key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    unsigned char inPad[Block], outPad[Block];
    for (int i = 0; i < Block; ++i) {
        const unsigned char k = i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
        inPad[i] = k ^ 0x36;
        outPad[i] = k ^ 0x5c;
    }
    SHA256_CTX inner, outer, c;
    SHA256_Init(&inner);
    SHA256_Update(&inner, inPad, Block);
    SHA256_Init(&outer);
    SHA256_Update(&outer, outPad, Block);
    unsigned char u[Digest], t[Digest];
    c = inner;
    SHA256_Update(&c, salt.constData(), static_cast<size_t>(salt.size()));
    const unsigned char first[4] = {0, 0, 0, 1};
    SHA256_Update(&c, first, 4);
    SHA256_Final(u, &c);
    c = outer;
    SHA256_Update(&c, u, Digest);
    SHA256_Final(u, &c);
    std::memcpy(t, u, Digest);
    for (int round = 1; round < iterations; ++round) {
        c = inner;
        SHA256_Update(&c, u, Digest);
        SHA256_Final(u, &c);
        c = outer;
        SHA256_Update(&c, u, Digest);
        SHA256_Final(u, &c);
        for (int i = 0; i < Digest; ++i)
            t[i] ^= u[i];
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&c, sizeof c);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(inPad, sizeof inPad);
    OPENSSL_cleanse(outPad, sizeof outPad);
    QByteArray out(reinterpret_cast<const char*>(t), Digest);
    OPENSSL_cleanse(t, sizeof t);
    return out;
}
#pragma GCC diagnostic pop

namespace {
QByteArray KeyFileText(const AlbumKey& key, const QByteArray& salt, const QByteArray& wrapped,
                       int iterations) {
    QJsonObject o;
    o.insert(QStringLiteral("v"), 1);
    o.insert(QStringLiteral("kdf"), QStringLiteral("PBKDF2-SHA256"));
    o.insert(QStringLiteral("iterations"), iterations);
    o.insert(QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
    o.insert(QStringLiteral("key"), QString::fromLatin1(wrapped.toBase64()));
    o.insert(QStringLiteral("check"), QString::fromLatin1(key.check()));
    return KeyCall + QJsonDocument(o).toJson(QJsonDocument::Compact) + ");\n";
}
} // namespace

QByteArray WriteKeyFile(const AlbumKey& key, const QString& password, int iterations) {
    const QByteArray salt = Random(SaltBytes);
    const QByteArray wrapped = Seal(PasswordKey(password, salt, iterations), key.raw(), KeyFileLabel);
    return KeyFileText(key, salt, wrapped, iterations);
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
        // The key derivation takes a good part of a second on purpose: it runs while the album's files
        // go, and the key file goes near the end. Until then a stand-in of the same size holds its
        // place (no server holds it, so it never passes for the key file there).
        keyFileChanged_ = true;
        keyFileMade_ = std::async(std::launch::async, [key = *key_, password] {
                           return WriteKeyFile(key, password);
                       }).share();
        keyFile = KeyFileText(*key_, QByteArray(SaltBytes, '\0'),
                              QByteArray(MagicBytes + NonceBytes + KeyBytes + TagBytes, '\0'), KeyIterations);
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
        if (out.file.name == QLatin1String(KeyFileName) && keyFileMade_.valid()) {
            auto made = std::make_unique<QBuffer>();
            made->setData(keyFileMade_.get());
            made->open(QIODevice::ReadOnly);
            out.data = std::move(made);
            return;
        }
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
