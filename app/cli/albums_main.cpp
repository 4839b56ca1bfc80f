// The album commands of pictora-cli (show, new, regen, tree), in a library of their own that pictora-cli
// loads when one of them is asked for.
#include "cli.h"

#include "albumfiles/commands.h"
#include "buildsettings.h"
#include "model/error.h"
#include "shell/language.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>

namespace pictora::cli {

// Returns 2 for a wrong command line and 1 when loading or printing throws an Error. It makes no
// Album and no dialogs, so the language is chosen directly and handed to the loaders.
int RunShow(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints an album file (.alb) or a design template (.ptm) as JSON on standard output."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("the album file or template to show"));
    QCommandLineOption templateOption(QStringLiteral("template"),
                                      QStringLiteral("read FILE as a template whatever its extension"));
    parser.addOption(templateOption);
    parser.process(QStringList{QStringLiteral("pictora-cli show")} + args);
    if (parser.positionalArguments().size() != 1) {
        Err(QStringLiteral("pictora-cli show: name one file (see pictora-cli show --help)\n"));
        return 2;
    }
    const QString path = parser.positionalArguments().first();
    const int lang = ChooseLanguage(InstalledLanguageNames());
    try {
        // Only the part after the last dot counts, in any case: site.old.PTM is a template. Other
        // names need --template.
        const bool isTemplate =
            parser.isSet(templateOption) ||
            QFileInfo(path).suffix().compare(QStringLiteral("ptm"), Qt::CaseInsensitive) == 0;
        // The whole text is built before Out is called, so a file that fails to load leaves
        // standard output empty.
        Out(isTemplate ? ShowTemplate(LoadTemplateFile(path, lang))
                       : ShowConfiguration(LoadConfigurationFile(path, lang)));
    } catch (const Error& e) {
        Err(e.text() + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

} // namespace pictora::cli

// main.cpp finds this function by its plain name with dlsym, hence the C linkage and the default
// visibility. Its signature has to match the cast there.
extern "C" __attribute__((visibility("default"))) int pictora_cli_albums_main(int argc, char** argv) {
    qInstallMessageHandler(pictora::cli::QuietToolkitNotes);
    // Pictures and metafile text are drawn with the toolkit's painter, which needs a (screenless)
    // GUI application for its fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform in this constructor, so the variable must be set by now. A value the
    // user has set is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pictora-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(pictora::build::Version));
    QStringList args = QCoreApplication::arguments().mid(1);
    // Needs at least one argument; main() comes here only after matching argv[1].
    const QString command = args.takeFirst();
    if (command == QLatin1String("show")) return pictora::cli::RunShow(args);
    if (command == QLatin1String("new")) return pictora::cli::RunNew(args);
    if (command == QLatin1String("regen")) return pictora::cli::RunRegen(args);
    if (command == QLatin1String("tree")) return pictora::cli::RunTree(args);
    // A new command needs a branch above and an entry in AlbumCommands, or main() never passes it
    // on.
    pictora::cli::Err(QStringLiteral("pictora-cli: unknown command '%1'\n").arg(command));
    return 2;
}
