// Writing a file the user could lose: into a temporary file beside it, renamed over the old one only
// when everything was written, so a failed write leaves the previous file whole.
#pragma once

#include <QByteArray>
#include <QString>

namespace pictora {

// Writes bytes to path. Returns false (and leaves any existing file untouched) when the file cannot
// be created, written or put in place; reason, when given, then receives the system's reason.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

} // namespace pictora
