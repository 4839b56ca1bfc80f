// The names of the files an album consists of.
#pragma once

#include "model/album.h"

#include <QString>

namespace pictora {

// Joins a folder (held without a trailing separator) and a file name.
QString JoinPath(const QString& folder, const QString& name);

// The thumbnail of picture k (1-based) for index page p: ThumbDir/s_<p>_<kind>_<name> with the
// extension replaced by "jpg".
QString ThumbFileName(const Album& album, int p, int k);

// The thumbnail of picture k on page p as the index page refers to it, relative to ImageDir
// ("small/s_..." or "s_...").
QString ThumbReference(const Album& album, int p, int k);

// The picture page of picture k as reached from index page p: <p>_<kind>_<name> with the extension
// replaced by "htm" (no folder).
QString ImagePageFile(const Album& album, int p, int k);

} // namespace pictora
