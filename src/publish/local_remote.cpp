// The album folder as a folder on this machine: for hosting that deploys a folder (a static site kept
// in git, a mounted share) and for trying an album in the browser before it goes anywhere else.
//
// Every step below the target folder goes through a descriptor opened without following links, so
// a link inside the target (to a folder or a file) can never lead a write, a read or a removal out of
// it: a linked sub-folder is refused, a linked file is replaced by the new file, never written through.
#include "model/names.h"
#include "model/safefile.h"
#include "publish/remote.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pictora::publish {
namespace {

constexpr qint64 Block = qint64{1} << 20;

Failure FailureOfErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Failure::Denied;
    case ENOSPC:
    case EDQUOT:
        return Failure::Full;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return Failure::NoFolder;
    case EINTR:
    case EAGAIN:
        return Failure::Lost;
    default:
        return Failure::Refused;
    }
}

[[noreturn]] void Fail(int error, const QString& name, Failure failure) {
    throw TransferError(failure, error, QString::fromLocal8Bit(std::strerror(error)), name);
}
[[noreturn]] void Fail(int error, const QString& name) {
    Fail(error, name, FailureOfErrno(error));
}

QByteArray Native(const QString& s) {
    return QFile::encodeName(s);
}

class LocalFolder : public RemoteFolder {
public:
    explicit LocalFolder(const Target& target)
        : root_(QLatin1Char('/') + target.folder.join(QLatin1Char('/'))) {}

    std::optional<Listing> list(const QString& folder, qint64 maxBytes) override {
        check(folder, true);
        UniqueFd dir = openFolder(folder, false);
        if (!dir.valid()) return std::nullopt;
        DIR* d = ::fdopendir(::dup(dir.get()));
        if (!d) Fail(errno, folder);
        Listing out;
        qint64 bytes = 0;
        const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            bytes += static_cast<qint64>(std::strlen(e->d_name)) + 16;
            if (bytes > maxBytes) {
                ::closedir(d);
                throw TransferError(Failure::TooLarge, 0, {}, folder);
            }
            struct stat st {};
            // Only regular files are the album's: a link is nobody's file of ours, whatever it points to.
            if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (IsContainedName(prefix + name)) out.insert(prefix + name, st.st_size);
        }
        const int error = errno;
        ::closedir(d);
        if (error) Fail(error, folder);
        return out;
    }

    std::optional<QByteArray> download(const QString& name, qint64 maxBytes) override {
        check(name, false);
        UniqueFd dir = openFolder(FolderOf(name), false);
        if (!dir.valid()) return std::nullopt;
        UniqueFd fd(::openat(dir.get(), Native(LeafOf(name)).constData(),
                             O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid()) {
            // A link in its place is not a file of ours.
            if (errno == ENOENT || errno == ELOOP) return std::nullopt;
            Fail(errno, name);
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) Fail(errno, name);
        if (!S_ISREG(st.st_mode)) Fail(EINVAL, name, Failure::Local);
        if (st.st_size > maxBytes) throw TransferError(Failure::TooLarge, 0, {}, name);
        QByteArray bytes;
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail(errno, name);
            if (n == 0) break;
            got += n;
        }
        bytes.truncate(static_cast<qsizetype>(got));
        return bytes;
    }

    void upload(QIODevice& source, const QString& name, const Progress& progress, const Sink& sink) override {
        check(name, false);
        UniqueFd dir = openFolder(FolderOf(name), true);
        const QByteArray leaf = Native(LeafOf(name));
        const QByteArray part = leaf + PartSuffix;
        // A part left by an interrupted run is ours to replace; created anew, so never a link's target.
        ::unlinkat(dir.get(), part.constData(), 0);
        // The user's umask decides the permissions, as for any file they make.
        UniqueFd fd(::openat(dir.get(), part.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd.valid()) Fail(errno, name);
        try {
            QByteArray block(static_cast<qsizetype>(Block), Qt::Uninitialized);
            qint64 sent = 0;
            for (;;) {
                const qint64 n = source.read(block.data(), Block);
                if (n < 0) throw TransferError(Failure::Local, 0, source.errorString(), name);
                if (n == 0) break;
                if (sink) sink(block.constData(), n);
                for (qint64 done = 0; done < n;) {
                    const ssize_t w =
                        ::write(fd.get(), block.constData() + done, static_cast<size_t>(n - done));
                    if (w < 0 && errno == EINTR) continue;
                    if (w < 0) Fail(errno, name);
                    done += w;
                }
                sent += n;
                if (progress && !progress(sent)) throw TransferError(Failure::Cancelled, 0, {}, name);
            }
            // A delayed write error (a full disk on a network share) shows only here.
            if (const int error = fd.close()) Fail(error, name);
            if (::renameat(dir.get(), part.constData(), dir.get(), leaf.constData()) != 0) Fail(errno, name);
        } catch (...) {
            ::unlinkat(dir.get(), part.constData(), 0);
            throw;
        }
    }

    void remove(const QString& name) override {
        check(name, false);
        UniqueFd dir = openFolder(FolderOf(name), false);
        if (!dir.valid()) return;
        // Removes the name itself: a link goes, what it points to stays.
        if (::unlinkat(dir.get(), Native(LeafOf(name)).constData(), 0) != 0 && errno != ENOENT)
            Fail(errno, name);
    }

private:
    static void check(const QString& name, bool folder) {
        if ((folder && name.isEmpty()) || IsContainedName(name)) return;
        throw TransferError(Failure::Local, 0, QStringLiteral("name outside the album"), name);
    }
    static QString FolderOf(const QString& name) {
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : name.left(slash);
    }
    static QString LeafOf(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

    // The folder (relative to the target, "" for the target itself), each step below the target
    // opened without following a link. Missing: made when create is set, else an invalid descriptor.
    UniqueFd openFolder(const QString& folder, bool create) const {
        if (create && !QDir().mkpath(root_)) {
            struct stat st {};
            Fail(::stat(Native(root_).constData(), &st) == 0 ? ENOTDIR : EACCES, QString());
        }
        // The target's own path is the user's to choose, links and all.
        UniqueFd dir(::open(Native(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid()) {
            // Not there (or a file where the folder should be): nothing of ours is, until a file is sent.
            if ((errno == ENOENT || errno == ENOTDIR) && !create) return {};
            Fail(errno, QString());
        }
        QString walked;
        for (const QString& seg : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + seg;
            const QByteArray s = Native(seg);
            if (create && ::mkdirat(dir.get(), s.constData(), 0777) != 0 && errno != EEXIST)
                Fail(errno, walked + QLatin1Char('/'));
            UniqueFd next(
                ::openat(dir.get(), s.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
            if (!next.valid()) {
                if (errno == ENOENT && !create) return {};
                // A link standing for a folder would lead out of the target: refused, not followed.
                Fail(errno, walked + QLatin1Char('/'), Failure::NoFolder);
            }
            dir = std::move(next);
        }
        return dir;
    }

    QString root_;
};

} // namespace

std::unique_ptr<RemoteFolder> OpenLocalFolder(const Target& target) {
    return std::make_unique<LocalFolder>(target);
}

} // namespace pictora::publish
