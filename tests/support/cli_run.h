// Runs the built pictora-cli as a user would.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pictora::test {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs pictora-cli with args; workingDir, when given, is the folder it starts in.
CliRun Cli(const QStringList& args, const QString& workingDir = QString());

} // namespace pictora::test
