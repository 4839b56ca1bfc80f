// View (the album's first index page in the browser) and the upload hook (the Skylift library).
#pragma once

#include "model/album.h"
#include "model/dialogs.h"

#include <QString>

namespace pictora {

// The file View opens: the first index page in the picture folder.
QString FirstIndexPage(const Album& album);

// View: hands the first index page to the desktop's open action; what the browser does with it
// (even with a missing file) is not examined.
void N25Click(const Album& album);
// Hands a page of ours to the desktop's open action, as View does.
void ViewPage(const QString& page);

// The upload library's base name; the platform's library search turns it into libSkylift.so.
inline constexpr const char* UploadLibraryName = "Skylift";

enum class UploadOutcome {
    Called,       // "U1" ran and returned
    NoLibrary,    // the library could not be loaded: message 112 was shown
    NoEntryPoint, // the library has no "U1": nothing was shown
};

// The upload hook: loads the library, calls
//   extern "C" void U1(unsigned char* lang, char* folder)
// with the interface language byte (0 Russian, 1 English) and the picture folder as a
// zero-terminated UTF-8 string, waits for it to return, and unloads the library. `library` is a
// base name for the platform's search, or a path.
UploadOutcome Skylifter1Click(Album& album, Dialogs& dialogs,
                              const QString& library = QString::fromLatin1(UploadLibraryName));

} // namespace pictora
