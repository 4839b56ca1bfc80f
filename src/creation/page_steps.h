// The main window's steps that set up one index page, and the commands that run them over all pages.
#pragma once

#include "creation/album_dialogs.h"
#include "model/album.h"

namespace pictora {

// The table size of Pages[CurPage]: starting values, then the dialog.
void TableSizing(Album& album, AlbumDialogs& dialogs);
// The header of Pages[CurPage]: the dialog unless a later page shares page 1's header, then the copy.
void Header(Album& album, AlbumDialogs& dialogs);
// The index page design of Pages[CurPage], likewise.
void Header1(Album& album, AlbumDialogs& dialogs);
// The picture page design of Pages[CurPage], likewise.
void Pictures(Album& album, AlbumDialogs& dialogs);
// The texts inserted into all pages (does not mark the album modified).
void OtherText(Album& album, AlbumDialogs& dialogs);
// The settings of the index page CurPage.
void NewPage(Album& album, AlbumDialogs& dialogs);

// Headers, index page design and picture page design of all pages.
void N17Click(Album& album, AlbumDialogs& dialogs);
void N18Click(Album& album, AlbumDialogs& dialogs);
void N19Click(Album& album, AlbumDialogs& dialogs);

} // namespace pictora
