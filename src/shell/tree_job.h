// The desktop program's "Albums for a folder tree": the tree made by the same recipe pictora-cli tree
// uses, with a design template of the user's choice and the interface language, on one thread (a
// worker) while another shows its progress and may stop it.
#pragma once

#include "shell/album_recipe.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace pictora {

// What the desktop command makes: the album of a new folder as the command line's tree makes it
// without options (or with --template), its pages in the interface language.
AlbumRecipe DesktopTreeRecipe(const QString& templateFile, int lang);

class TreeJob : public RecipeTree {
public:
    TreeJob(AlbumRecipe recipe, int lang);
    ~TreeJob() override;

    // The run, or with dryRun its plan; on the job's thread. Throws Error when root cannot be read.
    TreeOutcome run(const QString& root, bool dryRun);

    // From any thread: stop after the picture in progress, and begin no other folder.
    void cancel() { cancel_ = true; }

    // From any thread: how far the run is. Pictures count those of the folder in hand as its
    // thumbnails are made.
    struct Progress {
        std::int64_t folders = 0, foldersTotal = 0, pictures = 0, picturesTotal = 0;
    };
    Progress progress() const;

    // After the run: the plan's lines, and what went wrong (messages, each failed folder).
    QStringList planLines() const;
    QStringList problems() const;

    void say(const QString& line) override;
    void progress(const TreeTotals& done, const TreeTotals& total) override;
    void folderFailed(const QString& folder, const QString& text) override;
    bool stopRequested() override { return cancel_.load(); }
    AlbumDialogs& ready(Album& album, const QString& folder, const QString& albumFile) override;

protected:
    AnsweredDialogs& dialogsFor(const Album& album, const AlbumAnswers& answers) override;

private:
    class FolderDialogs;
    void note(const QString& text);

    int lang_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::int64_t> folders_{0}, foldersTotal_{0}, pictures_{0}, picturesTotal_{0};
    // The folder in hand: its pictures, and how far its thumbnail pass is (per mille).
    std::atomic<std::int64_t> folderPictures_{0};
    std::atomic<int> passPerMille_{0};
    mutable std::mutex mutex_;
    QStringList plan_, problems_;
    std::unique_ptr<FolderDialogs> dialogs_;
};

// The end of a desktop run: a stopped run says what it kept, the problems are shown in one box, and
// the root's first page, when the run wrote one, is opened in the browser.
void FinishTreeRun(const TreeJob& job, const TreeOutcome& outcome, Dialogs& dialogs, int lang);

} // namespace pictora
