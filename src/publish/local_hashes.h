// What the uploader learnt about an album's files when it last read them, by size and modification
// time: the hash of the bytes sent (of the file itself, or of its copy without location and serial
// numbers) and whether the picture gives those away. A later upload of an unchanged album then reads
// nothing again. Kept in the user's cache folder, a file per album folder; losing it only means reading
// the files once more.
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

// How a file goes out.
enum class SentForm { AsItIs = 0, WithoutPrivacy = 1 };

class LocalHashes {
public:
    struct Known {
        QByteArray sha256; // of the bytes sent; empty when not known
        qint64 size = -1;  // how many bytes are sent; -1 when not known
        int marks = -1;    // the picture's privacy marks (bit 0 location, bit 1 serial); -1 not read
        bool operator==(const Known&) const = default;
    };

    // The record for an album folder; empty when there is none or it is damaged.
    static LocalHashes Load(const QString& albumFolder);
    // Writes it through a temporary file; false when it could not be written.
    bool save() const;

    // What is known of name in that form, when the file still has the stamp it had then.
    Known find(const QString& name, SentForm form, const LocalStamp& stamp) const;
    void put(const QString& name, SentForm form, const LocalStamp& stamp, const Known& known);
    bool changed() const { return changed_; }

private:
    struct Entry {
        LocalStamp stamp;
        Known known;
    };
    static QString keyOf(const QString& name, SentForm form);
    QString path_;
    QHash<QString, Entry> entries_;
    bool changed_ = false;
};

} // namespace pictora::publish
