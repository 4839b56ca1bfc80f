// Opening and reading picture files without ever blocking on something that is not a plain file (a
// named pipe given a picture's name must not hang the pass).
#pragma once

#include "model/safefile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace pictora {

// A read-only descriptor of the regular file at path; not open when there is none (error, when given,
// then says why: errno, or FileNotRegular).
UniqueFd OpenPictureFile(const QString& path, int* error = nullptr);

// The bytes of the regular file at path; nothing when it is not a regular file, cannot be read, or is
// larger than maxBytes (error, when given, then says which, as ReadRegularFile does).
std::optional<QByteArray> ReadPictureFile(const QString& path, std::int64_t maxBytes, int* error = nullptr);

} // namespace pictora
