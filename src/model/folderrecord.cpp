/*
 * Loads, edits and saves the list of what the album owns in a folder. Read parses the file into a
 * sorted set of kind and name pairs and sets aside the lines it cannot place; the editing methods
 * change only that set, in memory. Nothing reaches the disk until write passes text() on, so a
 * caller reads, edits and then writes. CarriesOurFooter does without the record and looks into the
 * page itself.
 */
#include "model/folderrecord.h"

#include "model/safefile.h"

#include <QFileInfo>

namespace pictora {
namespace {

constexpr char Heading[] = "pictora-folder ";
constexpr qint64 MaxRecordBytes = 16 << 20;
constexpr qint64 MaxPageBytes = 64 << 20;

bool KnownKind(const QByteArray& kind) {
    return kind == "page" || kind == "option" || kind == "album" || kind == "tree-state" ||
           kind == "tree-cover" || kind == "download-zip";
}

// Names go in as UTF-8 with "%" and control characters escaped, so any file name fits on one line.
QByteArray Escaped(const QString& name) {
    QByteArray out;
    for (const char c : name.toUtf8()) {
        // Unsigned, because bytes of a multi-byte character could be negative as char and would
        // pass for control characters.
        const auto u = static_cast<unsigned char>(c);
        // The percent sign is escaped too, since Read decodes every escape: "50%" is stored as
        // "50%25".
        if (u < 0x20 || u == 0x7F || c == '%')
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

} // namespace

FolderRecord FolderRecord::Read(const QString& folder) {
    FolderRecord r;
    const QString path = folder + QLatin1Char('/') + QLatin1String(FolderRecordName);
    if (QFileInfo(path).isSymLink()) return r;
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, MaxRecordBytes, error);
    if (!bytes) return r;
    const QList<QByteArray> lines = bytes->split('\n');
    if (lines.isEmpty() || lines.first() != QByteArray(Heading) + '1') return r;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) continue;
        const qsizetype blank = line.indexOf(' ');
        // A line with no blank, or with one at its start, has no kind and is kept as unknown.
        if (blank <= 0 || !KnownKind(line.left(blank))) {
            r.unknown_ << line;
            continue;
        }
        // Only the first blank separates, so "page my trip.htm" gives the name "my trip.htm".
        r.entries_.emplace(QString::fromLatin1(line.left(blank)),
                           QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(blank + 1))));
    }
    return r;
}

bool FolderRecord::holds(const QString& kind, const QString& name) const {
    return entries_.count({kind, name}) > 0;
}

void FolderRecord::add(const QString& kind, const QString& name) {
    entries_.emplace(kind, name);
}

void FolderRecord::remove(const QString& kind, const QString& name) {
    entries_.erase({kind, name});
}

QStringList FolderRecord::names(const QString& kind) const {
    QStringList out;
    // The set sorts by kind, then name, and an empty name sorts first, so the search lands on the
    // kind's first entry.
    for (auto it = entries_.lower_bound({kind, QString()}); it != entries_.end() && it->first == kind; ++it)
        out << it->second;
    return out;
}

void FolderRecord::setOnly(const QString& kind, const QString& name) {
    // names returns a separate list, so removing entries does not disturb the loop.
    for (const QString& n : names(kind))
        remove(kind, n);
    add(kind, name);
}

void FolderRecord::setOption(const QString& name, bool on) {
    if (on)
        add(QStringLiteral("option"), name);
    else
        remove(QStringLiteral("option"), name);
}

QByteArray FolderRecord::text() const {
    QByteArray out = QByteArray(Heading) + "1\n";
    for (const auto& [kind, name] : entries_)
        out += kind.toLatin1() + ' ' + Escaped(name) + '\n';
    for (const QByteArray& line : unknown_)
        out += line + '\n';
    return out;
}

int FolderRecord::write(const QString& folder) const {
    return WriteFileReplacing(folder + QLatin1Char('/') + QLatin1String(FolderRecordName), text());
}

bool CarriesOurFooter(const QString& path) {
    // A link is the user's even when it leads to a page of ours.
    if (QFileInfo(path).isSymLink()) return false;
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, MaxPageBytes, error);
    if (!bytes) return false;
    const QByteArray& page = *bytes;
    // The footer line that AddFooterAndCopyright puts in every page, whatever its language or site.
    static const QByteArray start("Page created by <a href=\"");
    static const QByteArray end("\"><b>Pictora</b></a>");
    // Start and end must stand on one line; a start whose line breaks before the end is passed
    // over for the next one.
    for (qsizetype at = page.indexOf(start); at >= 0; at = page.indexOf(start, at + 1)) {
        const qsizetype close = page.indexOf(end, at);
        if (close >= 0 && page.indexOf('\n', at) > close) return true;
    }
    return false;
}

} // namespace pictora
