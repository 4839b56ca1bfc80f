// pictora-cli tree: every folder of a tree with pictures becomes an album, linked as albums of albums.
#include "album_options.h"
#include "cli.h"
#include "cli_dialogs.h"
#include "interrupt.h"

#include "albumfiles/commands.h"
#include "creation/page_steps.h"
#include "creation/tree.h"
#include "html/pagetext.h"
#include "model/error.h"
#include "model/names.h"
#include "shell/language.h"
#include "shell/main_window_logic.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace pictora::cli {
namespace {

class CliTreeAlbums : public TreeAlbums {
public:
    CliTreeAlbums(const QCommandLineParser& p, const AlbumOptionSet& o, AlbumAnswers answers, int lang)
        : p_(p), o_(o), answers_(std::move(answers)), lang_(lang), terminal_(isatty(STDERR_FILENO) != 0) {
        answers_.pageProgress = false;
    }

    Head head(const QString& folder, const QString& albumFile) override {
        Head h;
        if (albumFile.isEmpty()) {
            h.header = answers_.header.value_or(QString());
            h.firstPage = FirstPageFileNames().value(answers_.firstPageName);
            h.smallFolder = answers_.smallFolder;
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
        Q_UNUSED(folder);
        return h;
    }

    AlbumDialogs& ready(Album& album, const QString& folder, const QString& albumFile) override {
        CliDialogs& d = dialogsFor(album, folder);
        if (albumFile.isEmpty()) {
            o_.start(album, d, p_);
            return d;
        }
        FormCreate(album, d, Languages());
        ApplyLanguage(album, p_, o_.lang);
        d.openFiles.push_back(albumFile);
        N9Click(album, d);
        o_.applyOptions(album, p_);
        return d;
    }

    AlbumDialogs& readyDesign(Album& album, const QString& folder) override {
        CliDialogs& d = dialogsFor(album, folder);
        o_.start(album, d, p_);
        album.ImageDir = folder;
        album.ResizePages(1);
        album.CurPage = 1;
        NewPage(album, d);
        return d;
    }

    void save(Album& album, const QString& albumFile) override {
        album.ConfigFileName = albumFile;
        album.HasFileName = true;
        N8Click(album, *dialogs_, {});
    }

    void say(const QString& line) override {
        clearBar();
        Out(line + QLatin1Char('\n'));
    }

    void progress(const TreeTotals& done, const TreeTotals& total) override {
        if (!terminal_) return;
        Err(QStringLiteral("\rFolders %1/%2, pictures %3/%4")
                .arg(done.folders)
                .arg(total.folders)
                .arg(done.pictures)
                .arg(total.pictures));
        barShown_ = true;
    }

    void folderFailed(const QString& folder, const QString& text) override {
        clearBar();
        if (!text.isEmpty()) Err(text + QLatin1Char('\n'));
        Err(QStringLiteral("pictora-cli: %1: the album was not made\n")
                .arg(QDir::toNativeSeparators(folder)));
    }

    bool stopRequested() override { return Interrupted(); }

    void clearBar() {
        if (barShown_) Err(QStringLiteral("\n"));
        barShown_ = false;
    }

private:
    // The dialogs of one folder's album; the answers are the run's, with the folder's own header.
    CliDialogs& dialogsFor(const Album& album, const QString& folder) {
        clearBar();
        AlbumAnswers a = answers_;
        a.folder = folder;
        // One header cannot name every album of a tree: each is headed by its folder's name.
        if (!a.header) a.header = NameAsComment(QFileInfo(folder).fileName());
        dialogs_.emplace(album, a);
        return *dialogs_;
    }

    const QCommandLineParser& p_;
    const AlbumOptionSet& o_;
    AlbumAnswers answers_;
    int lang_;
    bool terminal_;
    bool barShown_ = false;
    std::optional<CliDialogs> dialogs_;
};

} // namespace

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
    p.addOption(o.videos);
    p.process(QStringList{QStringLiteral("pictora-cli tree")} + args);
    if (p.positionalArguments().size() != 1) {
        Err(QStringLiteral("pictora-cli tree: name one folder (see pictora-cli tree --help)\n"));
        return 2;
    }
    AlbumAnswers answers;
    if (!o.read(p, answers)) return 2;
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
    // What goes into the pages: the options as given (but what only steers this run), the template's
    // bytes and the language.
    for (const QString& a : args)
        if (a != p.positionalArguments().first() && a != QLatin1String("--dry-run") &&
            a != QLatin1String("--rebuild"))
            options.settings += a.toUtf8() + '\0';
    if (p.isSet(o.templ)) {
        QFile templ(Absolute(p.value(o.templ)));
        if (templ.open(QIODevice::ReadOnly))
            options.settings += QCryptographicHash::hash(templ.readAll(), QCryptographicHash::Sha1);
    }
    options.settings += QByteArray::number(probe.Lang);
    CliTreeAlbums albums(p, o, answers, probe.Lang);
    StopOnInterrupt();
    TreeOutcome outcome;
    try {
        outcome = pictora::RunTree(Absolute(p.positionalArguments().first()), albums, options);
    } catch (const Error& e) {
        albums.clearBar();
        Err(e.text() + QLatin1Char('\n'));
        return 1;
    }
    albums.clearBar();
    if (outcome.stopped) {
        Err(QStringLiteral("pictora-cli: interrupted\n"));
        return InterruptedStatus;
    }
    Out(QStringLiteral("Albums: %1, pictures: %2\n").arg(outcome.done.folders).arg(outcome.done.pictures));
    if (!outcome.rootPage.isEmpty() && !options.dryRun)
        Out(QStringLiteral("First index page: %1\n").arg(QDir::toNativeSeparators(outcome.rootPage)));
    return outcome.failedFolders > 0 ? 1 : 0;
}

} // namespace pictora::cli
