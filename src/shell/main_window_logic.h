// The main window's own logic: start-up, Exit, the close prompt, and the language commands.
#pragma once

#include "creation/album_dialogs.h"
#include "model/album.h"

#include <QStringList>

namespace pictora {

// Creating the main window: the interface language from the installed languages, then an empty album.
// Throws pictora::Error when the language list cannot be right.
void FormCreate(Album& album, AlbumDialogs& dialogs, const QStringList& installedLanguageNames);

// Exit: offers to regenerate a modified album, then asks the main window to close.
void Button2Click(Album& album, AlbumDialogs& dialogs);

// The close prompt: returns whether the main window may close (Cancel keeps it open).
bool FormClose(Album& album, AlbumDialogs& dialogs);

// Save with Start as its regeneration step.
void Save(Album& album, AlbumDialogs& dialogs);
// Save as, Open template and New configuration, with Start as the regeneration step of their saves.
void SaveAs(Album& album, AlbumDialogs& dialogs);
void OpenTemplate(Album& album, AlbumDialogs& dialogs);
void NewConfiguration(Album& album, AlbumDialogs& dialogs);

// Options, folder: the picture folder dialog on its own; its effects are the dialog's.
void DirSelect1Click(Album& album, AlbumDialogs& dialogs);

// Language menu: Russian, English; the language button toggles.
void N21Click(Album& album);
void N22Click(Album& album);
void BitBtn2Click(Album& album);

} // namespace pictora
