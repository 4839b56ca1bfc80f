/*
 * Carries out the File menu's commands on the open album and turns failures of the disk or of the
 * file format into one kind of Error with a text in the album's language. Opening goes in two
 * steps: the file is read into a plain record, and its contents reach the album only after that
 * succeeded. Save, Save as and New share N8Click, steered by HasFileName, while opening a template
 * first empties the album through N16Click and then fills in page 1.
 */
#include "albumfiles/commands.h"

#include "albumfiles/configfile.h"
#include "model/error.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QDir>
#include <QFileInfo>

namespace pictora {
namespace {

// Far beyond the largest album file (500 pages of 101 x 101 cells and 2000 comments take about 21 MB).
constexpr std::int64_t MaxAlbumFileBytes = std::int64_t{256} << 20;

QByteArray ReadWholeFile(const QString& path, int lang) {
    int error = 0;
    std::optional<QByteArray> bytes = ReadRegularFile(path, MaxAlbumFileBytes, error);
    if (!bytes) throw Error(FileErrorText(Message::FileError, path, error, lang));
    return *std::move(bytes);
}

// Both paths throw, so the loaders need no return value after calling it from their catch blocks.
[[noreturn]] void Report(const RefusedFile& refused, const QString& path, int lang) {
    if (refused.message() == Message::FileError)
        throw Error(FileErrorText(Message::FileError, path, FileNotOurs, lang));
    throw Error(Msg(refused.message(), lang) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
}

void WriteAlbumFile(const QString& path, const QByteArray& bytes, int lang) {
    if (const int error = WriteFileReplacing(path, bytes))
        throw Error(FileErrorText(Message::FileError, path, error, lang));
}

} // namespace

ConfigFile LoadConfigurationFile(const QString& path, int lang) {
    const QByteArray bytes = ReadWholeFile(path, lang);
    try {
        return ReadConfiguration(bytes);
    } catch (const RefusedFile& refused) {
        Report(refused, path, lang);
    }
}

TemplateFile LoadTemplateFile(const QString& path, int lang) {
    const QByteArray bytes = ReadWholeFile(path, lang);
    try {
        return ReadTemplate(bytes);
    } catch (const RefusedFile& refused) {
        Report(refused, path, lang);
    }
}

void N8Click(Album& a, Dialogs& d, const StartSequence& start) {
    // The question comes for a modified album even when start is empty; a yes then just goes on to
    // the save, as an empty std::function tests false.
    if (a.Modified && d.askYesNo(Message::GenerateQuestion, Msg(Message::GenerateQuestion, a.Lang)) && start)
        start();
    if (!a.HasFileName) {
        if (const auto path = d.chooseSaveFile(FileKind::Configuration)) {
            a.ConfigFileName = *path;
            a.HasFileName = true;
        }
    }
    if (!a.HasFileName) return;
    a.SetCaptionForFile(a.ConfigFileName);
    WriteAlbumFile(a.ConfigFileName, WriteConfiguration(a), a.Lang);
    // Reached only when the write succeeded, since WriteAlbumFile throws: after a failed save
    // Modified stays set.
    a.FileVersion = CurrentFileVersion;
    a.Modified = false;
    a.AllEnabled();
}

void N15Click(Album& a, Dialogs& d, const StartSequence& start) {
    const bool had = a.HasFileName;
    // Clearing the flag makes N8Click ask for a name. On cancel ConfigFileName still holds the old
    // path, so putting the flag back is enough; an album that had no name stays without one.
    a.HasFileName = false;
    try {
        N8Click(a, d, start);
    } catch (...) {
        if (had) a.HasFileName = true;
        throw;
    }
    if (had) a.HasFileName = true;
}

void N9Click(Album& a, Dialogs& d) {
    const auto path = d.chooseOpenFile(FileKind::Configuration);
    if (!path) return;
    // The whole file is read and checked before anything of the album changes, so a refused file
    // leaves the open album (and its file name) as it was.
    const ConfigFile file = LoadConfigurationFile(*path, a.Lang);
    a.ConfigFileName = *path;
    a.SetCaptionForFile(*path);
    ApplyConfiguration(a, file, QFileInfo(*path).absolutePath());
    // Pages[1] exists here, because ReadConfiguration refuses a file with fewer than one page.
    a.LoadCurrentSettings(a.Pages[1]);
    a.HasFileName = true;
    a.Generated = false;
    a.Window.setEnabled(Command::View, false);
    a.AllEnabled();
}

void Template1Click(Album& a, Dialogs& d) {
    a.TemplateLoaded = false;
    const auto path = d.chooseSaveFile(FileKind::Template);
    if (!path) return;
    a.TemplateLoaded = true;
    WriteAlbumFile(*path, WriteTemplate(a), a.Lang);
    a.FileVersion = TemplateVersion;
}

void Template2Click(Album& a, Dialogs& d, const StartSequence& start) {
    const auto path = d.chooseOpenFile(FileKind::Template);
    if (!path) return;
    const TemplateFile t = LoadTemplateFile(*path, a.Lang);
    a.SetCaptionForFile(QString());
    a.FileVersion = t.version;
    a.TemplateLoaded = true;
    // Has to run before the template's values go in: it clears Pages and resets Options.
    N16Click(a, d, start);
    a.TemplateLoaded = true;
    // Pages are numbered from 1, so one page needs two entries, with entry 0 as filler.
    a.Pages.assign(2, TPg{});
    a.PageCount = 1;
    a.Pages[1] = t.page;
    a.PageFiles[1] = CheckedFirstPageFile(t.pageFile);
    a.PageSelectForm = t.pageSelectForm;
    a.AutoFill = t.autoFill;
    a.NamesAsComments = t.namesAsComments;
    a.Options = t.options;
}

void N16Click(Album& a, Dialogs& d, const StartSequence& start) {
    if ((a.Modified || a.Generated) &&
        d.askYesNo(Message::SaveQuestion, Msg(Message::SaveQuestion, a.Lang))) {
        // Whatever the save does, the album is emptied afterwards.
        try {
            N8Click(a, d, start);
        } catch (const Error& e) {
            d.showError(e.text());
        }
    }
    a.AllDisabled();
    a.Pages.clear();
    a.PagesScratch.clear();
    a.LastPlacedImage = 0;
    // The options belong to the album that was just emptied; a template brings its own.
    a.Options = {};
}

} // namespace pictora
