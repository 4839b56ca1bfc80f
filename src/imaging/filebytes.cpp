/*
 * The file type is checked on the open descriptor rather than on the path, so what was checked is
 * what gets read; whole-file reads go through ReadRegularFile.
 */
#include "imaging/filebytes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictora {

UniqueFd OpenPictureFile(const QString& path, int* error) {
    // O_NONBLOCK lets opening a pipe that has no writer return at once; the type check below then
    // turns it down.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    int why = fd.valid() ? 0 : errno;
    struct stat st {};
    if (fd.valid() && ::fstat(fd.get(), &st) != 0)
        why = errno;
    else if (fd.valid() && !S_ISREG(st.st_mode))
        why = S_ISDIR(st.st_mode) ? EISDIR : FileNotRegular;
    if (why != 0) fd.close();
    if (error) *error = why;
    return fd;
}

std::optional<QByteArray> ReadPictureFile(const QString& path, std::int64_t maxBytes, int* error) {
    int why = 0;
    std::optional<QByteArray> bytes = ReadRegularFile(path, maxBytes, why);
    if (error) *error = why;
    return bytes;
}

} // namespace pictora
