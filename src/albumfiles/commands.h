// The File menu's album commands: Save, Save as, Open, Save template, Open template, and New
// configuration, which Open template runs. Failures raise pictora::Error with the message text.
#pragma once

#include "albumfiles/configfile.h"
#include "model/album.h"
#include "model/dialogs.h"

#include <functional>

namespace pictora {

// Rebuilds the album's pages; Save offers it when the album was modified (the Start command).
using StartSequence = std::function<void()>;

// Save (menu File, SaveButton).
void N8Click(Album& album, Dialogs& dialogs, const StartSequence& start);
// Save as: Save with its dialog, keeping the previous file when the dialog is cancelled.
void N15Click(Album& album, Dialogs& dialogs, const StartSequence& start);
// Open: reads an album file, or changes nothing when the file is refused.
void N9Click(Album& album, Dialogs& dialogs);
// Save template.
void Template1Click(Album& album, Dialogs& dialogs);
// Open template: a new album of one page whose record comes from the template.
void Template2Click(Album& album, Dialogs& dialogs, const StartSequence& start);
// New configuration: offers to save, then empties the album.
void N16Click(Album& album, Dialogs& dialogs, const StartSequence& start);

// Reads an album file from disk (as Open does, without touching any album); throws pictora::Error.
ConfigFile LoadConfigurationFile(const QString& path, int lang);
// Reads a template from disk; throws pictora::Error.
TemplateFile LoadTemplateFile(const QString& path, int lang);

} // namespace pictora
