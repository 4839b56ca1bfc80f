// How albums are made without anyone to ask: the answers to the Start's dialogs, a design template,
// the language of the pages and the album options switched on. pictora-cli's new and tree and the
// desktop program's folder tree command make albums by one recipe, so a tree made by one of them is
// up to date for the other.
#pragma once

#include "creation/answered_dialogs.h"
#include "creation/tree.h"
#include "model/album.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pictora {

struct AlbumRecipe {
    AlbumAnswers answers;
    QString templateFile;    // empty: none
    std::optional<int> lang; // of the pages' texts; unset: the interface's, from the system
    AlbumOptions given;      // switched on over the template's (or an album file's) options
};

// The given options switched on; the others stay as they are.
void SwitchOnGiven(AlbumOptions& options, const AlbumOptions& given);

// A new album before its Start: language, template, options. Throws Error as the template's opening
// does.
void StartAlbum(Album& album, AnsweredDialogs& dialogs, const AlbumRecipe& recipe);

// The answers and options of the recipe that go into the pages, the template's bytes and the pages'
// language, as the tree records them: an album made by another recipe is made again. The run's own
// steering (replacing the user's files, progress) is left out.
QByteArray RecipeSettings(const AlbumRecipe& recipe, int lang);

// The tree's albums made by a recipe; what is said to the user is left to the program.
class RecipeTree : public TreeAlbums {
public:
    // lang: of the messages about album files.
    RecipeTree(AlbumRecipe recipe, int lang);

    Head head(const QString& folder, const QString& albumFile) override;
    AlbumDialogs& ready(Album& album, const QString& folder, const QString& albumFile) override;
    AlbumDialogs& readyDesign(Album& album, const QString& folder) override;
    void save(Album& album, const QString& albumFile) override;

    const AlbumRecipe& recipe() const { return recipe_; }

protected:
    // The dialogs of one folder's album with these answers, kept until the next folder asks.
    virtual AnsweredDialogs& dialogsFor(const Album& album, const AlbumAnswers& answers) = 0;

private:
    AnsweredDialogs& folderDialogs(const Album& album, const QString& folder);

    AlbumRecipe recipe_;
    int lang_;
    AnsweredDialogs* current_ = nullptr;
};

} // namespace pictora
