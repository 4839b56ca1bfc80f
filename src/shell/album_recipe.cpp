/*
 * Makes and reopens albums from a recipe, feeding the window's own commands with prepared answers
 * in place of a user. StartAlbum sets up a fresh album, RecipeTree does the same or opens an album
 * file for each folder, and RecipeSettings turns the recipe into bytes that can be compared
 * between runs. The dialogs of the folder in hand are remembered in current_, which save() uses,
 * so ready() or readyDesign() has to come before save() for each folder.
 */
#include "shell/album_recipe.h"

#include "albumfiles/binaryio.h"
#include "albumfiles/commands.h"
#include "albumfiles/optionsblock.h"
#include "creation/page_steps.h"
#include "html/pagetext.h"
#include "model/names.h"
#include "shell/language.h"
#include "shell/main_window_logic.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace pictora {

// Works one way only: a false flag, a zero WebSize or an empty SiteUrl counts as not given. An
// album with WebSize 800 keeps it when given.WebSize is 0. An option added to AlbumOptions needs
// its own line here to be carried over.
void SwitchOnGiven(AlbumOptions& o, const AlbumOptions& given) {
    if (given.WebSize > 0) o.WebSize = given.WebSize;
    if (given.HiDpi) o.HiDpi = true;
    if (given.FitPhones) o.FitPhones = true;
    if (given.CameraCaptions) o.CameraCaptions = true;
    if (given.StripLocation) o.StripLocation = true;
    if (given.Viewer) o.Viewer = true;
    if (!given.SiteUrl.isEmpty()) o.SiteUrl = given.SiteUrl;
    if (given.NewerFormats) o.NewerFormats = true;
    if (given.ModernPages) o.ModernPages = true;
    if (given.DownloadZip) o.DownloadZip = true;
    if (given.NoOriginals) o.NoOriginals = true;
    if (given.Videos) o.Videos = true;
}

// The order matters: FormCreate chooses a language itself, so the recipe's must be set after it,
// and the given options come last so that the template's cannot replace them.
void StartAlbum(Album& album, AnsweredDialogs& dialogs, const AlbumRecipe& recipe) {
    FormCreate(album, dialogs, InstalledLanguageNames());
    if (recipe.lang) album.Lang = static_cast<uint8_t>(*recipe.lang);
    if (!recipe.templateFile.isEmpty()) {
        // Template2Click is passed no file name, so the path has to be queued in the dialogs
        // before the call.
        dialogs.openFiles.push_back(recipe.templateFile);
        Template2Click(album, dialogs, {});
    }
    SwitchOnGiven(album.Options, recipe.given);
}

namespace {
// The flag keeps an unset value apart from a real zero: unset writes false and 0, a set 0 writes
// true and 0. Either way the same two fields are written.
void Maybe(FieldWriter& w, const std::optional<int>& v) {
    w.Flag(v.has_value());
    w.Int(v.value_or(0));
}
} // namespace

// The order and number of fields are part of the result. Changing them gives other bytes for the
// same recipe, so albums recorded with the old bytes no longer match and are made again.
QByteArray RecipeSettings(const AlbumRecipe& recipe, int lang) {
    const AlbumAnswers& a = recipe.answers;
    FieldWriter w;
    w.Flag(a.smallFolder);
    Maybe(w, a.pages);
    Maybe(w, a.width);
    Maybe(w, a.cols);
    Maybe(w, a.rows);
    Maybe(w, a.autoFill ? std::optional<int>(*a.autoFill) : std::nullopt);
    Maybe(w, a.namesAsComments ? std::optional<int>(*a.namesAsComments) : std::nullopt);
    w.Flag(a.header.has_value());
    // Texts in UTF-8: a character outside Windows-1251 must count as itself.
    const QByteArray header = a.header.value_or(QString()).toUtf8();
    // The length counts UTF-8 bytes, not characters (one Cyrillic letter counts 2), and marks
    // where the header ends and the next field begins. An unset header and an empty one both write
    // 0 here; the flag before tells them apart.
    w.Int(static_cast<int32_t>(header.size()));
    w.Raw(header);
    w.Int(a.firstPageName);
    w.Flag(a.scriptPages);
    w.Flag(a.sameWindow);
    w.Flag(a.pageSelector);
    // The template by what it holds, wherever it lies; one that cannot be read counts as itself.
    w.Flag(!recipe.templateFile.isEmpty());
    if (!recipe.templateFile.isEmpty()) {
        QFile templ(recipe.templateFile);
        w.Raw(templ.open(QIODevice::ReadOnly)
                  ? QCryptographicHash::hash(templ.readAll(), QCryptographicHash::Sha1)
                  : QByteArray(20, '\0'));
    }
    w.Int(lang);
    WriteOptionsBlock(w, recipe.given);
    return w.bytes();
}

RecipeTree::RecipeTree(AlbumRecipe recipe, int lang) : recipe_(std::move(recipe)), lang_(lang) {}

// Without an album file the head is foretold from the recipe; with one it is read from the file,
// and a file without pages leaves header and firstPage at their defaults.
TreeAlbums::Head RecipeTree::head(const QString&, const QString& albumFile) {
    Head h;
    if (albumFile.isEmpty()) {
        h.header = recipe_.answers.header.value_or(QString());
        h.firstPage = FirstPageFileNames().value(recipe_.answers.firstPageName);
        h.smallFolder = recipe_.answers.smallFolder;
        return h;
    }
    const ConfigFile f = LoadConfigurationFile(albumFile, lang_);
    if (!f.pages.empty()) {
        h.header = f.pages.front().page.HeadText;
        h.firstPage = CheckedFirstPageFile(f.pages.front().pageFile);
    }
    for (const auto& picture : f.pictures)
        h.pictures << picture.name;
    h.smallFolder = f.smallFolder;
    return h;
}

// Fills in a copy of the answers, so one folder's path and name do not carry over to the next. The
// reference kept in current_ lasts only until dialogsFor() is asked for another folder.
AnsweredDialogs& RecipeTree::folderDialogs(const Album& album, const QString& folder) {
    AlbumAnswers a = recipe_.answers;
    a.folder = folder;
    // One header cannot name every album of a tree: each is headed by its folder's name.
    if (!a.header) a.header = NameAsComment(QFileInfo(folder).fileName());
    current_ = &dialogsFor(album, a);
    return *current_;
}

AlbumDialogs& RecipeTree::ready(Album& album, const QString& folder, const QString& albumFile) {
    AnsweredDialogs& d = folderDialogs(album, folder);
    if (albumFile.isEmpty()) {
        StartAlbum(album, d, recipe_);
        return d;
    }
    // The same order as in StartAlbum, with the album file in the template's place: the path is
    // queued before N9Click, and the recipe's options go on top of those the file brought.
    FormCreate(album, d, InstalledLanguageNames());
    if (recipe_.lang) album.Lang = static_cast<uint8_t>(*recipe_.lang);
    d.openFiles.push_back(albumFile);
    N9Click(album, d);
    SwitchOnGiven(album.Options, recipe_.given);
    return d;
}

AlbumDialogs& RecipeTree::readyDesign(Album& album, const QString& folder) {
    AnsweredDialogs& d = folderDialogs(album, folder);
    StartAlbum(album, d, recipe_);
    album.ImageDir = folder;
    album.ResizePages(1);
    // NewPage takes no page number, so the album's single page must exist and be current before
    // the call.
    album.CurPage = 1;
    NewPage(album, d);
    return d;
}

// Needs an earlier ready() or readyDesign(), as current_ starts out null. The name and its flag
// are set before N8Click, which is handed an empty regeneration step.
void RecipeTree::save(Album& album, const QString& albumFile) {
    album.ConfigFileName = albumFile;
    album.HasFileName = true;
    N8Click(album, *current_, {});
}

} // namespace pictora
