// The subcommands of pictora-cli.
#pragma once

#include "albumfiles/configfile.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <string_view>

namespace pictora::cli {

// Each takes the arguments after its own name and returns the process's exit code. publish runs in
// pictora-cli itself; the album commands (show, new, regen, tree) in its library of album commands, which
// pictora_cli_albums_main enters with the process's arguments.
int RunShow(const QStringList& args);
int RunNew(const QStringList& args);
int RunRegen(const QStringList& args);
int RunPublish(const QStringList& args);
int RunTree(const QStringList& args);

QString ShowConfiguration(const ConfigFile& file);
QString ShowTemplate(const TemplateFile& file);

// Output helpers: UTF-8 text to stdout and stderr.
void Out(const QString& text);
void Err(const QString& text);
// The toolkit's messages: warnings to stderr, its notes about the session left out.
void QuietToolkitNotes(QtMsgType type, const QMessageLogContext& context, const QString& text);

// The commands of the library of album commands.
inline constexpr std::array<std::string_view, 4> AlbumCommands{"show", "new", "regen", "tree"};

} // namespace pictora::cli

// The entry of the library of album commands: argv as main() got it, argv[1] the command.
extern "C" int pictora_cli_albums_main(int argc, char** argv);
