// The subcommands of pictora-cli.
#pragma once

#include "albumfiles/configfile.h"

#include <QString>
#include <QStringList>

namespace pictora::cli {

// Each takes the arguments after its own name and returns the process's exit code.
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

} // namespace pictora::cli
