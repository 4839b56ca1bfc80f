// One run at a time per album folder: a Start holds the folder from its check to its last page, so a
// second run on the same folder (another window, pictora-cli) stops at once instead of deleting the
// thumbnails the first one links to.
#pragma once

#include "model/safefile.h"

#include <QByteArray>
#include <QString>

namespace pictora {

// The lock file's name inside the album folder.
inline constexpr const char* FolderLockName = ".pictora.lock";

class FolderLock {
public:
    // Takes the folder for this run. Throws Error: FolderInUse and the folder when another run holds
    // it, FolderLockFailed, the folder and the reason when no lock can be made there. A lock file left
    // by a run that ended without removing it (a crash) is taken over: the system lock on it went with
    // that process.
    FolderLock(const QString& folder, int lang);
    // Removes the lock file and lets the folder go.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    QByteArray path_;
    UniqueFd fd_;
};

} // namespace pictora
