// The checks every kind of remote makes on names: those we send and those a server lists.
#pragma once

#include "publish/manifest.h"

#include <QString>

namespace pictora::publish {

// Refuses (TransferError, Failure::Local) a name that does not stay inside the album folder, before
// anything about it reaches the server.
void CheckName(const QString& name);

// Adds a file a server listed right in folder, when its name is a plain one of ours and its size a
// size; a server's listing cannot lead anywhere else.
void AddListed(Listing& out, const QString& folder, const QString& name, const QString& sizeText);

// Whether a name is plain ASCII (an FTP server then needs no word on the names' encoding).
bool IsAsciiName(const QString& name);

} // namespace pictora::publish
