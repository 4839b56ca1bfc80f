// pictora-cli: creates, regenerates and inspects albums without a screen, with the program's engine, and
// publishes them. Publishing runs here, with only the libraries it needs; the album commands live in a
// library of their own (with the imaging, drawing and toolkit libraries they need), loaded when one of
// them is asked for, so that a publish with nothing to send starts as fast as a file transfer tool.
#include "cli.h"

#include "buildsettings.h"

#include <QCoreApplication>

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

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

// The folder this program lies in, as the system started it (links resolved).
std::string OwnFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/'));
}

// Runs an album command in the library of album commands: beside the program in a build folder, in
// the program's private library folder when installed.
int RunAlbumCommand(int argc, char** argv) {
    const std::string folder = OwnFolder();
    std::string library;
    for (const std::string& candidate :
         {folder + "/" PICTORA_CLI_ALBUMS, folder + "/" PICTORA_PRIVATE_DIR "/" PICTORA_CLI_ALBUMS})
        if (access(candidate.c_str(), R_OK) == 0) {
            library = candidate;
            break;
        }
    if (library.empty()) {
        std::fprintf(stderr, "pictora-cli: the library of album commands (%s) is missing beside %s\n",
                     PICTORA_CLI_ALBUMS, folder.c_str());
        return 2;
    }
    // Never unloaded: the toolkit keeps pointers into it until the process ends.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    auto* entry =
        handle ? reinterpret_cast<int (*)(int, char**)>(dlsym(handle, "pictora_cli_albums_main")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "pictora-cli: %s cannot be loaded: %s\n", library.c_str(), dlerror());
        return 2;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2)
        for (std::string_view command : pictora::cli::AlbumCommands)
            if (command == argv[1]) return RunAlbumCommand(argc, argv);
    qInstallMessageHandler(pictora::cli::QuietToolkitNotes);
    QCoreApplication app(argc, argv);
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
    if (command == QLatin1String("publish")) return pictora::cli::RunPublish(args);
    pictora::cli::Err(QStringLiteral("pictora-cli: unknown command '%1'\n\n").arg(command) +
                      QString::fromLatin1(kUsage));
    return 2;
}
