/*
 * Names that lead out of the album folder throw when we use them but are silently skipped when a
 * server lists them, so one stray entry does not fail the listing.
 */
#include "publish/remote_names.h"

#include "model/names.h"
#include "publish/failures.h"

#include <algorithm>

namespace pictora::publish {

void CheckName(const QString& name) {
    if (!IsContainedName(name))
        throw TransferError(Failure::Local, 0, QStringLiteral("a name outside the album folder"), name);
}

void AddListed(Listing& out, const QString& folder, const QString& name, const QString& sizeText) {
    bool sized = false;
    const qint64 size = sizeText.toLongLong(&sized);
    // sized tells an empty file from unreadable text, which also converts to 0.
    if (!sized || size < 0 || name.contains(QLatin1Char('/')) || !IsContainedName(name)) return;
    out.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name, size);
}

bool IsAsciiName(const QString& name) {
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace pictora::publish
