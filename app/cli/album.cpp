// pictora-cli new and regen: the Start command's flows with the answers taken from options.
#include "album_options.h"
#include "cli.h"
#include "cli_dialogs.h"

#include "albumfiles/commands.h"
#include "creation/picturefolder.h"
#include "creation/start_sequence.h"
#include "model/error.h"
#include "model/names.h"
#include "shell/album_recipe.h"
#include "shell/language.h"
#include "shell/main_window_logic.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace pictora::cli {

// Without a valueName the option is a plain flag; with one, it takes a value. The texts are read
// as Latin-1, so keep them to plain ASCII.
QCommandLineOption Opt(const char* name, const char* help, const char* valueName) {
    return valueName ? QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help),
                                          QString::fromLatin1(valueName))
                     : QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help));
}

// A whole number option within limits, or an error message.
std::optional<int> NumberOption(const QCommandLineParser& p, const QCommandLineOption& o, int low, int high,
                                bool& bad) {
    // An option left out gives an empty result and leaves bad alone, so callers can tell "not
    // given" from "wrong".
    if (!p.isSet(o)) return std::nullopt;
    bool ok = false;
    // toInt clears ok for empty text, for "4.5" and for a number too large for int, so these get
    // the same message as a value outside the limits.
    const int v = p.value(o).toInt(&ok);
    if (!ok || v < low || v > high) {
        Err(QStringLiteral("pictora-cli: --%1 takes a whole number from %2 to %3\n")
                .arg(o.names().first())
                .arg(low)
                .arg(high));
        // The flag is only raised here, never cleared, so one flag can serve several calls and
        // each wrong option gets its own message in a single run. The caller starts it at false.
        bad = true;
    }
    // A refused number is returned as well: --cols 0 gives 0 with bad set. Look at bad before
    // using the result.
    return v;
}

// A relative path is resolved against the current folder. Empty text passes through because RunNew
// hands over the value of --save even when that option was not given.
QString Absolute(const QString& path) {
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// The interface language of the texts written into the pages: --lang, else the system's.
bool ApplyLanguage(Album& a, const QCommandLineParser& p, const QCommandLineOption& lang) {
    // Without --lang the album keeps the Lang it already has, which counts as success.
    if (!p.isSet(lang)) return true;
    const QString v = p.value(lang).toLower();
    if (v == QLatin1String("ru")) {
        // Lang is a number: 0 stands for ru and 1 for en. The value was lower-cased above, so RU
        // is taken too.
        a.Lang = 0;
    } else if (v == QLatin1String("en")) {
        a.Lang = 1;
    } else {
        Err(QStringLiteral("pictora-cli: --lang takes ru or en\n"));
        return false;
    }
    return true;
}

// Start, then an optional save; the exit code of the whole flow.
int StartAndSave(Album& a, CliDialogs& d, const QString& savePath, bool save,
                 const ThumbnailPassOptions& pass) {
    // The handler has to be in place before the long run starts; until then Ctrl+C ends the
    // process without the message and exit code below.
    StopOnInterrupt();
    Button1Click(a, d, pass);
    // Asked before closeRequested, so that a run stopped by Ctrl+C ends with InterruptedStatus
    // even if the dialogs asked to close as well.
    if (Interrupted()) {
        Err(QStringLiteral("pictora-cli: interrupted\n"));
        return InterruptedStatus;
    }
    if (d.closeRequested()) {
        Err(QStringLiteral("pictora-cli: the album was not made\n"));
        return 1;
    }
    if (save) {
        // The path is laid down in the dialogs before Save is called, since Save itself takes no
        // path.
        d.saveFile = savePath;
        Save(a, d);
        // Save's outcome is read from the album: if it has no file name afterwards, the flow ends
        // with 1 and the index page is not announced.
        if (!a.HasFileName) return 1;
        Out(QStringLiteral("Album file: %1\n").arg(QDir::toNativeSeparators(a.ConfigFileName)));
    }
    // Entry 1 of PageFiles is the first index page, so this line counts on a finished run that has
    // filled the list at least that far.
    Out(QStringLiteral("First index page: %1\n")
            .arg(QDir::toNativeSeparators(JoinPath(a.ImageDir, a.PageFiles[1]))));
    return 0;
}

// --rebuild: every thumbnail made again, none kept from an earlier run.
QCommandLineOption RebuildOption() {
    // A function, like the option makers below, so that new and regen offer the option under the
    // same name with the same help text.
    return Opt("rebuild",
               "make every thumbnail again instead of keeping those still good from an earlier run");
}

QCommandLineOption OverwriteOption() {
    return Opt("overwrite-foreign-pages",
               "replace files that have an album page's name though this program did not write them "
               "(without it the run stops at the first such file and names it)");
}

QCommandLineOption NewerFormatsOption() {
    return Opt("newer-formats", "HEIC, HEIF, AVIF, WebP and PNG files of the folder are pictures too "
                                "(kept in the album file)");
}

QCommandLineOption ModernPagesOption() {
    return Opt("modern-pages",
               "pages for today's browsers: HTML5 in UTF-8 with the design in CSS, landmarks, "
               "titles and alt texts (kept in the album file)");
}

QCommandLineOption DownloadZipOption() {
    return Opt("download-zip", "the first index page links to one ZIP of the album's original pictures, "
                               "kept in the album folder (kept in the album file)");
}

QCommandLineOption NoOriginalsOption() {
    return Opt("no-originals", "leave the original pictures out: pages show and link the largest web copy "
                               "instead (made at 1600 pixels without --web-size), so publishing sends "
                               "no full-size file (kept in the album file)");
}

QCommandLineOption VideosOption() {
    return Opt("videos", "the folder's video clips (MP4, MOV, WebM, MKV, AVI, MTS, 3GP, WMV, MPG) are album "
                         "items too, after the pictures (kept in the album file)");
}

// Says once, before the run, how many files in newer formats the album leaves out of folder. A folder
// with no other picture says it in its own error instead.
void SayNewerFormatsLeftOut(const Album& a, const QString& folder) {
    // Both notes depend on album.Options, so those must be final before this is called: RunNew
    // calls it after start, RunRegen after its switches are applied.
    const int count = NewerFormatFilesLeftOut(folder, a.Options.NewerFormats);
    if (count > 0 && HoldsPicture(folder, false))
        Err(NewerFormatsLeftOutText(count, a.Lang) + QLatin1Char('\n'));
    // The clips get their own note. Its picture test uses the album's NewerFormats setting instead
    // of false, so a folder holding only HEIC files counts as having pictures once those are taken
    // in.
    const int clips = VideoFilesLeftOut(folder, a.Options.Videos);
    if (clips > 0 && HoldsPicture(folder, a.Options.NewerFormats))
        Err(VideosLeftOutText(clips, a.Lang) + QLatin1Char('\n'));
}

// Only rebuild comes from the command line; the other fields keep the defaults of
// ThumbnailPassOptions.
ThumbnailPassOptions PassOptions(const QCommandLineParser& p, const QCommandLineOption& rebuild) {
    ThumbnailPassOptions o;
    o.rebuild = p.isSet(rebuild);
    return o;
}

QStringList Languages() {
    return InstalledLanguageNames();
}

// The limits and defaults in these help texts are typed by hand, while read() checks against its
// own limits and fills in 600, 6 and 4 itself. Change a limit or default in both places. Building
// the set registers nothing: the command still has to add each option to its parser.
AlbumOptionSet::AlbumOptionSet()
    : width(Opt("width", "table width in pixels, 1..10000 (default 600)", "PIXELS")),
      cols(Opt("cols", "thumbnails per table row, 1..100 (default 6)", "N")),
      rows(Opt("rows", "rows of thumbnails, 1..100 (default 4)", "N")),
      inFolder(Opt("thumbs-in-folder", "put thumbnails into FOLDER itself instead of FOLDER/small")),
      noAutoFill(Opt("no-auto-fill", "leave the tables empty instead of placing the pictures in order")),
      names(Opt("names-as-comments", "give every picture without a comment its file name")),
      header(Opt("header", "header text of every index page", "TEXT")),
      firstPage(Opt("first-page",
                    "file name of the first index page: index.htm (default), "
                    "index.html or photo.htm",
                    "NAME")),
      script(Opt("script-pages", "build the picture pages in the browser instead of writing them")),
      sameWindow(Opt("same-window", "open picture pages in the same browser window")),
      noSelector(Opt("no-page-selector", "no drop-down page selector on the index pages")),
      templ(Opt("template", "start from a design template (.ptm)", "FILE")),
      lang(Opt("lang",
               "language of the texts written into the pages: ru or en "
               "(default: the system's)",
               "LANG")),
      rebuild(RebuildOption()),
      webSize(Opt("web-size",
                  "picture pages show a copy at most PIXELS on its long side, 200..10000 "
                  "(default: the original picture)",
                  "PIXELS")),
      hiDpi(Opt("hidpi", "thumbnails for 2x screens: twice the pixels, shown at the same size")),
      fitPhones(Opt("fit-phones", "pages shrink their tables and pictures to a phone's screen")),
      captions(Opt("captions",
                   "camera: give every picture without a comment the photo's own caption, "
                   "else the date it was taken",
                   "SOURCE")),
      stripLocation(
          Opt("strip-location", "publishing sends the photos without their GPS position and serial numbers")),
      viewer(Opt("viewer", "viewer for keyboards and phones: arrow keys and swipes step through the "
                           "pictures, each at its own address; lazy index pages with alt texts")),
      siteUrl(Opt("site-url",
                  "the album's address on the web (http:// or https://), for the picture of "
                  "its link preview (with --viewer)",
                  "URL")),
      newerFormats(NewerFormatsOption()), overwrite(OverwriteOption()), modernPages(ModernPagesOption()),
      downloadZip(DownloadZipOption()), noOriginals(NoOriginalsOption()), videos(VideosOption()) {}

// Fills answers and also copySize, site and useTemplate, which given() and recipe() use later, so
// it has to run before them. It goes on after a fault so that one run reports all wrong options,
// and returns false at the end.
bool AlbumOptionSet::read(const QCommandLineParser& p, AlbumAnswers& answers) {
    bool bad = false;
    answers.smallFolder = !p.isSet(inFolder);
    answers.width = NumberOption(p, width, MinTableWidth, MaxTableWidth, bad);
    answers.cols = NumberOption(p, cols, 1, MaxTableCells, bad);
    answers.rows = NumberOption(p, rows, 1, MaxTableCells, bad);
    // Set only when the option is there. Otherwise autoFill stays as it was, so that the step for
    // albums without a template can tell it was not chosen.
    if (p.isSet(noAutoFill)) answers.autoFill = false;
    if (p.isSet(names)) answers.namesAsComments = true;
    if (p.isSet(header)) answers.header = p.value(header);
    answers.scriptPages = p.isSet(script);
    answers.sameWindow = p.isSet(sameWindow);
    answers.pageSelector = !p.isSet(noSelector);
    answers.overwriteForeignPages = p.isSet(overwrite);
    if (p.isSet(firstPage)) {
        // The answer is the position of the name in the dialog's list, and -1 means it is not
        // there. The comparison minds case, so Index.htm is refused.
        answers.firstPageName =
            static_cast<int>(IndexDesignDialog::firstPageNames().indexOf(p.value(firstPage)));
        if (answers.firstPageName < 0) {
            Err(QStringLiteral("pictora-cli: --first-page takes index.htm, index.html or photo.htm\n"));
            bad = true;
        }
    }
    copySize = NumberOption(p, webSize, AlbumOptions::MinWebSize, AlbumOptions::MaxWebSize, bad);
    // given() looks only at whether --captions is present, so this check is what keeps any other
    // source from switching camera captions on.
    if (p.isSet(captions) && p.value(captions) != QLatin1String("camera")) {
        Err(QStringLiteral("pictora-cli: --captions takes camera\n"));
        bad = true;
    }
    // An empty site after the check marks a refused address. Without the option site is emptied,
    // so nothing from an earlier read remains.
    site = p.isSet(siteUrl) ? CheckedSiteUrl(p.value(siteUrl)) : QString();
    if (p.isSet(siteUrl) && site.isEmpty()) {
        Err(QStringLiteral("pictora-cli: --site-url takes an address such as https://example.org/album\n"));
        bad = true;
    }
    useTemplate = p.isSet(templ);
    // With a template, sizes not given stay unset. For example, --cols 8 alone leaves width and
    // rows empty with a template, but gives 600 x 8 x 4 without one.
    if (!useTemplate) {
        // Without a template the table starts at 600 x 6 x 4 whatever the options leave out.
        answers.width = answers.width.value_or(600);
        answers.cols = answers.cols.value_or(6);
        answers.rows = answers.rows.value_or(4);
        answers.autoFill = answers.autoFill.value_or(true);
    }
    return !bad;
}

bool AlbumOptionSet::start(Album& album, CliDialogs& dialogs, const QCommandLineParser& p) const {
    // The language is tried on a throwaway album, so a wrong --lang ends the command before the
    // real album is touched. recipe() would merely leave the language out and go on.
    Album probe;
    if (!ApplyLanguage(probe, p, lang)) return false;
    // The recipe carries default answers here; the command's own answers were given to dialogs
    // when it was built.
    StartAlbum(album, dialogs, recipe(p));
    return true;
}

// Web size and site address come from what read() checked and stored, the other options straight
// from the parser. Called before read(), it would silently miss those two.
AlbumOptions AlbumOptionSet::given(const QCommandLineParser& p) const {
    AlbumOptions o;
    // Without --web-size the default of AlbumOptions stays.
    if (copySize) o.WebSize = *copySize;
    o.HiDpi = p.isSet(hiDpi);
    o.FitPhones = p.isSet(fitPhones);
    o.CameraCaptions = p.isSet(captions);
    o.StripLocation = p.isSet(stripLocation);
    o.Viewer = p.isSet(viewer);
    o.SiteUrl = site;
    o.NewerFormats = p.isSet(newerFormats);
    o.ModernPages = p.isSet(modernPages);
    o.DownloadZip = p.isSet(downloadZip);
    o.NoOriginals = p.isSet(noOriginals);
    o.Videos = p.isSet(videos);
    return o;
}

AlbumRecipe AlbumOptionSet::recipe(const QCommandLineParser& p, const AlbumAnswers& answers) const {
    AlbumRecipe r;
    r.answers = answers;
    // Made absolute so that the recipe does not depend on the current folder at the time it is
    // used.
    if (useTemplate) r.templateFile = Absolute(p.value(templ));
    Album probe;
    // The probe only turns the option's text into the Lang number. Without --lang, or with an
    // unknown one, r.lang keeps its default.
    if (p.isSet(lang) && ApplyLanguage(probe, p, lang)) r.lang = probe.Lang;
    r.given = given(p);
    return r;
}

void AlbumOptionSet::applyOptions(Album& album, const QCommandLineParser& p) const {
    // Over a template's options: those given here are switched on, the others stay the template's.
    SwitchOnGiven(album.Options, given(p));
}

// Exit codes: 2 for a wrong command line, 1 for an album that failed, InterruptedStatus after
// Ctrl+C and 0 when done. The order is fixed: parse, read the options, build the dialogs from the
// answers, start, then run.
int RunNew(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Builds an album from a folder of pictures: thumbnails, index pages and picture pages, written "
        "into the folder. Pictures are placed in their order (auto-fill) unless --no-auto-fill."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("the folder of pictures"));
    const auto pages = Opt("pages", "number of index pages (default: as many as the pictures need)", "N");
    const auto save = Opt("save", "save the album file (.alb) afterwards", "FILE");
    AlbumOptionSet o;
    // Every option that read() or given() asks about must be added here or below; for one the
    // parser does not know, isSet answers false and the choice would be lost.
    p.addOptions({pages,       o.width,    o.cols,      o.rows,    o.inFolder,      o.noAutoFill,
                  o.names,     o.header,   o.firstPage, o.script,  o.sameWindow,    o.noSelector,
                  o.templ,     o.lang,     save,        o.rebuild, o.webSize,       o.hiDpi,
                  o.fitPhones, o.captions, o.viewer,    o.siteUrl, o.stripLocation, o.newerFormats});
    p.addOption(o.overwrite);
    p.addOption(o.modernPages);
    p.addOption(o.downloadZip);
    p.addOption(o.noOriginals);
    p.addOption(o.videos);
    // The parser skips the first entry as the program's name, so the command's name stands in for
    // it. Help and unknown options end the process inside this call.
    p.process(QStringList{QStringLiteral("pictora-cli new")} + args);
    if (p.positionalArguments().size() != 1) {
        Err(QStringLiteral("pictora-cli new: name one folder (see pictora-cli new --help)\n"));
        return 2;
    }
    bool bad = false;
    AlbumAnswers answers;
    answers.folder = Absolute(p.positionalArguments().first());
    answers.pages = NumberOption(p, pages, 1, MaxPages, bad);
    // read() stands first in the condition so that its messages appear even when --pages was
    // already wrong.
    if (!o.read(p, answers) || bad) return 2;

    Album album;
    // The answers are copied into the dialogs, so they must be complete by now. The album is
    // passed by reference and is declared first, so it outlives them.
    CliDialogs dialogs(album, answers);
    try {
        if (!o.start(album, dialogs, p)) return 2;
        SayNewerFormatsLeftOut(album, answers.folder);
        return StartAndSave(album, dialogs, Absolute(p.value(save)), p.isSet(save),
                            PassOptions(p, o.rebuild));
    } catch (const Error& e) {
        // Goes through the dialogs rather than Err, so that a progress bar still on the screen is
        // ended before the message.
        dialogs.showError(e.text());
        return 1;
    }
}

int RunRegen(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Regenerates an album from its album file as Start does after Open: the folder is scanned again, "
        "comments and placed pictures are carried over by file name, and every page is written with "
        "its stored layout."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the album file (.alb)"));
    const auto lang = Opt("lang",
                          "language of the texts written into the pages: ru or en "
                          "(default: the system's)",
                          "LANG");
    // Unlike in new, --save takes no value: the album goes back to its own file.
    const auto save = Opt("save", "write the album file back afterwards");
    const auto rebuild = RebuildOption();
    const auto newerFormats = NewerFormatsOption();
    const auto overwrite = OverwriteOption();
    const auto modernPages = ModernPagesOption();
    const auto downloadZip = DownloadZipOption();
    const auto noOriginals = NoOriginalsOption();
    const auto videos = VideosOption();
    p.addOptions({lang, save, rebuild, newerFormats, overwrite, modernPages, downloadZip, noOriginals, videos});
    p.process(QStringList{QStringLiteral("pictora-cli regen")} + args);
    if (p.positionalArguments().size() != 1) {
        Err(QStringLiteral("pictora-cli regen: name one album file (see pictora-cli regen --help)\n"));
        return 2;
    }
    Album album;
    AlbumAnswers answers;
    answers.overwriteForeignPages = p.isSet(overwrite);
    CliDialogs dialogs(album, answers);
    try {
        FormCreate(album, dialogs, Languages());
        // Comes after FormCreate so that a language given by the user replaces whatever that call
        // left in Lang.
        if (!ApplyLanguage(album, p, lang)) return 2;
        // The file has to be queued before the next call, which gets nothing but the album and the
        // dialogs.
        dialogs.openFiles.push_back(Absolute(p.positionalArguments().first()));
        N9Click(album, dialogs);
        // Applied after N9Click so that nothing it puts into the options overwrites them. The
        // switches can only turn an option on; one left out keeps the album's setting.
        if (p.isSet(newerFormats)) album.Options.NewerFormats = true;
        if (p.isSet(modernPages)) album.Options.ModernPages = true;
        if (p.isSet(downloadZip)) album.Options.DownloadZip = true;
        if (p.isSet(noOriginals)) album.Options.NoOriginals = true;
        if (p.isSet(videos)) album.Options.Videos = true;
        SayNewerFormatsLeftOut(album, album.ImageDir);
        return StartAndSave(album, dialogs, album.ConfigFileName, p.isSet(save), PassOptions(p, rebuild));
    } catch (const Error& e) {
        dialogs.showError(e.text());
        return 1;
    }
}

} // namespace pictora::cli
