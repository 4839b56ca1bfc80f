/*
 * Keeps the upload's record as JSON, hashes contents, and decides what an upload has to do.
 * ReadManifest turns downloaded bytes into a Manifest, and PlanUpload weighs that and a server
 * listing against the album's files and stamps to sort them into send, unchanged, remove and
 * leftovers. HashFile runs a file through Sha256, whose output has the form ReadManifest accepts.
 * The folder helpers reduce relative names to the folders holding them, with the empty string
 * standing for the album folder.
 */
#include "publish/manifest.h"

#include "model/names.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include <openssl/evp.h>

#include <set>

namespace pictora::publish {
namespace {
const char* kFormat = "pictora-publish-manifest";
}

// QHash has no fixed order, but QJsonObject keeps its keys sorted, so equal manifests give
// identical bytes. Sizes go out as doubles, exact below 2^53, the bound ReadManifest enforces.
QByteArray WriteManifest(const Manifest& manifest) {
    QJsonObject files;
    for (auto it = manifest.begin(); it != manifest.end(); ++it)
        files.insert(it.key(), QJsonObject{{QStringLiteral("size"), static_cast<double>(it->size)},
                                           {QStringLiteral("sha256"), QString::fromLatin1(it->sha256)}});
    QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormat)},
                     {QStringLiteral("version"), 1},
                     {QStringLiteral("files"), files}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A wrong format, version or files object rejects everything, while a bad entry costs only itself.
// The count is zeroed first, so it is defined even when nullopt comes back.
std::optional<Manifest> ReadManifest(const QByteArray& bytes, int* ignored) {
    if (ignored) *ignored = 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        root.value(QStringLiteral("version")).toInt() != 1 || !root.value(QStringLiteral("files")).isObject())
        return std::nullopt;
    Manifest m;
    const QJsonObject files = root.value(QStringLiteral("files")).toObject();
    // Lowercase only, as toHex() writes it.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // Sizes a double holds exactly, so the conversion below is always defined.
    constexpr double LargestSize = 9007199254740992.0; // 2^53
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString hash = o.value(QStringLiteral("sha256")).toString();
        // A missing or non-numeric size becomes -1 and fails the range test below. A size of 0
        // passes; 12.5 fails the floor test.
        const double size = o.value(QStringLiteral("size")).toDouble(-1);
        // A name that would lead out of the album, or an entry we cannot trust, is as good as none.
        if (!IsContainedName(it.key()) || it.key().endsWith(QLatin1String(PartSuffix)) ||
            !hex.match(hash).hasMatch() || !(size >= 0 && size < LargestSize) || size != std::floor(size)) {
            if (ignored) ++*ignored;
            continue;
        }
        m.insert(it.key(), FileStamp{static_cast<qint64>(size), hash.toLatin1()});
    }
    return m;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::add(const char* data, qint64 size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, static_cast<size_t>(size));
}

// Finalises the context, so neither add() nor hex() may follow. The 32 digest bytes become 64
// letters.
QByteArray Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
}

// An empty file still yields a 64-letter hash, so an empty result means failure or cancellation,
// which the caller cannot tell apart here. The question is asked before each read, the first
// included.
QByteArray HashFile(const QString& path, const std::function<bool()>& cancelled) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    Sha256 h;
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    for (;;) {
        if (cancelled && cancelled()) return {};
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0) return {};
        if (n == 0) break;
        h.add(buffer.constData(), n);
    }
    return h.hex();
}

// The stamps run parallel to files: stamps[i] describes files[i], so with a manifest there must be
// one for each file. A file recorded and stamped at 500 bytes but listed at 480 is sent again,
// even if its hash matches.
UploadPlan PlanUpload(const std::vector<AlbumFile>& files, const std::vector<FileStamp>& stamps,
                      const std::optional<Manifest>& manifest, const Listing& listing, bool deleteOld) {
    UploadPlan plan;
    std::set<QString> ours;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ours.insert(files[i].name);
        bool same = false;
        if (manifest) {
            const auto known = manifest->constFind(files[i].name);
            const auto there = listing.constFind(files[i].name);
            // Both end checks must come before the iterators are dereferenced. The empty-hash test
            // keeps two unknown hashes from counting as equal.
            same = known != manifest->constEnd() && there != listing.constEnd() &&
                   !stamps[i].sha256.isEmpty() && *known == stamps[i] && *there == stamps[i].size;
        }
        if (same) {
            plan.unchanged.push_back(i);
        } else {
            plan.send.push_back(i);
            plan.bytesToSend += files[i].size;
        }
    }
    // Names are checked again because the manifest passed in need not have come through
    // ReadManifest.
    if (deleteOld && manifest)
        for (auto it = manifest->begin(); it != manifest->end(); ++it)
            if (!ours.count(it.key()) && IsContainedName(it.key()) && listing.contains(it.key()))
                plan.remove << it.key();
    plan.remove.sort();
    // Leftover parts are gathered whatever deleteOld says, and without a manifest too.
    for (auto it = listing.begin(); it != listing.end(); ++it)
        if (it.key().endsWith(QLatin1String(PartSuffix))) plan.leftovers << it.key();
    plan.leftovers.sort();
    return plan;
}

// Starts with the album folder, so no names give 1. Only direct parents count: "a/b/1.jpg" adds
// "a/b" but not "a". The views point into names, which outlives the set.
int FolderCount(const QStringList& names) {
    std::set<QStringView> folders{QStringView()};
    for (const QString& n : names) {
        const qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
        folders.insert(slash < 0 ? QStringView() : QStringView(n).left(slash));
    }
    return static_cast<int>(folders.size());
}

// The album folder comes first even if no name lies in it: "p/1.jpg", "index.htm", "p/2.jpg" give
// "" and "p".
QStringList FoldersOf(const QStringList& names) {
    // A set beside the list: a tree's thousands of folders would make a search of the list quadratic.
    QStringList out{QString()};
    QSet<QString> seen{QString()};
    for (const QString& name : names) {
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : name.left(slash);
        if (!seen.contains(folder)) {
            seen.insert(folder);
            out << folder;
        }
    }
    return out;
}

QStringList FoldersOf(const std::vector<AlbumFile>& files) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(files.size()));
    for (const AlbumFile& f : files)
        names << f.name;
    return FoldersOf(names);
}

} // namespace pictora::publish
