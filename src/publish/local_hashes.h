// The content hashes of an album's files as they were when last read, by size and modification time,
// so that a later upload of an unchanged album reads nothing again. Kept in the user's cache folder, a
// file per album folder; losing it only means reading the files once more.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace pictora::publish {

// A local file's size and modification time (ns); nullopt when it cannot be looked at.
struct LocalStamp {
    qint64 size = 0;
    qint64 modified = 0;
    bool operator==(const LocalStamp&) const = default;
};
std::optional<LocalStamp> StampOf(const QString& path);

class LocalHashes {
public:
    // The record for an album folder; empty when there is none or it is damaged.
    static LocalHashes Load(const QString& albumFolder);
    // Writes it through a temporary file; false when it could not be written.
    bool save() const;

    // The hash of the bytes sent for name (variant tells apart the file as it is and a copy of it
    // with its location removed), when the file still has the stamp it had then.
    std::optional<QByteArray> find(const QString& name, const LocalStamp& stamp, int variant) const;
    void put(const QString& name, const LocalStamp& stamp, int variant, const QByteArray& sha256);
    bool changed() const { return changed_; }

private:
    struct Entry {
        LocalStamp stamp;
        int variant = 0;
        QByteArray sha256;
    };
    QString path_;
    QHash<QString, Entry> entries_;
    bool changed_ = false;
};

} // namespace pictora::publish
