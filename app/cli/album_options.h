// The album options that pictora-cli new and tree share, and the helpers both run albums with.
#pragma once

#include "cli_dialogs.h"
#include "creation/thumbnailpass.h"
#include "shell/album_recipe.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace pictora::cli {

QCommandLineOption Opt(const char* name, const char* help, const char* valueName = nullptr);
// A full path (an empty text stays empty).
QString Absolute(const QString& path);
ThumbnailPassOptions PassOptions(const QCommandLineParser& p, const QCommandLineOption& rebuild);
QStringList Languages();
// Says once, before the run, how many files in newer formats the album leaves out of folder.
void SayNewerFormatsLeftOut(const Album& a, const QString& folder);
// The interface language of the texts written into the pages: --lang, else the system's.
bool ApplyLanguage(Album& a, const QCommandLineParser& p, const QCommandLineOption& lang);

// Every album option of a new album, as options of a command.
struct AlbumOptionSet {
    AlbumOptionSet();
    QCommandLineOption width, cols, rows, inFolder, noAutoFill, names, header, firstPage, script, sameWindow,
        noSelector, templ, lang, rebuild, webSize, hiDpi, fitPhones, captions, stripLocation, viewer, siteUrl,
        newerFormats, overwrite, modernPages, downloadZip, noOriginals, videos;
    // From the parsed options: false after saying what was wrong.
    bool read(const QCommandLineParser& p, AlbumAnswers& answers);
    // A new album as the options make it, before its Start: language, template, album options. False
    // for a language the option does not know (said).
    bool start(Album& album, CliDialogs& dialogs, const QCommandLineParser& p) const;
    // The album options given (web size, 2x thumbnails, ...) switched on; the others stay the album's.
    void applyOptions(Album& album, const QCommandLineParser& p) const;
    AlbumOptions given(const QCommandLineParser& p) const;
    // How the options make an album (after read): template, language, options and these answers.
    AlbumRecipe recipe(const QCommandLineParser& p, const AlbumAnswers& answers = {}) const;

    std::optional<int> copySize;
    QString site;
    bool useTemplate = false;
};

} // namespace pictora::cli
