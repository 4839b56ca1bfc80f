#include "shell/tree_job.h"

#include "model/texts.h"
#include "shell/view_and_upload.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pictora {

AlbumRecipe DesktopTreeRecipe(const QString& templateFile, int lang) {
    AlbumRecipe r;
    r.templateFile = templateFile;
    r.lang = lang;
    // The tables a new album starts with, unless the template has its own (as pictora-cli tree).
    if (templateFile.isEmpty()) {
        r.answers.width = 600;
        r.answers.cols = 6;
        r.answers.rows = 4;
        r.answers.autoFill = true;
    }
    r.answers.pageProgress = false;
    return r;
}

// A folder's album asks nobody: what it says is kept for the end of the run, its progress moves the
// job's, and the job's Cancel stops its thumbnail pass.
class TreeJob::FolderDialogs : public AnsweredDialogs {
public:
    FolderDialogs(TreeJob& job, const Album& album, const AlbumAnswers& answers)
        : AnsweredDialogs(album, answers), job_(job) {}
    void showError(const QString& text) override { job_.note(text); }
    void progress(int position, int maximum) override {
        // Every index page's pass walks the whole folder, the later ones from the thumbnails the
        // first made: the bar only moves on.
        if (maximum <= 0) return;
        const int now = std::clamp(static_cast<int>(std::int64_t{position} * 1000 / maximum), 0, 1000);
        if (now > job_.passPerMille_) job_.passPerMille_ = now;
    }
    const std::atomic<bool>* cancelToken() const override { return &job_.cancel_; }

protected:
    void answered(const QString& question, bool yes) override {
        if (!yes) job_.note(question);
    }

private:
    TreeJob& job_;
};

TreeJob::TreeJob(AlbumRecipe recipe, int lang) : RecipeTree(std::move(recipe), lang), lang_(lang) {}
TreeJob::~TreeJob() = default;

TreeOutcome TreeJob::run(const QString& root, bool dryRun) {
    TreeRunOptions o;
    o.dryRun = dryRun;
    o.newerFormats = recipe().given.NewerFormats;
    o.lang = lang_;
    o.settings = RecipeSettings(recipe(), recipe().lang.value_or(lang_));
    o.pass.cancel = &cancel_;
    // The totals before the first folder, for a bar that means something from the start.
    const QString folder = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (QFileInfo(folder).isDir()) {
        const TreeTotals total = CountTree(folder, o.newerFormats);
        foldersTotal_ = total.folders;
        picturesTotal_ = total.pictures;
    }
    o.countFirst = false;
    return RunTree(root, *this, o);
}

TreeJob::Progress TreeJob::progress() const {
    Progress p;
    p.folders = folders_;
    p.foldersTotal = foldersTotal_;
    p.picturesTotal = picturesTotal_;
    p.pictures = std::min(pictures_ + folderPictures_ * passPerMille_ / 1000, p.picturesTotal);
    return p;
}

QStringList TreeJob::planLines() const {
    std::lock_guard lock(mutex_);
    return plan_;
}

QStringList TreeJob::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

void TreeJob::note(const QString& text) {
    std::lock_guard lock(mutex_);
    problems_ << text;
}

void TreeJob::say(const QString& line) {
    std::lock_guard lock(mutex_);
    plan_ << line;
}

void TreeJob::progress(const TreeTotals& done, const TreeTotals&) {
    folderPictures_ = 0;
    passPerMille_ = 0;
    folders_ = done.folders;
    pictures_ = done.pictures;
}

void TreeJob::folderFailed(const QString& folder, const QString& text) {
    if (!text.isEmpty()) note(text);
    note(Msg(TreeFolderFailed, lang_).arg(QDir::toNativeSeparators(folder)));
}

AlbumDialogs& TreeJob::ready(Album& album, const QString& folder, const QString& albumFile) {
    AlbumDialogs& d = RecipeTree::ready(album, folder, albumFile);
    passPerMille_ = 0;
    folderPictures_ = CountPictures(folder, album.Options.NewerFormats, album.Options.Videos);
    return d;
}

AnsweredDialogs& TreeJob::dialogsFor(const Album& album, const AlbumAnswers& answers) {
    dialogs_ = std::make_unique<FolderDialogs>(*this, album, answers);
    return *dialogs_;
}

void FinishTreeRun(const TreeJob& job, const TreeOutcome& outcome, Dialogs& dialogs, int lang) {
    if (outcome.stopped) dialogs.showMessage(Msg(TreeStopped, lang));
    QStringList problems = job.problems();
    // A box cannot show a thousand lines: the first ones say what kind of trouble it is.
    constexpr qsizetype shown = 30;
    if (problems.size() > shown) {
        const qsizetype more = problems.size() - shown;
        problems.resize(shown);
        problems << QStringLiteral("… (+%1)").arg(more);
    }
    if (!problems.isEmpty()) dialogs.showError(problems.join(QLatin1Char('\n')));
    if (!outcome.rootPage.isEmpty()) ViewPage(outcome.rootPage);
}

} // namespace pictora
