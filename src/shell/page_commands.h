// The Options menu's page structure commands: table size of all pages, move, add and delete pages.
#pragma once

#include "creation/album_dialogs.h"
#include "model/album.h"

namespace pictora {

void N11Click(Album& album, AlbumDialogs& dialogs); // table size of all pages
void N12Click(Album& album, AlbumDialogs& dialogs); // swap two pages
void N13Click(Album& album, AlbumDialogs& dialogs); // add a page at the end
void N14Click(Album& album, AlbumDialogs& dialogs); // delete the last page

} // namespace pictora
