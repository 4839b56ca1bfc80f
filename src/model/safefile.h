// Reading and writing the files an album consists of. A file the user could lose is written into a
// temporary file beside it and renamed over the old one only when everything was written, so a failed
// write leaves the previous file whole. Only regular files are ever replaced: a folder, a device or a
// pipe standing where a file should go is refused, and a symbolic link of that name is replaced by the
// new file, never followed to wherever it points.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace pictora {

// Why a file could not be read or written: the system's error number (errno), or one of our refusals.
inline constexpr int FileNotRegular = -1;    // a device, pipe or socket stands where a file belongs
inline constexpr int FileNotOurs = -2;       // the content is not what the reader expects (damaged file)
inline constexpr int PictureTooLarge = -3;   // a picture larger than the readers take, or than memory allows
inline constexpr int FormatUnsupported = -4; // a feature of the picture's format that is not read
inline constexpr int FileCutShort = -5;      // the file ends before its data does
inline constexpr int UnexpectedFailure = -6; // anything else that went wrong while reading

// Owns a file descriptor and closes it when it goes, so no error path can leak it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    // Closes now; returns 0, or the errno of a failed close (a delayed write error shows there).
    int close() noexcept;

private:
    int fd_ = -1;
};

// How hard a write insists that the bytes reach the disk before the file is put in place.
enum class Durability {
    Synced,  // flushed to the disk first: the user's own work (album files, templates, pages)
    Renamed, // only renamed into place: files the program can always make again (thumbnails)
};

// True when path is a regular file (not a link) holding exactly bytes.
bool FileHolds(const QString& path, const QByteArray& bytes);

// Writes bytes to path through a temporary file in the same folder. Returns 0, or the reason
// (errno, FileNotRegular) when the file cannot be put in place; a refused or failed write leaves
// whatever stood at path untouched. A regular file that is replaced keeps its permissions; one that
// already holds exactly these bytes is left as it is, its time too.
int WriteFileReplacing(const QString& path, const QByteArray& bytes,
                       Durability durability = Durability::Synced);

// Reads a whole regular file of at most maxBytes. Never blocks on a pipe and never reads a device:
// anything but a regular file is refused (FileNotRegular, EISDIR); a larger file gives EFBIG.
std::optional<QByteArray> ReadRegularFile(const QString& path, std::int64_t maxBytes, int& error);

// Reads at most the first count bytes of a regular file, refusing what ReadRegularFile refuses (a size
// beyond count excepted): enough for the metadata at the start of a picture.
std::optional<QByteArray> ReadRegularFileStart(const QString& path, std::int64_t count, int& error);

// The reason for an error number in the interface language (the system's own words for rare ones).
QString FileErrorReason(int error, int lang);

// An interface message, the file's path and the reason: "<message> <path>: <reason>".
QString FileErrorText(int message, const QString& path, int error, int lang);

} // namespace pictora
