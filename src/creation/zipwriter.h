// A ZIP archive of stored (not compressed) files, written front to back into a file descriptor: each
// entry's local header carries its sizes and CRC-32 (no data descriptors), names are UTF-8 with the
// flag that says so, and the ZIP64 fields and end records appear once an archive passes 4 GiB or 65,535
// entries, so every unzip, Python's zipfile and 7-Zip open it alike. Pictures do not shrink in a ZIP,
// and storing them keeps making one as fast as copying.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace pictora {

// The CRC-32 of ZIP (and of PNG, gzip): crc of the bytes so far, 0 to start.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

class ZipWriter {
public:
    // fd: a new, empty, seekable file open for writing; it stays the caller's. forceZip64 gives every
    // entry and the end the ZIP64 form a large archive takes, so that form can be tried on small ones.
    explicit ZipWriter(int fd, bool forceZip64 = false);

    // Each returns 0, or why the archive cannot be finished (errno, FileCutShort when a file is shorter
    // than it was when it was first looked at, ECANCELED when stop was set); the archive is then
    // unusable.
    // A regular file's bytes under name (a link is followed: the picture is what the user sees); its
    // modification time becomes the entry's.
    int addFile(const QString& name, const QString& path, const std::atomic<bool>* stop = nullptr);
    // Bytes under name, dated modified (seconds since the epoch).
    int addBytes(const QString& name, const QByteArray& bytes, std::int64_t modified);
    // The central directory and the end records.
    int finish();

    std::int64_t entries() const { return static_cast<std::int64_t>(central_.size()); }

private:
    struct Entry {
        QByteArray name;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        std::uint16_t time = 0, date = 0;
    };
    // Writes the local header of an entry of size bytes; the CRC is put in once the data is written.
    int begin(Entry& e);
    int end(Entry& e);
    int put(const char* data, std::size_t size);

    int fd_;
    bool force64_;
    std::uint64_t at_ = 0;
    std::vector<Entry> central_;
};

} // namespace pictora
