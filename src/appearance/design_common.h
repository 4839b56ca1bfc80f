// What the two design dialogs share: the background picture button and the font button.
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

namespace pictora {

// Where the header and design dialogs take their starting values from: the first case that applies.
enum class StartingValues {
    OwnPage,      // a page of an album that exists (opened or built), not one being added
    PreviousPage, // a later page of a new album, or a page being added
    Template,     // page 1 of a new album after a template was opened
    Defaults,     // page 1 of a new album
};
StartingValues ChooseStartingValues(const Album& album);
// The page record those values come from, or none for the defaults.
const TPg* StartingPage(const Album& album, StartingValues from);

// The background picture button: asks for a picture file; when one is chosen, shows its path in
// `edit`, sets `set` and `name` (the file name part) and copies the file into ImageDir at once,
// asking before it replaces a file of that name. A failed copy is not reported.
void ChooseBackgroundPicture(Album& album, Dialogs& dialogs, QString& edit, bool& set, QString& name);

// The font button: presets the font dialog from a stored font and stores a confirmed one (face,
// pixel height and colour; style is not kept).
void ChooseStoredFont(Dialogs& dialogs, int32_t& size, QString& face, int32_t& color);

// The background colour button: stores a confirmed colour.
void ChooseStoredColor(Dialogs& dialogs, bool& set, int32_t& color);

} // namespace pictora
