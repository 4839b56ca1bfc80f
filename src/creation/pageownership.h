// Which page files a run may write: never a file of the user's that happens to have a page's name.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

#include <QStringList>

namespace pictora {

// Claims page files (names in ImageDir) before they are written. A regular file (not a link) of that
// name that the folder's record does not hold and that does not carry our footer is the user's: the
// Dialogs port asks whether to replace it (ForeignPage), and a No ends the run with an Error naming
// it. The claimed names and the album's travelling options (strip location) then go into the
// folder's record.
void ClaimPageFiles(const Album& album, Dialogs& dialogs, const QStringList& names);

} // namespace pictora
