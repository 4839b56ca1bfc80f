#include "model/safefile.h"

#include <QSaveFile>

namespace pictora {

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* reason) {
    QSaveFile file(path);
    auto fail = [&] {
        if (reason) *reason = file.errorString();
        return false;
    };
    // Unbuffered, so a short write (disk full, file too large) shows in the count written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail();
    if (file.write(bytes) != bytes.size()) {
        const bool result = fail();
        file.cancelWriting();
        return result;
    }
    return file.commit() || fail();
}

} // namespace pictora
