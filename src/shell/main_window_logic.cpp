/*
 * Connects the main window's commands to the album and the dialog port. The save, open and new
 * commands live elsewhere and are handed Button1Click as a callback, for when they need the album
 * generated first. FormCreate comes before the others, since it sets the language and leaves an
 * empty album. Modified and Generated carry state between commands: either one makes FormClose ask
 * about saving.
 */
#include "shell/main_window_logic.h"

#include "albumfiles/commands.h"
#include "creation/folder_dialog.h"
#include "creation/start_sequence.h"
#include "model/error.h"
#include "model/texts.h"
#include "shell/language.h"

namespace pictora {

void FormCreate(Album& a, AlbumDialogs& d, const QStringList& languages) {
    a.FileVersion = CurrentFileVersion;
    a.Lang = 1;
    if (languages.size() > 30000)
        throw Error(QStringLiteral("Languages count error! Count=") + QString::number(languages.size()));
    a.Lang = ChooseLanguage(languages);
    a.Pages.clear();
    a.PagesScratch.clear();
    NewConfiguration(a, d);
}

void Button2Click(Album& a, AlbumDialogs& d) {
    if (a.Modified) {
        if (d.askYesNo(Message::GenerateQuestion, Msg(Message::GenerateQuestion, a.Lang)))
            GenerateAlbum(a, d);
        // Set whether the answer was yes or no, so FormClose still asks about saving even if
        // Modified has been cleared by then.
        a.Generated = true;
    }
    d.closeMainWindow();
}

bool FormClose(Album& a, AlbumDialogs& d) {
    if (!a.Modified && !a.Generated) return true;
    switch (d.askYesNoCancel(Message::SaveQuestion, Msg(Message::SaveQuestion, a.Lang))) {
    case Answer::Yes: {
        const bool wasModified = a.Modified;
        // Cleared before the save and put back if it fails, so the next attempt to close asks
        // again.
        a.Modified = false;
        try {
            Save(a, d);
        } catch (const Error& e) {
            // The album could not be saved: the window stays open rather than lose it.
            d.showError(e.text());
            a.Modified = wasModified;
            return false;
        }
        return true;
    }
    case Answer::No:
        return true;
    case Answer::Cancel:
        break;
    }
    return false;
}

void Save(Album& a, AlbumDialogs& d) {
    N8Click(a, d, [&] { Button1Click(a, d); });
}

void SaveAs(Album& a, AlbumDialogs& d) {
    N15Click(a, d, [&] { Button1Click(a, d); });
}

void OpenTemplate(Album& a, AlbumDialogs& d) {
    Template2Click(a, d, [&] { Button1Click(a, d); });
}

void NewConfiguration(Album& a, AlbumDialogs& d) {
    N16Click(a, d, [&] { Button1Click(a, d); });
}

void DirSelect1Click(Album& a, AlbumDialogs& d) {
    FolderDialog dialog(a, d);
    d.runFolderDialog(dialog);
}

void N21Click(Album& a) {
    a.Lang = 0;
}
void N22Click(Album& a) {
    a.Lang = 1;
}
// Any language other than 0 turns into 0, so the value is 0 or 1 afterwards.
void BitBtn2Click(Album& a) {
    a.Lang = a.Lang == 0 ? 1 : 0;
}

} // namespace pictora
