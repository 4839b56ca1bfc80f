#include "imaging/filebytes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictora {

UniqueFd OpenPictureFile(const QString& path) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) fd.close();
    return fd;
}

std::optional<QByteArray> ReadPictureFile(const QString& path, std::int64_t maxBytes) {
    int error = 0;
    return ReadRegularFile(path, maxBytes, error);
}

} // namespace pictora
