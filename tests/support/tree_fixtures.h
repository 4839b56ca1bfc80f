// What the tests of folder trees and album folders share: small pictures, which files a run wrote,
// and the links a visitor can follow from a first page.
#pragma once

#include <QColor>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

#include <sys/types.h>

namespace pictora::test {

// A small JPEG of one colour at path, its folders made as needed.
void Picture(const QString& path, QColor colour);

// What identifies one written version of a file: a file written again (even with the same bytes) gets
// a new inode through its temporary file, or at least a new time.
struct Stamp {
    ino_t inode = 0;
    std::int64_t modified = 0;
    bool operator==(const Stamp&) const = default;
};
// The stamp of path; all zero when it is missing.
Stamp StampOf(const QString& path);

// The stamps of every file under root, by path relative to it.
using Snapshot = std::map<QString, Stamp>;
Snapshot Take(const QString& root);
// The files that are new or were written again since before, and those that went.
QStringList Written(const Snapshot& before, const Snapshot& after);
QStringList Removed(const Snapshot& before, const Snapshot& after);

// A page as text, from the Windows-1251 of the classic pages.
QString Page(const QString& path);

// What a visitor reaches from a first page by following its local links (href and src) page by page:
// the pages and pictures reached, and every address that leads nowhere ("page -> address").
struct Crawl {
    QSet<QString> pages;
    QSet<QString> files;
    QStringList broken;
};
Crawl CrawlFrom(const QString& firstPage);
// The broken links reached from root's index.htm.
QStringList BrokenLinks(const QString& root);

} // namespace pictora::test
