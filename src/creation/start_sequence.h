// The Start command: from a folder of pictures to a finished album, or a regeneration of the album
// that was opened or built before.
#pragma once

#include "creation/album_dialogs.h"
#include "creation/thumbnailpass.h"
#include "model/album.h"

namespace pictora {

// Runs the whole sequence. A quit or a failed check asks the main window to close; a picture page
// that cannot be written ends the sequence with its pictora::Error.
void Button1Click(Album& album, AlbumDialogs& dialogs, const ThumbnailPassOptions& options = {});

// One generation run over all pages (thumbnails, layout editor, index and picture pages), holding the
// album folder like a Start. Throws Error when the folder is missing or another run holds it.
void GenerateAlbum(Album& album, AlbumDialogs& dialogs, const ThumbnailPassOptions& options = {});

} // namespace pictora
