// pictora-cli: creates, regenerates and inspects albums without a screen, with the program's engine.
#include "cli.h"

#include "albumfiles/commands.h"
#include "buildsettings.h"
#include "model/error.h"
#include "shell/language.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace pictora::cli {

void Out(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), stdout);
    std::fflush(stdout);
}

void Err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), stderr);
    std::fflush(stderr);
}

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
        const bool isTemplate =
            parser.isSet(templateOption) ||
            QFileInfo(path).suffix().compare(QStringLiteral("ptm"), Qt::CaseInsensitive) == 0;
        Out(isTemplate ? ShowTemplate(LoadTemplateFile(path, lang))
                       : ShowConfiguration(LoadConfigurationFile(path, lang)));
    } catch (const Error& e) {
        Err(e.text() + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

} // namespace pictora::cli

namespace {

const char* kUsage = "Usage: pictora-cli COMMAND [OPTIONS] ...\n"
                     "\n"
                     "Builds and inspects static web albums without a screen.\n"
                     "\n"
                     "Commands:\n"
                     "  new FOLDER    build an album from a folder of pictures\n"
                     "  regen FILE    regenerate an album from its album file (.alb)\n"
                     "  show FILE     print an album file (.alb) or a template (.ptm) as JSON\n"
                     "  publish ALBUM URL  send an album to an FTP, FTPS or SFTP server\n"
                     "  tree ROOT     make every folder of a tree with pictures an album, and link them\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help     show this help (COMMAND --help: the command's own options)\n"
                     "  -v, --version  show the version\n";

} // namespace

// The screenless platform notes that it has no runtime folder; that is no concern of a command line.
void QuietToolkitNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || text.startsWith(QLatin1String("QStandardPaths:"))) return;
    pictora::cli::Err(text + QLatin1Char('\n'));
}

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietToolkitNotes);
    // Pictures and metafile text are drawn with the toolkit's painter, which needs a (screenless)
    // GUI application for its fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pictora-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(pictora::build::Version));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        pictora::cli::Err(QString::fromLatin1(kUsage));
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("-h") || command == QLatin1String("--help") ||
        command == QLatin1String("help")) {
        pictora::cli::Out(QString::fromLatin1(kUsage));
        return 0;
    }
    if (command == QLatin1String("-v") || command == QLatin1String("--version")) {
        pictora::cli::Out(
            QStringLiteral("pictora-cli %1\n").arg(QString::fromLatin1(pictora::build::Version)));
        return 0;
    }
    if (command == QLatin1String("show")) return pictora::cli::RunShow(args);
    if (command == QLatin1String("new")) return pictora::cli::RunNew(args);
    if (command == QLatin1String("regen")) return pictora::cli::RunRegen(args);
    if (command == QLatin1String("publish")) return pictora::cli::RunPublish(args);
    if (command == QLatin1String("tree")) return pictora::cli::RunTree(args);
    pictora::cli::Err(QStringLiteral("pictora-cli: unknown command '%1'\n\n").arg(command) +
                      QString::fromLatin1(kUsage));
    return 2;
}
