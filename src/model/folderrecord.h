// The record an album keeps in its folder of what it wrote there and of the options that travel with
// the folder (publishing reads them from here when it is given the folder rather than the album file).
// A hidden, versioned text: a first line "pictora-folder 1", then one entry a line, "<kind> <name>",
// the name escaped so that any file name fits on one line. Kinds known today: "page" (an HTML page of
// ours), "option" (an album option switched on, such as "strip-location"), and for the albums of a
// folder tree "album" (the album file of ours), "tree-state" (a digest of what the album was made
// from, so an unchanged album is known without reading it) and "tree-cover" (what its parent shows of
// it: "<pictures> <cover thumbnail>"), and "download-zip" (the album's ZIP of all its pictures:
// "<digest of the pictures> <file name>"). A kind that needs more
// (a size and time to tell what changed, for a tree or a video) puts its fields before the name, which
// is always last. Lines of kinds this version does not know are kept as they are, so a newer
// version's entries survive a run of this one.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

namespace pictora {

inline constexpr char FolderRecordName[] = ".pictora-folder";

class FolderRecord {
public:
    // The record of a folder; empty when it has none or it is not ours (a damaged or foreign file
    // reads as no record, so nothing is owned through it).
    static FolderRecord Read(const QString& folder);

    bool holds(const QString& kind, const QString& name) const;
    void add(const QString& kind, const QString& name);
    void remove(const QString& kind, const QString& name);
    // The names of one kind, in order; and the one name of a kind that has a single entry.
    QStringList names(const QString& kind) const;
    void setOnly(const QString& kind, const QString& name);

    // The "option" entries by their names.
    bool option(const QString& name) const { return holds(QStringLiteral("option"), name); }
    void setOption(const QString& name, bool on);

    QByteArray text() const;
    // Writes the record into the folder (replacing it whole); 0 or the errno of the failure.
    int write(const QString& folder) const;

private:
    std::set<std::pair<QString, QString>> entries_;
    QList<QByteArray> unknown_; // lines of kinds this version does not know, as read
};

// The option name of Album::Options.StripLocation in the record.
inline constexpr char StripLocationOption[] = "strip-location";

// Whether the file at path is a page this program wrote, by the footer every page writer puts in
// (so pages of albums made before the record existed are still known as ours).
bool CarriesOurFooter(const QString& path);

} // namespace pictora
