// pictora-cli tree: every folder of a tree with pictures becomes an album, linked as albums of albums.
#include "album_options.h"
#include "cli.h"
#include "cli_dialogs.h"
#include "interrupt.h"

#include "creation/tree.h"
#include "model/error.h"
#include "model/texts.h"
#include "shell/album_recipe.h"
#include "shell/language.h"

#include <QDir>

#include <unistd.h>

namespace pictora::cli {
namespace {

// Connects the tree run to the command line: results go to stdout, while the progress bar and
// failures go to stderr. Every method that writes something else calls clearBar() first, so no
// text lands on the end of the bar.
class CliTreeAlbums : public RecipeTree {
public:
    CliTreeAlbums(AlbumRecipe recipe, int lang)
        : RecipeTree(std::move(recipe), lang), terminal_(isatty(STDERR_FILENO) != 0) {}

    void say(const QString& line) override {
        clearBar();
        Out(line + QLatin1Char('\n'));
    }

    // Redraws one line by returning to its start, and does nothing when stderr is not a terminal,
    // so logs stay free of it.
    void progress(const TreeTotals& done, const TreeTotals& total) override {
        if (!terminal_) return;
        Err(QStringLiteral("\rFolders %1/%2, pictures %3/%4")
                .arg(done.folders)
                .arg(total.folders)
                .arg(done.pictures)
                .arg(total.pictures));
        barShown_ = true;
    }

    // An empty text means there is no reason to print; the line naming the folder follows in
    // either case.
    void folderFailed(const QString& folder, const QString& text) override {
        clearBar();
        if (!text.isEmpty()) Err(text + QLatin1Char('\n'));
        Err(QStringLiteral("pictora-cli: %1: the album was not made\n")
                .arg(QDir::toNativeSeparators(folder)));
    }

    bool stopRequested() override { return Interrupted(); }

    // Ends the bar's line with a newline, so its last state stays readable. Resetting barShown_
    // makes repeated calls harmless: a second one adds no blank line.
    void clearBar() {
        if (barShown_) Err(QStringLiteral("\n"));
        barShown_ = false;
    }

protected:
    // Each call destroys the previous dialogs and builds new ones, so a returned reference holds
    // only until the next call. The bar is ended first because the dialogs may write to the
    // terminal.
    AnsweredDialogs& dialogsFor(const Album& album, const AlbumAnswers& answers) override {
        clearBar();
        dialogs_.emplace(album, answers);
        return *dialogs_;
    }

private:
    bool terminal_;
    bool barShown_ = false;
    // Empty until the first dialogsFor(), since the dialogs need an album and its answers to be
    // built.
    std::optional<CliDialogs> dialogs_;
};

} // namespace

// Returns 2 for unusable arguments, 1 when the run throws an Error or some folder failed,
// InterruptedStatus when it was stopped, and 0 otherwise.
int RunTree(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Makes every folder of a tree that holds pictures an album, as new does, and links them: a "
        "folder's first index page shows the covers of the albums below it, every page a line back to "
        "the albums above. Each folder keeps its album file (album.alb); the next run regenerates the "
        "album from it as regen does. Hidden folders and folders holding a file named .pictora-skip are "
        "left out."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("ROOT"), QStringLiteral("the top folder of the tree"));
    AlbumOptionSet o;
    const auto dryRun =
        Opt("dry-run", "print the plan (albums, pictures new, changed and gone) and write nothing");
    p.addOptions({o.width,         o.cols,         o.rows,      o.inFolder,    o.noAutoFill,
                  o.names,         o.header,       o.firstPage, o.script,      o.sameWindow,
                  o.noSelector,    o.templ,        o.lang,      o.rebuild,     o.webSize,
                  o.hiDpi,         o.fitPhones,    o.captions,  o.viewer,      o.siteUrl,
                  o.stripLocation, o.newerFormats, o.overwrite, o.modernPages, dryRun});
    p.addOption(o.downloadZip);
    p.addOption(o.noOriginals);
    p.addOption(o.videos);
    p.process(QStringList{QStringLiteral("pictora-cli tree")} + args);
    if (p.positionalArguments().size() != 1) {
        Err(QStringLiteral("pictora-cli tree: name one folder (see pictora-cli tree --help)\n"));
        return 2;
    }
    AlbumAnswers answers;
    if (!o.read(p, answers)) return 2;
    // Serves only to settle the language: the default choice goes in first, then ApplyLanguage()
    // gets the chance to change it from the options. Its Lang is read only after that.
    Album probe;
    probe.Lang = ChooseLanguage(InstalledLanguageNames());
    if (!ApplyLanguage(probe, p, o.lang)) return 2;

    TreeRunOptions options;
    options.dryRun = p.isSet(dryRun);
    options.newerFormats = p.isSet(o.newerFormats);
    options.videos = p.isSet(o.videos);
    options.lang = probe.Lang;
    // Without a terminal nobody sees the progress: the totals would only cost time.
    options.countFirst = isatty(STDERR_FILENO) != 0;
    options.pass = PassOptions(p, o.rebuild);
    // Has to be set before the recipe is built from the answers.
    answers.pageProgress = false;
    const AlbumRecipe recipe = o.recipe(p, answers);
    options.settings = RecipeSettings(recipe, probe.Lang);
    CliTreeAlbums albums(recipe, probe.Lang);
    StopOnInterrupt();
    TreeOutcome outcome;
    try {
        // The qualifier selects the tree run in pictora rather than this function of the same
        // name.
        outcome = pictora::RunTree(Absolute(p.positionalArguments().first()), albums, options);
    } catch (const Error& e) {
        // The bar may still be open when the error arrives, and the message needs a line of its
        // own.
        albums.clearBar();
        Err(e.text() + QLatin1Char('\n'));
        return 1;
    }
    albums.clearBar();
    // Checked before the totals, so a stopped run does not print them as if it had finished.
    if (outcome.stopped) {
        Err(QStringLiteral("pictora-cli: interrupted\n"));
        return InterruptedStatus;
    }
    Out(Msg(TreeCounts, 1).arg(outcome.done.folders).arg(outcome.done.pictures) + QLatin1Char('\n'));
    // A dry run writes nothing, so it does not point to an index page.
    if (!outcome.rootPage.isEmpty() && !options.dryRun)
        Out(QStringLiteral("First index page: %1\n").arg(QDir::toNativeSeparators(outcome.rootPage)));
    // Failed folders do not stop the totals from being printed; they show only in the status and
    // in the messages given during the run.
    return outcome.failedFolders > 0 ? 1 : 0;
}

} // namespace pictora::cli
