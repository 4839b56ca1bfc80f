#include "creation/folderlock.h"

#include "model/error.h"
#include "model/names.h"
#include "model/texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictora {

// A system lock (flock) rather than a lock file judged by its content: the system drops it when its
// process ends however it ends, so a stale file is simply taken over, and a live run is never
// mistaken for a dead one whatever its program is called.
FolderLock::FolderLock(const QString& folder, int lang)
    : path_(QFile::encodeName(
          JoinPath(folder == QLatin1String("/") ? QString() : folder, QString::fromLatin1(FolderLockName)))) {
    const QString shown = QDir::toNativeSeparators(folder);
    for (int attempt = 0; attempt < 10; ++attempt) {
        UniqueFd fd(::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd.valid()) throw Error(FileErrorText(FolderLockFailed, shown, errno, lang));
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) throw Error(Msg(FolderInUse, lang) + shown);
            throw Error(FileErrorText(FolderLockFailed, shown, errno, lang));
        }
        // The run before may have removed the file between our open and our lock: then the lock is on
        // a file nobody else sees, and we start again with the file that stands there now.
        struct stat held {
        }, named{};
        if (::fstat(fd.get(), &held) != 0) throw Error(FileErrorText(FolderLockFailed, shown, errno, lang));
        if (::stat(path_.constData(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino)
            continue;
        // Who holds it, for a user who finds the file.
        const QByteArray owner = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd.get(), 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd.get(), owner.constData(), owner.size());
        }
        fd_ = std::move(fd);
        return;
    }
    throw Error(Msg(FolderInUse, lang) + shown);
}

FolderLock::~FolderLock() {
    // Removed while still held, so no other run can lock the file we are about to let go.
    ::unlink(path_.constData());
}

} // namespace pictora
