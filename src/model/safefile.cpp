#include "model/safefile.h"

#include "model/texts.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictora {

UniqueFd::~UniqueFd() {
    close();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int UniqueFd::close() noexcept {
    if (fd_ < 0) return 0;
    const int result = ::close(release());
    return result == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// The folder part of a path as the system takes it ("." for a bare name).
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

// A new file of our own in folder, created exclusively (a name that exists, link or not, is never
// opened), with the permissions the user's umask gives new files.
UniqueFd CreateTemporary(const QByteArray& folder, QByteArray& name, int& error) {
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short and hidden: it fits beside the longest legal name and matches no picture pattern.
        name = folder + "/.pictora-";
        for (int i = 0; i < 10; ++i)
            name += digits[QRandomGenerator::global()->bounded(static_cast<int>(sizeof digits - 1))];
        UniqueFd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.valid()) return fd;
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

int WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        left -= n;
    }
    return 0;
}

// Whether what stands at target may be replaced: nothing, a regular file (whose permissions the new
// file keeps) or a symbolic link (replaced itself, never followed).
int CheckTarget(const QByteArray& target, bool& keepMode, mode_t& mode) {
    struct stat st {};
    if (::lstat(target.constData(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISREG(st.st_mode)) {
        keepMode = true;
        mode = st.st_mode & 07777;
        return 0;
    }
    return S_ISLNK(st.st_mode) ? 0 : FileNotRegular;
}

} // namespace

bool FileHolds(const QString& path, const QByteArray& bytes) {
    const UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != bytes.size())
        return false;
    QByteArray there(bytes.size(), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < there.size()) {
        const ssize_t n =
            ::read(fd.get(), there.data() + done, static_cast<std::size_t>(there.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return there == bytes;
}

int WriteFileReplacing(const QString& path, const QByteArray& bytes, Durability durability) {
    const QByteArray target = QFile::encodeName(path);
    if (target.isEmpty()) return ENOENT;
    // Writing the same bytes again would change nothing but the file's time, which tells a later run
    // (or an upload, or a backup) that something changed.
    if (FileHolds(path, bytes)) return 0;
    bool keepMode = false;
    mode_t mode = 0;
    if (const int refused = CheckTarget(target, keepMode, mode)) return refused;

    int error = 0;
    QByteArray temporary;
    UniqueFd fd = CreateTemporary(FolderOf(target), temporary, error);
    if (!fd.valid()) return error;
    if (keepMode) ::fchmod(fd.get(), mode); // a file we just made; at worst it keeps the umask's mode
    error = WriteAll(fd.get(), bytes);
    if (error == 0 && durability == Durability::Synced && ::fsync(fd.get()) != 0 && errno != EINVAL)
        error = errno;
    if (const int closed = fd.close(); error == 0) error = closed;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.constData());
    return error;
}

namespace {

// Reads a regular file: the whole of it, refused when larger than maxBytes, or only its first
// maxBytes when a start is enough.
std::optional<QByteArray> ReadRegular(const QString& path, std::int64_t maxBytes, bool startOnly,
                                      int& error) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a pipe does not wait for a writer; the check below refuses it.
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        error = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = FileNotRegular;
    else if (st.st_size > maxBytes && !startOnly)
        error = EFBIG;
    else
        error = 0;
    if (error != 0) return std::nullopt;

    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(std::min<std::int64_t>(st.st_size, maxBytes)));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::read(fd.get(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return std::nullopt;
        }
        if (n == 0) break; // the file shrank while it was read
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace

std::optional<QByteArray> ReadRegularFile(const QString& path, std::int64_t maxBytes, int& error) {
    return ReadRegular(path, maxBytes, false, error);
}

std::optional<QByteArray> ReadRegularFileStart(const QString& path, std::int64_t count, int& error) {
    return ReadRegular(path, count, true, error);
}

QString FileErrorReason(int error, int lang) {
    switch (error) {
    case FileNotRegular:
        return Msg(ReasonNotRegular, lang);
    case FileNotOurs:
        return Msg(ReasonNotOurs, lang);
    case ENOENT:
        return Msg(ReasonNoSuchFile, lang);
    case EACCES:
    case EPERM:
        return Msg(ReasonNoPermission, lang);
    case ENOSPC:
    case EDQUOT:
        return Msg(ReasonDiskFull, lang);
    case EROFS:
        return Msg(ReasonReadOnly, lang);
    case EISDIR:
        return Msg(ReasonIsFolder, lang);
    case ENOTDIR:
        return Msg(ReasonNotFolder, lang);
    case EFBIG:
        return Msg(ReasonTooLarge, lang);
    case ENAMETOOLONG:
        return Msg(ReasonNameTooLong, lang);
    case EIO:
        return Msg(ReasonDeviceError, lang);
    case ELOOP:
        return Msg(ReasonLinkLoop, lang);
    case ENOMEM:
        return Msg(ReasonOutOfMemory, lang);
    case PictureTooLarge:
        return Msg(ReasonPictureTooLarge, lang);
    case FormatUnsupported:
        return Msg(ReasonUnsupported, lang);
    case FileCutShort:
        return Msg(ReasonCutShort, lang);
    case UnexpectedFailure:
        return Msg(ReasonUnexpected, lang);
    default: {
        char buffer[256];
        // The GNU form, safe on the thumbnail pass's worker threads: it returns the text to use.
        return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
    }
    }
}

QString FileErrorText(int message, const QString& path, int error, int lang) {
    return Msg(message, lang) + QLatin1Char(' ') + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
           FileErrorReason(error, lang);
}

} // namespace pictora
