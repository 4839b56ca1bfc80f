#include "publish/album_contents.h"

#include "albumfiles/configfile.h"
#include "html/viewer.h"
#include "model/error.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/textcodec.h"
#include "model/texts.h"
#include "publish/publish_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <deque>

#include <sys/stat.h>

namespace pictora::publish {
namespace {

bool IsPage(const QString& name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// Character references inside an attribute value, as a browser reads them.
QString DecodeEntities(const QString& s) {
    if (!s.contains(QLatin1Char('&'))) return s;
    static const QRegularExpression re(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos);"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        const QString e = m.captured(1);
        char32_t c = 0;
        if (e == QLatin1String("amp"))
            c = '&';
        else if (e == QLatin1String("lt"))
            c = '<';
        else if (e == QLatin1String("gt"))
            c = '>';
        else if (e == QLatin1String("quot"))
            c = '"';
        else if (e == QLatin1String("apos"))
            c = '\'';
        else if (e.size() > 1 && (e[1] == QLatin1Char('x') || e[1] == QLatin1Char('X')))
            c = e.mid(2).toUInt(nullptr, 16);
        else
            c = e.mid(1).toUInt();
        out += QString::fromUcs4(&c, 1);
        last = m.capturedEnd();
    }
    return out + s.mid(last);
}

// Looks at the files the pages name: whether each is a file whose real path lies inside the album
// folder, and its size. Where nothing on the way from the folder to the file is a link, the real path
// is the folder's own followed by the name, so one lstat() of the file tells all (each folder on the
// way is looked at once); a link anywhere is resolved in full.
class FolderProbe {
public:
    explicit FolderProbe(const QString& folder)
        : folder_(folder), real_(QFileInfo(folder).canonicalFilePath()) {}

    enum class Kind { Missing, Outside, File };
    struct Seen {
        Kind kind = Kind::Missing;
        qint64 size = 0;
        qint64 modified = -1; // ns since the epoch; -1 when not looked at here
    };

    // name: a contained name (no "..", not absolute).
    Seen look(const QString& name) {
        const QString path = folder_ + QLatin1Char('/') + name;
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        struct stat st {};
        if ((slash < 0 || plainFolder(name.left(slash))) &&
            ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode)) return {};
            return {Kind::File, static_cast<qint64>(st.st_size),
                    static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
        const QFileInfo info(path);
        if (!info.isFile()) return {};
        if (!ResolvesInsideReal(real_, path)) return {Kind::Outside, 0};
        return {Kind::File, info.size(), -1};
    }

private:
    // Whether the sub-folder dir (relative to the folder) is reached without passing a link.
    bool plainFolder(const QString& dir) {
        if (const auto known = plain_.constFind(dir); known != plain_.cend()) return *known;
        const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
        struct stat st {};
        const bool plain =
            (slash < 0 || plainFolder(dir.left(slash))) &&
            ::lstat(QFile::encodeName(folder_ + QLatin1Char('/') + dir).constData(), &st) == 0 &&
            S_ISDIR(st.st_mode);
        plain_.insert(dir, plain);
        return plain;
    }

    QString folder_;
    QString real_;
    QHash<QString, bool> plain_;
};

QString ReadPageText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return PageIsUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeText(bytes);
}

// The addresses of a srcset's candidates: each runs to the next blank, less any commas it ends in; its
// descriptor runs to the next comma.
QStringList SrcsetAddresses(const QString& value) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n) {
        while (i < n && (value[i].isSpace() || value[i] == QLatin1Char(',')))
            ++i;
        const qsizetype start = i;
        while (i < n && !value[i].isSpace())
            ++i;
        QString address = value.mid(start, i - start);
        const bool ended = address.endsWith(QLatin1Char(','));
        while (address.endsWith(QLatin1Char(',')))
            address.chop(1);
        if (!address.isEmpty()) out << address;
        if (!ended)
            while (i < n && value[i] != QLatin1Char(','))
                ++i;
    }
    return out;
}

} // namespace

bool PageIsUtf8(const QByteArray& pageStart) {
    // In the head, right at the start; a mention further on (a comment, a caption) says nothing.
    return pageStart.left(512).toLower().contains("<meta charset=\"utf-8\">");
}

QStringList PageAddresses(const QString& text) {
    // Attribute values in either quote or none (a video's poster too); the picture argument of
    // docopen("...", ...).
    static const QRegularExpression attr(
        QStringLiteral(
            "\\b(?:href|src|background|poster)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"'\\\\]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // docopen("picture", "comment", "copy", ...): the picture and, where the album has one, its copy.
    static const QRegularExpression docopen(QStringLiteral(
        "docopen\\(\\s*\"([^\"]*)\"(?:\\s*,\\s*\"(?:[^\"\\\\]|\\\\.)*\"\\s*,\\s*\"([^\"]*)\")?"));
    QStringList out;
    for (auto it = attr.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        for (int g = 1; g <= 3; ++g)
            if (m.capturedStart(g) >= 0) out << DecodeEntities(m.captured(g));
    }
    // srcset="a.jpg 800w, b.jpg 1600w": the address of each candidate, as a browser reads them.
    static const QRegularExpression srcset(QStringLiteral("\\bsrcset\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = srcset.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out << SrcsetAddresses(DecodeEntities(m.captured(m.capturedStart(1) >= 0 ? 1 : 2)));
    }
    for (auto it = docopen.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out << DecodeEntities(m.captured(1));
        if (m.capturedLength(2) > 0) out << DecodeEntities(m.captured(2));
    }
    return out;
}

QStringList ViewerListAddresses(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    const qsizetype end = text.lastIndexOf(QLatin1Char('}'));
    if (start < 0 || end < start) return {};
    const QJsonArray pictures = QJsonDocument::fromJson(text.mid(start, end - start + 1).toUtf8())
                                    .object()
                                    .value(QStringLiteral("pictures"))
                                    .toArray();
    QStringList out;
    for (const QJsonValue& p : pictures) {
        for (int field : {4, 5}) // the picture, its web copy
            if (const QString a = p.toArray().at(field).toString(); !a.isEmpty()) out << a;
        // With pages for today's browsers: the picture as its page shows it, every copy it offers.
        out << PageAddresses(p.toArray().at(8).toString());
    }
    return out;
}

QString LocalNameOfAddress(const QString& address, const QString& pageFolder) {
    QString a = address.trimmed();
    // A fragment, a path from the site's root, and a script's "+name+" are no file of the folder.
    if (a.isEmpty() || a.startsWith(QLatin1Char('#')) || a.startsWith(QLatin1Char('/')) ||
        a.contains(QLatin1Char('\\')) || a.startsWith(QLatin1Char('+')) || a.endsWith(QLatin1Char('+')))
        return {};
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(a).hasMatch()) return {}; // another site, javascript:, mailto:
    // What follows "?" or "#" is not part of a file name (the pages write those as %3F and %23).
    const auto cut = std::find_if(a.cbegin(), a.cend(),
                                  [](QChar c) { return c == QLatin1Char('?') || c == QLatin1Char('#'); });
    a.truncate(cut - a.cbegin());
    const QString name = QUrl::fromPercentEncoding(a.toUtf8());
    const QString joined =
        QDir::cleanPath(pageFolder.isEmpty() ? name : pageFolder + QLatin1Char('/') + name);
    if (joined.isEmpty() || joined == QLatin1String(".") || joined == QLatin1String("..") ||
        joined.startsWith(QLatin1String("../")) || joined.startsWith(QLatin1Char('/')))
        return {};
    return joined;
}

AlbumContents CollectAlbumFiles(const QString& folderOrAlbumFile, bool withAlbumFile, int lang) {
    AlbumContents c;
    QStringList startPages;
    QStringList extras; // background pictures named by the album file
    QString albumFile;
    const QFileInfo given(folderOrAlbumFile);
    if (given.isFile()) {
        QFile f(folderOrAlbumFile);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(Text(Say::AlbumFileRefused, lang) + QDir::toNativeSeparators(folderOrAlbumFile));
        ConfigFile config;
        try {
            config = ReadConfiguration(f.readAll());
        } catch (const RefusedFile& e) {
            throw Error(Msg(e.message(), lang) + QDir::toNativeSeparators(folderOrAlbumFile));
        }
        // An album moved together with its file: the folder beside it holds the pages.
        const QString imageDir = AnchoredFolder(config.imageDir, given.absolutePath());
        c.folder = QFileInfo(imageDir).isDir() ? imageDir : given.absolutePath();
        const QString beside = QFileInfo(given.absolutePath()).canonicalFilePath();
        const QString sent = QFileInfo(c.folder).canonicalFilePath();
        c.folderElsewhere = sent != beside && !sent.startsWith(beside + QLatin1Char('/'));
        c.stripLocation = config.options.StripLocation;
        for (const ConfigPage& p : config.pages) {
            // Only a page of this album starts the walk: an album file could name any file.
            if (!IsPage(p.pageFile) || !IsContainedName(p.pageFile)) {
                c.notPages << p.pageFile;
                continue;
            }
            startPages << p.pageFile;
            if (p.page.IndexBackImageSet) extras << p.page.IndexBackImage;
            if (p.page.ImageBackImageSet) extras << p.page.ImageBackImage;
        }
        albumFile = given.absoluteFilePath();
    } else if (given.isDir()) {
        c.folder = given.absoluteFilePath();
        for (const char* first : {"index.htm", "index.html", "photo.htm"})
            if (QFileInfo(c.folder + QLatin1Char('/') + QLatin1String(first)).isFile())
                startPages << QLatin1String(first);
        if (startPages.isEmpty())
            throw Error(Text(Say::NoAlbumPages, lang) + QDir::toNativeSeparators(c.folder));
    } else {
        throw Error(Text(Say::NoFolder, lang) + QDir::toNativeSeparators(folderOrAlbumFile));
    }
    c.folder = QDir::cleanPath(QFileInfo(c.folder).absoluteFilePath());
    // The album's own option travels with its folder, so sending the folder alone honours it too.
    if (FolderRecord::Read(c.folder).option(QLatin1String(StripLocationOption))) c.stripLocation = true;

    FolderProbe probe(c.folder);
    QHash<QString, FolderProbe::Seen> looked;
    QSet<QString> seen;
    QStringList pages;  // in the order found
    QStringList others; // pictures, thumbnails, backgrounds, in the order found
    std::deque<QString> queue;
    auto consider = [&](const QString& name) {
        if (name.isEmpty() || seen.contains(name)) return;
        seen.insert(name);
        if (!IsContainedName(name)) return;
        const FolderProbe::Seen found = probe.look(name);
        if (found.kind == FolderProbe::Kind::Missing) {
            c.missing << name;
            return;
        }
        // Nothing outside the folder is read, let alone sent, whatever a page or a link says.
        if (found.kind == FolderProbe::Kind::Outside) {
            c.linkedOut << name;
            return;
        }
        looked.insert(name, found);
        if (IsPage(name)) {
            pages << name;
            queue.push_back(name);
        } else {
            others << name;
        }
    };
    for (const QString& p : startPages)
        consider(LocalNameOfAddress(QString::fromUtf8(QUrl::toPercentEncoding(p, "/")), {}));
    for (const QString& e : extras)
        consider(LocalNameOfAddress(QString::fromUtf8(QUrl::toPercentEncoding(e, "/")), {}));
    QSet<QString> albumFolders{QString()};
    while (!queue.empty()) {
        const QString page = queue.front();
        queue.pop_front();
        const QString pageFolder =
            QFileInfo(page).path() == QLatin1String(".") ? QString() : QFileInfo(page).path();
        // A tree goes up as one album: an album below that asks for photos without their position
        // has them all sent so, as the top's own option would.
        if (!albumFolders.contains(pageFolder)) {
            albumFolders.insert(pageFolder);
            if (FolderRecord::Read(c.folder + QLatin1Char('/') + pageFolder)
                    .option(QLatin1String(StripLocationOption)))
                c.stripLocation = true;
        }
        for (const QString& address : PageAddresses(ReadPageText(c.folder + QLatin1Char('/') + page)))
            consider(LocalNameOfAddress(address, pageFolder));
    }
    // The pictures (and copies) an index page builds with the viewer are named only in its list.
    if (others.contains(QLatin1String(ViewerAlbumFile)))
        for (const QString& address :
             ViewerListAddresses(ReadPageText(c.folder + QLatin1Char('/') + ViewerAlbumFile)))
            consider(LocalNameOfAddress(address, {}));
    // Pages last and the first index page at the very end, so that a page never arrives before what
    // it shows.
    std::reverse(pages.begin(), pages.end());
    QStringList ordered = others + pages;
    if (withAlbumFile && !albumFile.isEmpty()) {
        const QString rel = QDir(c.folder).relativeFilePath(albumFile);
        ordered.prepend(rel.startsWith(QLatin1String("..")) ? QFileInfo(albumFile).fileName() : rel);
    }
    for (const QString& name : ordered) {
        AlbumFile f;
        f.name = name;
        const bool isAlbumFile = withAlbumFile && name == ordered.first() && !albumFile.isEmpty();
        f.path = isAlbumFile ? albumFile : c.folder + QLatin1Char('/') + name;
        if (isAlbumFile) {
            f.size = QFileInfo(f.path).size();
        } else {
            const FolderProbe::Seen seen = looked.value(name);
            f.size = seen.size;
            f.modified = seen.modified;
        }
        c.files.push_back(f);
    }
    return c;
}

} // namespace pictora::publish
