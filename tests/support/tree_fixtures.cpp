/*
 * Makes small JPEG files and observes what a run did to a folder tree. Take() stamps the files
 * under a root, and Written() and Removed() compare two such snapshots, one from before the run
 * and one from after. CrawlFrom() follows local links breadth first from one page, and
 * BrokenLinks() reports the dead ones it met from index.htm.
 */
#include "support/tree_fixtures.h"

#include "model/textcodec.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

namespace pictora::test {

void Picture(const QString& path, QColor colour) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteBytes(path, WriteJpeg(Filled(64, 48, colour)));
}

Stamp StampOf(const QString& path) {
    struct stat st {};
    // lstat stamps a symbolic link itself, not the file it points to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

Snapshot Take(const QString& root) {
    Snapshot s;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        s[QDir(root).relativeFilePath(path)] = StampOf(path);
    }
    return s;
}

QStringList Written(const Snapshot& before, const Snapshot& after) {
    QStringList w;
    for (const auto& [path, stamp] : after)
        if (auto b = before.find(path); b == before.end() || !(b->second == stamp)) w << path;
    return w;
}

QStringList Removed(const Snapshot& before, const Snapshot& after) {
    QStringList r;
    for (const auto& [path, stamp] : before)
        if (!after.count(path)) r << path;
    return r;
}

QString Page(const QString& path) {
    return DecodeText(ReadBytes(path));
}

Crawl CrawlFrom(const QString& firstPage) {
    static const QRegularExpression address(QStringLiteral("(?:href|src) ?= ?\"([^\"]*)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    Crawl c;
    // Canonical paths give a file one key, however the links to it are written.
    QStringList queue{QFileInfo(firstPage).canonicalFilePath()};
    c.pages.insert(queue.front());
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        for (auto m = address.globalMatch(Page(page)); m.hasNext();) {
            QString a = m.next().captured(1);
            if (a.isEmpty() || a.startsWith(QLatin1Char('#')) || a.contains(QLatin1Char(':'))) continue;
            // Characters Windows-1251 lacks stand as references, escapes as %HH.
            for (auto r = reference.globalMatch(a); r.hasNext();) {
                const auto ref = r.next();
                a.replace(ref.captured(0), QString(QChar(ref.captured(1).toInt())));
            }
            // References are decoded by now, so the # of &#233; is not cut as a fragment. The
            // fragment goes before the percent decoding: b%23.htm#top becomes b%23.htm, then
            // b#.htm.
            const QString target = QFileInfo(QFileInfo(page).absoluteDir().filePath(QUrl::fromPercentEncoding(
                                                 a.section(QLatin1Char('#'), 0, 0).toUtf8())))
                                       .canonicalFilePath();
            // The canonical path of a missing file is empty; a link to a folder counts as broken
            // too.
            if (target.isEmpty() || !QFileInfo(target).isFile()) {
                c.broken << QFileInfo(page).fileName() + QStringLiteral(" -> ") + a;
                continue;
            }
            c.files.insert(target);
            // Pages already met are not queued again, which ends the crawl when pages link in
            // circles.
            if (target.endsWith(QLatin1String(".htm")) && !c.pages.contains(target)) {
                c.pages.insert(target);
                queue << target;
            }
        }
    }
    return c;
}

QStringList BrokenLinks(const QString& root) {
    return CrawlFrom(root + QStringLiteral("/index.htm")).broken;
}

} // namespace pictora::test
